// The media player on Wine's Media Foundation with AVI fixtures made by GStreamer: open, play,
// pause, stop, the end of the presentation, the current picture's colours and size, the volume,
// extensions, an audio-only file, and failed session events, which must end playback.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include <mfapi.h>
#include <mferror.h>
#include <mfobjects.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include "engine/audio/player/CMediaPlayer.hpp"
#include "engine/audio/player/CPlayer.hpp"
#include "engine/foundation/BinaryReader.hpp"
#include "engine/graphics/Image.hpp"
#include "tests/support/AviFile.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // make-player-fixtures.sh: 64x48, 2 s at 30 fps, top half red, bottom half blue.
    constexpr int32 VideoWidth = 64;
    constexpr int32 VideoHeight = 48;
    constexpr double VideoSeconds = 2.0;
    const Color Red{ 255, 0, 0, 255 };
    const Color Blue{ 0, 0, 255, 255 };

    struct Fixture
    {
        const wchar_t* resource;
        const wchar_t* name;
    };
    constexpr Fixture Mjpeg{ L"/30760", L"mjpeg.avi" };
    constexpr Fixture Uncompressed{ L"/30761", L"uncompressed.avi" };
    constexpr Fixture MjpegPcm{ L"/30762", L"mjpeg-pcm.avi" };
    constexpr Fixture PcmOnly{ L"/30763", L"pcm-only.avi" };

    bool Near(const Color& c, const Color& expected, int tolerance)
    {
        return std::abs(c.r - expected.r) <= tolerance && std::abs(c.g - expected.g) <= tolerance
               && std::abs(c.b - expected.b) <= tolerance && c.a == expected.a;
    }

    // Polls until the condition holds or the time is up; whether it held.
    bool WaitFor(const std::function<bool()>& condition, int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Sleep(10);
        }
        return true;
    }

    class MediaPlayerTest : public StartedEngineTest
    {
    protected:
        CMediaPlayer& player() { return *static_cast<CMediaPlayer*>(GetMediaPlayer()); }
        PlayerState state() { return static_cast<PlayerState>(player().state()); }

        // The fixture written into the test's folder under the name; its path.
        String place(const Fixture& fixture, const wchar_t* name = nullptr)
        {
            BinaryReader reader(fixture.resource);
            std::vector<char> bytes(static_cast<size_t>(std::max<int64>(reader.size(), 0)));
            reader.read(bytes.data(), static_cast<int64>(bytes.size()));
            EXPECT_GT(bytes.size(), 1000u) << fixture.name;
            const std::filesystem::path path = folder() / (name ? name : fixture.name);
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return String(path.wstring());
        }

        // Main thread: waits for the end of the presentation, so that no test leaves a video active.
        void expectEnds(int milliseconds = 8000)
        {
            EXPECT_TRUE(WaitFor(
                [&] {
                    if (!player().isShowingVideo())
                        return true;
                    lastPos = player().posSec();
                    return false;
                },
                milliseconds));
            EXPECT_EQ(state(), PlayerState::Stopped);
        }

        // The clock's last time seen before the end (Wine's clock reads 0 once the end has come).
        double lastPos = 0.0;

        void TearDown() override
        {
            if (GetMediaPlayer() && player().isShowingVideo())
                ADD_FAILURE() << "a video was left active";
            StartedEngineTest::TearDown();
        }
    };
}

TEST_F(MediaPlayerTest, AviVideosPlayToTheEndWithTheirPicture)
{
    for (const Fixture& fixture : { Mjpeg, Uncompressed })
    {
        SCOPED_TRACE(testing::Message() << fixture.name);
        const String path = place(fixture);
        runAsMainThread([&] {
            ASSERT_TRUE(player().open(path));
            ASSERT_TRUE(player().isOpened());
            EXPECT_EQ(player().videoSize(), (Point{ VideoWidth, VideoHeight }));
            EXPECT_NEAR(player().lengthSec(), VideoSeconds, 0.1);
            EXPECT_EQ(state(), PlayerState::OpenPending);
            EXPECT_FALSE(player().isShowingVideo());

            ASSERT_TRUE(player().play());
            EXPECT_TRUE(player().isShowingVideo());
            EXPECT_TRUE(player().play()) << "play while started";
            EXPECT_EQ(state(), PlayerState::Started);
            EXPECT_TRUE(System::Update()) << "the frame goes on without presenting";

            Image frame;
            EXPECT_TRUE(WaitFor([&] { return player().getFrame(frame) && player().posSec() > 0.3; }, 3000));
            ASSERT_EQ(frame.size(), (Size{ VideoWidth, VideoHeight }));
            bool opaque = true;
            for (uint32 y = 0; y < frame.height(); ++y)
                for (uint32 x = 0; x < frame.width(); ++x)
                    opaque = opaque && frame.at(x, y).a == 255;
            EXPECT_TRUE(opaque) << "alpha 255 everywhere";
            // Red above blue. Wine returns decoded MJPEG pictures top-down under a header that
            // says bottom-up, so there the halves come out swapped: either order is accepted, but
            // each half is one colour, in RGBA order.
            const Color top = frame.at(32, 6);
            const Color bottom = frame.at(32, 41);
            EXPECT_TRUE((Near(top, Red, 40) && Near(bottom, Blue, 40)) || (Near(top, Blue, 40) && Near(bottom, Red, 40)))
                << "top " << ColorText(top) << ", bottom " << ColorText(bottom);
            for (uint32 y = 0; y < 24; ++y)
                for (uint32 x = 0; x < frame.width(); x += 9)
                {
                    EXPECT_TRUE(Near(frame.at(x, y), top, 24)) << x << ", " << y;
                    EXPECT_TRUE(Near(frame.at(x, y + 24), bottom, 24)) << x << ", " << y + 24;
                }
            if (fixture.name == Uncompressed.name)
                EXPECT_TRUE(Near(top, Red, 40)) << "an uncompressed picture comes the right way up, also on Wine";

            expectEnds();
            EXPECT_GE(lastPos, VideoSeconds - 0.4) << "the end came at the end";
            EXPECT_TRUE(System::Update()) << "the engine presents its own frames again";
        });
    }
}

TEST_F(MediaPlayerTest, PauseAndStopFollowTheStateMachine)
{
    const String path = place(Mjpeg);
    runAsMainThread([&] {
        player().pause();
        player().stop();
        EXPECT_FALSE(player().play()) << "nothing to play";
        ASSERT_TRUE(player().open(path));
        player().pause();
        EXPECT_EQ(state(), PlayerState::OpenPending) << "pause before play is refused";
        player().stop();
        EXPECT_EQ(state(), PlayerState::OpenPending) << "stop before play is refused";

        ASSERT_TRUE(player().play());
        player().pause();
        EXPECT_EQ(state(), PlayerState::Paused);
        EXPECT_TRUE(player().isShowingVideo()) << "a paused video keeps the window";
        player().pause();
        EXPECT_EQ(state(), PlayerState::Paused);
        Sleep(300);
        const double pausedAt = player().posSec();
        Sleep(300);
        EXPECT_NEAR(player().posSec(), pausedAt, 0.05) << "the clock stands while paused";

        ASSERT_TRUE(player().play());
        EXPECT_EQ(state(), PlayerState::Started);
        player().stop();
        EXPECT_EQ(state(), PlayerState::Stopped);
        EXPECT_FALSE(player().isShowingVideo());
        player().stop();
        EXPECT_EQ(state(), PlayerState::Stopped);

        ASSERT_TRUE(player().play()) << "play again after stop";
        EXPECT_EQ(state(), PlayerState::Started);
        EXPECT_TRUE(player().isShowingVideo());
        // Wine's session sends no end of presentation for a run restarted after a stop.
        player().stop();
        EXPECT_EQ(state(), PlayerState::Stopped);
    });
}

TEST_F(MediaPlayerTest, VolumeIsClampedAndNeedsAnAudioStream)
{
    const String withSound = place(MjpegPcm);
    const String silent = place(Mjpeg);
    runAsMainThread([&] {
        EXPECT_EQ(player().getVolume(), 1.0) << "without a player";
        ASSERT_TRUE(player().open(silent));
        EXPECT_FALSE(player().hasAudio());
        player().setVolume(0.5);
        EXPECT_EQ(player().getVolume(), 1.0) << "no audio volume control, nothing changes";

        ASSERT_TRUE(player().open(withSound));
        ASSERT_TRUE(player().hasAudio());
        EXPECT_NEAR(player().lengthSec(), VideoSeconds, 0.1);
        struct Case
        {
            double given;
            double kept;
        };
        for (const Case& c : { Case{ 0.25, 0.25 }, Case{ 0.0, 0.0 }, Case{ 0.75, 0.75 }, Case{ 2.0, 1.0 },
                               Case{ -1.0, 0.0 }, Case{ 1.0, 1.0 } })
        {
            player().setVolume(c.given);
            EXPECT_EQ(player().getVolume(), c.kept) << c.given;
        }
        ASSERT_TRUE(player().play());
        expectEnds();
    });
}

TEST_F(MediaPlayerTest, OnlyVideoExtensionsOpen)
{
    const String capitals = place(Mjpeg, L"clip.AVI");
    const String mkv = place(Mjpeg, L"clip.mkv");
    runAsMainThread([&] {
        EXPECT_FALSE(player().open(mkv));
        EXPECT_EQ(log.count(L"failed: CMediaPlayer::open() 対応していない拡張子のファイルです。"), 1);
        EXPECT_EQ(player().state(), 0) << "no player";
        EXPECT_FALSE(player().isOpened());

        ASSERT_TRUE(player().open(capitals)) << "the extension is compared in lower case";
        EXPECT_TRUE(player().isOpened());
        EXPECT_FALSE(player().open(mkv)) << "a failed open discards the previous player too";
        EXPECT_FALSE(player().isOpened());
        EXPECT_FALSE(player().open(String((folder() / L"missing.avi").wstring())));
    });
}

TEST_F(MediaPlayerTest, AnAudioOnlyFileIsNotPlayed)
{
    const String path = place(PcmOnly);
    runAsMainThread([&] {
        const auto start = std::chrono::steady_clock::now();
        const bool opened = player().open(path);
        if (opened)
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400))
                << "waited for a display that never came";
        EXPECT_FALSE(player().isOpened());
        EXPECT_FALSE(player().play());
        if (opened)
            EXPECT_EQ(log.count(L"CPlayer::play(): failed: setRegion()"), 1);
        EXPECT_FALSE(player().isShowingVideo());
    });
}

// A failed session event (a topology the session could not resolve, or an error while playing)
// ends playback at once: otherwise the clock runs on and the engine never presents again.
TEST_F(MediaPlayerTest, AFailedSessionEventStopsPlayback)
{
    struct Case
    {
        MediaEventType type;
        HRESULT status;
    };
    const String path = place(Mjpeg);
    for (const Case& c : { Case{ MEError, E_FAIL }, Case{ MESessionTopologySet, MF_E_TOPO_CODEC_NOT_FOUND } })
    {
        SCOPED_TRACE(testing::Message() << "event " << c.type);
        runAsMainThread([&] {
            ASSERT_TRUE(player().open(path));
            ASSERT_TRUE(player().play());
            IMFMediaEvent* event = nullptr;
            ASSERT_HRESULT_SUCCEEDED(MFCreateMediaEvent(c.type, GUID_NULL, c.status, nullptr, &event));
            ASSERT_TRUE(PostMessageW(window, PlayerEventMessage, reinterpret_cast<WPARAM>(event), 0));
            EXPECT_TRUE(WaitFor([&] { return state() == PlayerState::Stopped; }, 500))
                << "the 2 s video is still playing";
            EXPECT_FALSE(player().isShowingVideo());
            EXPECT_TRUE(log.containsPart(L"CPlayer::handleEvent(): "));
            expectEnds();
        });
    }
}

TEST_F(MediaPlayerTest, AnEventWithoutAPlayerIsReleased)
{
    IMFMediaEvent* event = nullptr;
    ASSERT_HRESULT_SUCCEEDED(MFCreateMediaEvent(MEEndOfPresentation, GUID_NULL, S_OK, nullptr, &event));
    event->AddRef(); // the test's own
    player().handleEvent(event);
    EXPECT_EQ(event->Release(), 0u) << "the posted reference was released";
}

// What the engine's own writer produces (the screen recording's Motion JPEG AVI and the
// uncompressed one) plays back here: its size, its length and its colours in turn.
TEST_F(MediaPlayerTest, VideosFromTheEnginesWriterPlayBack)
{
    const Color Green{ 0, 200, 0, 255 };
    const Color Magenta{ 220, 0, 220, 255 };
    for (const VideoCodec codec : { videoCodec::MotionJPEG, videoCodec::Uncompressed })
    {
        SCOPED_TRACE(testing::Message() << "codec " << codec);
        const String path = String((folder() / ("written-" + std::to_string(codec) + ".avi")).wstring());
        ASSERT_TRUE(WriteColourVideo(path, codec, Size{ 64, 48 }, { Green, Magenta }, 45));
        runAsMainThread([&] {
            ASSERT_TRUE(player().open(path));
            EXPECT_EQ(player().videoSize(), (Point{ 64, 48 }));
            EXPECT_NEAR(player().lengthSec(), 1.5, 0.1);
            ASSERT_TRUE(player().play());
            bool sawGreen = false, sawMagenta = false;
            Image frame;
            WaitFor(
                [&] {
                    if (player().getFrame(frame) && frame.size() == Size{ 64, 48 })
                    {
                        const Color c = frame.at(32, 24);
                        sawGreen = sawGreen || Near(c, Green, 40);
                        sawMagenta = sawMagenta || (sawGreen && Near(c, Magenta, 40));
                    }
                    return sawMagenta || !player().isShowingVideo();
                },
                6000);
            EXPECT_TRUE(sawGreen) << "the first colour";
            EXPECT_TRUE(sawMagenta) << "the second colour after the first";
            expectEnds();
        });
    }
}
