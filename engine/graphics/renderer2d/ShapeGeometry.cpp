/*
 * Turns rectangles and circles into vertex and index lists, either as textured meshes over a mask
 * or as plain outlines and polygons. A requested radius is first cut to half the shorter side, so
 * opposite corners can meet but not cross. The outline builders share one set of corner data and
 * walk each quarter arc by index, mirroring a single arc into the four corners. Curves are divided
 * by their size on screen, radius times scale, with upper limits on the number of points. Nothing
 * is kept between calls; each result is built from the arguments.
 */
#include "engine/graphics/renderer2d/ShapeGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace zarn
{
    namespace
    {
        constexpr double HalfPi = 1.5707963267948966;
        constexpr float32 TwoPi = 6.2831855f;
        // The repeated 0.5 makes the middle row and column of cells sample a single line of the
        // mask, so they stretch without distortion while the four corner cells each cover one
        // quarter of it.
        constexpr float32 MaskUV[4] = {0.0f, 0.5f, 0.5f, 1.0f};
        // V stays at 0.5 from the second row down, so the bottom cells read the mask's middle line
        // instead of its lower quarters, which leaves the bottom corners square.
        constexpr float32 TopRoundedV[4] = {0.0f, 0.5f, 0.5f, 0.5f};

        // Points per rounded corner for a radius of q pixels on screen.
        uint32 CornerPoints(double q)
        {
            if (q <= 1.0)
            {
                return 3;
            }
            if (q <= 6.0)
            {
                return 5;
            }
            if (q <= 12.0)
            {
                return 8;
            }
            // The cast drops the fraction: q = 50 gives 16 points, and from q = 290 on the limit
            // of 64 holds. The smallest result of the whole function is 3, so arc() can divide by
            // n - 1.
            return static_cast<uint32>(std::min(64.0, 0.2 * q + 6.0));
        }

        struct Corners
        {
            double m, R;
            uint32 n;
            double xl, xr, yt, yb;
            // Whether the vertical (sv) or horizontal (sh) straight sides have no length, so that
            // neighbouring arcs share an end point.
            bool sv, sh;

            // Point i of the quarter arc from (0, -R) to (R, 0).
            Vec2 arc(uint32 i) const
            {
                const double theta = i * HalfPi / (n - 1);
                return {std::sin(theta) * R, -std::cos(theta) * R};
            }
        };

        Corners MakeCorners(const RectF& rect, double r, double d, float32 maxScaling)
        {
            Corners c;
            // The radius cannot exceed half of either side; a 100 x 20 rectangle with r = 30 gets
            // m = 10.
            c.m = std::min({rect.w / 2, rect.h / 2, r});
            c.R = c.m + d;
            c.n = CornerPoints(maxScaling * c.R);
            c.xl = rect.x + c.m;
            c.xr = rect.x + rect.w - c.m;
            c.yt = rect.y + c.m;
            c.yb = rect.y + rect.h - c.m;
            // With d = 0 the exact comparison is reliable, because m is then a copy of this same
            // half side and not a separately rounded value.
            c.sv = (rect.h / 2 == c.R);
            c.sh = (rect.w / 2 == c.R);
            return c;
        }

        // Joins point 0 to each following edge, which covers the shape without overlap because the
        // outlines passed in are convex. An outline of 28 points gives 26 triangles, or 78
        // indices.
        Polygon FanPolygon(const std::vector<Vec2>& outline, const RectF& rect)
        {
            std::vector<uint32> indices;
            // Written as i + 1 < size because size - 1 would wrap round for an empty outline.
            for (uint32 i = 1; i + 1 < outline.size(); ++i)
            {
                indices.insert(indices.end(), {0, i, i + 1});
            }
            return Polygon(outline, {}, indices, rect);
        }
    }

    Sprite MakeNinePatch(const float32 X[4], const float32 Y[4], const float32 U[4], const float32 V[4],
                         const Color& colour)
    {
        Sprite sprite;
        sprite.vertices.reserve(16);
        for (uint32 j = 0; j < 4; ++j)
        {
            for (uint32 i = 0; i < 4; ++i)
            {
                sprite.vertices.push_back(Vertex2D{X[i], Y[j], U[i], V[j], colour});
            }
        }
        sprite.indices.reserve(54);
        for (uint32 j = 0; j < 3; ++j)
        {
            for (uint32 i = 0; i < 3; ++i)
            {
                // b is the cell's top-left vertex and b + 4 the one below it. The centre cell, j =
                // i = 1, has b = 5 and becomes (5, 6, 9) and (9, 6, 10).
                const uint32 b = 4 * j + i;
                sprite.indices.insert(sprite.indices.end(), {b, b + 1, b + 4, b + 4, b + 1, b + 5});
            }
        }
        return sprite;
    }

    Optional<Sprite> MakeRectShadow(const RectF& rect, const Vec2& offset, double blur, double spread,
                                    const ColorF& colour)
    {
        if (blur < 0.0)
        {
            return none;
        }
        // The fade is blur wide and centred on the edge of the spread rectangle, so half of it
        // lies outside. For x = 10, w = 100, blur 8, spread 2 and no offset, e is 6, W is 112 and
        // the columns fall at 4, 12, 108 and 116.
        const double e = blur * 0.5 + spread;
        const double left = rect.x + offset.x - e;
        const double top = rect.y + offset.y - e;
        const double W = rect.w + 2 * e;
        const double H = rect.h + 2 * e;
        // The corner cells may not pass the middle of a small shadow, or the grid lines would
        // cross and the cells fold over.
        const double m = std::min({W / 2, H / 2, blur});
        const float32 X[4] = {float32(left), float32(left + m), float32(left + W - m), float32(left + W)};
        const float32 Y[4] = {float32(top), float32(top + m), float32(top + H - m), float32(top + H)};
        return MakeNinePatch(X, Y, MaskUV, MaskUV, colour.toColor());
    }

    Sprite MakeRoundRectNinePatch(const RectF& rect, double r, const Color& colour, bool topRounded)
    {
        const double m = std::min({rect.w / 2, rect.h / 2, r});
        const float32 X[4] = {float32(rect.x), float32(rect.x + m), float32(rect.x + rect.w - m),
                              float32(rect.x + rect.w)};
        const float32 Y[4] = {float32(rect.y), float32(rect.y + m), float32(rect.y + rect.h - m),
                              float32(rect.y + rect.h)};
        return MakeNinePatch(X, Y, MaskUV, topRounded ? TopRoundedV : MaskUV, colour);
    }

    // Two arcs run forwards and two backwards, so the points follow one direction round the shape.
    // A 20 x 20 rectangle with r = 10, d = 0 and scale 1 has 8 points per corner and no straight
    // sides; each corner drops its last point, leaving 28 instead of 32.
    std::vector<Vec2> RoundRectOutline(const RectF& rect, double r, double d, float32 maxScaling)
    {
        const Corners c = MakeCorners(rect, r, d, maxScaling);
        const uint32 sv = c.sv ? 1 : 0;
        const uint32 sh = c.sh ? 1 : 0;
        std::vector<Vec2> points;
        points.reserve(4 * c.n);
        for (uint32 i = 0; i + sv < c.n; ++i)
        {
            const Vec2 a = c.arc(i);
            points.push_back({c.xr + a.x, c.yt + a.y});
        }
        // The test comes before the decrement, so i runs from n - 1 down to sh without the
        // unsigned counter passing below zero.
        for (uint32 i = c.n; i-- > sh;)
        {
            const Vec2 a = c.arc(i);
            points.push_back({c.xr + a.x, c.yb - a.y});
        }
        for (uint32 i = 0; i + sv < c.n; ++i)
        {
            const Vec2 a = c.arc(i);
            points.push_back({c.xl - a.x, c.yb - a.y});
        }
        for (uint32 i = c.n; i-- > sh;)
        {
            const Vec2 a = c.arc(i);
            points.push_back({c.xl - a.x, c.yt + a.y});
        }
        return points;
    }

    std::vector<Vec2> TopRoundedOutline(const RectF& rect, double r, float32 maxScaling)
    {
        const Corners c = MakeCorners(rect, r, 0.0, maxScaling);
        const uint32 sh = c.sh ? 1 : 0;
        std::vector<Vec2> points;
        points.reserve(2 * c.n + 2);
        // The right-hand arc keeps its last point even for a low rectangle: m is at most half the
        // height, so the square bottom corner still lies at least that far below it.
        for (uint32 i = 0; i < c.n; ++i)
        {
            const Vec2 a = c.arc(i);
            points.push_back({c.xr + a.x, c.yt + a.y});
        }
        points.push_back({rect.x + rect.w, rect.y + rect.h});
        points.push_back({rect.x, rect.y + rect.h});
        for (uint32 i = c.n; i-- > sh;)
        {
            const Vec2 a = c.arc(i);
            points.push_back({c.xl - a.x, c.yt + a.y});
        }
        return points;
    }

    Polygon RoundRectPolygon(const RectF& rect, double r, float32 maxScaling, bool topRounded)
    {
        const double m = std::min({rect.w / 2, rect.h / 2, r});
        // The negated test also turns away a NaN. At m = 0 all points of a corner would coincide
        // and the fan would contain empty triangles.
        if (!(m > 0.0))
        {
            return Polygon();
        }
        return FanPolygon(topRounded ? TopRoundedOutline(rect, r, maxScaling)
                                     : RoundRectOutline(rect, r, 0.0, maxScaling),
                          rect);
    }

    Optional<Sprite> MakeCircleShadow(const Vec2& centre, double r, const Vec2& offset, double blur, double spread,
                                      const ColorF& colour, float32 maxScaling)
    {
        if (blur < 0.0)
        {
            return none;
        }
        const double c = r + spread;
        // Limiting a to c keeps the inner radius from going negative. With r = 20, blur 10 and no
        // spread the ring runs from 15 to 25; with blur 60 it runs from 0 to 40. A negative c
        // makes both radii 0, so the mesh covers nothing.
        const double a = std::min(blur / 2, c);
        const float32 ro = static_cast<float32>(a + std::fabs(c));
        const float32 ri = static_cast<float32>(c - a);
        // Extra precision could carry the sum across a whole number before the cast below and
        // change the number of points. An outer radius of 25 at scale 1 gives 23.625, hence 23
        // points.
        volatile float32 scaled = maxScaling * ro * 0.225f; // float32 also on x87
        volatile float32 count = scaled + 18.0f;
        const uint32 n = static_cast<uint32>(std::min(255.0f, static_cast<float32>(count)));
        const float32 cx = static_cast<float32>(centre.x + offset.x);
        const float32 cy = static_cast<float32>(centre.y + offset.y);
        const Color tint = colour.toColor();

        Sprite sprite;
        // Vertices 0 to n - 1 form the outer circle, n to 2n - 1 the inner one, and 2n is the
        // centre.
        sprite.vertices.resize(2 * n + 1);
        const float32 step = TwoPi / static_cast<float32>(n);
        for (uint32 k = 0; k < n; ++k)
        {
            const double theta = (static_cast<float32>(k) - 1.0f) * step;
            const double cosT = std::cos(theta);
            const double sinT = std::sin(theta);
            // The sine is subtracted because y grows downwards. The outer circle takes the mask's
            // edge (v = 0) and the inner one its middle (v = 0.5), so the fade spans the ring.
            sprite.vertices[k] = Vertex2D{float32(cx + cosT * ro), float32(cy - sinT * ro), 0.5f, 0.0f, tint};
            sprite.vertices[n + k] = Vertex2D{float32(cx + cosT * ri), float32(cy - sinT * ri), 0.5f, 0.5f, tint};
        }
        sprite.vertices[2 * n] = Vertex2D{cx, cy, 0.5f, 0.5f, tint};

        // Each of the n steps needs two ring triangles and one disc triangle, which makes nine
        // indices.
        sprite.indices.reserve(9 * n);
        for (uint32 k = 0; k < n; ++k)
        {
            // The remainder joins the last segment to the first; without it the ring would index
            // past its own circle.
            const uint32 next = (k + 1) % n;
            sprite.indices.insert(sprite.indices.end(), {k, next, n + k, n + k, next, n + next});
        }
        for (uint32 k = 1; k <= n; ++k)
        {
            sprite.indices.insert(sprite.indices.end(), {n + k - 1, 2 * n, n + (k % n)});
        }
        return sprite;
    }
}
