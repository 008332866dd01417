// The screen recording of the swap chain on Wine: where the platform cannot write H.264 the
// recording goes to a Motion JPEG AVI of the same name; its frames follow the presented colours,
// keep the recording's size when the window changes, and are stamped on a 60 Hz grid of the
// clock however many presents a second the platform does.
#include "tests/platform/runtime/StartedEngine.hpp"

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/runtime/window/Window.hpp"
#include "tests/support/AviFile.hpp"

#include <algorithm>
#include <filesystem>

using namespace zarn;
using namespace zarn::test;
namespace fs = std::filesystem;

namespace
{
    const Color First{ 200, 40, 40, 255 };
    const Color Second{ 40, 60, 220, 255 };

    bool Near(const Color& a, const Color& b)
    {
        return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
    }

    double Seconds()
    {
        LARGE_INTEGER now{}, frequency{};
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return double(now.QuadPart) / double(frequency.QuadPart);
    }

    // How the presents of a run went: a loaded machine presents seldom and unevenly, so the
    // clock-grid checks allow for the longest present seen rather than for a quiet machine's.
    struct Pacing
    {
        int presents = 0;
        double longest = 0;
        double lastEnd = 0;
    };

    // Frames until the given time has passed since start and at least `least` were presented.
    void RunFor(double start, double seconds, Pacing& pacing, int least = 1)
    {
        for (int n = 0; Seconds() - start < seconds || n < least; ++n)
        {
            const double before = Seconds();
            EXPECT_TRUE(System::Update());
            const double after = Seconds();
            pacing.longest = std::max(pacing.longest, after - before);
            pacing.lastEnd = after;
            ++pacing.presents;
        }
    }

    void RunFor(double start, double seconds)
    {
        Pacing pacing;
        RunFor(start, seconds, pacing);
    }

    // Which of the two colours each frame shows (0, 1, or -1 for neither).
    std::vector<int> FrameColours(const AviFile& avi, Size expected)
    {
        std::vector<int> colours;
        for (size_t i = 0; i < avi.frames.size(); ++i)
        {
            const Image frame = DecodeAviFrame(avi, i);
            if (frame.size() != expected)
            {
                ADD_FAILURE() << "frame " << i << " is " << frame.width() << "x" << frame.height();
                colours.push_back(-1);
                continue;
            }
            const Color c = frame.at(frame.width() / 2, frame.height() / 2);
            const Color corner = frame.at(1, 1);
            colours.push_back(Near(c, First) && Near(corner, First) ? 0 : Near(c, Second) && Near(corner, Second) ? 1 : -1);
        }
        return colours;
    }
}

TEST_F(StartedEngineTest, RecordingWritesThePresentedFramesOnTheClockGrid)
{
    const String path(fs::path(folder() / L"recording.mp4").wstring());
    Core11SwapChain* chain = GetGraphics()->getSwapChain();
    String recording;
    double elapsed = 0, changedAt = 0;
    Pacing pacing;
    runAsMainThread([&] {
        EXPECT_TRUE(System::Update());
        EXPECT_FALSE(chain->startRecording(path, Size{ 0, 240 }));
        EXPECT_FALSE(chain->startRecording(path, Size{ 320, 0 }));
        EXPECT_FALSE(chain->isRecording());

        GetGraphics()->getRenderTarget()->setClearColor(ColorF(First));
        EXPECT_TRUE(System::Update());
        ASSERT_TRUE(chain->startRecording(path, Size{ 320, 240 }));
        // The clock starts with the first frame written (the platform's first capture can take
        // seconds): the first update writes it.
        EXPECT_TRUE(System::Update());
        const double start = Seconds();
        EXPECT_TRUE(chain->isRecording());
        recording = chain->recordingPath();
        EXPECT_FALSE(ScreenCapture::StartRecording(String(fs::path(folder() / L"other.mp4").wstring()), Size{ 64, 64 }))
            << "one recording at a time";
        EXPECT_EQ(chain->recordingPath(), recording) << "the running recording goes on";

        RunFor(start, 0.5, pacing, 3);
        changedAt = Seconds() - start;
        GetGraphics()->getRenderTarget()->setClearColor(ColorF(Second));
        // The first present after the change may still show the first colour.
        RunFor(start, 1.0, pacing, 3);
        ScreenCapture::StopRecording();
        elapsed = pacing.lastEnd - start;
        EXPECT_FALSE(chain->isRecording());
        EXPECT_TRUE(System::Update()) << "presents go on after the recording";
    });
    if (recording.ends_with(L".mp4"))
        GTEST_SKIP() << "the platform wrote H.264; this test reads the AVI fallback";
    EXPECT_EQ(recording, String(fs::path(folder() / L"recording.avi").wstring()));
    const AviFile avi = ReadAvi(recording);
    EXPECT_TRUE(log.containsPart(L"failed: initializeSinkWriter()") || log.containsPart(L"failed: MFStartup()"))
        << "the sink writer's failure is logged";
    EXPECT_TRUE(log.containsPart(L"Motion JPEG AVI")) << "the log says which file is written";
    EXPECT_FALSE(fs::exists(folder() / L"recording.mp4")) << "no broken H.264 file";
    EXPECT_FALSE(fs::exists(folder() / L"other.avi"));

    ASSERT_TRUE(avi.ok()) << avi.error;
    EXPECT_EQ(avi.handler, "MJPG");
    EXPECT_EQ(avi.rate, 60u);
    EXPECT_EQ(avi.scale, 1u);
    EXPECT_EQ(avi.microSecPerFrame, 16667u);
    EXPECT_EQ(avi.width, 320u);
    EXPECT_EQ(avi.height, 240u);
    // The first frame, then one per 1/60 s of the clock up to the last present, whatever the
    // number of presents: the last frame was written during the last present, and the clock
    // started during the one before the start.
    const double expected = 1 + elapsed * 60;
    const double slack = 2 + pacing.longest * 60;
    const std::string pace = std::to_string(pacing.presents) + " presents in " + std::to_string(elapsed) +
                             " s, the longest " + std::to_string(pacing.longest) + " s";
    EXPECT_LE(double(avi.frames.size()), expected + slack) << pace;
    EXPECT_GE(double(avi.frames.size()), expected - slack) << pace;
    EXPECT_EQ(avi.length, avi.frames.size());

    // The first colour, then the second, each for about half the video.
    const std::vector<int> colours = FrameColours(avi, Size{ 320, 240 });
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front(), 0);
    EXPECT_EQ(colours.back(), 1);
    const size_t change = size_t(std::find(colours.begin(), colours.end(), 1) - colours.begin());
    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_EQ(colours[i], i < change ? 0 : 1) << "frame " << i << " of " << colours.size();
    EXPECT_NEAR(double(change), 1 + changedAt * 60, 2 * slack) << "the colour changed " << changedAt << " s in; " << pace;
}

TEST_F(StartedEngineTest, ARecordingKeepsItsSizeWhenTheWindowChanges)
{
    const String path(fs::path(folder() / L"resized.avi").wstring());
    Core11SwapChain* chain = GetGraphics()->getSwapChain();
    String recording;
    runAsMainThread([&] {
        EXPECT_TRUE(System::Update());
        GetGraphics()->getRenderTarget()->setClearColor(ColorF(First));
        EXPECT_TRUE(System::Update());
        ASSERT_TRUE(chain->startRecording(path, Window::Size()));
        recording = chain->recordingPath();
        RunFor(Seconds(), 0.2);
        GetGraphics()->getRenderTarget()->setClearColor(ColorF(Second));
        Window::Resize(800, 600, true);
        const double resized = Seconds();
        while (GetGraphics()->getRenderTarget()->size() != Size{ 800, 600 } && Seconds() - resized < 5)
            EXPECT_TRUE(System::Update());
        EXPECT_EQ(GetGraphics()->getRenderTarget()->size(), (Size{ 800, 600 }));
        RunFor(Seconds(), 0.3);
        chain->stopRecording();
    });
    const AviFile avi = ReadAvi(recording);
    ASSERT_TRUE(avi.ok()) << avi.error;
    EXPECT_EQ(avi.width, 640u);
    EXPECT_EQ(avi.height, 480u);
    const std::vector<int> colours = FrameColours(avi, Size{ 640, 480 });
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front(), 0);
    EXPECT_EQ(colours.back(), 1) << "frames of the larger window, scaled to the recording's size";
    EXPECT_EQ(std::count(colours.begin(), colours.end(), -1), 0);
}
