#pragma once
// An immutable filled 2D shape: an outer ring with optional hole rings,
// triangulated once when it is built. The triangles serve drawing (an indexed
// triangle list) and hit testing. Copies share one detail.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class Polygon
    {
    public:
        struct PolygonDetail
        {
            std::vector<Vec2> outer;
            std::vector<std::vector<Vec2>> holes;
            // Only with holes: the outer vertices, then each hole's, in order; the
            // vertex numbers of indices count along this list.
            std::vector<const Vec2*> vertexPointers;
            // Three vertex numbers per triangle.
            std::vector<uint32> indices;
            RectF boundingRect;
        };

        // The empty polygon.
        Polygon();

        // The vertices as the outer ring, no holes.
        Polygon(std::initializer_list<Vec2> outer);

        // Validated and triangulated. Fewer than 3 outer vertices or a hole of fewer than 3
        // leave the polygon empty; a failed triangulation does too and is logged.
        Polygon(const Vec2* outer, std::size_t count, const std::vector<std::vector<Vec2>>& holes = {});

        // Stores a ready triangulation unchecked: indices must number existing vertices.
        Polygon(const std::vector<Vec2>& outer, const std::vector<std::vector<Vec2>>& holes,
                const std::vector<uint32>& indices, const RectF& boundingRect);

        bool isEmpty() const noexcept { return pImpl->outer.empty(); }
        RectF boundingRect() const noexcept { return pImpl->boundingRect; }
        std::size_t num_indices() const noexcept { return pImpl->indices.size(); }

        // The corners of triangle i, 0 <= i < num_indices() / 3.
        Triangle triangle(std::size_t i) const;

        // The cursor is inside; with it the left button clicked this frame.
        bool mouseOver() const;
        bool leftClicked() const;

        // Queues the triangles in the 2D renderer in one colour, moved by the offset when one
        // is given; an empty polygon draws nothing.
        const Polygon& draw(const Color& colour) const;
        const Polygon& draw(const Vec2& offset, const Color& colour) const;
        const Polygon& draw(double x, double y, const Color& colour) const;

        const PolygonDetail& detail() const noexcept { return *pImpl; }

    private:
        std::shared_ptr<PolygonDetail> pImpl;
    };

    // Point in polygon: outside the bounding rectangle (half-open) is outside, then the
    // triangles are tested in order.
    bool Intersects(const Vec2& point, const Polygon& polygon);
    bool Intersects(const Polygon& polygon, const Vec2& point);
}
