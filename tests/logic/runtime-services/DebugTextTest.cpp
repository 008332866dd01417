// The on-screen debug text over a fake window and font component: wrapping by the window's
// width, the history's cap and visible rows, the shadow under each text, and when the font is made.
#include "tests/logic/runtime-services/ServicesFixture.hpp"

#include "engine/runtime/system/CApplicationUtility.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"
#include "tests/logic/runtime-services/FakeComponents.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    const Color Black(0, 0, 0, 255);
    const Color White(255, 255, 255, 255);

    String Repeated(wchar_t ch, std::size_t count) { return String(count, ch); }

    class DebugTextTest : public ServicesTest
    {
    protected:
        void SetUp() override
        {
            ServicesTest::SetUp();
            window = &install(&ZarnetEngine::window, std::make_unique<FakeWindow>());
            fonts = &install(&ZarnetEngine::font, std::make_unique<FakeFont>());
        }

        void TearDown() override
        {
            // The component's font goes before the fake font component.
            text.reset();
            ServicesTest::TearDown();
        }

        void size(int32 width, int32 height)
        {
            window->state.clientWidth = width;
            window->state.clientHeight = height;
        }

        // The history text of one frame: its white copy, after checking the shadow under it.
        String historyOfFrame()
        {
            fonts->drawn.clear();
            text->draw();
            if (fonts->drawn.size() != 2)
            {
                ADD_FAILURE() << fonts->drawn.size() << " texts drawn";
                return String();
            }
            const DrawnText& shadow = fonts->drawn[0];
            const DrawnText& white = fonts->drawn[1];
            EXPECT_EQ(shadow.text, white.text);
            EXPECT_EQ(shadow.pos, Vec2(11, 11));
            EXPECT_EQ(shadow.color, Black);
            EXPECT_EQ(white.pos, Vec2(10, 10));
            EXPECT_EQ(white.color, White);
            EXPECT_EQ(white.lineSpacing, 1.0);
            return white.text;
        }

        FakeWindow* window = nullptr;
        FakeFont* fonts = nullptr;
        std::unique_ptr<CApplicationUtility> text = std::make_unique<CApplicationUtility>();
    };
}

TEST_F(DebugTextTest, LinesWrapAtASixteenthOfTheWindowWidthButNoFewerThanTenCharacters)
{
    struct Case
    {
        int32 width;
        std::size_t wrap;
    };
    const Case cases[] = { { 320, 20 }, { 100, 10 }, { 159, 10 }, { 640, 40 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        size(c.width, 480);
        text->clear();
        // Two full lines and five characters more.
        text->addLine(Repeated(L'a', c.wrap) + Repeated(L'b', c.wrap) + Repeated(L'c', 5));
        EXPECT_EQ(historyOfFrame(), Repeated(L'a', c.wrap) + L"\n" + Repeated(L'b', c.wrap) + L"\n" + Repeated(L'c', 5));
    }
}

TEST_F(DebugTextTest, AnUnfinishedLineStaysOnTheLastRowUntilALineFeedEndsIt)
{
    text->addLine(L"score ");
    text->addLine(L"12");
    EXPECT_EQ(historyOfFrame(), L"score 12");
    text->addLine(L"\n");
    EXPECT_EQ(historyOfFrame(), L"score 12\n");
    // A line feed on an empty line completes an empty line.
    text->addLine(L"\nnext");
    EXPECT_EQ(historyOfFrame(), L"score 12\n\nnext");
    text->clear();
    fonts->drawn.clear();
    text->draw();
    EXPECT_TRUE(fonts->drawn.empty()) << "nothing left to show after clear";
}

TEST_F(DebugTextTest, TheHistoryKeepsTheNewestHundredLinesAndShowsWhatFitsTheWindow)
{
    for (int i = 0; i < 150; ++i)
        text->addLine(L"L" + std::to_wstring(i) + L"\n");

    auto rows = [](int first, int last) {
        String expected;
        for (int i = first; i <= last; ++i)
            expected += L"L" + std::to_wstring(i) + L"\n";
        return expected;
    };

    // (480 - 30) / 20 = 22 completed lines, then the (empty) current line.
    size(640, 480);
    EXPECT_EQ(historyOfFrame(), rows(128, 149));
    // The current line comes after 22 completed lines, not in place of the oldest of them.
    text->addLine(L"now");
    EXPECT_EQ(historyOfFrame(), rows(128, 149) + L"now");

    // A tall window shows everything kept: the newest 100.
    size(640, 4000);
    EXPECT_EQ(historyOfFrame(), rows(50, 149) + L"now");

    // A low window still shows 5 rows.
    size(640, 40);
    EXPECT_EQ(historyOfFrame(), rows(145, 149) + L"now");
}

TEST_F(DebugTextTest, PlacedTextsGetAShadowAndLiveForOneFrame)
{
    text->addText(L"corner", Vec2(100, 50), false);
    text->addText(L"middle", Vec2(320, 240), true);
    text->draw();
    ASSERT_EQ(fonts->drawn.size(), 4u) << "no history: only the placed texts";
    const struct
    {
        const wchar_t* text;
        Vec2 pos;
        Color color;
    } expected[] = {
        { L"corner", Vec2(101, 51), Black },
        { L"corner", Vec2(100, 50), White },
        // Centred: the 40 x 20 region's middle on the point.
        { L"middle", Vec2(301, 231), Black },
        { L"middle", Vec2(300, 230), White },
    };
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(fonts->drawn[i].text, expected[i].text);
        EXPECT_EQ(fonts->drawn[i].pos, expected[i].pos);
        EXPECT_EQ(fonts->drawn[i].color, expected[i].color);
        EXPECT_EQ(fonts->drawn[i].lineSpacing, 1.0);
    }

    fonts->drawn.clear();
    text->draw();
    EXPECT_TRUE(fonts->drawn.empty());

    // clear() leaves the placed texts alone.
    text->addText(L"kept", Vec2(0, 0), false);
    text->clear();
    text->draw();
    EXPECT_EQ(fonts->drawn.size(), 2u);
}

TEST_F(DebugTextTest, TheFontIsMadeOnlyOnceThereIsSomethingToShow)
{
    text->draw();
    text->draw();
    EXPECT_TRUE(fonts->created.empty());
    EXPECT_TRUE(fonts->drawn.empty());

    text->addLine(L"x");
    text->draw();
    text->draw();
    ASSERT_EQ(fonts->created.size(), 1u);
    EXPECT_EQ(fonts->created[0].face, L"Meiryo");
    EXPECT_EQ(fonts->created[0].size, 11);
    EXPECT_EQ(fonts->created[0].style, FontStyle::Regular);
    EXPECT_EQ(fonts->drawn.size(), 4u);
}

TEST_F(DebugTextTest, AFontThatCouldNotBeMadeDrawsNothingAndIsTriedAgainNextFrame)
{
    fonts->refuse = true;
    text->addLine(L"line\nmore");
    text->addText(L"placed", Vec2(5, 5), false);
    text->draw();
    EXPECT_TRUE(fonts->drawn.empty());
    EXPECT_EQ(fonts->created.size(), 1u);

    fonts->refuse = false;
    text->draw();
    EXPECT_EQ(fonts->created.size(), 2u);
    ASSERT_EQ(fonts->drawn.size(), 2u) << "the history only: placed texts lived for the failed frame";
    EXPECT_EQ(fonts->drawn[1].text, L"line\nmore");
}
