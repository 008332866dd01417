// Real X input events (xdotool through the X server, as a user's keyboard and mouse) reach the
// engine's snapshot: key states and held times, pointer position, buttons, the wheel and Escape.
// Wine runs the Linux xdotool directly; without it the tests are skipped.
#include "tests/platform/runtime/XInputTest.hpp"

#include "engine/runtime/input/IZarnetInput.hpp"
#include "engine/runtime/input/Input.hpp"
#include "engine/runtime/window/Window.hpp"

#include <cstdio>
#include <cstring>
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

// In its first updates the window takes the foreground when no window has it (under Wine on a
// bare X server the activation is lost while the window is mapped), so that the first click after
// the start is read rather than spent on activating the window.
TEST_F(XEventsTest, TheWindowTakesTheForegroundInItsFirstUpdatesWhenNoWindowHasIt)
{
    runAsMainThread([&] {
        // The pointer away from the window, which nothing but the engine makes the foreground.
        ASSERT_EQ(Xdotool(L"mousemove 1200 1000"), 0);
        bool foreground = false;
        for (int frame = 0; frame < 30 && !foreground; ++frame)
        {
            ASSERT_TRUE(System::Update()); // the first one shows the window
            Sleep(20);
            foreground = Window::IsForeground() && GetForegroundWindow() == window;
        }
        ASSERT_TRUE(foreground) << "the foreground is " << GetForegroundWindow();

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

namespace
{
    // Another program on the X server: xev's window, named after this process, writing the events
    // it receives into a file. Ended by its process id when the object goes.
    class OtherXClient
    {
    public:
        OtherXClient()
            : m_name(L"zarnet-other-client-" + std::to_wstring(GetCurrentProcessId())),
              m_output(L"/tmp/" + m_name + L".out"), m_pidFile(L"/tmp/" + m_name + L".pid")
        {
            DeleteFileW(WindowsPath(m_output).c_str());
            DeleteFileW(WindowsPath(m_pidFile).c_str());
            Start(L"/usr/bin/xev -name " + m_name + L" -geometry 200x150+900+100 > " + m_output + L" 2>&1 & echo $! > "
                  + m_pidFile + L".tmp; mv " + m_pidFile + L".tmp " + m_pidFile);
            for (int i = 0; i < 500 && m_pid == 0; ++i)
            {
                if (FILE* file = _wfopen(WindowsPath(m_pidFile).c_str(), L"r"))
                {
                    if (fscanf(file, "%d", &m_pid) != 1)
                        m_pid = 0;
                    fclose(file);
                }
                if (m_pid == 0)
                    Sleep(10);
            }
        }

        ~OtherXClient()
        {
            if (m_pid > 0)
                Start(L"kill " + std::to_wstring(m_pid));
            DeleteFileW(WindowsPath(m_pidFile).c_str());
            DeleteFileW(WindowsPath(m_output).c_str());
        }

        bool started() const { return m_pid > 0; }

        // Gives the client the X input focus (XSetInputFocus, as a window manager does when the
        // player clicks another program), once its window is mapped.
        bool takeFocus() { return Xdotool(L"search --sync --name '^" + m_name + L"$' windowfocus --sync") == 0; }

        // The key presses the client received.
        int keyPresses() const
        {
            int presses = 0;
            if (FILE* file = _wfopen(WindowsPath(m_output).c_str(), L"r"))
            {
                char line[512];
                while (fgets(line, sizeof(line), file))
                    presses += std::strncmp(line, "KeyPress event", 14) == 0;
                fclose(file);
            }
            return presses;
        }

    private:
        static std::wstring WindowsPath(std::wstring path)
        {
            for (wchar_t& c : path)
                if (c == L'/')
                    c = L'\\';
            return L"Z:" + path;
        }

        // Runs a shell command line without waiting for it.
        static void Start(const std::wstring& line)
        {
            std::wstring command = L"/bin/sh -c \"" + line + L"\"";
            STARTUPINFOW startup{};
            startup.cb = sizeof(startup);
            PROCESS_INFORMATION process{};
            if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            {
                ADD_FAILURE() << "the shell could not start: error " << GetLastError();
                return;
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }

        std::wstring m_name;
        std::wstring m_output;
        std::wstring m_pidFile;
        int m_pid = 0;
    };
}

// The player moves to another program (its window takes the X input focus, where Wine puts the
// desktop window in the foreground) while the window's first updates still claim the foreground
// after its start: the window leaves it there, and a key typed into the other program is not read.
TEST_F(XEventsTest, AfterThePlayerMovesToAnotherProgramTheWindowLeavesTheForegroundToIt)
{
    if (GetFileAttributesW(L"Z:\\usr\\bin\\xev") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "xev (x11-utils) is not installed";
    runAsMainThread([&] {
        ASSERT_TRUE(showFocused());
        // The X input focus on the window itself first, as a window manager gives it on a click.
        const std::wstring title = L"Zarnet X events " + std::to_wstring(GetCurrentProcessId());
        ASSERT_EQ(Xdotool(L"search --name '^" + title + L"$' windowfocus --sync"), 0);
        Settle();
        ASSERT_TRUE(Window::IsForeground());

        OtherXClient other;
        ASSERT_TRUE(other.started());
        ASSERT_TRUE(other.takeFocus());
        // Wine's window thread takes the focus change in its own time (a loaded machine is slow).
        bool left = false;
        for (int frame = 0; frame < 100 && !left; ++frame)
        {
            Sleep(20);
            ASSERT_TRUE(System::Update());
            left = !Window::IsForeground();
        }
        ASSERT_TRUE(left) << "the window kept the foreground";
        for (int frame = 0; frame < 10; ++frame)
        {
            Sleep(20);
            ASSERT_TRUE(System::Update());
        }
        EXPECT_FALSE(Window::IsForeground()) << "ten updates later";
        EXPECT_NE(GetForegroundWindow(), window);

        const Key a{ 0, 0, 'A' };
        ASSERT_EQ(Xdotool(L"key a"), 0);
        for (int frame = 0; frame < 10; ++frame)
        {
            Sleep(20);
            ASSERT_TRUE(System::Update());
            EXPECT_FALSE(a.clicked() || a.pressed()) << "frame " << frame;
            EXPECT_FALSE(Window::IsForeground()) << "frame " << frame;
        }
        EXPECT_EQ(GetInput()->getCharacters(), L"");
        EXPECT_EQ(other.keyPresses(), 1) << "the key went to the other program";
    });
}
