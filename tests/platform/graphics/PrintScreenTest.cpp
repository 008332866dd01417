// PrintScreen typed on the X server's keyboard saves a screenshot of the presented frame; with
// Ctrl held it starts a recording instead and takes no screenshot, and stops it when typed again:
// the video under the date name plays back the presented frames. Wine runs the Linux xdotool
// directly; without it the tests are skipped.
#include "tests/platform/runtime/XInputTest.hpp"

#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"
#include "engine/runtime/window/Window.hpp"
#include "tests/support/AviFile.hpp"

#include <cstdio>
#include <filesystem>
#include <regex>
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

TEST_F(PrintScreenTest, PrintScreenSavesTheFrameAndCtrlPrintScreenRecords)
{
    GetGraphics()->getRenderTarget()->setClearColor(ColorF(Background));
    const std::set<fs::path> before = Screenshots();
    std::vector<fs::path> afterPrint, afterCtrlPrint;
    Core11SwapChain* chain = GetGraphics()->getSwapChain();
    bool started = false, stopped = false;
    runAsMainThread([&] {
        ASSERT_TRUE(showFocused());
        ASSERT_TRUE(typePrintScreen(L"Print")) << "PrintScreen did not reach the input snapshot";
        afterPrint = OwnScreenshots(before);
        ASSERT_TRUE(typePrintScreen(L"ctrl+Print")) << "Ctrl+PrintScreen did not reach the input snapshot";
        afterCtrlPrint = OwnScreenshots(before);
        started = chain->isRecording();
        ASSERT_TRUE(started) << "Ctrl+PrintScreen starts a recording";
        for (int frame = 0; frame < 20; ++frame)
        {
            Sleep(10);
            System::Update();
        }
        ASSERT_TRUE(typePrintScreen(L"ctrl+Print")) << "the second Ctrl+PrintScreen did not arrive";
        stopped = !chain->isRecording();
    });
    ASSERT_EQ(afterPrint.size(), 1u) << "PrintScreen saves one screenshot of the frame";
    EXPECT_EQ(afterCtrlPrint, afterPrint) << "Ctrl+PrintScreen takes no screenshot";
    std::error_code error;
    fs::remove(afterPrint[0], error);
    ASSERT_TRUE(started);
    EXPECT_TRUE(stopped) << "Ctrl+PrintScreen again stops the recording";

    // The date name in the screenshot folder; Motion JPEG in an AVI where H.264 cannot be written.
    const fs::path video(chain->recordingPath().c_str());
    EXPECT_EQ(video.parent_path(), fs::path(FileSystem::InitialPath().c_str()) / L"Screenshot");
    EXPECT_TRUE(std::regex_match(video.filename().string(), std::regex(R"(\d{8}-\d{6}-\d{3}\.(avi|mp4))")))
        << video.filename().string();
    if (video.extension() == L".mp4")
        GTEST_SKIP() << "the platform wrote H.264; the AVI fallback is not used";
    const AviFile avi = ReadAvi(video.wstring());
    ASSERT_TRUE(avi.ok()) << avi.error;
    EXPECT_EQ(avi.width, 640u);
    EXPECT_EQ(avi.height, 480u);
    EXPECT_EQ(avi.rate, 60u);
    ASSERT_GE(avi.frames.size(), 10u) << "at least the 20 frames' 0.2 s";
    for (const size_t i : { size_t(0), avi.frames.size() / 2, avi.frames.size() - 1 })
    {
        const Image frame = DecodeAviFrame(avi, i);
        ASSERT_EQ(frame.size(), (Size{ 640, 480 })) << "frame " << i;
        for (const Point p : { Point{ 5, 5 }, Point{ 320, 240 }, Point{ 634, 474 } })
        {
            const Color c = frame.at(p.x, p.y);
            EXPECT_LE(std::abs(c.r - Background.r) + std::abs(c.g - Background.g) + std::abs(c.b - Background.b), 12)
                << "frame " << i << " at " << p.x << "," << p.y << ": " << int(c.r) << " " << int(c.g) << " " << int(c.b);
        }
    }
    fs::remove(video, error);
}
