#pragma once
// Geometry the public shape functions build themselves before handing it to
// the shape writers: nine-patch meshes over the engine's masks (rounded
// rectangles, rectangle shadows), the outline of a rounded rectangle, its
// polygon, and the ring mesh of a circle shadow. maxScaling is the 2D
// renderer's current scale, which sets how finely curves are divided.

#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/geometry/Polygon.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/renderer2d/Renderer2DTypes.hpp"

namespace zarn
{
    // A 4 x 4 grid: vertex 4j + i at (X[i], Y[j]) with uv (U[i], V[j]); the nine cells in
    // row-major order as triangles (b, b + 1, b + 4), (b + 4, b + 1, b + 5), b = 4j + i.
    Sprite MakeNinePatch(const float32 X[4], const float32 Y[4], const float32 U[4], const float32 V[4],
                         const Color& colour);

    // The soft shadow of rect moved by offset, for the box-shadow mask; none for negative blur.
    Optional<Sprite> MakeRectShadow(const RectF& rect, const Vec2& offset, double blur, double spread,
                                    const ColorF& colour);

    // The rounded rectangle (x, y, w, h) with corner radius r as a nine-patch over the circle
    // mask; topRounded keeps the bottom corners square.
    Sprite MakeRoundRectNinePatch(const RectF& rect, double r, const Color& colour, bool topRounded);

    // Whether a rounded rectangle of radius r is drawn as a polygon rather than over the mask.
    constexpr bool RoundRectNeedsPolygon(double r, float32 maxScaling) noexcept
    {
        return maxScaling * r > 64.0;
    }

    // The outline of the rounded rectangle moved outward by d, clockwise on screen from the
    // top of the top-right corner; a corner's last point is left out where it would repeat
    // the next corner's first across a side of zero length.
    std::vector<Vec2> RoundRectOutline(const RectF& rect, double r, double d, float32 maxScaling);

    // The outline with only the top corners rounded.
    std::vector<Vec2> TopRoundedOutline(const RectF& rect, double r, float32 maxScaling);

    // The filled outline as a fan from its first point; empty when the corner size is 0 or less.
    Polygon RoundRectPolygon(const RectF& rect, double r, float32 maxScaling, bool topRounded);

    // The soft shadow of the circle (x, y, r) moved by offset: a ring fading over the
    // box-shadow mask around an opaque disc; none for negative blur.
    Optional<Sprite> MakeCircleShadow(const Vec2& centre, double r, const Vec2& offset, double blur, double spread,
                                      const ColorF& colour, float32 maxScaling);
}
