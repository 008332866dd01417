// Real X input events (xdotool through the X server, as a user's keyboard and mouse) reach the
// engine's snapshot: key states and held times, pointer position, buttons, the wheel and Escape.
// Wine runs the Linux xdotool directly; without it the tests are skipped.
#include "StartedEngine.hpp"

#include "engine/runtime/IZarnetInput.hpp"
#include "engine/runtime/Input.hpp"
#include "engine/runtime/Window.hpp"

#include <cstdio>
#include <string>

using namespace zarn;
using namespace zarn::test;

namespace
{
    bool XdotoolPresent() { return GetFileAttributesW(L"Z:\\usr\\bin\\xdotool") != INVALID_FILE_ATTRIBUTES; }

    // Runs xdotool with the arguments (single quotes for quoting) and returns its exit code, or -1
    // when it did not finish in 10 s. Wine gives no waitable handle for a Linux process, so a shell
    // writes the exit code into a file that is polled for.
    int Xdotool(const std::wstring& arguments)
    {
        static int calls = 0;
        const std::wstring marker = L"/tmp/zarnet-xdotool-" + std::to_wstring(GetCurrentProcessId()) + L"-"
                                    + std::to_wstring(++calls);
        std::wstring markerWindows = L"Z:" + marker;
        for (wchar_t& c : markerWindows)
            if (c == L'/')
                c = L'\\';
        std::wstring command = L"/bin/sh -c \"/usr/bin/xdotool " + arguments + L"; echo $? > " + marker + L".tmp; mv "
                               + marker + L".tmp " + marker + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        {
            ADD_FAILURE() << "xdotool could not start: error " << GetLastError();
            return -1;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        for (int i = 0; i < 1000; ++i)
        {
            if (FILE* file = _wfopen(markerWindows.c_str(), L"r"))
            {
                int code = -1;
                if (fscanf(file, "%d", &code) != 1)
                    code = -1;
                fclose(file);
                DeleteFileW(markerWindows.c_str());
                return code;
            }
            Sleep(10);
        }
        ADD_FAILURE() << "xdotool did not finish within 10 s";
        return -1;
    }

    class XEventsTest : public StartedEngineTest
    {
    protected:
        void SetUp() override
        {
            if (!XdotoolPresent())
                GTEST_SKIP() << "xdotool is not installed";
            StartedEngineTest::SetUp();
        }

        // Main thread: shows the window under a title of its own in the screen's top-left corner,
        // raises it on the X server and puts the pointer over it (with no window manager the X
        // keyboard focus follows the pointer), and makes it the foreground window; false when it
        // did not become the foreground window.
        bool showFocused()
        {
            if (!System::Update())
                return false;
            const std::wstring title = L"Zarnet X events " + std::to_wstring(GetCurrentProcessId());
            Window::SetTitle(String(title));
            GetWindow()->setPos({ 0, 0 });
            for (int attempt = 0; attempt < 20; ++attempt)
            {
                POINT corner{ 20, 20 };
                ClientToScreen(window, &corner);
                Xdotool(L"search --name '" + title + L"' windowraise");
                Xdotool(L"mousemove " + std::to_wstring(corner.x) + L" " + std::to_wstring(corner.y));
                SetForegroundWindow(window);
                for (int frame = 0; frame < 10; ++frame)
                {
                    Sleep(20);
                    if (!System::Update())
                        return false;
                    if (Window::IsForeground())
                        return true;
                }
            }
            return false;
        }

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
