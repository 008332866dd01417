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

// A press and release that both come between two updates (a quick click, a tap, a key struck
// while the game runs slowly) read as one click in the next update and one release in the one
// after: a mouse button or key posted to the window, and a click through the X server, which
// holds the button for no time at all. Nothing is counted twice.
TEST_F(XEventsTest, APressAndReleaseBetweenTwoUpdatesAreOneClickAndOneRelease)
{
    runAsMainThread([&] {
        ASSERT_TRUE(showFocused());
        struct Case
        {
            const char* name;
            UINT down, up;
            WPARAM downParam, upParam;
            LPARAM downPlace, upPlace;
            uint8 code;
        };
        const LPARAM at = MAKELPARAM(100, 50);
        const Case cases[] = {
            { "left button", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0, at, at, VK_LBUTTON },
            { "right button", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0, at, at, VK_RBUTTON },
            { "key A", WM_KEYDOWN, WM_KEYUP, 'A', 'A', 0x001E0001, static_cast<LPARAM>(0xC01E0001u), 'A' },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const Key key{ 0, 0, c.code };
            ASSERT_TRUE(PostMessageW(window, c.down, c.downParam, c.downPlace));
            ASSERT_TRUE(PostMessageW(window, c.up, c.upParam, c.upPlace));
            Sleep(60); // the window's thread has taken both before the update
            ASSERT_TRUE(System::Update());
            EXPECT_TRUE(key.clicked());
            EXPECT_TRUE(key.pressed());
            ASSERT_TRUE(System::Update());
            EXPECT_FALSE(key.pressed());
            EXPECT_TRUE(key.released());
            ASSERT_TRUE(System::Update());
            EXPECT_FALSE(key.clicked() || key.pressed() || key.released());
        }

        POINT target{ 100, 50 };
        ClientToScreen(window, &target);
        ASSERT_EQ(Xdotool(L"mousemove " + std::to_wstring(target.x) + L" " + std::to_wstring(target.y)), 0);
        Settle();
        ASSERT_EQ(Xdotool(L"click 1"), 0);
        Sleep(60);
        int clicks = 0, releases = 0;
        for (int frame = 0; frame < 4; ++frame)
        {
            ASSERT_TRUE(System::Update());
            clicks += MouseL.clicked();
            releases += MouseL.released();
        }
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(releases, 1);
        EXPECT_FALSE(MouseL.pressed());
    });
}

// Long after the window was shown, the foreground goes to no window (a splash or another window
// of the program closes; with no window manager nothing else takes it): the window takes it back
// by itself, so that the next click is read rather than spent on activating the window.
TEST_F(XEventsTest, TheWindowTakesTheForegroundBackWhenNoWindowHasIt)
{
    runAsMainThread([&] {
        ASSERT_TRUE(showFocused());
        for (int frame = 0; frame < 150; ++frame)
            ASSERT_TRUE(System::Update()); // past the updates that claim it after the window is shown
        // Wine's own move when the X input focus leaves its windows: the desktop window takes it.
        ASSERT_TRUE(SetForegroundWindow(GetDesktopWindow()));
        bool back = false;
        for (int frame = 0; frame < 30 && !back; ++frame)
        {
            Sleep(20);
            ASSERT_TRUE(System::Update());
            back = Window::IsForeground();
        }
        ASSERT_TRUE(back) << "the foreground is " << GetForegroundWindow();

        POINT target{ 100, 50 };
        ClientToScreen(window, &target);
        ASSERT_EQ(Xdotool(L"mousemove " + std::to_wstring(target.x) + L" " + std::to_wstring(target.y)
                          + L" mousedown 1 sleep 0.1 mouseup 1"),
                  0);
        Sleep(60);
        int clicks = 0;
        for (int frame = 0; frame < 4; ++frame)
        {
            ASSERT_TRUE(System::Update());
            clicks += MouseL.clicked();
        }
        EXPECT_EQ(clicks, 1);
    });
}
