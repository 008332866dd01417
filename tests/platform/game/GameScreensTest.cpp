// Pieces of the game's screens on the engine's own frame loop: the captured frame that freezes a
// transition, asked for and taken as the screens do it.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/runtime/System.hpp"
#include "engine/runtime/Window.hpp"
#include "game/Game.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    class GameScreensTest : public FrameTest
    {
    };
}

TEST_F(GameScreensTest, ACapturedFrameIsTakenInTheFrameAfterItsRequest)
{
    frames([] {
        game::CapturedFrame captured;
        EXPECT_FALSE(captured.take()) << "nothing asked for";
        captured.request();
        EXPECT_TRUE(captured.requested());
        EXPECT_FALSE(captured.take()) << "not before the present";
        ASSERT_TRUE(System::Update());
        ASSERT_TRUE(captured.take());
        EXPECT_FALSE(captured.requested());
        EXPECT_EQ(captured.texture().width(), Window::Width());
        EXPECT_EQ(captured.texture().height(), Window::Height());
        EXPECT_FALSE(captured.take()) << "taken once";

        // A capture waiting to be taken is not asked for again: the present after it has nothing.
        captured.request();
        ASSERT_TRUE(System::Update());
        captured.request();
        ASSERT_TRUE(System::Update());
        EXPECT_FALSE(ScreenCapture::HasNewFrame()) << "asked twice for one frame";
        EXPECT_FALSE(captured.take());
    });
}

TEST_F(GameScreensTest, ACapturedFrameThatWentByUntakenIsAskedForAgain)
{
    frames([] {
        // Each case: frames with no call between the request and the next one (the pointer off
        // the return button, a quit dialog's own frames), then the screen asks again.
        for (const int missed : { 1, 2, 30 })
        {
            game::CapturedFrame captured;
            captured.request();
            for (int k = 0; k < missed + 1; ++k)
                ASSERT_TRUE(System::Update());
            EXPECT_FALSE(ScreenCapture::HasNewFrame());
            EXPECT_FALSE(captured.take()) << missed;
            captured.request();
            ASSERT_TRUE(System::Update());
            EXPECT_TRUE(captured.take()) << missed << " frames missed: the request is stuck";
        }
    });
}
