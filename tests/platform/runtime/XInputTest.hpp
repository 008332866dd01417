#pragma once
// Tests that act as the user through the X server: xdotool run from inside Wine, and an engine
// window raised under a title of its own with the pointer over it (with no window manager the X
// keyboard focus follows the pointer). Without xdotool the tests are skipped.
#include "tests/platform/runtime/StartedEngine.hpp"

#include "engine/runtime/window/Window.hpp"

#include <cstdio>
#include <string>

namespace zarn::test
{
    inline bool XdotoolPresent() { return GetFileAttributesW(L"Z:\\usr\\bin\\xdotool") != INVALID_FILE_ATTRIBUTES; }

    // Runs xdotool with the arguments (single quotes for quoting) and returns its exit code, or -1
    // when it did not finish in 10 s. Wine gives no waitable handle for a Linux process, so a shell
    // writes the exit code into a file that is polled for.
    inline int Xdotool(const std::wstring& arguments)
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

    class XInputTest : public StartedEngineTest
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
        bool showFocused(const std::wstring& titlePrefix)
        {
            if (!System::Update())
                return false;
            const std::wstring title = titlePrefix + L" " + std::to_wstring(GetCurrentProcessId());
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
    };
}
