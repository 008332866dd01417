// The screen recorder over a stand-in output and a stand-in clock: what it opens, the frames each
// present writes on the 60 Hz grid, and a slow encode that must not make later presents owe more
// encodes. The stand-in's encode moves the clock on as a real one would take time.

#include <gtest/gtest.h>

#include "engine/graphics/d3d11/ScreenRecorder.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

namespace zarn
{
    namespace
    {
        // Microseconds.
        constexpr int64 Frequency = 1000000;
        constexpr int64 Millisecond = 1000;

        struct Opened
        {
            String path;
            Size size;
            VideoCodec codec;
            uint32 scale, rate;
        };

        struct Written
        {
            int64 at;  // the clock when the write began
            uint32 frames;
            Size size;
            Color centre;
        };

        // What the recorder asked of its output, and the clock both sides read.
        struct Recording
        {
            int64 clock = 5 * Frequency;
            int64 encodeCost = 0;
            std::vector<VideoCodec> refused;
            std::vector<Opened> opens;
            std::vector<Written> writes;
            int closes = 0;
            bool open = false;
            Size size{};
        };

        class FakeOutput final : public IRecordingOutput
        {
        public:
            explicit FakeOutput(Recording& recording) : m_recording(recording) {}
            bool open(const String& path, const Size& size, VideoCodec codec, uint32 scale, uint32 rate) override
            {
                m_recording.opens.push_back({ path, size, codec, scale, rate });
                const auto& refused = m_recording.refused;
                m_recording.open = std::find(refused.begin(), refused.end(), codec) == refused.end();
                m_recording.size = size;
                return m_recording.open;
            }
            bool isOpened() const override { return m_recording.open; }
            Size size() const override { return m_recording.size; }
            bool write(const Image& image, uint32 frames) override
            {
                m_recording.writes.push_back(
                    { m_recording.clock, frames, image.size(), image.at(image.width() / 2, image.height() / 2) });
                // Encoding takes its time.
                m_recording.clock += m_recording.encodeCost;
                return true;
            }
            bool close() override
            {
                ++m_recording.closes;
                m_recording.open = false;
                return true;
            }

        private:
            Recording& m_recording;
        };

        std::unique_ptr<ScreenRecorder> MakeRecorder(Recording& recording)
        {
            return std::make_unique<ScreenRecorder>(std::make_unique<FakeOutput>(recording),
                                                    RecordingClock{ [&recording] { return recording.clock; }, Frequency });
        }

        // One present as the swap chain does it: the game's own work, then a frame when one is due.
        // The number of writes it made.
        size_t Present(ScreenRecorder& recorder, Recording& recording, const Image& frame, int64 work)
        {
            recording.clock += work;
            const size_t before = recording.writes.size();
            if (recorder.frameDue())
                recorder.write(frame);
            return recording.writes.size() - before;
        }

        bool LoggedPart(const test::LogCapture& log, const wchar_t* part)
        {
            return std::any_of(log.entries.begin(), log.entries.end(),
                               [part](const test::LogCapture::Entry& entry) { return entry.text.find(part) != String::npos; });
        }

        uint32 TotalFrames(const Recording& recording)
        {
            return std::accumulate(recording.writes.begin(), recording.writes.end(), 0u,
                                   [](uint32 sum, const Written& w) { return sum + w.frames; });
        }

        // The slots of the grid from the first write to the start of the last one, both included.
        uint32 SlotsCovered(const Recording& recording)
        {
            const int64 elapsed = recording.writes.back().at - recording.writes.front().at;
            return uint32(elapsed * ScreenRecorder::Rate / Frequency) + 1;
        }
    }

    // Each encode costs more than a slot (40 ms against 16.7 ms): every present still makes one
    // encode, standing for the slots that passed since the one before, and the video keeps to
    // the clock. Fed back, the copies would grow until each present encoded 60 of them.
    TEST(ScreenRecorder, ASlowEncodeCostsOneEncodePerPresent)
    {
        Recording recording;
        recording.encodeCost = 40 * Millisecond;
        auto recorder = MakeRecorder(recording);
        ASSERT_TRUE(recorder->start(L"C:/shots/slow.mp4", Size{ 64, 48 }));
        const Image frame(64, 48, Color(10, 20, 30, 255));
        size_t most = 0, last = 0;
        for (int present = 0; present < 200; ++present)
        {
            last = Present(*recorder, recording, frame, 5 * Millisecond);
            ASSERT_GE(last, 1u) << "a frame is due at every present";
            most = std::max(most, last);
        }
        EXPECT_EQ(most, 1u) << "encodes of one present; the last present made " << last;
        ASSERT_EQ(recording.writes.size(), 200u);
        EXPECT_EQ(recording.writes.front().frames, 1u) << "the clock starts with the first frame";
        uint32 longest = 0;
        for (const Written& w : recording.writes)
            longest = std::max(longest, w.frames);
        // 45 ms between presents is 2.7 slots.
        EXPECT_LE(longest, 3u);
        EXPECT_EQ(TotalFrames(recording), SlotsCovered(recording)) << "one frame per slot of the clock";
    }

    // Presents faster than the grid write only when a slot has begun, one frame each; a stall
    // is filled with copies of the frame after it, up to a second of them.
    TEST(ScreenRecorder, FramesFollowTheClockGrid)
    {
        const struct
        {
            const char* name;
            int64 work;   // between presents
            int presents;
            int64 stall;  // before one more present
            uint32 lastFrames;
        } cases[] = {
            { "presents at 200 Hz", 5 * Millisecond, 120, 0, 1 },
            { "presents at 60 Hz", Frequency / 60, 60, 0, 1 },
            { "half a second's stall", 5 * Millisecond, 30, Frequency / 2, 30 },
            { "a stall of five seconds", 5 * Millisecond, 30, 5 * Frequency, ScreenRecorder::MaxRepeatedFrames },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Recording recording;
            auto recorder = MakeRecorder(recording);
            ASSERT_TRUE(recorder->start(L"C:/shots/grid.mp4", Size{ 16, 16 }));
            const Image frame(16, 16, Color(1, 2, 3, 255));
            // A first capture that takes long brings one frame, not copies for its time.
            recording.clock += 2 * Frequency;
            ASSERT_EQ(Present(*recorder, recording, frame, 0), 1u);
            for (int present = 0; present < c.presents; ++present)
                Present(*recorder, recording, frame, c.work);
            for (const Written& w : recording.writes)
                EXPECT_EQ(w.frames, 1u);
            EXPECT_EQ(TotalFrames(recording), SlotsCovered(recording));
            if (c.stall == 0)
                continue;
            recording.clock += c.stall;
            ASSERT_EQ(Present(*recorder, recording, frame, 0), 1u);
            EXPECT_EQ(recording.writes.back().frames, c.lastFrames);
            EXPECT_EQ(Present(*recorder, recording, frame, 0), 0u) << "nothing more is due in the same slot";
        }
    }

    // H.264 first, else Motion JPEG under the same name with ".avi"; refusals; one recording at a
    // time; frames of another size are scaled to the recording's; stop closes once.
    TEST(ScreenRecorder, OpensScalesAndCloses)
    {
        {
            Recording recording;
            auto recorder = MakeRecorder(recording);
            EXPECT_FALSE(recorder->start(L"C:/a.mp4", Size{ 0, 10 }));
            EXPECT_FALSE(recorder->start(L"C:/a.mp4", Size{ 10, 0 }));
            EXPECT_TRUE(recording.opens.empty());
            ASSERT_TRUE(recorder->start(L"C:/a.mp4", Size{ 32, 16 }));
            ASSERT_EQ(recording.opens.size(), 1u);
            EXPECT_EQ(recording.opens[0].codec, videoCodec::H264);
            EXPECT_EQ(recording.opens[0].scale, 1u);
            EXPECT_EQ(recording.opens[0].rate, 60u);
            EXPECT_EQ(recorder->path(), L"C:/a.mp4");
            EXPECT_FALSE(recorder->start(L"C:/b.mp4", Size{ 8, 8 })) << "one recording at a time";
            EXPECT_EQ(recorder->path(), L"C:/a.mp4");

            Image frame(64, 32, Color(200, 0, 0, 255));
            for (int32 x = 32; x < 64; ++x)
                for (uint32 y = 0; y < 32; ++y)
                    frame[y][x] = Color(0, 0, 200, 255);
            ASSERT_EQ(Present(*recorder, recording, frame, 0), 1u);
            EXPECT_EQ(recording.writes[0].size, (Size{ 32, 16 }));
            EXPECT_EQ(recording.writes[0].centre, Color(0, 0, 200, 255)) << "nearest-neighbour, right half";
            recorder->stop();
            recorder->stop();
            EXPECT_EQ(recording.closes, 1);
            EXPECT_FALSE(recorder->frameDue());
            recorder->write(frame);
            EXPECT_EQ(recording.writes.size(), 1u) << "nothing is written once stopped";
        }
        const struct
        {
            const wchar_t* path;
            const wchar_t* fallback;
        } names[] = {
            { L"C:/shots/rec.mp4", L"C:/shots/rec.avi" },
            { L"C:/shots.d/rec", L"C:/shots.d/rec.avi" },
            { L"C:\\shots.d\\rec", L"C:\\shots.d\\rec.avi" },
        };
        for (const auto& name : names)
        {
            Recording recording;
            recording.refused = { videoCodec::H264 };
            auto recorder = MakeRecorder(recording);
            test::LogCapture log;
            ASSERT_TRUE(recorder->start(name.path, Size{ 8, 8 }));
            ASSERT_EQ(recording.opens.size(), 2u);
            EXPECT_EQ(recording.opens[1].codec, videoCodec::MotionJPEG);
            EXPECT_EQ(recording.opens[1].path, name.fallback);
            EXPECT_EQ(recorder->path(), name.fallback);
            EXPECT_TRUE(LoggedPart(log, L"Motion JPEG AVI"));
        }
        {
            Recording recording;
            recording.refused = { videoCodec::H264, videoCodec::MotionJPEG };
            auto recorder = MakeRecorder(recording);
            test::LogCapture log;
            EXPECT_FALSE(recorder->start(L"C:/x.mp4", Size{ 8, 8 }));
            EXPECT_FALSE(recorder->isRecording());
            EXPECT_TRUE(LoggedPart(log, L"録画ファイルを開けませんでした"));
        }
    }
}
