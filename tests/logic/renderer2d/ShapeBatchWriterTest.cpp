/*
 * Checks the vertices, indices and draw commands that the shape writer produces, from segment
 * counts up to whole sprites. A shape call picks its segment count from the radius times the
 * current scale, reserves room in the batch buffer, writes vertices there and records modes and a
 * draw in the command list. The tests read both sides back through the fixture. Resetting the
 * batch buffer between shapes restarts vertex numbering at 0, but leaves the command list and its
 * transform as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "tests/logic/renderer2d/Recorder2DFixture.hpp"

using namespace zarn;
using zarn::test::Recorder2DTest;
using zarn::test::Type;

namespace
{
    const Color White{255, 255, 255, 255};
    constexpr float32 Pi = 3.14159265f;

    // Here q is the radius in scaled units. Curves take steps of 4, 7 and 11 segments, with 1, 6
    // and 8 still on the lower step, and then share the filled count. That one is trunc(0.225 * q
    // + 18), capped at 255: q = 80 gives 36, and q = 1100 would give 265.
    TEST(ShapeSegmentCounts, FollowTheScaledRadius)
    {
        struct Case
        {
            float32 q;
            uint32 curve;
            uint32 filled;
        };
        const Case cases[] = {
            {0.9f, 4, 18}, {1.0f, 4, 18}, {1.5f, 7, 18}, {6.0f, 7, 19}, {7.0f, 11, 19}, {8.0f, 11, 19},
            {8.5f, 19, 19}, {80.0f, 36, 36}, {100.0f, 40, 40}, {1100.0f, 255, 255},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(CurveSegmentCount(c.q), c.curve) << c.q;
            EXPECT_EQ(FilledSegmentCount(c.q), c.filled) << c.q;
        }
        // A full circle of this size has 40 segments. A quarter turn gets half of them rather than
        // a quarter, and three quarters of a turn already reach all 40. The sign of the sweep does
        // not matter, and a sliver still gets 3.
        EXPECT_EQ(PieSegmentCount(100.0f, Pi / 2), 20u);
        EXPECT_EQ(PieSegmentCount(100.0f, 3 * Pi / 2), 40u);
        EXPECT_EQ(PieSegmentCount(100.0f, -Pi / 2), 20u);
        EXPECT_EQ(PieSegmentCount(100.0f, 0.01f), 3u);
    }

    // The sign of the radius is dropped: -10 spans 40 to 60 around x = 50 with the texture
    // upright. At scale 1 a radius of 10 is small enough for a textured quad instead of a mesh.
    TEST_F(Recorder2DTest, SmallCircleIsOneQuadOfTheCircleMask)
    {
        writer.setCircleTexture(Renderer2DResourceRef{3, std::make_shared<int>(3), false});
        writer.addCircle(Float2{50, 60}, -10, CircleModeAuto, White);
        EXPECT_EQ(batches.vertexCount(), 4u);
        EXPECT_EQ(batches.indexCount(), 6u);
        EXPECT_FLOAT_EQ(vertex(0).x, 40);
        EXPECT_FLOAT_EQ(vertex(0).y, 50);
        EXPECT_FLOAT_EQ(vertex(3).x, 60);
        EXPECT_FLOAT_EQ(vertex(3).y, 70);
        EXPECT_FLOAT_EQ(vertex(1).u, 1);
        EXPECT_FLOAT_EQ(vertex(1).v, 0);
        EXPECT_FLOAT_EQ(vertex(2).u, 0);
        EXPECT_FLOAT_EQ(vertex(2).v, 1);
        EXPECT_EQ(commands.psTextureId(0), 3u);
        EXPECT_EQ(commands.psMode(), Renderer2DPSMode::Textured);
        EXPECT_EQ(draws(), std::vector<uint32>{6});

        // Mode 1 always builds the mesh: trunc(0.225 * 10 + 18) = 20 segments.
        writer.addCircle(Float2{0, 0}, 10, CircleModeMesh, White);
        // The quad's 4 vertices are still in the batch; the mesh adds a centre and 20 rim points.
        EXPECT_EQ(batches.vertexCount(), 4u + 21u);
    }

    // The mesh is a centre plus one vertex per segment, with triangles (k, 0, k + 1). The last
    // one, (40, 0, 1), closes the circle by going back to the first rim vertex instead of storing
    // it twice.
    TEST_F(Recorder2DTest, CircleMeshCountFollowsRadiusAndTransform)
    {
        writer.addCircle(Float2{200, 100}, 100, CircleModeAuto, White);
        EXPECT_EQ(batches.vertexCount(), 41u);
        EXPECT_EQ(batches.indexCount(), 120u);
        EXPECT_EQ(commands.psMode(), Renderer2DPSMode::Shape);
        // Centre, then the rim from 3 o'clock counter-clockwise on screen.
        EXPECT_FLOAT_EQ(vertex(0).x, 200);
        EXPECT_FLOAT_EQ(vertex(1).x, 300);
        EXPECT_FLOAT_EQ(vertex(1).y, 100);
        EXPECT_NEAR(vertex(11).x, 200, 1e-3); // k - 1 = 10 of 40: a quarter turn
        EXPECT_NEAR(vertex(11).y, 0, 1e-3);
        const std::vector<uint32> idx = indices();
        EXPECT_EQ(std::vector<uint32>(idx.begin(), idx.begin() + 3), (std::vector<uint32>{1, 0, 2}));
        EXPECT_EQ(std::vector<uint32>(idx.end() - 3, idx.end()), (std::vector<uint32>{40, 0, 1}));

        batches.reset();
        // The count follows the size on screen: 10 x 8 = 80 gives 0.225 * 80 + 18 = 36 segments,
        // so 37 vertices and 108 indices.
        setScale(8);
        writer.addCircle(Float2{0, 0}, 10, CircleModeAuto, White); // q = 80
        EXPECT_EQ(batches.vertexCount(), 37u);
        EXPECT_EQ(batches.indexCount(), 108u);
    }

    // A circle has its first quarter turn above the centre, at a smaller y. With the semi-axis of
    // -40 that point lies below, at y = 140, and three quarters of the way round lies at 60.
    TEST_F(Recorder2DTest, EllipseRimSpansBothSemiAxes)
    {
        // 40 segments from the larger semi-axis; a negative one mirrors the rim.
        writer.addEllipse(Float2{100, 100}, 100, -40, White);
        ASSERT_EQ(batches.vertexCount(), 41u);
        EXPECT_FLOAT_EQ(vertex(0).x, 100);
        EXPECT_FLOAT_EQ(vertex(0).y, 100);
        EXPECT_NEAR(vertex(1).x, 200, 1e-3);
        EXPECT_NEAR(vertex(1).y, 100, 1e-3);
        EXPECT_NEAR(vertex(11).x, 100, 1e-3); // a quarter turn
        EXPECT_NEAR(vertex(11).y, 140, 1e-3);
        EXPECT_NEAR(vertex(31).y, 60, 1e-3); // three quarters
    }

    TEST_F(Recorder2DTest, RingsArcsAndPiesHaveTheirCounts)
    {
        struct Case
        {
            const char* name;
            std::function<void()> draw;
            std::size_t vertices;
            std::size_t indices;
        };
        const Float2 c{100, 100};
        // Frames take q from the inner radius plus the thickness, so 3 + 4 = 7 gives 11 segments,
        // with 2 vertices and 6 indices each. Pies are open fans: 20 rim points and a centre make
        // 19 triangles, or 57 indices. Arcs are open strips whose count follows the radius and not
        // the sweep: 40 pairs of points make 39 pieces, or 234 indices, even for a sweep of zero,
        // where a pie draws nothing.
        const Case cases[] = {
            {"frame q=0.9", [&] { writer.addCircleFrame(c, 0.5f, 0.4f, White); }, 8, 24},
            {"frame q=7", [&] { writer.addCircleFrame(c, 3.0f, 4.0f, White); }, 22, 66},
            {"frame q=100", [&] { writer.addCircleFrame(c, 90.0f, 10.0f, White); }, 80, 240},
            {"pie quarter", [&] { writer.addCirclePie(c, 100, 0, Pi / 2, White); }, 21, 57},
            {"pie 3/4", [&] { writer.addCirclePie(c, 100, 0, 3 * Pi / 2, White); }, 41, 117},
            {"pie sliver", [&] { writer.addCirclePie(c, 100, 0, 0.01f, White); }, 4, 6},
            {"pie zero", [&] { writer.addCirclePie(c, 100, 0, 0.0f, White); }, 0, 0},
            {"arc thin sweep", [&] { writer.addCircleArc(c, 90, 0, 0.1f, 10, White); }, 80, 234},
            {"arc zero sweep", [&] { writer.addCircleArc(c, 90, 0, 0.0f, 10, White); }, 80, 234},
            {"ellipse", [&] { writer.addEllipse(c, 100, -40, White); }, 41, 120},
            {"ellipse frame", [&] { writer.addEllipseFrame(c, 90, 30, 10, White); }, 80, 240},
            {"rect frame", [&] { writer.addRectFrame(FloatRect{0, 0, 10, 10}, 2, White); }, 8, 24},
            {"triangle", [&] { writer.addTriangle(Triangle{{0, 0}, {1, 0}, {0, 1}}, White); }, 3, 3},
        };
        for (const Case& k : cases)
        {
            // Without this the counts would add up from case to case.
            batches.reset();
            k.draw();
            EXPECT_EQ(batches.vertexCount(), k.vertices) << k.name;
            EXPECT_EQ(batches.indexCount(), k.indices) << k.name;
        }
    }

    // Angle 0 is at 12 o'clock and a positive sweep runs clockwise, but the rim is stored from its
    // end back to its start, in the same turning direction as a full circle. The fan ends at (19,
    // 0, 20): there is no closing triangle as in a circle.
    TEST_F(Recorder2DTest, PieRimRunsFromTheEndOfTheSweepBackToItsStart)
    {
        writer.addCirclePie(Float2{0, 0}, 100, 0, Pi / 2, White); // 12 o'clock to 3 o'clock
        ASSERT_EQ(batches.vertexCount(), 21u);
        EXPECT_NEAR(vertex(1).x, 100, 1e-3); // 3 o'clock first
        EXPECT_NEAR(vertex(1).y, 0, 1e-3);
        EXPECT_NEAR(vertex(20).x, 0, 1e-3); // 12 o'clock last (y grows downward)
        EXPECT_NEAR(vertex(20).y, -100, 1e-3);
        const std::vector<uint32> idx = indices();
        EXPECT_EQ(std::vector<uint32>(idx.end() - 3, idx.end()), (std::vector<uint32>{19, 0, 20}));
    }

    // Clamping keeps the sign. 7 and -7 radians both become one full turn, but their rims are
    // stored in opposite directions, so the positions differ. The exact comparison works because
    // equal sweeps go through equal arithmetic.
    TEST_F(Recorder2DTest, SweepsBeyondAFullTurnAreClamped)
    {
        const auto rim = [&](float32 sweep) {
            batches.reset();
            writer.addCircleArc(Float2{0, 0}, 10, 0.3f, sweep, 5, White);
            std::vector<float32> xy;
            for (std::size_t i = 0; i < batches.vertexCount(); ++i)
            {
                xy.push_back(vertex(i).x);
                xy.push_back(vertex(i).y);
            }
            return xy;
        };
        EXPECT_EQ(rim(7.0f), rim(6.2831855f));
        EXPECT_EQ(rim(-7.0f), rim(-6.2831855f));
        EXPECT_NE(rim(7.0f), rim(-7.0f));
    }

    // Colours come clockwise while vertices are stored row by row, so the last two change places:
    // vertex 2, bottom left, takes colours[3] and vertex 3, bottom right, takes colours[2].
    TEST_F(Recorder2DTest, RectColoursGoClockwiseFromTopLeft)
    {
        const Color red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
        const Color colours[4] = {red, green, blue, White};
        writer.addRect(FloatRect{10, 20, 30, 40}, colours);
        struct Corner
        {
            float32 x, y;
            Color colour;
        };
        const Corner expected[4] = {{10, 20, red}, {30, 20, green}, {10, 40, White}, {30, 40, blue}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(vertex(i).x, expected[i].x) << i;
            EXPECT_EQ(vertex(i).y, expected[i].y) << i;
            EXPECT_EQ(vertex(i).color, expected[i].colour) << i;
        }
    }

    // Here a is half the thickness along the line and n the same length across it. For this line a
    // = (1, 0) and n = (0, -1), so vertex 0 is (0, 0) + n - a = (-1, -1), and x runs from -1 to
    // 11.
    TEST_F(Recorder2DTest, LineCoversHalfItsThicknessAroundAndPastItsEnds)
    {
        const Color ends[2] = {Color{255, 0, 0, 255}, Color{0, 0, 255, 255}};
        writer.addLine(Float2{0, 0}, Float2{10, 0}, 2, ends);
        ASSERT_EQ(batches.vertexCount(), 4u);
        float32 minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (int i = 0; i < 4; ++i)
        {
            minX = std::min(minX, vertex(i).x);
            maxX = std::max(maxX, vertex(i).x);
            minY = std::min(minY, vertex(i).y);
            maxY = std::max(maxY, vertex(i).y);
        }
        EXPECT_FLOAT_EQ(minX, -1);
        EXPECT_FLOAT_EQ(maxX, 11);
        EXPECT_FLOAT_EQ(minY, -1);
        EXPECT_FLOAT_EQ(maxY, 1);
        EXPECT_EQ(vertex(0).color, ends[0]);
        EXPECT_EQ(vertex(3).color, ends[1]);
        EXPECT_FLOAT_EQ(vertex(0).x, -1); // begin + n - a
        EXPECT_FLOAT_EQ(vertex(0).y, -1);
    }

    // Such a line has no direction to build its corners from. It has to be dropped before a shader
    // mode is recorded, not just before the draw.
    TEST_F(Recorder2DTest, ZeroLengthLineDrawsNothing)
    {
        const Color ends[2] = {White, White};
        writer.addLine(Float2{5, 5}, Float2{5, 5}, 3, ends);
        EXPECT_EQ(batches.vertexCount(), 0u);
        EXPECT_TRUE(recorded().empty());
    }

    // The rectangle given is the hole, and the thickness of 5 is added outside it: 12 - 5 = 7 and
    // 108 + 5 = 113. Vertices come in outer and inner pairs, in the order top left, bottom left,
    // top right, bottom right.
    TEST_F(Recorder2DTest, RectFrameGrowsOutwardFromTheInnerEdge)
    {
        writer.addRectFrame(FloatRect{12, 12, 108, 58}, 5, White);
        const float32 expected[8][2] = {{7, 7}, {12, 12}, {7, 63}, {12, 58}, {113, 7}, {108, 12}, {113, 63}, {108, 58}};
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(vertex(i).x, expected[i][0]) << i;
            EXPECT_EQ(vertex(i).y, expected[i][1]) << i;
        }
    }

    // A quad is given around its edge but stored as p[0], p[1], p[3], p[2], the row order that the
    // shared six-index pattern needs.
    TEST_F(Recorder2DTest, QuadAndPolygonsPlaceTheirVertices)
    {
        const Float2 p[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        writer.addQuad(p, White);
        EXPECT_EQ(vertex(2).x, 0); // p[3]
        EXPECT_EQ(vertex(2).y, 10);
        EXPECT_EQ(vertex(3).x, 10); // p[2]

        batches.reset();
        const std::vector<Vec2> points{{0, 0}, {10, 0}, {0, 10}};
        const Color colours[3] = {Color{1, 2, 3, 4}, Color{5, 6, 7, 8}, Color{9, 9, 9, 9}};
        writer.addPolygon(points, Float2{100, 200}, {0, 1, 2}, colours, 0);
        EXPECT_EQ(vertex(1).x, 110);
        EXPECT_EQ(vertex(1).y, 200);
        EXPECT_EQ(vertex(2).color, colours[2]);

        // A quarter turn (s = 1, c = 0) and then the offset; colour mode 1: one colour.
        const std::vector<const Vec2*> pointers{&points[0], &points[1], &points[2]};
        writer.addPolygonTransformed(pointers, 1.0f, 0.0f, Float2{5, 5}, {2, 1, 0}, colours, 1);
        // The turn maps (x, y) to (c * x - s * y, s * x + c * y). Point (10, 0) becomes (0, 10)
        // and lands on (5, 15); point (0, 10) becomes (-10, 0) and lands on (-5, 5).
        EXPECT_EQ(vertex(4).x, 5);
        EXPECT_EQ(vertex(4).y, 15);
        EXPECT_EQ(vertex(5).x, -5);
        EXPECT_EQ(vertex(5).y, 5);
        EXPECT_EQ(vertex(5).color, colours[0]);
        // The second polygon starts at vertex 3, so its indices 2, 1, 0 are stored as 5, 4, 3.
        const std::vector<uint32> idx = indices();
        EXPECT_EQ(std::vector<uint32>(idx.begin() + 3, idx.end()), (std::vector<uint32>{5, 4, 3}));
    }

    // The third field of the reference decides: true gives AlphaTextured, false gives Textured.
    // Vertex 3 is the bottom right corner and so takes the far corner of the texture rectangle.
    TEST_F(Recorder2DTest, TexturedDrawsPickTheModeByFormat)
    {
        const Renderer2DResourceRef rgba{4, nullptr, false};
        const Renderer2DResourceRef alpha{5, nullptr, true};
        writer.addTexturedRect(alpha, FloatRect{0, 0, 8, 8}, FloatRect{0.25f, 0.5f, 0.75f, 1.0f}, White);
        EXPECT_EQ(commands.psMode(), Renderer2DPSMode::AlphaTextured);
        EXPECT_EQ(commands.psTextureId(0), 5u);
        EXPECT_FLOAT_EQ(vertex(3).u, 0.75f);
        EXPECT_FLOAT_EQ(vertex(3).v, 1.0f);
        const Float2 p[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
        writer.addTexturedQuad(rgba, p, FloatRect{0, 0, 1, 1}, White);
        EXPECT_EQ(commands.psMode(), Renderer2DPSMode::Textured);
        EXPECT_EQ(commands.psTextureId(0), 4u);
    }

    // The range limits the indices, not the vertices. From index 3 a count of 100 is cut to the 3
    // that remain, 2, 1, 3, which become 6, 5, 7 behind the four vertices already there. All four
    // sprite vertices are still copied, so that the indices need no renumbering beyond the base.
    TEST_F(Recorder2DTest, SpriteRangeCopiesAllVerticesAndDrawsTheClampedRange)
    {
        Sprite sprite;
        for (int i = 0; i < 4; ++i)
        {
            sprite.vertices.push_back(Vertex2D{float32(i), 0, 0, 0, White});
        }
        sprite.indices = {0, 1, 2, 2, 1, 3};
        writer.addRect(FloatRect{0, 0, 1, 1}, White); // four vertices first: base 4
        writer.addSpriteRange(none, sprite, 3, 100, Float2{10, 20}, Color{1, 1, 1, 1});
        EXPECT_EQ(batches.vertexCount(), 8u);
        EXPECT_EQ(batches.indexCount(), 9u);
        const std::vector<uint32> idx = indices();
        EXPECT_EQ(std::vector<uint32>(idx.begin() + 6, idx.end()), (std::vector<uint32>{6, 5, 7}));
        EXPECT_EQ(vertex(4).x, 10);
        EXPECT_EQ(vertex(7).x, 13);
        EXPECT_EQ(vertex(7).y, 20);
        EXPECT_EQ(vertex(7).color, (Color{1, 1, 1, 1}));
        EXPECT_EQ(draws(), std::vector<uint32>{9}); // same mode: merged

        // A start at the end of the index list leaves an empty range. Like an empty sprite, it
        // must leave both the commands and the vertices alone.
        const std::size_t before = commands.commands().size();
        writer.addSpriteRange(none, sprite, 6, 1, none, none);
        writer.addSprite(none, Sprite{}, none, none);
        EXPECT_EQ(commands.commands().size(), before);
        EXPECT_EQ(batches.vertexCount(), 8u);

        // With no offset and no colour given, the vertices keep their own values.
        writer.addSprite(Renderer2DResourceRef{9, nullptr, false}, sprite, none, none);
        EXPECT_EQ(commands.psMode(), Renderer2DPSMode::Textured);
        EXPECT_EQ(vertex(8).x, 0); // unchanged copy
    }

    // 70,000 vertices exceed a batch. The space has to be reserved before modes are recorded, or
    // the refusal would leave mode commands without a draw. The count is taken after setScale() so
    // that a transform command could not disturb it.
    TEST_F(Recorder2DTest, RefusedShapeRecordsNothing)
    {
        setScale(1);
        const std::size_t before = commands.commands().size();
        Sprite huge;
        huge.vertices.resize(70000);
        huge.indices = {0, 1, 2};
        writer.addSprite(none, huge, none, none);
        EXPECT_EQ(commands.commands().size(), before);
        EXPECT_EQ(batches.vertexCount(), 0u);
    }
}
