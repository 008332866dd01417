/*
 * Turns an outer ring and its holes into a triangle list when the polygon is built, and answers
 * point and mouse queries from that list. A ring without holes is ear-clipped; with holes it goes
 * through constrained Delaunay triangulation. Vertex numbers count through the outer ring and then
 * the holes. The pointer table is filled only when there are holes, and triangle() tells the two
 * cases apart by whether it is empty. Failures of the triangulation are caught and logged, and
 * leave the polygon's lists empty.
 */
#include "engine/foundation/geometry/Polygon.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include <poly2tri/poly2tri.h>

#include "engine/foundation/Log.hpp"
#include "engine/foundation/geometry/EarClipping.hpp"
#include "engine/runtime/input/Input.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue line of a failed triangulation.
        constexpr uint32 TriangulationFailedMessage = 52;

        // Vertex numbers are 16-bit values.
        constexpr std::size_t MaxVertices = 65536;

        // A triangulation this engine refuses itself; caught with the library's own failures.
        class TriangulationError : public std::runtime_error
        {
        public:
            explicit TriangulationError(const char* what) : std::runtime_error(what) {}
        };

        // The smallest box around ring as x, y, width and height: (1,2), (4,2), (4,6) give 1, 2,
        // 3, 4. ring must not be empty, since its first vertex seeds the extremes.
        RectF BoundingRect(const std::vector<Vec2>& ring)
        {
            double minX = ring.front().x, maxX = ring.front().x;
            double minY = ring.front().y, maxY = ring.front().y;
            for (const Vec2& v : ring)
            {
                minX = std::min(minX, v.x);
                maxX = std::max(maxX, v.x);
                minY = std::min(minY, v.y);
                maxY = std::max(maxY, v.y);
            }
            return {minX, minY, maxX - minX, maxY - minY};
        }

        // Lists the vertex addresses in numbering order: with 4 outer vertices and a hole of 3,
        // the hole has numbers 4 to 6. The addresses point into outer and holes, so both must be
        // in place before the call and must not change afterwards.
        void FillVertexPointers(Polygon::PolygonDetail& d)
        {
            d.vertexPointers.clear();
            for (const Vec2& v : d.outer)
            {
                d.vertexPointers.push_back(&v);
            }
            for (const std::vector<Vec2>& hole : d.holes)
            {
                for (const Vec2& v : hole)
                {
                    d.vertexPointers.push_back(&v);
                }
            }
        }

        // Ear clipping of the outer ring; corners map back to the first outer vertex with
        // the same coordinates.
        void TriangulateSimple(Polygon::PolygonDetail& d)
        {
            // An empty table makes triangle() read the outer ring directly.
            d.vertexPointers.clear();
            d.indices.clear();
            if (d.outer.size() > MaxVertices)
            {
                throw TriangulationError("more vertices than 16-bit vertex numbers reach");
            }
            std::vector<Vec2> corners;
            if (!TriangulateEarClipping(d.outer, corners))
            {
                throw TriangulationError("no ear found");
            }
            std::map<std::pair<double, double>, uint32> first;
            for (std::size_t i = 0; i < d.outer.size(); ++i)
            {
                // emplace keeps an existing entry, so of several vertices at one place the lowest
                // number wins: equal points at 0 and 5 both map to 0.
                first.emplace(std::make_pair(d.outer[i].x, d.outer[i].y), static_cast<uint32>(i));
            }
            d.indices.reserve(corners.size());
            for (const Vec2& corner : corners)
            {
                // The corners are unchanged copies of outer vertices, so exact comparison of the
                // doubles finds them.
                d.indices.push_back(first.at(std::make_pair(corner.x, corner.y)));
            }
        }

        // Constrained Delaunay triangulation of the outer ring with its holes.
        void TriangulateWithHoles(Polygon::PolygonDetail& d)
        {
            d.indices.clear();
            FillVertexPointers(d);
            const std::size_t total = d.vertexPointers.size();
            if (total > MaxVertices)
            {
                throw TriangulationError("more vertices than 16-bit vertex numbers reach");
            }

            // The library keeps pointers to these points: the vector never reallocates.
            std::vector<p2t::Point> points;
            points.reserve(total);
            // points follows the order of vertexPointers, which lets an offset into points serve
            // as the vertex number further down.
            for (const Vec2* v : d.vertexPointers)
            {
                points.emplace_back(v->x, v->y);
            }
            std::vector<p2t::Point*> ring;
            for (std::size_t i = 0; i < d.outer.size(); ++i)
            {
                ring.push_back(&points[i]);
            }
            auto cdt = std::make_unique<p2t::CDT>(ring);
            // Hole points come after the outer ring, and next runs on from hole to hole: with 4
            // outer vertices and two holes of 3, the holes start at 4 and 7.
            std::size_t next = d.outer.size();
            for (const std::vector<Vec2>& hole : d.holes)
            {
                std::vector<p2t::Point*> holeRing;
                for (std::size_t i = 0; i < hole.size(); ++i)
                {
                    holeRing.push_back(&points[next++]);
                }
                cdt->AddHole(holeRing);
            }
            cdt->Triangulate();

            const p2t::Point* const begin = points.data();
            const p2t::Point* const end = begin + points.size();
            for (p2t::Triangle* triangle : cdt->GetTriangles())
            {
                for (int corner = 0; corner < 3; ++corner)
                {
                    const p2t::Point* p = triangle ? triangle->GetPoint(corner) : nullptr;
                    // Only a corner inside points has a vertex number; anything else is refused
                    // before the subtraction below could give a meaningless one.
                    if (p == nullptr || p < begin || p >= end)
                    {
                        throw TriangulationError("triangle corner outside the point list");
                    }
                    d.indices.push_back(static_cast<uint32>(p - begin));
                }
            }
        }
    }

    // Even an empty polygon gets a detail object, as the methods dereference pImpl without testing
    // it.
    Polygon::Polygon() : pImpl(std::make_shared<PolygonDetail>()) {}

    Polygon::Polygon(std::initializer_list<Vec2> outer) : Polygon(outer.begin(), outer.size()) {}

    Polygon::Polygon(const Vec2* outer, std::size_t count, const std::vector<std::vector<Vec2>>& holes)
        : pImpl(std::make_shared<PolygonDetail>())
    {
        // Too few points give an empty polygon without a log line. The holes are checked next,
        // before anything is stored, and a single hole with fewer than three points empties the
        // whole polygon in the same way.
        if (outer == nullptr || count < 3)
        {
            return;
        }
        for (const std::vector<Vec2>& hole : holes)
        {
            if (hole.size() < 3)
            {
                return;
            }
        }

        PolygonDetail& d = *pImpl;
        // Rings and box are stored first, because the triangulation reads its input from the
        // detail object and keeps addresses into it.
        d.outer.assign(outer, outer + count);
        d.holes = holes;
        d.boundingRect = BoundingRect(d.outer);
        try
        {
            if (d.holes.empty())
            {
                TriangulateSimple(d);
            }
            else
            {
                TriangulateWithHoles(d);
            }
        }
        catch (...)
        {
            // Indices may already have been added before the throw, and the pointer table refers
            // to the rings being cleared, so everything is reset together. Exceptions end here;
            // the caller sees an empty polygon.
            d.outer.clear();
            d.holes.clear();
            d.vertexPointers.clear();
            d.indices.clear();
            d.boundingRect = RectF{0, 0, 0, 0};
            LogByIndex(LogLevel::Fail, TriangulationFailedMessage);
        }
    }

    // Takes a finished triangulation as given, without computing or checking it. indices must use
    // the numbering of FillVertexPointers, and boundingRect must enclose the outer ring, because
    // the point test rejects by it first.
    Polygon::Polygon(const std::vector<Vec2>& outer, const std::vector<std::vector<Vec2>>& holes,
                     const std::vector<uint32>& indices, const RectF& boundingRect)
        : pImpl(std::make_shared<PolygonDetail>())
    {
        PolygonDetail& d = *pImpl;
        d.outer = outer;
        d.holes = holes;
        d.indices = indices;
        d.boundingRect = boundingRect;
        if (!d.holes.empty())
        {
            // Runs after the copies are made, so that the addresses point into this object's own
            // rings and not into the arguments.
            FillVertexPointers(d);
        }
    }

    // Triangle i takes three successive indices: i = 2 reads 6, 7 and 8. Neither i nor the vertex
    // numbers are checked, so i must be below a third of the index count.
    Triangle Polygon::triangle(std::size_t i) const
    {
        const PolygonDetail& d = *pImpl;
        const auto vertex = [&d](uint32 number) -> const Vec2& {
            return d.vertexPointers.empty() ? d.outer[number] : *d.vertexPointers[number];
        };
        return {vertex(d.indices[3 * i]), vertex(d.indices[3 * i + 1]), vertex(d.indices[3 * i + 2])};
    }

    bool Polygon::mouseOver() const
    {
        return Intersects(Mouse::PosF(), *this);
    }

    bool Polygon::leftClicked() const
    {
        // The click is tested first, so the search through the triangles runs only when there is
        // one.
        return MouseL.clicked() && mouseOver();
    }

    bool Intersects(const Vec2& point, const Polygon& polygon)
    {
        // The box test spares the walk over the triangles for points that are clearly outside.
        if (polygon.isEmpty() || !Intersects(polygon.boundingRect(), point))
        {
            return false;
        }
        const std::size_t count = polygon.num_indices() / 3;
        for (std::size_t i = 0; i < count; ++i)
        {
            const Triangle t = polygon.triangle(i);
            const Vec2& p0 = t.p0;
            const Vec2& p1 = t.p1;
            const Vec2& p2 = t.p2;
            // Each value tells by its sign on which side of one edge the point lies. For (0,0),
            // (4,0), (4,4) the point (3,1) gives 4, 4, 8 and is inside, while (1,3) gives 12, 12,
            // -8 and is not.
            const double d1 = (p1.y - p2.y) * (point.x - p2.x) - (point.y - p2.y) * (p1.x - p2.x);
            const double d2 = (p0.y - p1.y) * (point.x - p1.x) - (p0.x - p1.x) * (point.y - p1.y);
            const double d3 = (p2.y - p0.y) * (point.x - p0.x) - (p2.x - p0.x) * (point.y - p0.y);
            const bool n1 = d1 < 0.0;
            const bool n2 = d2 < 0.0;
            const bool n3 = d3 < 0.0;
            // Equal signs mean the same side of all three edges, so either winding works. Zero
            // counts as not negative: a point on an edge is a hit where inner points give positive
            // values, and a miss in the opposite winding.
            if (n1 == n2 && n2 == n3)
            {
                return true;
            }
        }
        return false;
    }

    bool Intersects(const Polygon& polygon, const Vec2& point)
    {
        return Intersects(point, polygon);
    }
}
