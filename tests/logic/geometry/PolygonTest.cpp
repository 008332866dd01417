/*
 * Builds polygons from plain rings, rings with holes and ready-made triangle lists, then checks
 * their indices, bounding rectangles, log messages and point hit tests. Triangulation happens
 * during construction, so a test that checks messages sets up its LogCapture before the first
 * polygon. Every three indices form a triangle, and they number the outer vertices first and the
 * hole vertices after them. Input that cannot be triangulated leaves an empty polygon, with a
 * message only when the triangulation itself was tried and failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/foundation/geometry/Polygon.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

using namespace zarn;
using zarn::test::LogCapture;

namespace
{
    // Message index expected in the log when a ring or a ring with holes cannot be triangulated.
    constexpr uint32 TriangulationFailed = 52;

    double TriangleArea(const Triangle& t)
    {
        // Half the cross product of the two edges from p0; the absolute value makes the winding
        // irrelevant. For (0, 0), (10, 0), (0, 10) it is 100 / 2 = 50.
        return std::abs((t.p1.x - t.p0.x) * (t.p2.y - t.p0.y) - (t.p2.x - t.p0.x) * (t.p1.y - t.p0.y)) / 2.0;
    }

    // Overlapping triangles count twice and gaps not at all, so either would show as a difference
    // from the shape's known area.
    double TotalArea(const Polygon& polygon)
    {
        double area = 0.0;
        for (std::size_t i = 0; i < polygon.num_indices() / 3; ++i)
        {
            area += TriangleArea(polygon.triangle(i));
        }
        return area;
    }

    std::vector<uint32> Indices(const Polygon& polygon) { return polygon.detail().indices; }

    struct HitCase
    {
        Vec2 point;
        bool inside;
    };

    TEST(Polygon, TriangleInEitherOrientationIsOneTriangle)
    {
        LogCapture log;
        const Polygon screenClockwise{{0, 0}, {10, 0}, {0, 10}};
        const Polygon counterClockwise{{0, 0}, {0, 10}, {10, 0}};
        EXPECT_EQ(Indices(screenClockwise), (std::vector<uint32>{0, 1, 2}));
        // Three vertices keep their given order in both windings; a ring of four, below, is
        // accepted in one winding only.
        EXPECT_EQ(Indices(counterClockwise), (std::vector<uint32>{0, 1, 2}));
        EXPECT_EQ(screenClockwise.boundingRect(), RectF(0, 0, 10, 10));
        EXPECT_TRUE(log.indices().empty());
    }

    TEST(Polygon, SquareClipsFirstEarOnTiesAndReversedSquareFails)
    {
        LogCapture log;
        // Every corner has cosine 0: the first ear (vertex 0) goes first, as (previous, ear, next).
        const Polygon square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        // Cutting off vertex 0 gives 3, 0, 1 and leaves 1, 2, 3, which form the last triangle.
        EXPECT_EQ(Indices(square), (std::vector<uint32>{3, 0, 1, 3, 1, 2}));
        EXPECT_TRUE(log.indices().empty());

        // The same corners in the opposite winding are not turned round: construction logs one
        // failure and leaves no indices and an empty rectangle.
        const Polygon reversed{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
        EXPECT_TRUE(reversed.isEmpty());
        EXPECT_EQ(reversed.num_indices(), 0u);
        EXPECT_EQ(reversed.boundingRect(), RectF(0, 0, 0, 0));
        EXPECT_EQ(log.indices(), std::vector<uint32>{TriangulationFailed});
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ(log.entries.at(0).level, LogLevel::Fail);
    }

    TEST(Polygon, ConcaveRingCoversItsAreaAndNotTheNotch)
    {
        // An L: 200 x 200 with the top-right 100 x 100 cut away (clockwise on screen).
        const Polygon l{{0, 0}, {100, 0}, {100, 100}, {200, 100}, {200, 200}, {0, 200}};
        // Six vertices give 6 - 2 = 4 triangles, three indices each.
        ASSERT_EQ(l.num_indices(), 12u);
        EXPECT_DOUBLE_EQ(TotalArea(l), 30000.0);
        // The point (150, 50) lies in the notch but inside the bounding rectangle, so only the
        // triangles can reject it.
        const HitCase cases[] = {{{50, 150}, true}, {{150, 150}, true}, {{50, 50}, true}, {{150, 50}, false}};
        for (const HitCase& c : cases)
        {
            EXPECT_EQ(Intersects(c.point, l), c.inside) << c.point.x << ", " << c.point.y;
        }
    }

    TEST(Polygon, RepeatedVertexMapsToItsFirstOccurrence)
    {
        LogCapture log;
        // Two squares touching at (10, 10), which the ring passes twice (vertices 2 and 6).
        const Polygon touching{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}};
        ASSERT_FALSE(touching.isEmpty());
        EXPECT_TRUE(log.indices().empty());
        EXPECT_EQ(touching.num_indices(), 18u);
        bool usesCorner = false;
        for (uint32 index : Indices(touching))
        {
            // Vertex 6 has the same position as vertex 2, so its triangles must refer to 2
            // instead.
            EXPECT_NE(index, 6u);
            usesCorner = usesCorner || index == 2;
        }
        EXPECT_TRUE(usesCorner);
    }

    TEST(Polygon, TooFewVerticesLeaveItEmptyWithoutMessage)
    {
        LogCapture log;
        const std::vector<Vec2> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        const std::vector<Vec2> two{{0, 0}, {1, 1}};
        const Polygon fromTwo(two.data(), two.size());
        // A hole of two points makes the whole polygon empty; it is not dropped to leave the plain
        // square.
        const Polygon twoPointHole(square.data(), square.size(), {{{10, 10}, {20, 20}}});
        const Polygon none;
        EXPECT_TRUE(fromTwo.isEmpty());
        EXPECT_TRUE(twoPointHole.isEmpty());
        EXPECT_TRUE(none.isEmpty());
        EXPECT_FALSE(Intersects(Vec2{50, 50}, twoPointHole));
        EXPECT_TRUE(log.entries.empty());
    }

    TEST(Polygon, SquareWithHoleTriangulatesTheRingOnly)
    {
        LogCapture log;
        const std::vector<Vec2> outer{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        const std::vector<std::vector<Vec2>> holes{{{30, 30}, {70, 30}, {70, 70}, {30, 70}}};
        const Polygon ring(outer.data(), outer.size(), holes);
        ASSERT_FALSE(ring.isEmpty());
        EXPECT_TRUE(log.indices().empty());

        const Polygon::PolygonDetail& d = ring.detail();
        // Four outer vertices come first, then the four of the hole, so index 4 is the hole's
        // first point.
        ASSERT_EQ(d.vertexPointers.size(), 8u);
        EXPECT_EQ(*d.vertexPointers[0], (Vec2{0, 0}));
        EXPECT_EQ(*d.vertexPointers[4], (Vec2{30, 30}));
        EXPECT_EQ(*d.vertexPointers[7], (Vec2{30, 70}));
        // In general v vertices with h holes need v + 2h - 2 triangles, here 8 + 2 - 2.
        EXPECT_EQ(ring.num_indices(), 24u); // 8 triangles: 8 vertices and one hole
        EXPECT_DOUBLE_EQ(TotalArea(ring), 100.0 * 100.0 - 40.0 * 40.0);
        EXPECT_EQ(ring.boundingRect(), RectF(0, 0, 100, 100));

        const HitCase cases[] = {
            {{50, 50}, false}, // in the hole
            {{15, 50}, true},  // left of the hole
            {{50, 85}, true},  // below the hole
            {{99.5, 99.5}, true},
            {{100, 50}, false}, // right edge of the bounding rectangle
            {{-1, 50}, false},
        };
        for (const HitCase& c : cases)
        {
            EXPECT_EQ(Intersects(c.point, ring), c.inside) << c.point.x << ", " << c.point.y;
            EXPECT_EQ(Intersects(ring, c.point), c.inside);
        }
    }

    TEST(Polygon, LibraryFailureWithHolesLogsAndLeavesItEmpty)
    {
        LogCapture log;
        const std::vector<Vec2> outer{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        // A hole that repeats a point: the library refuses the zero-length edge.
        const std::vector<std::vector<Vec2>> holes{{{30, 30}, {70, 30}, {70, 30}, {30, 70}}};
        const Polygon broken(outer.data(), outer.size(), holes);
        EXPECT_TRUE(broken.isEmpty());
        // A failure must not leave a half-built detail behind: the holes and vertex pointers are
        // emptied along with the indices.
        EXPECT_TRUE(broken.detail().holes.empty());
        EXPECT_TRUE(broken.detail().vertexPointers.empty());
        EXPECT_EQ(broken.num_indices(), 0u);
        EXPECT_EQ(broken.boundingRect(), RectF(0, 0, 0, 0));
        EXPECT_EQ(log.indices(), std::vector<uint32>{TriangulationFailed});
    }

    TEST(Polygon, HitTestCountsLeftAndTopEdgesOnly)
    {
        const Polygon rect{{10, 20}, {110, 20}, {110, 70}, {10, 70}};
        // Left and top edges belong to the shape, right and bottom edges do not, so of two
        // rectangles that share such an edge only one is hit by a point on it.
        const HitCase cases[] = {
            {{10, 20}, true},   // top-left corner
            {{10, 45}, true},   // left edge
            {{60, 20}, true},   // top edge
            {{110, 45}, false}, // right edge
            {{60, 70}, false},  // bottom edge
            {{109.9, 69.9}, true},
            {{60, 45}, true}, // on the diagonal both triangles share
            {{9.99, 45}, false},
        };
        for (const HitCase& c : cases)
        {
            EXPECT_EQ(Intersects(c.point, rect), c.inside) << c.point.x << ", " << c.point.y;
        }
    }

    TEST(Polygon, PrecomputedTrianglesAreStoredUnchecked)
    {
        const std::vector<Vec2> outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        const std::vector<uint32> fan{0, 1, 2, 0, 2, 3};
        const Polygon p(outer, {}, fan, RectF(0, 0, 10, 10));
        EXPECT_EQ(Indices(p), fan);
        // Without holes the pointer table stays empty, and triangle(1) below still finds its
        // corners: indices 3 to 5 are 0, 2, 3, which name outer vertices.
        EXPECT_TRUE(p.detail().vertexPointers.empty());
        const Triangle second = p.triangle(1);
        EXPECT_EQ(second.p0, (Vec2{0, 0}));
        EXPECT_EQ(second.p1, (Vec2{10, 10}));
        EXPECT_EQ(second.p2, (Vec2{0, 10}));
        EXPECT_TRUE(Intersects(Vec2{5, 5}, p));

        // One triangle does not cover this ring, yet it is stored as given. Index 4 is the first
        // hole vertex after the four outer ones, and 4 + 3 gives the 7 pointers.
        const Polygon withHole(outer, {{{2, 2}, {4, 2}, {4, 4}}}, {0, 1, 4}, RectF(0, 0, 10, 10));
        ASSERT_EQ(withHole.detail().vertexPointers.size(), 7u);
        EXPECT_EQ(withHole.triangle(0).p2, (Vec2{2, 2}));

        // Copies share the detail.
        const Polygon copy = p;
        // Addresses are compared because a separate copy with equal contents would pass a
        // comparison by value.
        EXPECT_EQ(&copy.detail(), &p.detail());
    }
}
