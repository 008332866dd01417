// Room objects, the walking child and the message window inside the engine's frame, the
// presented frame read back.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include "engine/foundation/geometry/Polygon.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/font/Font.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"
#include "game/MessageWindow.hpp"
#include "game/RoomCharacter.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    const Color Red{ 255, 0, 0, 255 };
    const Color Green{ 0, 255, 0, 255 };
    const Color Blue{ 0, 0, 255, 255 };

    // The colour of frame column c, sprite row r of the child's test sheet.
    Color SheetColour(int c, int r) { return Color(uint8(40 + 70 * c), uint8(40 + 50 * r), 200, 255); }

    // Pixels brighter than the background in the rectangle.
    int LitPixels(const Image& frame, int x0, int y0, int x1, int y1)
    {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const Color& c = frame.at(x, y);
                lit += (c.r + c.g + c.b > 400) ? 1 : 0;
            }
        return lit;
    }

    class GameDrawingTest : public FrameTest
    {
    };
}

TEST_F(GameDrawingTest, ARoomObjectIsDrawnPixelSnappedFromTheEvenPartOfItsFrame)
{
    frames([] {
        // Frame (2, 1, 9, 7) of the sheet: columns alternate red and green; its odd last column
        // and row are blue and must not be drawn (the frame is cut to 8 x 6).
        Image sheet(24, 12, Color(0, 0, 0, 0));
        for (int y = 1; y < 8; ++y)
            for (int x = 2; x < 11; ++x)
                sheet.at(x, y) = (x == 10 || y == 7) ? Blue : ((x - 2) % 2 == 0 ? Red : Green);
        const Texture texture(sheet);

        RoomGrid grid(0.0, 33, 0);
        grid.drawScale = 3;
        // A position whose floor point is off the multiples of 3, so the snap has to move it.
        double px = 0.5;
        while (px < 1.5 && int(grid.cellToScreen(px, 0).x) % 3 == 0)
            px += 0.05;
        RoomObject object;
        object.position = Vec2(px, 0);
        object.heightOffset = -1.7;
        object.frame = { 2, 1, 9, 7 };
        const Point at = object.drawPosition(grid);
        ASSERT_EQ(at.x % 3, 0);
        ASSERT_EQ(at.y % 3, 0);
        const Vec2 floor = grid.cellToScreen(px, 0);
        ASSERT_NE(int(floor.x) % 3, 0) << "the snap must move the sprite";

        const SamplerState before = Graphics2D::GetSamplerState();
        const Image frame = Frame([&] { object.draw(grid, texture); });
        EXPECT_EQ(Graphics2D::GetSamplerState(), before) << "the sampler state is restored";
        ASSERT_FALSE(frame.isEmpty());
        const Color background = frame.at(0, 0);
        const int left = at.x - 12, top = at.y - 9; // 24 x 18 centred on the snapped point
        struct Probe
        {
            int dx, dy;
            Color colour;
        };
        const Probe probes[] = {
            { 0, 0, Red }, { 2, 0, Red }, { 3, 0, Green }, { 5, 17, Green }, { 6, 8, Red }, // 3 x 3 texels, sharp
            { 23, 0, Green }, { 23, 17, Green },
            { 24, 5, background }, { -1, 5, background }, { 5, 18, background }, { 5, -1, background },
        };
        for (const Probe& p : probes)
            EXPECT_TRUE(PixelWithin(frame, left + p.dx, top + p.dy, p.colour, 2)) << p.dx << ", " << p.dy;

        object.visible = false;
        const Image hidden = Frame([&] { object.draw(grid, texture); });
        EXPECT_TRUE(PixelWithin(hidden, left + 1, top + 1, background, 2)) << "an invisible object draws nothing";
    });
}

TEST_F(GameDrawingTest, TheWalkingChildShowsTheWalkFramesOfItsDirection)
{
    frames([] {
        // Three frame columns (standing, two walking frames) by four direction rows, 10 x 10 each.
        Image sheet(30, 40);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < 10; ++y)
                    for (int x = 0; x < 10; ++x)
                        sheet.at(c * 10 + x, r * 10 + y) = SheetColour(c, r);
        const Texture texture(sheet);

        RoomGrid grid(0.0, 33, 0);
        grid.drawScale = 3;
        grid.clearDistances();
        RoomCharacter child;
        child.frame = { 0, 0, 10, 10 };
        child.visible = true;
        child.position = Vec2(2, 2);
        child.updateCell();
        child.walkTo(grid, 2, 5); // down: sprite row 2
        ASSERT_TRUE(child.isBusy());

        struct Step
        {
            int updates;
            int column;
        };
        const Step steps[] = { { 1, 0 }, { 11, 1 }, { 20, 0 }, { 31, 2 }, { 51, 1 } };
        int done = 0;
        for (const Step& step : steps)
        {
            while (done < step.updates)
            {
                child.update();
                ++done;
            }
            const Point at = child.drawPosition(grid);
            const Image frame = Frame([&] { child.draw(grid, texture); });
            ASSERT_FALSE(frame.isEmpty());
            EXPECT_TRUE(PixelWithin(frame, at.x, at.y, SheetColour(step.column, 2), 2)) << "after " << step.updates;
        }
    });
}

TEST_F(GameDrawingTest, TheMessageWindowTypesItsTextAndThenShowsTheNextMark)
{
    frames([] {
        const Font font(32, L"UmePlus P Gothic");
        ASSERT_FALSE(font.isEmpty());
        MessageWindow window;
        window.mark = zarn::Polygon{ Vec2(0, 0), Vec2(20, 0), Vec2(10, 10) };
        ASSERT_TRUE(window.setText(L"■■"));
        const int x = 100, y = 100;
        const Rect one = font.region(L"■", Point{ x, y });
        const Rect two = font.region(L"■■", Point{ x, y });
        ASSERT_GT(two.w, one.w);
        const Point markAt{ 400, 300 };
        const Color white(255, 255, 255, 255);

        // Draws one frame of the window and its mark.
        const auto frame = [&] {
            return Frame([&] {
                window.draw(font, x, y, white, false);
                window.drawNextMark(markAt, Red);
            });
        };
        const int firstEnd = one.x + one.w - 2; // the first square, less its side bearing
        const int secondStart = one.x + one.w + 2;
        const int bottom = two.y + two.h;

        Image shown = frame();
        EXPECT_EQ(LitPixels(shown, two.x, two.y, two.x + two.w, bottom), 0) << "frame 1: nothing typed";
        frame();
        shown = frame();
        EXPECT_GT(LitPixels(shown, one.x, one.y, firstEnd, bottom), 50) << "frame 3: the first character";
        EXPECT_EQ(LitPixels(shown, secondStart, two.y, two.x + two.w, bottom), 0) << "frame 3: not the second";
        EXPECT_TRUE(PixelWithin(shown, markAt.x + 10, markAt.y + 5, shown.at(0, 0), 2)) << "no mark while typing";
        frame();
        frame();
        shown = frame();
        EXPECT_GT(LitPixels(shown, secondStart, two.y, two.x + two.w, bottom), 50) << "frame 6: both characters";
        EXPECT_TRUE(window.isComplete());
        // The mark hangs 3 pixels low at phase 0: its tip row is y + 3 … y + 13.
        EXPECT_TRUE(PixelWithin(shown, markAt.x + 10, markAt.y + 6, Red, 2)) << "the mark once complete";
        EXPECT_TRUE(PixelWithin(shown, markAt.x + 10, markAt.y + 1, shown.at(0, 0), 2)) << "moved down by 3";
    });
}
