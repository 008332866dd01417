// The drawing functions of the value types inside the engine's frame, the presented frame read
// back: where each shape puts its colour and where it leaves the background alone.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "engine/foundation/String.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/graphics/renderer2d/CD3D11Renderer2D.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"
#include "engine/graphics/renderer2d/ShapeDrawing.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    const Color Background = FrameBackground;
    const Color White{ 255, 255, 255, 255 };
    const Color Red{ 255, 0, 0, 255 };
    const Color Green{ 0, 255, 0, 255 };
    const Color Blue{ 0, 0, 255, 255 };
    const Color Yellow{ 255, 255, 0, 255 };

    // The cast is unchecked, so it holds only while GetRenderer2D() returns the Direct3D 11
    // renderer. The geometry test needs that type for batches() and for the transform stack.
    CD3D11Renderer2D& Renderer() { return *static_cast<CD3D11Renderer2D*>(GetRenderer2D()); }

    ::testing::AssertionResult PixelIs(const Image& frame, uint32 x, uint32 y, const Color& expected,
                                       int tolerance = 2)
    {
        // The default of 2 serves the flat colours. The shadow test passes 8 for the pixels it
        // expects to be black under the full shadow.
        return PixelWithin(frame, x, y, expected, tolerance);
    }

    // Sum of the three colour channels, from 0 for black to 765 for white; alpha is left out. The
    // shadow test compares these sums with each other, so it need not fix an exact grey for any
    // point of a fade.
    int Brightness(const Image& frame, uint32 x, uint32 y)
    {
        const Color& c = frame.at(x, y);
        return c.r + c.g + c.b;
    }

    // Vertices and indices a call queued.
    struct Counts
    {
        std::size_t vertices;
        std::size_t indices;
        // Compares both members, so one EXPECT_EQ checks vertices and indices together.
        friend bool operator==(const Counts&, const Counts&) = default;
        // GoogleTest prints its operands through this operator: a failed comparison reads "16
        // vertices, 54 indices" instead of a dump of bytes.
        friend std::ostream& operator<<(std::ostream& out, const Counts& c)
        {
            return out << c.vertices << " vertices, " << c.indices << " indices";
        }
    };

    // Adds nothing to FrameTest; it gives these tests a suite name of their own.
    class ShapeDrawingTest : public FrameTest
    {
    };
}

TEST_F(ShapeDrawingTest, CirclesFillTheirCentreAndNotTheOutside)
{
    frames([] {
        // Radius 20 is drawn over the circle mask, radius 100 as a triangle fan.
        const Image frame = Frame([] {
            GetRenderer2D()->addCircle(Float2{100, 100}, 20, CircleModeAuto, Red);
            GetRenderer2D()->addCircle(Float2{400, 200}, 100, CircleModeAuto, Green);
            GetRenderer2D()->addCircleFrame(Float2{100, 300}, 35, 10, Blue);
        });
        // ASSERT returns from the enclosing function, here the lambda given to frames(), so a
        // failed capture skips the pixel checks that would read from an empty image.
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_TRUE(PixelIs(frame, 100, 100, Red));
        // 17 above the centre, inside the radius of 20.
        EXPECT_TRUE(PixelIs(frame, 100, 83, Red));
        // 16 left and 16 up is a distance of about 22.6: within 20 on each axis but beyond the
        // radius. A circle drawn as its plain square would fail here.
        EXPECT_TRUE(PixelIs(frame, 84, 84, Background)) << "inside the bounding square, outside the circle";
        EXPECT_TRUE(PixelIs(frame, 100, 124, Background));
        EXPECT_TRUE(PixelIs(frame, 400, 200, Green));
        EXPECT_TRUE(PixelIs(frame, 400, 103, Green));
        // The same corner check for the fan: 85 on each axis is about 120 from the centre, beyond
        // 100.
        EXPECT_TRUE(PixelIs(frame, 315, 115, Background)) << "the fan's bounding-square corner";
        EXPECT_TRUE(PixelIs(frame, 400, 303, Background));
        // The ring straddles the radius: 35 to 45.
        EXPECT_TRUE(PixelIs(frame, 140, 300, Blue));
        // 38 above the centre, within the band. The checks below stand at distances 0, 30 and 48,
        // on both sides of it.
        EXPECT_TRUE(PixelIs(frame, 100, 262, Blue));
        EXPECT_TRUE(PixelIs(frame, 100, 300, Background)) << "the ring's inside";
        EXPECT_TRUE(PixelIs(frame, 130, 300, Background));
        EXPECT_TRUE(PixelIs(frame, 148, 300, Background));
    });
}

TEST_F(ShapeDrawingTest, RoundRectanglesFillTheirCentreAndCutTheirCorners)
{
    frames([] {
        const Image frame = Frame([] {
            zarn::RoundRect(20, 20, 200, 100, 20).draw(Green);          // over the circle mask
            // Radius 100 is half the height of 200, so the arcs meet on the left and right sides
            // and only the top and bottom keep a straight part, from x = 400 to 500.
            zarn::RoundRect(300, 20, 300, 200, 100).draw(Red);          // radius 100: a polygon
            zarn::RoundRect(20, 250, 200, 100, 30).drawTopRounded(Blue);
        });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_TRUE(PixelIs(frame, 120, 70, Green));
        EXPECT_TRUE(PixelIs(frame, 120, 23, Green)) << "the straight top edge";
        EXPECT_TRUE(PixelIs(frame, 23, 70, Green)) << "the straight left edge";
        // The arc's centre is (40, 40) and its radius 20. This pixel is 19 away on each axis,
        // about 27 in all, so it is cut off; (30, 30) below is about 14 away and stays filled.
        EXPECT_TRUE(PixelIs(frame, 21, 21, Background)) << "the rounded top-left corner";
        EXPECT_TRUE(PixelIs(frame, 218, 118, Background)) << "the rounded bottom-right corner";
        EXPECT_TRUE(PixelIs(frame, 30, 30, Green)) << "inside the corner's arc";

        EXPECT_TRUE(PixelIs(frame, 450, 120, Red));
        // On the straight part of the top edge, between the two large arcs.
        EXPECT_TRUE(PixelIs(frame, 450, 21, Red));
        // The arc's centre is (400, 120): 90 on each axis is about 127, outside radius 100. The
        // point (335, 55) below is 65 on each axis, about 92, and so inside.
        EXPECT_TRUE(PixelIs(frame, 310, 30, Background)) << "the large corner";
        EXPECT_TRUE(PixelIs(frame, 590, 210, Background));
        EXPECT_TRUE(PixelIs(frame, 335, 55, Red)) << "inside the large corner's arc";

        EXPECT_TRUE(PixelIs(frame, 120, 300, Blue));
        // About 40 from the arc's centre (50, 280), beyond the radius of 30.
        EXPECT_TRUE(PixelIs(frame, 22, 252, Background)) << "a rounded top corner";
        EXPECT_TRUE(PixelIs(frame, 217, 252, Background));
        // With a rounded corner of radius 30 this pixel would be background, being about 37 from
        // (50, 320). It tells drawTopRounded from a plain draw, as does its partner at the bottom
        // right.
        EXPECT_TRUE(PixelIs(frame, 24, 346, Blue)) << "the bottom corners stay square";
        EXPECT_TRUE(PixelIs(frame, 215, 346, Blue));
    });
}

TEST_F(ShapeDrawingTest, FramesStraddleTheEdgeAndLeaveTheInsideUntouched)
{
    frames([] {
        const Image frame = Frame([] {
            // Inner 2, outer 3 on (10, 10, 100, 50): the frame covers (7, 7)-(113, 63) minus
            // (12, 12)-(108, 58).
            Rect(10, 10, 100, 50).drawFrame(2, 3, Red);
            zarn::RoundRect(200, 10, 200, 100, 20).drawFrame(4, 4, Green);
        });
        ASSERT_FALSE(frame.isEmpty());
        // The first and last pixel column of each side. The left side covers 7 to 11 (10 - 3 up to
        // 10 + 2) and the right side 108 to 112 (110 - 2 up to 110 + 3), the end coordinate being
        // exclusive.
        for (uint32 x : { 7u, 11u, 108u, 112u })
        {
            SCOPED_TRACE(x);
            EXPECT_TRUE(PixelIs(frame, x, 35, Red));
        }
        // The same for the rows: 7 to 11 at the top and 58 to 62 at the bottom, around the edges y
        // = 10 and y = 60.
        for (uint32 y : { 7u, 11u, 58u, 62u })
        {
            SCOPED_TRACE(y);
            EXPECT_TRUE(PixelIs(frame, 60, y, Red));
        }
        // One pixel outside the frame on the left, and below on the right and at the bottom, so a
        // frame one pixel too thick fails.
        EXPECT_TRUE(PixelIs(frame, 6, 35, Background));
        EXPECT_TRUE(PixelIs(frame, 113, 35, Background));
        EXPECT_TRUE(PixelIs(frame, 60, 63, Background));
        // 12 and 107 are the first and last columns inside the frame, and row 12 is the first
        // inside row, so a frame that reaches one pixel too far inwards fails.
        for (uint32 x : { 12u, 60u, 107u })
        {
            SCOPED_TRACE(x);
            EXPECT_TRUE(PixelIs(frame, x, 35, Background)) << "the inside";
            EXPECT_TRUE(PixelIs(frame, x, 12, Background));
        }

        // The round frame runs from 4 inside to 4 outside the edge.
        EXPECT_TRUE(PixelIs(frame, 300, 10, Green));
        // The top edge is y = 10, so the band runs from 6 to 14. Rows 7 and 13 lie just within it,
        // rows 4 and 16 below just beyond it.
        EXPECT_TRUE(PixelIs(frame, 300, 7, Green));
        EXPECT_TRUE(PixelIs(frame, 300, 13, Green));
        // The right edge is x = 400, which puts this pixel in the inner half of the band from 396
        // to 404.
        EXPECT_TRUE(PixelIs(frame, 398, 60, Green));
        EXPECT_TRUE(PixelIs(frame, 300, 4, Background));
        EXPECT_TRUE(PixelIs(frame, 300, 16, Background));
        EXPECT_TRUE(PixelIs(frame, 300, 60, Background)) << "the inside";
        // The rectangle's own corner is about 28 from the arc's centre (220, 30), while the frame
        // reaches out to 20 + 4 = 24.
        EXPECT_TRUE(PixelIs(frame, 200, 10, Background)) << "the rounded corner";
    });
}

TEST_F(ShapeDrawingTest, LinesColourTheirPixelsAlongTheirLength)
{
    frames([] {
        const Image frame = Frame([] {
            // Thickness 4 around y = 100 covers 98 to 102, which is the pixel rows 98 to 101.
            Line(20, 100, 300, 100).draw(4, Blue);
            // The half coordinates put a line of thickness 1 exactly over pixel row 150. Centred
            // on y = 150 it would cover half of row 149 and half of row 150 instead.
            Line(Vec2(20.5, 150.5), Vec2(300.5, 150.5)).draw(Red); // thickness 1
            Line(350, 50, 550, 250).draw(6, Green);
        });
        ASSERT_FALSE(frame.isEmpty());
        // Steps of 7 sample the whole length, from x = 20 to x = 293, so a gap or a slant along
        // the line shows up.
        for (uint32 x = 20; x < 300; x += 7)
        {
            SCOPED_TRACE(x);
            EXPECT_TRUE(PixelIs(frame, x, 98, Blue));
            EXPECT_TRUE(PixelIs(frame, x, 101, Blue));
            EXPECT_TRUE(PixelIs(frame, x, 96, Background));
            EXPECT_TRUE(PixelIs(frame, x, 103, Background));
            EXPECT_TRUE(PixelIs(frame, x, 150, Red));
            EXPECT_TRUE(PixelIs(frame, x, 149, Background));
            EXPECT_TRUE(PixelIs(frame, x, 151, Background));
        }
        // The line ends at x = 20 and x = 300. The checks stand 6 before and 5 after, which leaves
        // room for a cap to reach a little past the ends.
        EXPECT_TRUE(PixelIs(frame, 14, 100, Background)) << "past the cap";
        EXPECT_TRUE(PixelIs(frame, 305, 100, Background));
        // 200 is included, so both end points, (350, 50) and (550, 250), are checked.
        for (uint32 t = 0; t <= 200; t += 10)
        {
            SCOPED_TRACE(t);
            EXPECT_TRUE(PixelIs(frame, 350 + t, 50 + t, Green));
            if (t >= 10)
            {
                // 8 pixels straight up is about 5.7 measured across the diagonal, beyond the half
                // thickness of 3.
                EXPECT_TRUE(PixelIs(frame, 350 + t, 50 + t - 8, Background)) << "above the diagonal";
            }
        }
    });
}

TEST_F(ShapeDrawingTest, ShadowsAreDarkerNearTheShape)
{
    frames([] {
        const Image frame = Frame([] {
            // A white ground gives the shadows the full range of brightness, 765 down to 0, to
            // show up in.
            Rect(0, 0, 640, 480).draw(White);
            Rect(100, 100, 120, 80).drawShadow(Vec2(0, 0), 30, 0, ColorF(0, 0, 0, 1));
            Circle(450, 240, 50).drawShadow(Vec2(0, 0), 30, 0, ColorF(0, 0, 0, 1));
            Rect(100, 300, 120, 80).drawShadow(Vec2(0, 0), -1, 0, ColorF(0, 0, 0, 1)); // nothing
        });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_TRUE(PixelIs(frame, 160, 140, Color(0, 0, 0, 255), 8)) << "the shape itself is shadowed";
        // The shadow fades from x = 115 (opaque) out to x = 85: half way at the edge, x = 100.
        const int inner = Brightness(frame, 108, 140), mid = Brightness(frame, 100, 140),
                  outer = Brightness(frame, 92, 140);
        // An even fade would give roughly 170, 370 and 570 for the three points. Asking for steps
        // of just 100 checks the direction and a clear slope without fixing the curve of the fade.
        EXPECT_LT(inner + 100, mid);
        EXPECT_LT(mid + 100, outer);
        // Still darker than the white ground, so the shadow does reach outside the rectangle's
        // edge.
        EXPECT_LT(outer, 3 * 255 - 10);
        EXPECT_TRUE(PixelIs(frame, 70, 140, White)) << "well away from the shape";
        EXPECT_TRUE(PixelIs(frame, 160, 320, White)) << "a negative blur draws nothing";

        // The circle: opaque to radius 35, fading out to radius 65.
        EXPECT_TRUE(PixelIs(frame, 450, 240, Color(0, 0, 0, 255), 8));
        // Taken at distances 42, 50 and 57 from the centre along a horizontal radius, which
        // spreads them over the fade from 35 to 65.
        const int c42 = Brightness(frame, 492, 240), c50 = Brightness(frame, 500, 240),
                  c57 = Brightness(frame, 507, 240);
        EXPECT_LT(c42 + 100, c50);
        EXPECT_LT(c50 + 100, c57);
        EXPECT_LT(c57, 3 * 255 - 10);
        // 70 from the centre, past the end of the fade at 65.
        EXPECT_TRUE(PixelIs(frame, 450 + 70, 240, White));
    });
}

TEST_F(ShapeDrawingTest, PolygonsDrawTheirTrianglesAndLeaveHolesOpen)
{
    frames([] {
        // The right angle is at the origin and the hypotenuse is x + y = 100: (20, 20) sums to 40
        // and is inside, (80, 80) sums to 160 and is outside.
        const zarn::Polygon triangle{ Vec2(0, 0), Vec2(100, 0), Vec2(0, 100) };
        const std::vector<Vec2> outer{ Vec2(300, 50), Vec2(500, 50), Vec2(500, 250), Vec2(300, 250) };
        // A square of 200 with a square hole of 100 in its middle, which leaves a band 50 wide on
        // each side. The hole's points run the opposite way round from the outline's.
        const zarn::Polygon ring(outer.data(), outer.size(),
                           { { Vec2(350, 100), Vec2(350, 200), Vec2(450, 200), Vec2(450, 100) } });
        ASSERT_FALSE(triangle.isEmpty());
        ASSERT_FALSE(ring.isEmpty());
        const Image frame = Frame([&] {
            triangle.draw(Red);
            triangle.draw(Vec2(0, 200), Green);
            triangle.draw(150, 0, Blue);
            ring.draw(Yellow);
            zarn::Polygon().draw(Red); // empty: nothing
        });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_TRUE(PixelIs(frame, 20, 20, Red));
        EXPECT_TRUE(PixelIs(frame, 80, 80, Background)) << "beyond the hypotenuse";
        // This and the blue check are the point (20, 20) of the red triangle moved by (0, 200) and
        // by (150, 0): the two overloads that take an offset.
        EXPECT_TRUE(PixelIs(frame, 20, 220, Green));
        EXPECT_TRUE(PixelIs(frame, 170, 20, Blue));
        EXPECT_TRUE(PixelIs(frame, 320, 150, Yellow));
        EXPECT_TRUE(PixelIs(frame, 400, 70, Yellow));
        EXPECT_TRUE(PixelIs(frame, 400, 150, Background)) << "the hole";
        // A radius of 0 is expected to give an empty polygon, not one with the four corner points.
        EXPECT_EQ(zarn::RoundRect(0, 0, 100, 40, 0).asPolygon().isEmpty(), true);
    });
}

TEST_F(ShapeDrawingTest, TexturesAndRegionsDrawWhereTheySay)
{
    frames([] {
        // Four texels of different colours, so a flipped, turned or shifted texture puts a wrong
        // colour at a checked point.
        Image image(2, 2);
        image.at(0, 0) = Red;
        image.at(1, 0) = Green;
        image.at(0, 1) = Blue;
        image.at(1, 1) = White;
        const Texture texture(image);
        ASSERT_FALSE(texture.isEmpty());
        // Declared out here because the draw calls run inside the lambda, while the rectangles
        // they return are checked after the frame.
        RectF drawn, centred, whole, tiles;
        const Image frame = Frame([&] {
            // Point sampling keeps each enlarged texel a flat block of one colour; linear
            // filtering would blend neighbours. Wrapping is what lets tiled() repeat the image.
            Graphics2D::SetSamplerState(SamplerState::WrapPoint);
            // The region is the single texel (1, 0), green, enlarged to 20 x 20.
            drawn = texture.region(1, 0, 1, 1).scale(20, 20).draw(10, 10, White);
            centred = texture.resized(40, 40).drawAt(100, 100, Color(255, 255, 255, 255));
            whole = texture.draw(Vec2(200, 10), White);
            tiles = texture.tiled(8, 8).scale(10, 10).draw(Vec2(300, 10), White);
            // Ends the point sampling that the four draws above need.
            Graphics2D::SetSamplerState(SamplerState::WrapLinear);
        });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_EQ(drawn, RectF(10, 10, 20, 20));
        EXPECT_TRUE(PixelIs(frame, 12, 12, Green));
        // With (12, 12) this checks both ends of the block, which covers pixels 10 to 29: no
        // neighbouring texel may show in the region.
        EXPECT_TRUE(PixelIs(frame, 28, 28, Green));
        EXPECT_TRUE(PixelIs(frame, 31, 12, Background));

        // drawAt takes the centre: 100 - 40 / 2 = 80 on both axes.
        EXPECT_EQ(centred, RectF(80, 80, 40, 40));
        // Each texel fills a quarter of 20 x 20 pixels, with the borders at x = 100 and y = 100.
        // One point in each quarter proves the orientation.
        EXPECT_TRUE(PixelIs(frame, 85, 85, Red));
        EXPECT_TRUE(PixelIs(frame, 115, 85, Green));
        EXPECT_TRUE(PixelIs(frame, 85, 115, Blue));
        EXPECT_TRUE(PixelIs(frame, 115, 115, White));
        EXPECT_TRUE(PixelIs(frame, 78, 100, Background));

        EXPECT_EQ(whole, RectF(200, 10, 2, 2));
        // Drawn at its own size, so each texel is one pixel: (201, 10) is texel (1, 0).
        EXPECT_TRUE(PixelIs(frame, 201, 10, Green));
        EXPECT_TRUE(PixelIs(frame, 200, 11, Blue));

        // 8 x 8 pixels of repeats, drawn 80 x 80: each texel 10 pixels, the pattern every 20.
        EXPECT_EQ(tiles, RectF(300, 10, 80, 80));
        // The 80 pixels hold four repeats. In each, x = 305 + 20k at y = 15 falls on texel (0, 0),
        // and x = 315 + 20k at y = 25 on texel (1, 1).
        for (uint32 k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_TRUE(PixelIs(frame, 305 + 20 * k, 15, Red));
            EXPECT_TRUE(PixelIs(frame, 315 + 20 * k, 25, White));
        }
    });
}

TEST_F(ShapeDrawingTest, TheBackgroundColourClearsEveryFrame)
{
    frames([] {
        // The frame being drawn was cleared when it began: the colour shows from the next one.
        const Color orange(200, 100, 50, 255);
        Graphics::SetBackground(orange);
        const Image current = Frame([] {});
        const Image next = Frame([] { Rect(0, 0, 10, 10).draw(Red); });
        // A second frame without another SetBackground call, to tell a lasting colour from one
        // that is used up by a single clear.
        const Image later = Frame([] {});
        Graphics::SetBackground(Background);
        // This frame was already cleared to orange when the colour was put back, so its picture is
        // dropped and the next one is checked.
        Frame([] {});
        const Image restored = Frame([] {});
        ASSERT_FALSE(current.isEmpty());
        EXPECT_TRUE(PixelIs(current, 300, 200, Background));
        EXPECT_TRUE(PixelIs(next, 300, 200, orange));
        EXPECT_TRUE(PixelIs(next, 5, 5, Red));
        EXPECT_TRUE(PixelIs(later, 300, 200, orange)) << "every frame, not once";
        EXPECT_TRUE(PixelIs(restored, 300, 200, Background));
    });
}

// Every shape kind in one frame, saved as "shapes-scene.png" in the test's folder and in the
// build's artifacts folder for a person to look at.
TEST_F(ShapeDrawingTest, SceneOfEveryShapeKindIsKeptAsAPicture)
{
    frames([] {
        Image image(4, 4);
        // Alternates the two colours by the parity of x + y, starting with blue at (0, 0).
        for (uint32 y = 0; y < 4; ++y)
            for (uint32 x = 0; x < 4; ++x)
                image.at(x, y) = ((x + y) % 2) ? Color(240, 200, 60, 255) : Color(60, 90, 200, 255);
        const Texture checker(image);
        const Color colours[4] = { Red, Green, Blue, White };
        Graphics::SetBackground(Color(40, 44, 52, 255));
        Frame([] {}); // cleared to the old colour already
        const Image frame = Frame([&] {
            // Shadows go in before their shapes, so the shape covers the dark middle and just the
            // soft rim stays visible.
            Rect(20, 20, 120, 80).drawShadow(Vec2(0, 6), 16, 0, ColorF(0, 0, 0, 0.8));
            Rect(20, 20, 120, 80).draw(Color(230, 230, 230, 255));
            Rect(160, 20, 120, 80).draw(colours);
            Rect(300, 20, 120, 80).drawFrame(2, 2, Yellow);
            Rect(440, 20, 160, 80).drawShadow(Vec2(0, 6), 16, 0, ColorF(0, 0, 0, 0.8));
            zarn::RoundRect(440, 20, 160, 80, 16).draw(Color(90, 160, 230, 255));
            // Radius 90 is over the limit of 64 and takes the polygon path; the rounded rectangle
            // above, with radius 16, takes the nine-patch.
            zarn::RoundRect(20, 130, 160, 100, 90).draw(Color(200, 90, 120, 255));
            zarn::RoundRect(200, 130, 160, 100, 20).drawTopRounded(Color(120, 200, 120, 255));
            zarn::RoundRect(380, 130, 220, 100, 24).drawFrame(3, 3, White);
            Circle(90, 320, 50).drawShadow(Vec2(4, 8), 20, 0, ColorF(0, 0, 0, 0.8));
            GetRenderer2D()->addCircle(Float2{90, 320}, 50, CircleModeAuto, Color(250, 150, 40, 255));
            GetRenderer2D()->addCircleFrame(Float2{230, 320}, 46, 8, Green);
            Line(300, 270, 440, 370).draw(5, Red);
            Line(300, 370, 440, 270).draw(Blue);
            zarn::Polygon{ Vec2(470, 370), Vec2(530, 260), Vec2(590, 370) }.draw(Color(170, 120, 250, 255));
            Graphics2D::SetSamplerState(SamplerState::WrapPoint);
            checker.resized(80, 80).drawAt(Vec2(70, 430), White);
            checker.tiled(16, 16).scale(5, 5).draw(160, 390, White);
            checker.draw(Vec2(260, 400), White);
            Graphics2D::SetSamplerState(SamplerState::WrapLinear);
        });
        // Put back before the first ASSERT, which on failure would leave the lambda with the
        // scene's colour still set.
        Graphics::SetBackground(Background);
        ASSERT_FALSE(frame.isEmpty());

        // A few points where a shape's colour is certain; the rest of the scene is for the eye.
        EXPECT_TRUE(PixelIs(frame, 80, 60, Color(230, 230, 230, 255)));
        EXPECT_TRUE(PixelIs(frame, 520, 60, Color(90, 160, 230, 255)));
        EXPECT_TRUE(PixelIs(frame, 90, 320, Color(250, 150, 40, 255)));
        EXPECT_TRUE(PixelIs(frame, 230, 320, Color(40, 44, 52, 255))) << "the ring's inside";
        EXPECT_TRUE(PixelIs(frame, 530, 340, Color(170, 120, 250, 255)));

        const std::filesystem::path folder = std::filesystem::current_path();
        const std::filesystem::path local = folder / "shapes-scene.png";
        ASSERT_TRUE(frame.save(String(local.wstring())));
        // Loads the file just written, so the saved picture is proved readable and of the right
        // size. Its pixels are not compared.
        const Image reloaded(String(local.wstring()));
        EXPECT_EQ(reloaded.width(), frame.width());
        EXPECT_EQ(reloaded.height(), frame.height());
        // test-work/<test> -> the build folder's artifacts/.
        if (folder.parent_path().filename() == "test-work")
        {
            const std::filesystem::path artifacts = folder.parent_path().parent_path() / "artifacts";
            // The overloads that take an error code do not throw, and each call sets it afresh, so
            // the check at the end sees the result of copy_file alone. A folder that exists
            // already or an old picture that is absent counts as no error.
            std::error_code error;
            std::filesystem::create_directories(artifacts, error);
            // Removed first: overwriting in place is not dependable on every file system.
            std::filesystem::remove(artifacts / "shapes-scene.png", error);
            std::filesystem::copy_file(local, artifacts / "shapes-scene.png", error);
            EXPECT_FALSE(error) << error.message();
        }
    });
}

// What each call hands to the renderer's batches: the nine-patch or the polygon, and nothing at
// all for the shapes that draw nothing.
TEST_F(ShapeDrawingTest, EachCallQueuesItsOwnGeometryOrNone)
{
    // Measures one call as the difference between the counts before and after it, so geometry
    // queued earlier in the frame does not matter. The batches must not be emptied during draw():
    // the counts are unsigned and the difference would wrap.
    const auto queued = [](const std::function<void()>& draw) {
        const Renderer2DBatchBuffer& batches = Renderer().batches();
        const std::size_t v = batches.vertexCount(), i = batches.indexCount();
        draw();
        return Counts{ batches.vertexCount() - v, batches.indexCount() - i };
    };
    frames([&] {
        Frame([&] {
            // A nine-patch is a grid of 4 x 4 = 16 vertices with 3 x 3 cells; two triangles for
            // each cell make 9 * 6 = 54 indices.
            EXPECT_EQ(queued([] { zarn::RoundRect(0, 0, 100, 40, 10).draw(Red); }), (Counts{ 16, 54 }))
                << "a nine-patch over the circle mask";
            EXPECT_EQ(queued([] { zarn::RoundRect(0, 0, 100, 40, 10).drawTopRounded(Red); }), (Counts{ 16, 54 }));
            // Radius 100: 64 < 100 selects the polygon; the corner size is 20, so its outline has
            // n = trunc(0.2 * 20 + 6) = 10 points per corner, less the two repeated: 38, a fan
            // of 36 triangles.
            EXPECT_EQ(queued([] { zarn::RoundRect(0, 0, 100, 40, 100).draw(Red); }), (Counts{ 38, 108 }));
            EXPECT_EQ(queued([] { zarn::RoundRect(0, 0, 0, 0, 10).drawFrame(1, 1, Red); }), (Counts{ 0, 0 }))
                << "an empty rounded rectangle has no frame";
            EXPECT_NE(queued([] { zarn::RoundRect(0, 0, 0, 40, 10).drawFrame(1, 1, Red); }).vertices, 0u)
                << "a zero width alone still draws";
            // A negative blur queues no geometry at all, while the blur of 0 below still queues a
            // full nine-patch.
            EXPECT_EQ(queued([] { Rect(0, 0, 10, 10).drawShadow(Vec2(0, 0), -1, 0, ColorF(0, 0, 0, 1)); }),
                      (Counts{ 0, 0 }));
            EXPECT_EQ(queued([] { RectF(0, 0, 10, 10).drawShadow(Vec2(0, 0), 0, 0, ColorF(0, 0, 0, 1)); }),
                      (Counts{ 16, 54 }));
            EXPECT_EQ(queued([] { Circle(0, 0, 10).drawShadow(Vec2(0, 0), -1, 0, ColorF(0, 0, 0, 1)); }),
                      (Counts{ 0, 0 }));
            // Blur 10 on radius 20: outer radius 25, n = trunc(25 * 0.225 + 18) = 23 segments.
            EXPECT_EQ(queued([] { Circle(50, 50, 20).drawShadow(Vec2(0, 0), 10, 0, ColorF(0, 0, 0, 1)); }),
                      (Counts{ 2 * 23 + 1, 9 * 23 }));
            EXPECT_EQ(queued([] { zarn::Polygon().draw(Red); }), (Counts{ 0, 0 }));
            EXPECT_EQ(queued([] { zarn::Polygon().draw(Vec2(5, 5), Red); }), (Counts{ 0, 0 }));
            // Four points make two triangles, which is 6 indices.
            EXPECT_EQ(queued([] { zarn::Polygon{ Vec2(0, 0), Vec2(10, 0), Vec2(10, 10), Vec2(0, 10) }.draw(Red); }),
                      (Counts{ 4, 6 }));
            EXPECT_EQ(queued([] { Line(5, 5, 5, 5).draw(Red); }), (Counts{ 0, 0 })) << "a zero-length line";
        });
        // The scale multiplies the radius that picks the polygon path.
        Frame([&] {
            EXPECT_EQ(queued([] { zarn::RoundRect(0, 0, 100, 40, 40).draw(Red); }), (Counts{ 16, 54 }))
                << "40 is under 64";
            // The rectangle stays the same as in the check above; the scale alone moves it from
            // the nine-patch to the polygon.
            Renderer().pushTransform(Mat3x2::Scale(2, 2));
            // Checks which path was taken, not the polygon's exact size: 16 vertices would mean
            // the nine-patch.
            EXPECT_NE(queued([] { zarn::RoundRect(0, 0, 100, 40, 40).draw(Red); }).vertices, 16u)
                << "2 x 40 is over 64";
            EXPECT_NE(queued([] { zarn::RoundRect(0, 0, 100, 40, 40).drawTopRounded(Red); }).vertices, 16u);
            // Balances the push, so the doubled scale does not carry over to later drawing. The
            // checks in between are EXPECTs, which do not return early and skip it.
            Renderer().popTransform();
        });
    });
}
