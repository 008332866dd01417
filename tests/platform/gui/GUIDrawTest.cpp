// GUI windows on the engine's frame, the presented frame read back, with the mouse and the left
// button injected frame by frame: background fits, a title cut to "...", dragging clamped to the
// client area, stacking by zIndex, button clicks, and the heights line breaks give.
#include "tests/platform/gui/GUIScreenTest.hpp"

#include <climits>
#include <memory>

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/gui/GUI.hpp"
#include "engine/graphics/gui/GUIWidgets.hpp"
#include "engine/graphics/gui/IZarnetGUI.hpp"
#include "engine/runtime/window/Window.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    const Color Red{ 255, 0, 0, 255 };
    const Color Green{ 0, 255, 0, 255 };
    const Color Blue{ 0, 0, 255, 255 };
    const Color White{ 255, 255, 255, 255 };
    // The fill expected for fit codes 7 and -1: PlainStyle leaves the background colour at the
    // style's default, so this value has to follow that default.
    const Color Grey{ 242, 242, 242, 255 };
    const Color TitleBar{ 226, 226, 226, 255 };

    ::testing::AssertionResult PixelIs(const Image& frame, int32 x, int32 y, const Color& expected, int tolerance = 3)
    {
        return PixelWithin(frame, uint32(x), uint32(y), expected, tolerance);
    }

    // A window of plain rectangles without shadow or frame, so that its pixels are its fill.
    GUIStyle PlainStyle()
    {
        GUIStyle style;
        // With no padding a window is as wide as its block, so the tests can work out its edges: a
        // 40 wide block placed at x 100 covers x 100 to 139.
        style.padding = { 0, 0, 0, 0 };
        style.borderColor = none;
        style.shadowColor = none;
        // Square corners matter because some probes sit one or two pixels from the window's
        // corner, where a rounded one would show the background.
        style.borderRadius = 0.0;
        return style;
    }

    // 16 x 16: red top-left, blue top-right, green bottom-left, white bottom-right.
    Image Quadrants()
    {
        Image image(16, 16);
        for (int32 y = 0; y < 16; ++y)
            for (int32 x = 0; x < 16; ++x)
                image.at(x, y) = y < 8 ? (x < 8 ? Red : Blue) : (x < 8 ? Green : White);
        return image;
    }

    // Dark pixels (the title's ink) in r.
    struct Ink
    {
        Rect box;
        int32 count = 0;
        // Ink in the upper half of the box, in its rightmost three columns.
        int32 upperRight = 0;
    };

    // Dark means an average channel below 128. The title bar (3 * 226 = 678) and the light
    // background of the title test (200 + 240 + 200 = 640) are both far above the limit of 384, so
    // neither counts as ink.
    bool Dark(const Color& c) { return c.r + c.g + c.b < 3 * 128; }

    // Works in two passes: the first counts the dark pixels and finds their bounding box, the
    // second looks at the right end of that box, which is known only after the first. The right
    // and bottom edges of r are exclusive, and r must lie inside the frame, as nothing here clips
    // it.
    Ink InkIn(const Image& frame, const Rect& r)
    {
        Ink ink;
        // The limits start inverted, so the first dark pixel sets all four.
        int32 left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (int32 y = r.y; y < r.y + r.h; ++y)
            for (int32 x = r.x; x < r.x + r.w; ++x)
                if (Dark(frame.at(x, y)))
                {
                    ++ink.count;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        // Without ink the limits are still inverted, and right - left + 1 would overflow; the
        // caller gets a count of 0 and a box that says nothing.
        if (ink.count == 0)
            return ink;
        // Both limits are inclusive, hence the + 1: ink from x 3 to x 7 is 5 wide.
        ink.box = Rect(left, top, right - left + 1, bottom - top + 1);
        // A letter that ends the title puts ink here, while dots after full-height letters leave
        // it empty because they sit at the bottom of the box. The height is halved downwards: a
        // box 9 high has its top 4 rows examined.
        for (int32 y = top; y < top + ink.box.h / 2; ++y)
            for (int32 x = right - 2; x <= right; ++x)
                ink.upperRight += Dark(frame.at(x, y));
        return ink;
    }

    // Adds nothing to the base fixture; it gives these tests a suite name of their own.
    class GUIDrawTest : public GUIScreenTest
    {
    };
}

TEST_F(GUIDrawTest, BackgroundFitsCoverTheWindowFromItsTopLeftCorner)
{
    // A pixel given as an offset from the window's top-left corner, with the colour expected
    // there.
    struct Probe
    {
        int32 dx, dy;
        Color colour;
    };
    struct Case
    {
        // A plain integer, so that the table can also hold codes that name no fit.
        int32 fit;
        std::vector<Probe> probes;
    };
    const Color bg = ScreenBackground;
    // The 16 x 16 image lies on a 40 x 40 window. Stretched, offset (30, 5) maps to texel (12, 2),
    // which is blue; repeated, (28, 20) maps to texel (12, 4), blue again; clipped, (24, 4) is
    // past the image and shows the screen, since those cases have no fill.
    const std::vector<Case> cases = {
        { BackgroundFit::Clip, { { 4, 4, Red }, { 12, 4, Blue }, { 4, 12, Green }, { 12, 12, White }, { 24, 4, bg }, { 4, 24, bg } } },
        { BackgroundFit::StretchX, { { 5, 4, Red }, { 30, 4, Blue }, { 5, 12, Green }, { 30, 12, White }, { 5, 24, bg } } },
        { BackgroundFit::StretchY, { { 4, 5, Red }, { 4, 30, Green }, { 12, 30, White }, { 24, 5, bg } } },
        { BackgroundFit::Stretch, { { 5, 5, Red }, { 30, 5, Blue }, { 5, 30, Green }, { 30, 30, White } } },
        { BackgroundFit::RepeatX, { { 4, 4, Red }, { 20, 4, Red }, { 28, 4, Blue }, { 36, 12, Green }, { 4, 24, bg } } },
        { BackgroundFit::RepeatY, { { 4, 20, Red }, { 4, 28, Green }, { 12, 36, Blue }, { 24, 4, bg } } },
        { BackgroundFit::Repeat, { { 20, 20, Red }, { 28, 28, White }, { 36, 36, Red }, { 28, 20, Blue } } },
        { 7, { { 4, 4, Grey }, { 30, 30, Grey } } },
        { -1, { { 4, 4, Grey }, { 30, 30, Grey } } },
    };
    frames([&] {
        const Texture texture(Quadrants());
        // A fatal assertion in here returns from the lambda, not from the test body, so code
        // placed after the frames call would still run.
        ASSERT_EQ(texture.size(), Size(16, 16));
        for (const Case& c : cases)
        {
            SCOPED_TRACE("fit " + std::to_string(c.fit));
            GUIStyle style = PlainStyle();
            style.background.texture = texture;
            style.background.fit = c.fit;
            // Only the codes that draw no texture keep the fill, to show the rest is drawn.
            if (c.fit >= 0 && c.fit <= BackgroundFit::Repeat)
                style.background.color = none;
            const GUI window(style);
            window.add(std::make_shared<Block>(40, 40));
            GetGUI()->setPosition(window.id(), Point{ 100, 100 });
            // The empty callback means the program draws nothing itself, so what differs from the
            // background comes from the GUI.
            const Image frame = Frame([] {});
            ASSERT_FALSE(frame.isEmpty());
            for (const Probe& p : c.probes)
                EXPECT_TRUE(PixelIs(frame, 100 + p.dx, 100 + p.dy, p.colour));
            EXPECT_TRUE(PixelIs(frame, 99, 99, bg)) << "nothing before the window's corner";
            // The window ends at x 139, so 140 is the first column past it; this catches an image
            // that is repeated or stretched too far.
            EXPECT_TRUE(PixelIs(frame, 140, 120, bg)) << "nothing beyond the window";
        }
    });
}

TEST_F(GUIDrawTest, ATitleWiderThanTheWindowIsCutToWhatFitsAndAnEllipsis)
{
    frames([&] {
        struct Case
        {
            const char* what;
            int32 width;
            const wchar_t* title;
            bool cut;
        };
        const Case cases[] = {
            { "fits", 200, L"WW", false },
            { "cut after some characters", 90, L"WWWWWWWWWWWWWWWWWWWWWWWW", true },
            { "nothing but the ellipsis", 30, L"WWWWWWWWWWWW", true },
        };
        // A light background around the window, so that a title running past it would show.
        Graphics::SetBackground(Color(200, 240, 200, 255));
        // A frame passes with the new colour before one is read back, so the first case does not
        // depend on when the change takes effect.
        System::Update();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            GUIStyle style = PlainStyle();
            const GUI window(style);
            window.add(std::make_shared<Block>(c.width, 30));
            window.setTitle(c.title);
            GetGUI()->setPosition(window.id(), Point{ 100, 100 });
            const Image frame = Frame([] {});
            ASSERT_FALSE(frame.isEmpty());
            const Rect r = GetGUI()->region(window.id());
            // The bar's height is 1.3 times the font's, cut to a whole number: a font 15 high
            // gives 19, not 20. The exact comparison of the region below depends on this rounding.
            const int32 th = static_cast<int32>(style.font.height() * 1.3);
            // The title adds to the height but not to the width: a title too long for the window
            // has to be cut, as the window does not grow for it.
            ASSERT_EQ(r, Rect(100, 100, c.width, 30 + th));
            EXPECT_TRUE(PixelIs(frame, r.x + 1, r.y + 1, TitleBar)) << "the title bar";

            // The whole row of the title bar, the window's width and beyond on both sides.
            const Ink ink = InkIn(frame, Rect(r.x - 60, r.y, r.w + 120, th - 1));
            // Fatal, because without ink the box is meaningless and the comparisons after it would
            // prove nothing.
            ASSERT_GT(ink.count, 0) << "the title is drawn";
            EXPECT_GE(ink.box.x, r.x);
            EXPECT_LE(ink.box.x + ink.box.w, r.x + r.w) << "no ink beyond the window";
            if (c.cut)
            {
                EXPECT_EQ(ink.upperRight, 0) << "the last characters are dots on the baseline";
                // The narrow window needs a fixed limit: the general one, the width minus the
                // bar's height, would leave just 4 pixels if the bar were 26 high.
                if (c.width == 30)
                    EXPECT_LT(ink.box.w, 16) << "three dots alone are narrow";
                else
                    EXPECT_LE(ink.box.w, r.w - th) << "the cut title fits beside the title bar's height";
            }
            else
            {
                EXPECT_GT(ink.upperRight, 0) << "a W reaches the top of the line";
            }
        }
    });
}

TEST_F(GUIDrawTest, DraggingByTheTitleBarFollowsTheCursorAndStaysInsideTheClientArea)
{
    frames([&] {
        const GUI window(PlainStyle());
        window.add(std::make_shared<Block>(100, 40));
        window.setTitle(L"drag");
        IZarnetGUI& gui = *GetGUI();
        gui.setPosition(window.id(), Point{ 100, 100 });
        const int32 th = static_cast<int32>(window.style().font.height() * 1.3);
        const int32 w = gui.region(window.id()).w;
        const Size client = Window::Size();
        ASSERT_GT(client.width, 300);

        struct Step
        {
            Point mouse;
            bool down;
            Point expected;
        };
        // The steps form one continuous drag, so their order matters. Far right and down, the
        // window stops at the client width minus its own width, but at the client height minus the
        // title bar's height alone: the body may hang below the edge while the bar stays
        // reachable. At (-50, -50) the offset would give (-60, -55), which becomes (0, 0).
        const Step steps[] = {
            { { 110, 105 }, true, { 100, 100 } },  // pressed on the title bar: offset (10, 5)
            { { 300, 200 }, true, { 290, 195 } },  // follows with the offset
            { { 5000, 5000 }, true, { client.width - w, client.height - th } },
            { { -50, -50 }, true, { 0, 0 } },
            { { 200, 150 }, false, { 0, 0 } },     // released: no longer moves in this frame
            { { 250, 250 }, false, { 0, 0 } },
        };
        Image frame;
        for (const Step& step : steps)
        {
            // The mouse state has to be set before the frame that is to act on it; the position is
            // read once that frame is done.
            input().next(step.mouse, step.down);
            // Declared outside the loop so that the last step's frame, with the window at (0, 0),
            // is still there for the pixel check.
            frame = Frame([] {});
            EXPECT_EQ(gui.position(window.id()), step.expected) << step.mouse.x << ", " << step.mouse.y;
        }
        EXPECT_TRUE(PixelIs(frame, 2, 2, TitleBar)) << "the title bar drawn at the clamped position";

        // A press below the title bar does not drag.
        input().next(Point{ 10, th + 10 }, true);
        // The press lands on the block, 10 pixels below the bar. The button is then held while the
        // mouse moves, which would drag the window if a press anywhere on it counted.
        Frame([] {});
        input().next(Point{ 200, 200 }, true);
        Frame([] {});
        EXPECT_EQ(gui.position(window.id()), Point(0, 0));
        // No frame runs here: the release is taken up by the next one, so no press is held while
        // the window is placed anew.
        input().next(Point{ 200, 200 }, false);

        // Placed beyond the client area: pulled back when titled and movable, kept otherwise.
        gui.setPosition(window.id(), Point{ 5000, -20 });
        Frame([] {});
        // Both axes are corrected: x 5000 comes back to the right edge and y -20 to 0.
        EXPECT_EQ(gui.position(window.id()), Point(client.width - w, 0));
        // The title stays, so this flag alone makes the difference to the placement before.
        window.style().movable = false;
        gui.setPosition(window.id(), Point{ 5000, -20 });
        Frame([] {});
        EXPECT_EQ(gui.position(window.id()), Point(5000, -20));
    });
}

TEST_F(GUIDrawTest, AHigherZIndexLiesOnTop)
{
    frames([&] {
        GUIStyle redStyle = PlainStyle(), blueStyle = PlainStyle();
        redStyle.background.color = Red;
        blueStyle.background.color = Blue;
        const GUI red(redStyle), blue(blueStyle);
        red.add(std::make_shared<Block>(80, 80));
        blue.add(std::make_shared<Block>(80, 80));
        // Red covers 100 to 179 on both axes and blue 140 to 219. So (160, 160) lies in both,
        // (110, 110) in red alone and (210, 210) in blue alone.
        GetGUI()->setPosition(red.id(), Point{ 100, 100 });
        GetGUI()->setPosition(blue.id(), Point{ 140, 140 });

        struct Case
        {
            int32 redZ, blueZ;
            Color overlap;
        };
        // Blue is created and placed after red, so the cases where red wins show that zIndex
        // decides and not the order of creation. The largest integer is tried on both sides.
        const Case cases[] = {
            { 1, 0, Red },
            { -1, 0, Blue },
            { 5, INT_MAX, Blue },
            { INT_MAX, 5, Red },
        };
        for (const Case& c : cases)
        {
            // The same two windows serve all the cases, so the stacking has to follow a style
            // changed after the window was made.
            red.style().zIndex = c.redZ;
            blue.style().zIndex = c.blueZ;
            const Image frame = Frame([] {});
            EXPECT_TRUE(PixelIs(frame, 160, 160, c.overlap)) << c.redZ << " against " << c.blueZ;
            EXPECT_TRUE(PixelIs(frame, 110, 110, Red));
            EXPECT_TRUE(PixelIs(frame, 210, 210, Blue));
        }
    });
}

TEST_F(GUIDrawTest, AButtonClicksOnAReleaseOverItAndNotInADisabledWindow)
{
    frames([&] {
        // The default style keeps its padding, unlike PlainStyle. The widget origin (110, 110)
        // used below is the window's position plus 10, so a different default padding would move
        // the button away from the computed box.
        const GUI window{ GUIStyle() };
        const auto button = std::make_shared<GUIButton>(L"OK", true, WidgetStyle());
        window.add(L"ok", button);
        IZarnetGUI& gui = *GetGUI();
        gui.setPosition(window.id(), Point{ 100, 100 });
        // Untitled: the widget area starts at the padding.
        const Rect c = ComputeWidgetBoxes(button->style, Point{ 110, 110 }, button->contentSize()).content;
        const Point centre = c.center();
        const Point off{ 400, 400 };

        struct Step
        {
            Point mouse;
            bool down;
            bool clicked;
        };
        // Plays one mouse state per frame and asks for the click after that frame. The button
        // state carries over from one run to the next, so a sequence should end released, as those
        // below do.
        const auto run = [&](const char* what, std::initializer_list<Step> steps) {
            int i = 0;
            for (const Step& s : steps)
            {
                input().next(s.mouse, s.down);
                Frame([] {});
                EXPECT_EQ(window.button(L"ok").isClicked(), s.clicked) << what << ", step " << i++;
            }
        };
        // The last step repeats the released state to show that a click lasts for a single frame.
        run("press and release over it",
            { { off, false, false }, { centre, false, false }, { centre, true, false }, { centre, false, true },
              { centre, false, false } });
        run("released off it", { { centre, true, false }, { off, true, false }, { off, false, false } });
        // Leaving the button while holding does not cancel the press: what counts is that it began
        // and ended over the button.
        run("moved back before the release",
            { { centre, true, false }, { off, true, false }, { centre, true, false }, { centre, false, true } });

        // Pressed: the fill darkens toward blue with the highlight.
        input().next(centre, true);
        Image frame = Frame([] {});
        // Read after the frame, as the expected colour is computed from it. A highlight of 0.5
        // gives red 0.7, green 0.85 and blue 0.975.
        const double g = button->highlight;
        // Makes sure the tint can be told from white: at 0.25 red has already dropped by 0.15,
        // about 38 of 255 levels, against a tolerance of 4.
        EXPECT_GT(g, 0.25);
        EXPECT_TRUE(PixelIs(frame, c.x + 3, c.y + c.h / 2, ColorF(1 - 0.6 * g, 1 - 0.3 * g, 1 - 0.05 * g, 1.0).toColor(), 4));
        // Releases the button in a frame of its own, so that the disabled runs do not start with a
        // press already held.
        input().next(centre, false);
        Frame([] {});

        window.style().enabled = false;
        run("in a disabled window", { { off, false, false }, { centre, true, false }, { centre, false, false } });

        // The window is enabled again so that the button's own flag is the one thing that can hold
        // back the click.
        window.style().enabled = true;
        button->enabled = false;
        input().next(centre, false);
        frame = Frame([] {});
        EXPECT_TRUE(PixelIs(frame, c.x + 3, c.y + c.h / 2, White)) << "a disabled button is white";
        run("a disabled button", { { centre, true, false }, { centre, false, false } });
    });
}

TEST_F(GUIDrawTest, LineBreaksAreOneDefaultFontHeightHigh)
{
    frames([&] {
        const int32 fh = GUI::DefaultFont().height();
        // The blocks 10 high must be lower than a line of text, or the first break would not have
        // to raise its row to the font's height.
        ASSERT_GT(fh, 10);
        GUIStyle style = PlainStyle();
        style.background.color = Red;

        // Two breaks in a row leave an empty line one font height high.
        const GUI twoBreaks(style);
        twoBreaks.add(std::make_shared<Block>(50, 10));
        twoBreaks.add(std::make_shared<GUINewLine>());
        twoBreaks.add(std::make_shared<GUINewLine>());
        twoBreaks.add(std::make_shared<Block>(50, 10));
        GetGUI()->setPosition(twoBreaks.id(), Point{ 100, 50 });

        // One break after a row taller than the font adds nothing.
        const GUI tallRow(style);
        tallRow.add(std::make_shared<Block>(50, fh + 20));
        tallRow.add(std::make_shared<GUINewLine>());
        tallRow.add(std::make_shared<Block>(50, 10));
        GetGUI()->setPosition(tallRow.id(), Point{ 300, 50 });

        const Image frame = Frame([] {});
        ASSERT_FALSE(frame.isEmpty());
        // With a font 16 high, the first window has a row raised from 10 to 16, an empty line of
        // 16 and a last row of 10, 42 in all. The last row stays at 10 because no break follows
        // it. The second has a row of 36, which the break leaves alone, and one of 10, making 46.
        const int32 expectedTwo = 2 * fh + 10, expectedTall = fh + 20 + 10;
        EXPECT_EQ(GetGUI()->region(twoBreaks.id()).h, expectedTwo);
        EXPECT_EQ(GetGUI()->region(tallRow.id()).h, expectedTall);
        // The last row inside and the first one below are probed, so the drawn height is checked
        // to the pixel and not just the reported region.
        EXPECT_TRUE(PixelIs(frame, 110, 50 + expectedTwo - 1, Red));
        EXPECT_TRUE(PixelIs(frame, 110, 50 + expectedTwo, ScreenBackground));
        EXPECT_TRUE(PixelIs(frame, 310, 50 + expectedTall - 1, Red));
        EXPECT_TRUE(PixelIs(frame, 310, 50 + expectedTall, ScreenBackground));
    });
}

TEST_F(GUIDrawTest, HiddenWindowsDrawNothingAndWindowsWithoutWidgetsNeither)
{
    frames([&] {
        GUIStyle style = PlainStyle();
        style.background.color = Red;
        const GUI hidden(style);
        // The window has a widget and a fill, so its visible flag is the one reason for it not to
        // appear.
        hidden.add(std::make_shared<Block>(40, 40));
        hidden.style().visible = false;
        GetGUI()->setPosition(hidden.id(), Point{ 100, 100 });
        const GUI empty(style);
        empty.setTitle(L"no widgets");
        GetGUI()->setPosition(empty.id(), Point{ 200, 100 });
        const Image frame = Frame([] {});
        EXPECT_TRUE(PixelIs(frame, 110, 110, ScreenBackground));
        // A title bar would cover this point if the title alone were enough to have the window
        // drawn.
        EXPECT_TRUE(PixelIs(frame, 205, 105, ScreenBackground));
        // The region is all zero although a position was set, so a caller cannot read the position
        // of such a window from it.
        EXPECT_EQ(GetGUI()->region(empty.id()), Rect(0, 0, 0, 0));
    });
}
