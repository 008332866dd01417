// Real X input events (xdotool through the X server, as a user's keyboard and mouse) reach the
// engine's snapshot: key states and held times, pointer position, buttons, the wheel and Escape.
// Wine runs the Linux xdotool directly; without it the tests are skipped.
#include "tests/platform/runtime/XInputTest.hpp"

#include "engine/runtime/IZarnetInput.hpp"
#include "engine/runtime/Input.hpp"
#include "engine/runtime/Window.hpp"

#include <cstdio>
#include <string>

using namespace zarn;
using namespace zarn::test;

namespace
{
    class XEventsTest : public XInputTest
    {
    protected:
        bool showFocused() { return XInputTest::showFocused(L"Zarnet X events"); }

        // Two frames, so that the events of the last X command have arrived.
        static void Settle()
        {
            Sleep(60);
            System::Update();
        }
    };
}

TEST_F(XEventsTest, KeysArePressedClickedHeldAndReleasedAsTheKeyboardDoes)
{
    runAsMainThread([&] {
        ASSERT_TRUE(showFocused());
        const Key a{ 0, 0, 'A' };
        ASSERT_EQ(Xdotool(L"keydown a"), 0);
        Sleep(60);
        ASSERT_TRUE(System::Update());
        EXPECT_TRUE(a.clicked());
        EXPECT_TRUE(a.pressed());
        EXPECT_TRUE(Input::AnyKeyClicked());
        EXPECT_EQ(GetInput()->keyboard().durations['A'], 0);

        Sleep(250);
        ASSERT_TRUE(System::Update());
        EXPECT_FALSE(a.clicked());
        EXPECT_TRUE(a.pressed());
        const int32 held = GetInput()->keyboard().durations['A'];
        EXPECT_GE(held, 200);
        EXPECT_LT(held, 2000);

        ASSERT_EQ(Xdotool(L"keyup a"), 0);
        Sleep(60);
        ASSERT_TRUE(System::Update());
        EXPECT_TRUE(a.released());
        EXPECT_FALSE(a.pressed());
        EXPECT_GE(GetInput()->keyboard().durations['A'], held) << "the length of the press stays";
        ASSERT_TRUE(System::Update());
        EXPECT_FALSE(a.released());
        EXPECT_EQ(GetInput()->getCharacters(), L"") << "the typed 'a' came in the frame before";
    });
}

TEST_F(XEventsTest, PointerButtonsAndWheelFollowTheMouse)
{
    runAsMainThread([&] {
        ASSERT_TRUE(showFocused());
        POINT target{ 100, 50 };
        ClientToScreen(window, &target);
        ASSERT_EQ(Xdotool(L"mousemove " + std::to_wstring(target.x) + L" " + std::to_wstring(target.y)), 0);
        Settle();
        ASSERT_TRUE(System::Update());
        EXPECT_EQ(Mouse::Pos(), (Point{ 100, 50 }));
        EXPECT_TRUE(Mouse::IsOverClient());
        EXPECT_TRUE(Rect(90, 40, 20, 20).mouseOver());

        ASSERT_EQ(Xdotool(L"mousedown 1"), 0);
        Sleep(60);
        ASSERT_TRUE(System::Update()) << "a left click does not end the application by default";
        EXPECT_TRUE(Rect(90, 40, 20, 20).leftClicked());
        EXPECT_TRUE(System::PreviousEvents() & ExitEvent::LeftClick);
        ASSERT_EQ(Xdotool(L"mouseup 1"), 0);
        Settle();
        EXPECT_FALSE(MouseL.pressed());

        ASSERT_EQ(Xdotool(L"click 5"), 0); // the wheel turned toward the user
        Sleep(60);
        ASSERT_TRUE(System::Update());
        EXPECT_EQ(Mouse::Wheel(), 1);
        ASSERT_EQ(Xdotool(L"click --repeat 2 4"), 0);
        Sleep(100);
        ASSERT_TRUE(System::Update());
        EXPECT_EQ(Mouse::Wheel(), -2);
    });
}

TEST_F(XEventsTest, EscapeFromTheKeyboardEndsTheRun)
{
    runAsMainThread([&] {
        ASSERT_TRUE(showFocused());
        ASSERT_EQ(Xdotool(L"key Escape"), 0);
        EXPECT_TRUE(RunUntilExit());
        EXPECT_EQ(System::PreviousEvents() & ExitEvent::EscapeKey, ExitEvent::EscapeKey);
    });
}
