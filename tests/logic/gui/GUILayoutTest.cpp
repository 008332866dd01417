// The GUI without a window: layout and sizes, background placement, title text, clamping, widget
// boxes and the button state machine, over a font component that measures 10 pixels per character.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/gui/CGUI.hpp"
#include "engine/graphics/gui/GUI.hpp"
#include "engine/graphics/gui/GUIData.hpp"
#include "engine/graphics/gui/GUIWidgets.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

using namespace zarn;

namespace
{
    // Every character is 10 x 20 pixels; lines are 20 high; fonts are ids 7, 8, ...
    class MeasuringFont final : public IZarnetFont
    {
    public:
        // The height of 20 equals the line height that region reports, so sizes taken from the
        // metrics and sizes taken from measured text agree. Title height is the main user: 20 x
        // 1.3 = 26.
        MeasuringFont() { textMetrics.tmHeight = 20; }

        bool init() override { return true; }
        bool registerFontFromReader(IReader&) override { return true; }
        bool registerFontFromFile(const String&) override { return true; }
        // Ids count up from 7 and are not reused after a release. The requested name, size and
        // style are ignored: size answers 11 and name answers the same face whatever was asked
        // for.
        uint32 create(const String&, int32, FontStyle) override { return nextId++; }
        void release(uint32) override {}
        String name(uint32) override { return L"M+ 1p medium"; }
        int32 size(uint32) override { return 11; }
        FontStyle style(uint32) override { return FontStyle::Regular; }
        const FontMetrics& metrics(uint32) override { return textMetrics; }
        const FontOutlineStyle& outlineStyle(uint32) override { return outline; }
        void setOutlineStyle(uint32, const FontOutlineStyle&) override {}
        Rect paint(uint32, Image&, const String&, const Point&, double, const Color&) override { return {}; }
        Rect overwrite(uint32, Image&, const String&, const Point&, double, const Color&) override { return {}; }
        // The width is that of the longest line, with the newline itself not counted. "abc\nde"
        // raises current to 3, the newline resets it and makes two lines, and "de" reaches 2, so
        // the result is 30 x 40. Empty text still has one line and measures 0 x 20.
        Rect region(uint32, const String& text, double) override
        {
            int32 lines = 1, longest = 0, current = 0;
            for (wchar_t c : text)
            {
                if (c == L'\n')
                {
                    ++lines;
                    current = 0;
                }
                else
                    longest = std::max(longest, ++current);
            }
            return Rect(0, 0, 10 * longest, 20 * lines);
        }
        RectF draw(uint32, const String& text, const Vec2& pos, double, const Color&) override
        {
            drawn.push_back(text);
            return RectF(pos.x, pos.y, 10.0 * text.size(), 20);
        }
        void drawWithCallback(uint32, const String&, const Vec2&, double, const Color&, const GlyphCallback&) override {}
        TextureRegion glyphRegion(uint32, wchar_t) override { return {}; }
        // The width is cut to a whole number before the division by 10, so 34 pixels hold 3
        // characters. The clamp turns a negative width into 0 and stops at the text's own length.
        int32 fitLength(uint32, const String& text, double width) override
        {
            return std::clamp(static_cast<int32>(width) / 10, 0, static_cast<int32>(text.size()));
        }

        uint32 nextId = 7;
        std::vector<String> drawn;
        TEXTMETRICW textMetrics{};
        FontOutlineStyle outline;
    };

    // A widget of a fixed margin-box size.
    class Block final : public IWidget
    {
    public:
        // Both breaks are off by default, so a plain Block stays in the current row. The tests
        // keep blocks by value and copy them into shared pointers, so the type has to stay
        // copyable.
        Block(int32 w, int32 h, bool breakBefore = false, bool breakAfter = false)
            : size{ w, h }, before(breakBefore), after(breakAfter)
        {
        }
        // The caller gets a reference, so the string has to be static to outlive the call. "Block"
        // is also the kind the tests pass to getWidget.
        const String& name() const override
        {
            static const String kind = L"Block";
            return kind;
        }
        Point getSize() const override { return size; }
        bool lineBreakBefore() const override { return before; }
        bool lineBreakAfter() const override { return after; }
        void update(const WidgetState& state) override { seen.push_back(state); }
        void draw(const WidgetState&) const override {}

        Point size;
        bool before;
        bool after;
        std::vector<WidgetState> seen;
    };

    // Builds a whole engine for each test and puts the measuring font in its place before the GUI
    // starts. Expected sizes can then be worked out by hand and do not depend on the fonts
    // installed.
    class GUILogicTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The lines below reach the font and the GUI through g_engine, so the engine has to
            // exist before they run.
            engine = std::make_unique<ZarnetEngine>();
            originalFont = g_engine->font;
            // The swap comes before init, so a font the GUI needs from there on is asked of the
            // measuring component. The old pointer is kept because TearDown has to put it back.
            g_engine->font = &fonts;
            // The cast is unchecked and relies on the engine having made a CGUI.
            gui = static_cast<CGUI*>(g_engine->gui);
            ASSERT_TRUE(gui->init());
        }

        void TearDown() override
        {
            // The windows hold fonts of the measuring component: they go while it is in place.
            delete g_engine->gui;
            // Cleared so that the engine's own teardown does not meet a pointer to the GUI just
            // deleted. The original font then goes back before the engine is destroyed, because
            // the measuring font belongs to the fixture and not to the engine.
            g_engine->gui = nullptr;
            g_engine->font = originalFont;
            engine.reset();
        }

        std::unique_ptr<ZarnetEngine> engine;
        IZarnetFont* originalFont = nullptr;
        MeasuringFont fonts;
        CGUI* gui = nullptr;
    };

    // One layout and its expected result. Entry i of positions is where entry i of blocks must
    // land, so both lists need the same length.
    struct LayoutCase
    {
        const char* what;
        std::vector<Block> blocks;
        std::vector<Point> positions;
        Point contentSize;
    };
}

TEST_F(GUILogicTest, EntriesFlowInRowsAndTheContentIsTheirBoundingBox)
{
    // In the last case the first zero-width block sits at (30, 0) and makes the row 20 high, so
    // its break sends the next block to (0, 20). That block is alone in its row and its break
    // moves on to y = 40, where the 8 x 8 block ends the content at 48. The width stays 30, from
    // the first row.
    const std::vector<LayoutCase> cases = {
        { "one row", { Block(30, 10), Block(20, 25) }, { { 0, 0 }, { 30, 0 } }, { 50, 25 } },
        { "a break after starts the next row under the lowest edge",
          { Block(30, 10), Block(20, 25, false, true), Block(5, 5) }, { { 0, 0 }, { 30, 0 }, { 0, 25 } }, { 50, 30 } },
        { "a break before", { Block(30, 10), Block(20, 5, true) }, { { 0, 0 }, { 0, 10 } }, { 30, 15 } },
        { "two breaks in a row leave an empty line",
          { Block(30, 10), Block(0, 20, false, true), Block(0, 20, false, true), Block(8, 8) },
          { { 0, 0 }, { 30, 0 }, { 0, 20 }, { 0, 40 } }, { 30, 48 } },
    };
    for (const LayoutCase& c : cases)
    {
        GUIData data;
        for (const Block& block : c.blocks)
            data.addWidget(L"", std::make_shared<Block>(block));
        // Stops the test before the loop indexes past the end. It also shows that several widgets
        // with the same empty name are each added and do not replace one another.
        ASSERT_EQ(data.widgets.size(), c.positions.size()) << c.what;
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_EQ(data.widgets[i].position, c.positions[i]) << c.what << ", entry " << i;
        EXPECT_EQ(data.contentSize, c.contentSize) << c.what;

        // The per-frame relayout gives the same result from the start.
        data.layoutCursor = Point{ 99, 99 };
        // Both fields now hold wrong values. A relayout that went on from the cursor at (99, 99)
        // would give a far larger box, so this passes when both are reset first.
        data.contentSize = Point{ 1, 1 };
        data.relayout();
        EXPECT_EQ(data.contentSize, c.contentSize) << c.what << " (relayout)";
    }
}

TEST_F(GUILogicTest, RegionAndInnerSizeFollowPaddingWidthAndTitle)
{
    GUIData data;
    data.position = Point{ 40, 50 };
    data.style.showTitle = true;
    EXPECT_EQ(data.region(), Rect(0, 0, 0, 0)) << "a titled window without widgets has no region";
    EXPECT_EQ(data.innerSize(), Point(0, 0));

    // The order is top, right, bottom, left: the width below adds 2 and 4, the height adds 1 and
    // 3, and the widget origin moves right by the last value, 40 + 4 = 44.
    data.style.padding = { 1, 2, 3, 4 };
    data.addWidget(L"a", std::make_shared<Block>(30, 10));
    // TH = 20 x 1.3 = 26.
    EXPECT_EQ(data.titleHeight(), 26);
    EXPECT_EQ(data.region(), Rect(40, 50, 30 + 2 + 4, 10 + 1 + 3 + 26));
    EXPECT_EQ(data.innerSize(), Point(30, 10));
    EXPECT_EQ(data.widgetOrigin(), Point(44, 50 + 26 + 1));

    // A fixed width replaces the sum of content and padding, so the region is exactly 100 wide and
    // the inner width is what the padding leaves, 96. The inner height still comes from the
    // content.
    data.style.width = 100;
    data.style.padding = { 1, -2, 3, 4 };
    EXPECT_EQ(data.region().w, 100);
    EXPECT_EQ(data.innerSize(), Point(100 - 0 - 4, 10)) << "negative padding counts as 0 in the inner width";

    // Hiding the title takes away just its 26 pixels: 40 becomes 14.
    data.style.showTitle = false;
    EXPECT_EQ(data.region().h, 10 + 1 + 3);
}

TEST_F(GUILogicTest, BackgroundFitPlacesTheTextureFromTheTopLeftCorner)
{
    // Window 40 x 30, texture 16 x 64.
    const Size window{ 40, 30 }, texture{ 16, 64 };
    // Here u and v are the texture coordinates of the right and bottom edges, and w and h the size
    // drawn. Below 1 the texture is cropped, at 1 it is shown whole, above 1 it repeats.
    struct Case
    {
        int32 fit;
        float32 u, v;
        double w, h;
    };
    // Clip draws the smaller of window and texture on each axis: 16 of 16 across, 30 of 64 down,
    // hence v = 30/64. A stretched axis takes the window's size with its coordinate at 1, and a
    // repeated one divides window by texture, 40/16 = 2.5. The texture is taller than the window,
    // so RepeatY looks the same as Clip here.
    const Case cases[] = {
        { BackgroundFit::Clip, 1.0f, 30.0f / 64, 16, 30 },
        { BackgroundFit::StretchX, 1.0f, 30.0f / 64, 40, 30 },
        { BackgroundFit::StretchY, 1.0f, 1.0f, 16, 30 },
        { BackgroundFit::Stretch, 1.0f, 1.0f, 40, 30 },
        { BackgroundFit::RepeatX, 40.0f / 16, 30.0f / 64, 40, 30 },
        { BackgroundFit::RepeatY, 1.0f, 30.0f / 64, 16, 30 },
        { BackgroundFit::Repeat, 40.0f / 16, 30.0f / 64, 40, 30 },
    };
    for (const Case& c : cases)
    {
        const auto placement = PlaceBackground(c.fit, window, texture);
        ASSERT_TRUE(placement) << "fit " << c.fit;
        EXPECT_FLOAT_EQ(placement->uvRight, c.u) << "fit " << c.fit;
        EXPECT_FLOAT_EQ(placement->uvBottom, c.v) << "fit " << c.fit;
        EXPECT_EQ(placement->width, c.w) << "fit " << c.fit;
        EXPECT_EQ(placement->height, c.h) << "fit " << c.fit;
    }
    // A texture smaller than the window in both directions.
    const auto clip = PlaceBackground(BackgroundFit::Clip, window, Size{ 8, 4 });
    // Clip does not enlarge: with room on both axes the drawn size is the texture's own 8 x 4.
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->width, 8);
    EXPECT_EQ(clip->height, 4);

    for (int32 fit : { 7, -1, 1000 })
        EXPECT_FALSE(PlaceBackground(fit, window, texture)) << "fit " << fit << " draws no texture";
}

TEST_F(GUILogicTest, ATextureWithoutPixelsIsNotPlacedByAnyFit)
{
    // The loop takes the fits to be consecutive from 0 with Repeat as the last. A fit added after
    // Repeat would not be covered until this bound changes.
    for (int32 fit = 0; fit <= BackgroundFit::Repeat; ++fit)
    {
        // One axis is zero at a time, then both. Cropping and repeating divide by the texture's
        // size, but even Stretch, whose coordinates are plain 1, must refuse such a texture.
        for (const Size texture : { Size{ 0, 16 }, Size{ 16, 0 }, Size{ 0, 0 } })
            EXPECT_FALSE(PlaceBackground(fit, Size{ 40, 30 }, texture))
                << "fit " << fit << ", texture " << texture.width << " x " << texture.height;
    }
}

TEST_F(GUILogicTest, ALongTitleIsCutToWhatFitsAndAnEllipsis)
{
    const Font font(11, L"M+ 1p medium");
    // Room for the title: width - TH. Room for the cut text: width - 30 ("...") - TH.
    EXPECT_EQ(TitleBarText(font, L"abcdef", 86, 26), L"abcdef") << "60 <= 86 - 26 fits";
    EXPECT_EQ(TitleBarText(font, L"abcdefg", 86, 26), L"abc...") << "70 > 60: (86 - 30 - 26) / 10 = 3";
    // 60 - 30 - 26 leaves 4 pixels, and 4 / 10 is 0 characters.
    EXPECT_EQ(TitleBarText(font, L"abcdefg", 60, 26), L"...") << "no character fits";
    // The room is 10 - 30 - 26 = -46, which the font component clamps to 0 characters. The
    // ellipsis stays even though it is wider than the bar.
    EXPECT_EQ(TitleBarText(font, L"abcdefg", 10, 26), L"...") << "less room than the ellipsis";
    EXPECT_EQ(TitleBarText(font, L"", 40, 26), L"");
}

TEST_F(GUILogicTest, ClampingKeepsTheTitleBarInsideTheClientArea)
{
    const Size client{ 640, 480 };
    struct Case
    {
        Point in, out;
    };
    const Case cases[] = {
        { { 100, 100 }, { 100, 100 } },
        { { 700, 900 }, { 640 - 200, 480 - 26 } },
        { { -5, -7 }, { 0, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampToClient(c.in, 200, 26, client), c.out) << c.in.x << ", " << c.in.y;
    // The upper limit is 640 - 800 = -160, below the lower limit of 0. The lower limit has to win,
    // so the left edge stays visible; std::clamp may not be given such a reversed range.
    EXPECT_EQ(ClampToClient(Point{ 50, 10 }, 800, 26, client), Point(0, 10)) << "a window wider than the client";
}

TEST_F(GUILogicTest, WidgetBoxesRaiseNegativePaddingAndKeepNegativeMargins)
{
    WidgetStyle style;
    style.padding = { 2, -3, 4, 1 };
    style.margin = { 5, 6, -7, 8 };
    // The boxes nest from the outside in. The margin box starts at the given point, the border box
    // lies inside it by the left and top margins (8, 5), and the content lies further in by the
    // left and top padding (1, 2).
    const WidgetBoxes boxes = ComputeWidgetBoxes(style, Point{ 100, 200 }, Point{ 30, 20 });
    EXPECT_EQ(boxes.content, Rect(100 + 8 + 1, 200 + 5 + 2, 30, 20));
    EXPECT_EQ(boxes.border, Rect(108, 205, 1 + 0 + 30, 2 + 4 + 20));
    // The bottom margin of -7 is kept, so the margin box is 24 high while the border box is 26.
    // This is how a widget can let the next row overlap it.
    EXPECT_EQ(boxes.margin, Rect(100, 200, 8 + 6 + 31, 5 - 7 + 26));
}

TEST_F(GUILogicTest, WidgetSizesComeFromTheirTextAndTheDefaultFont)
{
    WidgetStyle style;
    const GUIText text(L"abc\nde", style);
    EXPECT_EQ(text.getSize(), Point(30 + 10, 40 + 10)) << "two lines, margins of 5";
    WidgetStyle fixed;
    // The fixed width replaces the measured 60 pixels but does not wrap the text: the height is
    // still one line of 20.
    fixed.width = 12;
    EXPECT_EQ(GUIText(L"abcdef", fixed).getSize(), Point(12 + 10, 20 + 10));

    const GUIButton button(L"OK", true, style);
    // 20 x 2.5 + 20 = 70 by 20 x 1.2 = 24.
    EXPECT_EQ(button.contentSize(), Point(70, 24));

    GUINewLine line;
    line.style.margin = { 50, 50, 50, 50 };
    EXPECT_EQ(line.getSize(), Point(0, 20)) << "margins do not count";
}

namespace
{
    // The mouse as a button sees it in one frame. down and up mark the frame in which the press or
    // release happens, while held lasts as long as the button is down, so a press frame sets down
    // and held together.
    struct Frame
    {
        bool over, down, held, up;
    };

    // Runs the frames; the frames (0-based) in which the button reported a click.
    std::vector<int> Clicks(GUIButton& button, const std::vector<Frame>& frames, bool windowEnabled = true)
    {
        // clicked is read after every step, so a flag that stayed set would show up as extra frame
        // numbers. The button belongs to the caller and keeps its state, so one gesture can be
        // split over two calls.
        std::vector<int> clicks;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            const Frame& f = frames[i];
            button.step(ButtonInput{ windowEnabled, f.over, f.down, f.held, f.up });
            if (button.clicked)
                clicks.push_back(int(i));
        }
        return clicks;
    }

    const Frame Hover{ true, false, false, false };
    const Frame PressOver{ true, true, true, false };
    const Frame HeldOver{ true, false, true, false };
    const Frame HeldOff{ false, false, true, false };
    const Frame ReleaseOver{ true, false, false, true };
    const Frame ReleaseOff{ false, false, false, true };
    const Frame Away{ false, false, false, false };
}

TEST_F(GUILogicTest, AButtonClicksOnlyOnAReleaseOverItAfterAPressOnIt)
{
    struct Case
    {
        const char* what;
        std::vector<Frame> frames;
        std::vector<int> clicks;
    };
    // A press over the button is remembered while the mouse is held, even outside it, so coming
    // back before the release still clicks in frame 3. Arriving with the mouse already held has no
    // down frame over the button and must not count as a press.
    const std::vector<Case> cases = {
        { "press and release over it", { Hover, PressOver, HeldOver, ReleaseOver, Hover }, { 3 } },
        { "released elsewhere", { PressOver, HeldOff, ReleaseOff, Hover }, {} },
        { "moved off and back before the release", { PressOver, HeldOff, HeldOver, ReleaseOver }, { 3 } },
        { "pressed elsewhere, released over it", { Away, HeldOff, HeldOver, ReleaseOver }, {} },
        { "a release without a press", { Hover, ReleaseOver }, {} },
    };
    for (const Case& c : cases)
    {
        // A new button for each case, so that a press left over from one cannot turn into a click
        // in the next.
        GUIButton button;
        EXPECT_EQ(Clicks(button, c.frames), c.clicks) << c.what;
    }
}

TEST_F(GUILogicTest, ADisabledWindowOrButtonReportsNoClickAndNoHighlight)
{
    GUIButton inDisabledWindow;
    EXPECT_TRUE(Clicks(inDisabledWindow, { PressOver, HeldOver, ReleaseOver }, false).empty());
    EXPECT_EQ(inDisabledWindow.highlight, 0.0);

    GUIButton disabled(L"x", false, WidgetStyle());
    EXPECT_TRUE(Clicks(disabled, { PressOver, HeldOver, ReleaseOver }).empty());
    EXPECT_EQ(disabled.highlight, 0.0);

    // Pressed while the window accepted input, released after it stopped.
    GUIButton button;
    Clicks(button, { PressOver, HeldOver });
    // Confirms that the press was taken. Without this the empty click list below would also pass
    // for a button that had ignored the press.
    EXPECT_TRUE(button.pressed);
    EXPECT_TRUE(Clicks(button, { ReleaseOver }, false).empty());
}

TEST_F(GUILogicTest, HighlightRisesWhileHoveredAndPressedAndFallsAfterwards)
{
    GUIButton button;
    std::vector<double> seen;
    for (const Frame& f : { Hover, Hover, Hover, Hover, Hover, Hover, PressOver, HeldOver, HeldOver, HeldOver,
                            HeldOver, HeldOff, HeldOff, HeldOff, HeldOff, HeldOff, HeldOff, HeldOff, ReleaseOff, Away })
    {
        button.step(ButtonInput{ true, f.over, f.down, f.held, f.up });
        seen.push_back(button.highlight);
    }
    // Hovering adds 0.04 a frame up to 0.2, and holding over the button adds 0.25 up to 1.0, so
    // 0.95 ends at 1.0 and not 1.2. Held outside, it loses 0.1 a frame but stops at 0.4. After the
    // release it falls by 0.08: 0.4, 0.32, 0.24.
    const std::vector<double> expected = { 0.04, 0.08, 0.12, 0.16, 0.2, 0.2, 0.45, 0.7, 0.95, 1.0,
                                           1.0,  0.9,  0.8,  0.7,  0.6, 0.5, 0.4, 0.4, 0.32, 0.24 };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], expected[i], 1e-9) << "frame " << i;
}

TEST_F(GUILogicTest, UnknownIdsSeeTheNullWindowAndAddNothingToTheWalk)
{
    const uint32 id = gui->create();
    ASSERT_NE(id, 0u);
    gui->addWidget(id, L"a", std::make_shared<Block>(30, 10));
    gui->release(id);
    const std::size_t windows = gui->windowCount();
    ASSERT_EQ(windows, 1u) << "the null window";

    // One id was valid and has been released, the other was not handed out in this test. Both must
    // act alike: setters change nothing, and getters answer as for an empty window.
    for (const uint32 unknown : { id, 12345u })
    {
        gui->addWidget(unknown, L"b", std::make_shared<Block>(5, 5));
        gui->setTitle(unknown, L"title");
        gui->setPosition(unknown, Point{ 3, 4 });
        EXPECT_EQ(gui->title(unknown), L"");
        EXPECT_EQ(gui->position(unknown), Point(0, 0));
        EXPECT_EQ(gui->region(unknown), Rect(0, 0, 0, 0));
        EXPECT_EQ(gui->getWidget(unknown, L"Block", L"b"), nullptr);
        EXPECT_EQ(&gui->style(unknown), &gui->style(0)) << "the null window's style";
    }
    EXPECT_EQ(gui->windowCount(), windows);
    EXPECT_FALSE(gui->style(0).showTitle) << "changes through unknown ids do not reach the null window";
    // The walk still meets the null window here, and has to get through it without widgets or a
    // title.
    gui->update();
    gui->draw();
}

TEST_F(GUILogicTest, WindowsKeepTheirWidgetsByKindAndNameAndTitlesLoseControlCharacters)
{
    GUI window{ GUIStyle() };
    ASSERT_FALSE(window.isEmpty());
    const auto first = std::make_shared<GUIButton>(L"one", true, WidgetStyle());
    const auto second = std::make_shared<GUIButton>(L"two", true, WidgetStyle());
    // Three widgets share one name, so a lookup needs the kind as well. addln puts its button in
    // first and then a NewLine with an empty name.
    window.add(L"ok", first);
    window.addln(L"ok", second);
    window.add(L"ok", std::make_shared<GUIText>(L"t", WidgetStyle()));
    EXPECT_EQ(window.getWidget(L"Button", L"ok"), first) << "the first in insertion order";
    EXPECT_EQ(window.getWidget(L"button", L"ok"), nullptr) << "kinds compare case-sensitively";
    EXPECT_NE(window.getWidget(L"NewLine", L""), nullptr) << "addln adds an unnamed line break";
    EXPECT_NE(window.getWidget(L"Text", L"ok"), nullptr);

    // The reference writes through to the widget, so the new label shows in the button that was
    // added. A missing name gives a reference too, with an empty label, enabled and not clicked,
    // and the caller need not check for null.
    GUIButtonRef ref = window.button(L"ok");
    ref.label = L"changed";
    EXPECT_EQ(first->label, L"changed");
    GUIButtonRef missing = window.button(L"nothing");
    EXPECT_EQ(missing.label, L"");
    EXPECT_TRUE(missing.enabled);
    EXPECT_FALSE(missing.isClicked());

    // The literals are split after the hex escapes because an escape takes in every hex digit that
    // follows: "\x7F" directly before "c" would be read as one character, 0x7FC.
    window.setTitle(String(L"a\tb\x7F" L"c\x9F" L"d\x1F") + L"e");
    EXPECT_EQ(gui->title(window.id()), L"abcde");
    EXPECT_TRUE(window.style().showTitle);
    window.setTitle(L"");
    EXPECT_TRUE(window.style().showTitle) << "an empty title still shows the bar";

    window.setCenter(Point{ 300, 200 });
    // Read after the move, since the expected corner depends on the window's size. The halves are
    // whole-number divisions, so an odd size rounds towards zero.
    const Rect r = gui->region(window.id());
    EXPECT_EQ(Point(r.x, r.y), Point(300 - r.w / 2, 200 - r.h / 2));

    const GUI nullWindow;
    nullWindow.add(L"x", std::make_shared<GUINewLine>());
    nullWindow.setTitle(L"x");
    EXPECT_TRUE(gui->style(0).showTitle == false && gui->region(0) == Rect(0, 0, 0, 0));
}

TEST_F(GUILogicTest, TheLastHandleReleasesItsWindow)
{
    // A count taken beforehand, because the null window is counted too.
    const std::size_t before = gui->windowCount();
    {
        GUI window{ GUIStyle() };
        GUI copy = window;
        // Empties this handle alone. The window goes when the copy leaves the block, and the
        // emptied handle must not release it a second time.
        window.release();
        EXPECT_TRUE(window.isEmpty());
        EXPECT_EQ(gui->windowCount(), before + 1) << "the copy still holds it";
    }
    EXPECT_EQ(gui->windowCount(), before);
}
