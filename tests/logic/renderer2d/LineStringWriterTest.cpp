/*
 * Checks how a line string becomes a strip of vertex pairs and triangles, using the recorder
 * fixture's writer and batches in place of a device. Each test draws a short list of points, then
 * compares vertices, indices or centre points with values worked out by hand. A point that is kept
 * gives two vertices, and each segment gives six indices, so the counts show which points were
 * dropped or added. The cases cover mitred joins, sharp turns and reversals, closed lines, point
 * reduction and the offset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/logic/renderer2d/Recorder2DFixture.hpp"

using namespace zarn;
using zarn::test::Recorder2DTest;

namespace
{
    const Color White{255, 255, 255, 255};

    class LineStringTest : public Recorder2DTest
    {
    protected:
        // The count is narrowed to 16 bits, so a list passed here must stay below 65,536 points.
        void draw(const std::vector<Vec2>& points, bool closed, float32 thickness = 10.0f,
                  const Optional<Float2>& offset = none)
        {
            writer.addLineString(points.data(), static_cast<uint16>(points.size()), offset, thickness, White, closed);
        }

        // The strip's centre line: each vertex pair straddles its point symmetrically.
        std::vector<Float2> centres() const
        {
            // Averaging a pair cancels the thickness, which leaves the point that the pair was
            // built from. The result has one entry per pair, in strip order, including extra
            // points added at sharp joins.
            std::vector<Float2> q;
            for (std::size_t j = 0; 2 * j + 1 < batches.vertexCount(); ++j)
            {
                q.push_back({(vertex(2 * j).x + vertex(2 * j + 1).x) / 2, (vertex(2 * j).y + vertex(2 * j + 1).y) / 2});
            }
            return q;
        }
    };

    TEST_F(LineStringTest, TooFewPointsDrawNothing)
    {
        const Vec2 one{1, 1};
        // One point has no direction, and a null list is refused despite its count of 5. The two
        // equal points below reduce to one point and so also draw nothing, open or closed.
        writer.addLineString(&one, 1, none, 2, White, false);
        writer.addLineString(nullptr, 5, none, 2, White, false);
        draw({{3, 3}, {3, 3}}, false);
        draw({{3, 3}, {3, 3}}, true);
        EXPECT_EQ(batches.vertexCount(), 0u);
        EXPECT_TRUE(recorded().empty());
    }

    TEST_F(LineStringTest, OpenRightAngleGetsAMitre)
    {
        draw({{0, 0}, {100, 0}, {100, 100}}, false);
        ASSERT_EQ(batches.vertexCount(), 6u);
        ASSERT_EQ(batches.indexCount(), 12u);
        // Thickness 10 puts each side 5 from the centre line. At the corner (100, 0) the sides
        // meet at (105, -5) outside and (95, 5) inside, so one pair serves both segments.
        const float32 expected[6][2] = {{0, -5}, {0, 5}, {105, -5}, {95, 5}, {105, 100}, {95, 100}};
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_NEAR(vertex(i).x, expected[i][0], 1e-4) << i;
            EXPECT_NEAR(vertex(i).y, expected[i][1], 1e-4) << i;
            EXPECT_EQ(vertex(i).color, White);
        }
        EXPECT_EQ(indices(), (std::vector<uint32>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}));
        EXPECT_EQ(draws(), std::vector<uint32>{12});
    }

    TEST_F(LineStringTest, ClosedSquareMitresEveryCornerAndWrapsAround)
    {
        draw({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
        ASSERT_EQ(batches.vertexCount(), 8u);
        ASSERT_EQ(batches.indexCount(), 24u);
        // The corner at the first point is mitred too: (-5, -5) outside, (5, 5) inside.
        EXPECT_NEAR(vertex(0).x, -5, 1e-4);
        EXPECT_NEAR(vertex(0).y, -5, 1e-4);
        EXPECT_NEAR(vertex(1).x, 5, 1e-4);
        EXPECT_NEAR(vertex(1).y, 5, 1e-4);
        const std::vector<uint32> idx = indices();
        // The closing segment reuses the first pair, 0 and 1, instead of adding vertices. That
        // gives 8 vertices for 4 segments.
        EXPECT_EQ(std::vector<uint32>(idx.end() - 6, idx.end()), (std::vector<uint32>{6, 7, 0, 0, 7, 1}));
    }

    TEST_F(LineStringTest, ClosedTriangleSplitsItsTwoSharpJoins)
    {
        draw({{0, 0}, {100, 0}, {100, 100}}, true);
        // The turn at (100, 0) is 90 degrees and keeps one pair. The turns at (100, 100) and (0,
        // 0) are 135 degrees and get an extra point each: 3 + 2 = 5 pairs, with 5 * 6 = 30 indices
        // once closed.
        ASSERT_EQ(batches.vertexCount(), 10u); // K = 5
        EXPECT_EQ(batches.indexCount(), 30u);
        const std::vector<Float2> q = centres();
        const float32 eps = 0.01f;
        EXPECT_NEAR(q[0].x, 0, 1e-3);
        EXPECT_NEAR(q[1].x, 100, 1e-3);
        EXPECT_NEAR(q[2].y, 100, 1e-3);
        // After (100, 100): eps along the bisector h = (-0.92388, 0.38268), toward the next edge.
        EXPECT_NEAR(q[3].x, 100 - eps * 0.92388f, 1e-4);
        EXPECT_NEAR(q[3].y, 100 + eps * 0.38268f, 1e-4);
        // Before (0, 0), at the end of the list: displaced the other way, P0 - eps h with
        // h = (0.38268, -0.92388).
        EXPECT_NEAR(q[4].x, -eps * 0.38268f, 1e-5);
        EXPECT_NEAR(q[4].y, eps * 0.92388f, 1e-5);
    }

    TEST_F(LineStringTest, ClosedLineDropsARepeatedEndPoint)
    {
        draw({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, true);
        // The fifth point equals the first and is dropped, so the counts match those of the
        // four-point square.
        EXPECT_EQ(batches.vertexCount(), 8u);
        EXPECT_EQ(batches.indexCount(), 24u);
    }

    TEST_F(LineStringTest, SharpTurnGetsOneExtraPairNearTheCorner)
    {
        const double turn = 170.0 * 3.14159265358979 / 180.0;
        const Vec2 a{0, 0}, b{100, 0};
        // With a turn of 170 degrees, c is about (1.52, 17.36).
        const Vec2 c{100 + 100 * std::cos(turn), 100 * std::sin(turn)}; // back toward A, 10 degrees off
        draw({a, b, c}, false, 2);
        ASSERT_EQ(batches.vertexCount(), 8u); // 4 points: the corner and its extra point
        EXPECT_EQ(batches.indexCount(), 18u);
        const std::vector<Float2> q = centres();
        EXPECT_NEAR(q[1].x, 100, 1e-3);
        EXPECT_NEAR(std::hypot(q[2].x - 100, q[2].y), 0.01, 1e-4);
    }

    TEST_F(LineStringTest, ExactReversalShiftsTheExtraPointSideways)
    {
        // The two directions cancel out here, so their sum gives no bisector. The extra point is
        // moved at right angles to the line instead, and by 0.001, not 0.01.
        draw({{0, 0}, {100, 0}, {0, 0}}, false, 2);
        ASSERT_EQ(batches.vertexCount(), 8u);
        const std::vector<Float2> q = centres();
        // d = B - A = (100, 0): unit(-d.y, d.x) = (0, 1).
        EXPECT_NEAR(q[2].x, 100, 1e-4);
        EXPECT_NEAR(q[2].y, 0.001, 1e-5);
    }

    TEST_F(LineStringTest, ReductionThresholdFollowsTheScale)
    {
        // Points 0.05 apart: squared distance 0.0025 is below eps = 0.01 at scale 1 ...
        const std::vector<Vec2> fine{{0, 0}, {0.05, 0}, {0.1, 0}, {10, 10}};
        draw(fine, false, 1);
        EXPECT_EQ(batches.vertexCount(), 4u); // both inner points are within sqrt(eps) of their input predecessor
        // Without this reset the second count would include the first drawing's 4 vertices.
        batches.reset();
        // ... and above eps = 0.0001 when magnified 100 times.
        setScale(100);
        draw(fine, false, 1);
        // All four points are now kept, which gives 4 * 2 = 8 vertices.
        EXPECT_EQ(batches.vertexCount(), 8u);
    }

    TEST_F(LineStringTest, OffsetMovesEveryVertex)
    {
        draw({{0, 0}, {100, 0}}, false, 4, Float2{10, 20});
        ASSERT_EQ(batches.vertexCount(), 4u);
        // Thickness 4 puts the first vertex at (0, -2), and the offset (10, 20) moves it to (10,
        // 18).
        EXPECT_NEAR(vertex(0).x, 10, 1e-4);
        EXPECT_NEAR(vertex(0).y, 18, 1e-4);
        EXPECT_NEAR(vertex(3).x, 110, 1e-4);
        EXPECT_NEAR(vertex(3).y, 22, 1e-4);
    }
}
