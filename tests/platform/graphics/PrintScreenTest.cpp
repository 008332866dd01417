// PrintScreen typed on the X server's keyboard saves a screenshot of the presented frame; with
// Ctrl held it asks for a recording instead and takes no screenshot. Wine runs the Linux xdotool
// directly; without it the tests are skipped.
#include "tests/platform/runtime/StartedEngine.hpp"

#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/runtime/IZarnetInput.hpp"
#include "engine/runtime/Window.hpp"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

using namespace zarn;
using namespace zarn::test;
namespace fs = std::filesystem;

namespace
{
    bool XdotoolPresent() { return GetFileAttributesW(L"Z:\\usr\\bin\\xdotool") != INVALID_FILE_ATTRIBUTES; }

    // Runs xdotool with the arguments and returns its exit code, or -1 when it did not finish in
    // 10 s. A Linux process gives Wine no waitable handle: a shell writes the code into a file.
    int Xdotool(const std::wstring& arguments)
    {
        static int calls = 0;
        const std::wstring marker = L"/tmp/zarnet-gfx-xdotool-" + std::to_wstring(GetCurrentProcessId()) + L"-"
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
            return -1;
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
        return -1;
    }

    std::set<fs::path> Screenshots()
    {
        std::set<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(FileSystem::InitialPath().c_str()) / L"Screenshot", error))
            files.insert(entry.path());
        return files;
    }

    class PrintScreenTest : public StartedEngineTest
    {
    protected:
        void SetUp() override
        {
            if (!XdotoolPresent())
                GTEST_SKIP() << "xdotool is not installed";
            StartedEngineTest::SetUp();
        }

        // Main thread: the window raised under a title of its own, the pointer over it (the X
        // keyboard focus follows the pointer) and the foreground window; false when it is not.
        bool showFocused()
        {
            if (!System::Update())
                return false;
            const std::wstring title = L"Zarnet PrintScreen " + std::to_wstring(GetCurrentProcessId());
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

        // Types the keys down, runs frames until PrintScreen reads as clicked and one more (whose
        // present serves it), then lets them go; false when the key never arrived. Windows of
        // tests running beside this one can take the focus: the press is tried again then.
        bool typePrintScreen(const std::wstring& keys)
        {
            const Key printScreen{ 0, 0, 0x2C };
            for (int attempt = 0; attempt < 5; ++attempt)
            {
                if (!Window::IsForeground() && !showFocused())
                    continue;
                if (Xdotool(L"keydown " + keys) != 0)
                    return false;
                bool seen = false;
                for (int frame = 0; frame < 20 && !seen; ++frame)
                {
                    Sleep(20);
                    System::Update(); // the input snapshot comes last in the update
                    seen = printScreen.clicked();
                }
                if (seen)
                    System::Update();
                Xdotool(L"keyup " + keys);
                Sleep(40);
                System::Update();
                if (seen)
                    return true;
            }
            return false;
        }
    };
}

namespace
{
    // A background of this test's own, so that screenshots other tests save beside it at the same
    // time are told apart.
    const Color Background{ 90, 160, 30, 255 };

    std::vector<fs::path> OwnScreenshots(const std::set<fs::path>& before)
    {
        std::vector<fs::path> own;
        for (const fs::path& file : Screenshots())
        {
            if (before.count(file))
                continue;
            const Image saved(String(file.wstring()));
            if (saved.width() == 640 && saved.height() == 480 && saved.at(320, 240) == Background)
                own.push_back(file);
        }
        return own;
    }
}

TEST_F(PrintScreenTest, PrintScreenSavesTheFrameAndCtrlPrintScreenDoesNot)
{
    GetGraphics()->getRenderTarget()->setClearColor(ColorF(Background));
    const std::set<fs::path> before = Screenshots();
    std::vector<fs::path> afterPrint, afterCtrlPrint;
    runAsMainThread([&] {
        ASSERT_TRUE(showFocused());
        ASSERT_TRUE(typePrintScreen(L"Print")) << "PrintScreen did not reach the input snapshot";
        afterPrint = OwnScreenshots(before);
        ASSERT_TRUE(typePrintScreen(L"ctrl+Print")) << "Ctrl+PrintScreen did not reach the input snapshot";
        afterCtrlPrint = OwnScreenshots(before);
        // No video writer yet: the recording cannot start.
        EXPECT_FALSE(GetGraphics()->getSwapChain()->isRecording());
    });
    ASSERT_EQ(afterPrint.size(), 1u) << "PrintScreen saves one screenshot of the frame";
    EXPECT_EQ(afterCtrlPrint, afterPrint) << "Ctrl+PrintScreen takes no screenshot";
    std::error_code error;
    fs::remove(afterPrint[0], error);
}
