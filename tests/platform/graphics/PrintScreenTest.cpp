// PrintScreen typed on the X server's keyboard saves a screenshot of the presented frame; with
// Ctrl held it asks for a recording instead and takes no screenshot. Wine runs the Linux xdotool
// directly; without it the tests are skipped.
#include "tests/platform/runtime/XInputTest.hpp"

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
    std::set<fs::path> Screenshots()
    {
        std::set<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(FileSystem::InitialPath().c_str()) / L"Screenshot", error))
            files.insert(entry.path());
        return files;
    }

    class PrintScreenTest : public XInputTest
    {
    protected:
        bool showFocused() { return XInputTest::showFocused(L"Zarnet PrintScreen"); }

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
