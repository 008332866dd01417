// The message window's typing without a screen: frames per character, the pause at a line
// break, what a click does, and when a new text is taken.
#include <gtest/gtest.h>

#include <vector>

#include "game/MessageWindow.hpp"

using namespace zarn;

namespace
{
    // Frames of typing until the text is complete (at most limit).
    int FramesToComplete(MessageWindow& window, int limit = 1000)
    {
        int frames = 0;
        // The limit keeps a window that never completes from hanging the test. The 1000 then
        // returned matches no expected count.
        while (!window.isComplete() && frames < limit)
        {
            window.advanceTyping();
            ++frames;
        }
        return frames;
    }
}

TEST(MessageWindowTest, TypingTakesThreeFramesACharacterAndThirtyNineALineBreak)
{
    struct Case
    {
        String text;
        int frames;
    };
    // A break costs its own 3 frames and holds for 36 more. In the second row a appears on frame
    // 3, the break on 6, and b on 45 instead of 9.
    const Case cases[] = {
        { L"ab", 6 },
        { L"a\nb", 3 + 39 + 3 },
        { L"a\n\nb", 3 + 39 + 39 + 3 },
        { L"a\n", 6 },        // a break that ends the text is not held
        { L"", 0 },
    };
    for (const Case& c : cases)
    {
        MessageWindow window;
        ASSERT_TRUE(window.setText(c.text));
        EXPECT_EQ(FramesToComplete(window), c.frames) << c.text.narrow();
        EXPECT_EQ(window.advanceTyping(), c.text) << "complete: the whole text, typed no further";
    }
}

TEST(MessageWindowTest, TheShownPartGrowsOneCharacterEverySpeedFrames)
{
    MessageWindow window;
    window.setText(L"abc");
    std::vector<String> shown;
    for (int i = 0; i < 9; ++i)
        shown.push_back(window.advanceTyping());
    // A character appears on every third call, here 3, 6 and 9; the calls between repeat what is
    // already shown.
    const std::vector<String> expected{ L"", L"", L"a", L"a", L"a", L"ab", L"ab", L"ab", L"abc" };
    EXPECT_EQ(shown, expected);
}

TEST(MessageWindowTest, TheLineBreakHoldsTheTextBeforeIt)
{
    MessageWindow window;
    window.setText(L"a\nb");
    for (int i = 0; i < 6; ++i)
        window.advanceTyping();
    // Six frames have typed a and the break, so these are frames 7 to 44.
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ(window.advanceTyping(), L"a\n") << "frame " << 7 + i;
    EXPECT_FALSE(window.isComplete());
    EXPECT_EQ(window.advanceTyping(), L"a\nb") << "frame 45";
    EXPECT_TRUE(window.isComplete());
    EXPECT_EQ(window.pauseCounter, 0);
}

TEST(MessageWindowTest, AClickDuringTheFirstFrameCompletesTheTextOnTheSecond)
{
    MessageWindow window;
    window.setText(L"ab");
    window.advanceTyping();
    window.finishTyping();
    // finishTyping does not complete the text by itself; the whole text arrives with the next
    // advanceTyping.
    EXPECT_FALSE(window.isComplete());
    EXPECT_EQ(window.advanceTyping(), L"ab");
    EXPECT_TRUE(window.isComplete());

    MessageWindow empty;
    empty.finishTyping();
    EXPECT_EQ(empty.typed, 0) << "nothing to finish";
}

TEST(MessageWindowTest, ANewTextIsTakenOnlyOnceTheCurrentOneIsShown)
{
    MessageWindow window;
    ASSERT_TRUE(window.setText(L"first"));
    window.advanceTyping();
    EXPECT_FALSE(window.setText(L"second"));
    EXPECT_EQ(window.text, L"first");
    // typed counts frames, not characters: one advance has made it 1, though the first character
    // shows only on the third. The refused text must not reset it.
    EXPECT_EQ(window.typed, 1);

    FramesToComplete(window);
    EXPECT_TRUE(window.setText(L"second"));
    EXPECT_EQ(window.text, L"second");
    // An accepted text starts typing from the first frame again.
    EXPECT_EQ(window.typed, 0);

    window.clear();
    EXPECT_TRUE(window.isComplete());
    EXPECT_TRUE(window.setText(L"third")) << "a cleared window takes a text at once";
}
