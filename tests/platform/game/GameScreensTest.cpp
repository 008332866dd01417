// Pieces of the game's screens on the engine's own frame loop: the captured frame that freezes a
// transition, asked for and taken as the screens do it, and the shelf's scene run frame by frame
// as the room runs it.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include "engine/foundation/FileArchive.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/runtime/system/System.hpp"
#include "engine/runtime/window/Window.hpp"
#include "game/Room.hpp"

#include <cmath>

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

TEST_F(GameScreensTest, TheShelfIsPushedIn253FramesOfItsStepButNotInTheLast)
{
    frames([] {
        game::GameRun run;
        run.archive = FileArchive(L"/1010");
        ASSERT_TRUE(run.archive.isOpened());
        game::Cycle cycle;
        cycle.W = 720;
        cycle.H = 576;
        cycle.centre = Point{ 360, 288 };
        cycle.fullWindow = Rect(0, 0, 720, 576);
        game::Room room(run, cycle);
        RoomObject& shelf = room.object(game::Shelf);
        shelf.position.x = 5.9;
        shelf.updateCell();
        room.child.position = Vec2(2.0, 2.0);
        room.grid.clearDistances();
        room.day = 0;
        room.choosing = true;

        // The room's order within a frame: the timer, the child, then the step of the scene.
        int pushes = 0;
        int frames = 0;
        bool pushedOnTheLastFrame = false;
        while (room.choosing && frames < 2000)
        {
            ++frames;
            room.timer = std::max(room.timer - 1, 0);
            room.child.update();
            const bool last = room.sceneStep == 5 && room.timer == 1;
            const double before = shelf.position.x;
            room.scene(game::Shelf);
            if (shelf.position.x != before)
            {
                ++pushes;
                pushedOnTheLastFrame = pushedOnTheLastFrame || last;
            }
        }
        EXPECT_FALSE(room.choosing) << "the scene ends";
        EXPECT_EQ(pushes, 253);
        EXPECT_FALSE(pushedOnTheLastFrame);
        EXPECT_NEAR(shelf.position.x, 3.4206, 1e-9);
        EXPECT_EQ(room.Column(shelf), 0);
        EXPECT_TRUE(shelf.pixelSnap);
    });
}
