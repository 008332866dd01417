// MP3 decoding over libmpg123: lengths, rates and channels of lame-encoded fixtures, the stream
// callbacks, the refusals, and the route from the wave constructors through the registry.
#include <windows.h>

#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/audio/codecs/CMP3.hpp"
#include "engine/audio/codecs/MpegAudioFrame.hpp"
#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/support/PeakMemory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zarn
{
    namespace
    {
        using test::LogCapture;

        // Made by make-mp3-fixtures.py.
        const String MonoResource = L"/30310";     // 32 000 Hz mono, 440 Hz, 16 000 frames
        const String StereoResource = L"/30311";   // 44 100 Hz, 440 Hz left, silent right, 22 050 frames
        const String TagOnlyResource = L"/30312";  // an ID3 tag and nothing else

        // Streams as lame writes them at low bitrates and with its options, and one behind other bytes.
        const struct
        {
            const wchar_t* resource;
            const char* name;
            uint32 rate, frames;
            bool stereo;
        } LameStreams[] = {
            {L"/30313", "MPEG-2 22 050 Hz 64 kbit/s stereo", 22050, 11025, true},
            {L"/30314", "MPEG-2.5 8 000 Hz -V 9 mono", 8000, 4000, false},
            {L"/30315", "CRC-protected (FF FA) 44 100 Hz stereo", 44100, 22050, true},
            {L"/30316", "MPEG-2 behind 3 000 other bytes", 22050, 11025, true},
            {L"/30319", "free format 400 kbit/s 44 100 Hz stereo", 44100, 22050, true},
        };

        ByteArray ResourceBytes(const String& path)
        {
            BinaryReader reader(path);
            return reader.readAll();
        }

        TEST(CMP3, WithoutTheLibraryItIsUnavailableAndSilent)
        {
            LogCapture log;
            CMP3 mp3(L"no-such-folder/libmpg123-0.dll");
            EXPECT_FALSE(mp3.init());
            EXPECT_FALSE(mp3.isAvailable());
            ByteArray bytes = ResourceBytes(MonoResource);
            EXPECT_TRUE(mp3.decode(bytes).isEmpty());
            EXPECT_TRUE(log.entries.empty());
        }

        TEST(CMP3, DecodesWholeStreamsAtTheirOwnRateAndChannels)
        {
            LogCapture log;
            CMP3 mp3;
            ASSERT_TRUE(mp3.init());
            ASSERT_TRUE(mp3.isAvailable());
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].text, L"MP3 デコーダーは libmpg123 を使用します。");

            // Mono: every frame has equal channels, and the tone lasts to the end (nothing left silent).
            ByteArray monoBytes = ResourceBytes(MonoResource);
            const Wave mono = mp3.decode(monoBytes);
            EXPECT_EQ(mono.samplingRate(), 32000u);
            ASSERT_EQ(mono.size(), 16000u);
            for (uint32 i = 0; i < mono.size(); ++i)
                ASSERT_EQ(mono[i].left, mono[i].right) << i;
            EXPECT_NEAR(test::DominantFrequency(mono), 440.0, 2.0);
            EXPECT_GT(test::Rms(mono, 15000, 900), 0.2);

            // Stereo: the channels stay apart.
            ByteArray stereoBytes = ResourceBytes(StereoResource);
            const Wave stereo = mp3.decode(stereoBytes);
            EXPECT_EQ(stereo.samplingRate(), 44100u);
            ASSERT_EQ(stereo.size(), 22050u);
            EXPECT_NEAR(test::DominantFrequency(stereo), 440.0, 2.0);
            double rightEnergy = 0.0;
            for (const WaveSample& frame : stereo)
                rightEnergy += std::abs(frame.right);
            EXPECT_LT(rightEnergy / stereo.size(), 50.0);
            EXPECT_GT(test::Rms(stereo, 11000, 5000), 0.2);
        }

        // Every MPEG version lame writes, CRC-protected frames and a stream after other bytes are
        // recognised as MP3 from their content and decode whole at their rate: the tone on the
        // left (and on both channels of mono), silence on the right of the stereo ones.
        TEST(CMP3, EveryLayerThreeStreamIsRecognisedAndDecodes)
        {
            ZarnetEngine engine;
            GetMP3()->init();
            ASSERT_TRUE(GetMP3()->isAvailable());
            for (const auto& c : LameStreams)
            {
                SCOPED_TRACE(c.name);
                ByteArray bytes = ResourceBytes(c.resource);
                ASSERT_GT(bytes.size(), 0);
                EXPECT_EQ(DetectAudioFormat(bytes, String()), AudioFormat::MP3);
                LogCapture log;
                const Wave wave(bytes);
                EXPECT_TRUE(log.entries.empty());
                EXPECT_EQ(wave.samplingRate(), c.rate);
                ASSERT_EQ(wave.size(), c.frames);
                EXPECT_NEAR(test::DominantFrequency(wave), 440.0, 4.0);
                EXPECT_GT(test::Rms(wave, c.frames / 2, c.frames / 4), 0.2);
                double rightEnergy = 0.0, difference = 0.0;
                for (const WaveSample& frame : wave)
                {
                    rightEnergy += std::abs(frame.right);
                    difference += std::abs(frame.left - frame.right);
                }
                if (c.stereo)
                {
                    EXPECT_LT(rightEnergy / wave.size(), 100.0);
                }
                else
                {
                    EXPECT_EQ(difference, 0.0);
                }
                // The same from a path.
                EXPECT_EQ(Wave::Load(c.resource).size(), c.frames);
            }
        }

        // Layer II without any tag is found by two headers a frame apart, and libmpg123 decodes it.
        TEST(CMP3, LayerTwoWithoutATagIsRecognisedAndDecodes)
        {
            ZarnetEngine engine;
            GetMP3()->init();
            ASSERT_TRUE(GetMP3()->isAvailable());
            ByteArray bytes = ResourceBytes(L"/30320");
            ASSERT_GT(bytes.size(), 0);
            EXPECT_EQ(DetectAudioFormat(bytes, String()), AudioFormat::MP3);
            LogCapture log;
            const Wave wave(bytes);
            EXPECT_TRUE(log.entries.empty());
            EXPECT_EQ(wave.samplingRate(), 44100u);
            // No gapless trim without a tag: the encoder's delay and last frame's padding stay.
            EXPECT_GE(wave.size(), 22050u);
            EXPECT_LE(wave.size(), 22050u + 3 * 1152u);
            EXPECT_NEAR(test::DominantFrequency(wave), 440.0, 4.0);
            EXPECT_GT(test::Rms(wave, 8000, 8000), 0.2);
        }

        // A change of rate inside a stream keeps each run at its own speed, converted to one rate;
        // what follows a stream's tagged length (stray bytes in which the library finds frames at
        // another rate) is not sound and changes neither its rate nor its length.
        TEST(CMP3, RateChangesKeepEachRunAtItsSpeedAndTheTaggedLengthEndsTheStream)
        {
            ZarnetEngine engine;
            GetMP3()->init();
            ASSERT_TRUE(GetMP3()->isAvailable());
            {
                SCOPED_TRACE("stray frames after a tagged stream");
                ByteArray bytes = ResourceBytes(L"/30317");
                LogCapture log;
                const Wave wave(bytes);
                EXPECT_TRUE(log.entries.empty());
                EXPECT_EQ(wave.samplingRate(), 44100u);
                ASSERT_EQ(wave.size(), 22050u);
                EXPECT_NEAR(test::DominantFrequency(wave), 440.0, 4.0);
            }
            {
                // 44 100 Hz for about 24 000 frames, then 22 050 Hz for about 12 000: at 44 100 Hz
                // the second run takes twice its frames, and both keep their 440 Hz.
                SCOPED_TRACE("a 44 100 Hz stream joined to a 22 050 Hz one");
                ByteArray bytes = ResourceBytes(L"/30318");
                LogCapture log;
                const Wave wave(bytes);
                EXPECT_EQ(wave.samplingRate(), 44100u);
                EXPECT_GE(wave.size(), 22050u + 2 * 11025u);
                EXPECT_LE(wave.size(), 22050u + 2 * 11025u + 3 * 3 * 1152u);
                EXPECT_NEAR(test::DominantFrequency(test::Slice(wave, 2000, 18000)), 440.0, 4.0);
                EXPECT_NEAR(test::DominantFrequency(test::Slice(wave, 27000, 18000)), 440.0, 4.0);
                EXPECT_GT(test::Rms(wave, 27000, 18000), 0.2);
                ASSERT_EQ(log.entries.size(), 1u);
                EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
            }
        }

        // The stream's frames one after the other, as the headers give their lengths (no free format).
        std::vector<std::pair<int64, uint32>> FramesOf(const ByteArray& bytes)
        {
            std::vector<std::pair<int64, uint32>> frames;
            MpegFrameHeader header;
            for (int64 at = 0; at + 4 <= bytes.size() && ReadMpegFrameHeader(bytes.data() + at, header) && header.frameBytes != 0;
                 at += header.frameBytes)
                frames.emplace_back(at, header.frameBytes);
            return frames;
        }

        // The Info tag of a lame stream counts its own frames only: a second stream joined after it
        // (cat of two files) is decoded to the end of the frames the scan finds, both at their speed.
        TEST(CMP3, AFrameCountTagIsAHintWhenAnotherStreamFollows)
        {
            ZarnetEngine engine;
            GetMP3()->init();
            ASSERT_TRUE(GetMP3()->isAvailable());
            ByteArray bytes = ResourceBytes(L"/30321");
            LogCapture log;
            const Wave wave(bytes);
            EXPECT_TRUE(log.entries.empty());
            EXPECT_EQ(wave.samplingRate(), 44100u);
            // The second stream's Info frame decodes as one silent frame, its delay and padding stay.
            EXPECT_GE(wave.size(), 22050u + 44100u);
            EXPECT_LE(wave.size(), 22050u + 44100u + 3 * 1152u);
            EXPECT_NEAR(test::DominantFrequency(test::Slice(wave, 30000, 30000)), 440.0, 4.0);
            EXPECT_GT(test::Rms(wave, 30000, 30000), 0.2);
            EXPECT_GT(test::Rms(wave, 60000, 5000), 0.2) << "the second stream lasts to its end";
        }

        // What the engine cannot take for MPEG audio is refused with a line: a stream behind more
        // than 64 KiB of zero bytes, and streams of one frame, which the library never decodes
        // (it waits for the next frame's header).
        TEST(CMP3, StreamsNotFoundOrOfOneFrameAreRefusedWithALine)
        {
            ZarnetEngine engine;
            GetMP3()->init();
            ASSERT_TRUE(GetMP3()->isAvailable());
            const ByteArray stereo = ResourceBytes(StereoResource);
            const ByteArray layer2 = ResourceBytes(L"/30320");
            const auto stereoFrames = FramesOf(stereo);
            const auto layer2Frames = FramesOf(layer2);
            ASSERT_GE(stereoFrames.size(), 3u);
            ASSERT_GE(layer2Frames.size(), 3u);
            test::Bytes zeros(70 * 1024, 0);
            zeros.insert(zeros.end(), stereo.data(), stereo.data() + stereo.size());
            const struct
            {
                const char* name;
                test::Bytes bytes;
            } cases[] = {
                {"after 70 KB of zero bytes", zeros},
                {"one Layer III frame", test::Bytes(stereo.data() + stereoFrames[1].first,
                                                    stereo.data() + stereoFrames[1].first + stereoFrames[1].second)},
                {"one Layer II frame", test::Bytes(layer2.data() + layer2Frames[1].first,
                                                   layer2.data() + layer2Frames[1].first + layer2Frames[1].second)},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                ByteArray bytes(c.bytes.data(), static_cast<int64>(c.bytes.size()));
                LogCapture log;
                const Wave wave(bytes);
                EXPECT_TRUE(wave.isEmpty()) << wave.size();
                ASSERT_EQ(log.entries.size(), 1u);
                EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
            }
        }

        // A damaged stream that the library decodes to nothing but silence (every frame's side
        // information and data lost, its headers kept) is said with a line, never a silent success.
        TEST(CMP3, AStreamDecodedToSilenceAloneIsSaid)
        {
            ZarnetEngine engine;
            GetMP3()->init();
            ASSERT_TRUE(GetMP3()->isAvailable());
            const ByteArray stream = ResourceBytes(L"/30314");
            const auto frames = FramesOf(stream);
            ASSERT_GE(frames.size(), 5u);
            test::Bytes bytes(stream.data(), stream.data() + stream.size());
            for (const auto& [at, size] : frames)
                std::fill(bytes.begin() + at + 4, bytes.begin() + at + size, uint8(0));
            ByteArray damaged(std::move(bytes));
            LogCapture log;
            const Wave wave(damaged);
            ASSERT_FALSE(wave.isEmpty());
            EXPECT_TRUE(std::all_of(wave.begin(), wave.end(), [](const WaveSample& frame) { return frame == WaveSample(); }));
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
            EXPECT_NE(log.entries[0].text.find(L"無音"), String::npos) << log.entries[0].text;
        }

        // A stream without audio is refused with a logged line, never an empty success.
        TEST(CMP3, StreamsWithoutAudioOrCutShortAreEmptyOrPartial)
        {
            CMP3 mp3;
            ASSERT_TRUE(mp3.init());
            for (ByteArray stream : {ResourceBytes(TagOnlyResource), ByteArray(test::Bytes(4096, 0x5A))})
            {
                LogCapture log;
                EXPECT_TRUE(mp3.decode(stream).isEmpty());
                ASSERT_EQ(log.entries.size(), 1u);
                EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
                EXPECT_NE(log.entries[0].text.find(L"CMP3"), String::npos);
            }

            // Every cut of a stream ends: no hang, no crash. A cut stream loses the gapless trim, so
            // it may keep the encoder's padding, but never more than the stream's 21 whole MPEG frames.
            const ByteArray whole = ResourceBytes(StereoResource);
            for (const int64 size : {int64(10), int64(400), whole.size() / 3, whole.size() - 1})
            {
                ByteArray cut(whole.data(), size);
                EXPECT_LE(mp3.decode(cut).size(), 21u * 1152u) << size;
            }
        }

        // The length the scan reports sizes the wave before anything is decoded: one that no
        // stream of the size read can hold is refused, with a logged error, before allocating.
        TEST(CMP3, LengthsNoStreamOfItsSizeCanHoldAreRefused)
        {
            ASSERT_GT(test::PeakWorkingSet(), 0u);
            CMP3 mp3(FileSystem::ParentPath(FileSystem::ModulePath()) + L"zarnet-fake-mpg123.dll");
            ASSERT_TRUE(mp3.init());
            using SetLength = void (*)(long);
            const auto setLength = reinterpret_cast<SetLength>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleW(L"zarnet-fake-mpg123.dll"), "fake_mpg123_set_length")));
            ASSERT_NE(setLength, nullptr);

            const test::Bytes stream(4096, 0xFF);
            const long mostFrames = 4096 * 288;   // a 4-byte header for every 1 152 samples
            const auto setDecoded = reinterpret_cast<SetLength>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleW(L"zarnet-fake-mpg123.dll"), "fake_mpg123_set_decoded")));
            ASSERT_NE(setDecoded, nullptr);
            setDecoded(-1);

            const struct
            {
                long length;
                bool decoded;
            } cases[] = {{1000, true}, {mostFrames, true}, {mostFrames + 1, false}, {100000000, false}, {0x7FFFFFFF, false}};
            for (const auto& c : cases)
            {
                setLength(c.length);
                ByteArray bytes(stream.data(), static_cast<int64>(stream.size()));
                LogCapture log;
                Wave wave;
                const uint64 growth = test::PeakGrowth([&] { wave = mp3.decode(bytes); });
                if (c.decoded)
                {
                    // The fake decodes silent frames, which are said.
                    EXPECT_EQ(wave.size(), static_cast<uint32>(c.length)) << c.length;
                    ASSERT_EQ(log.entries.size(), 1u) << c.length;
                    EXPECT_EQ(log.entries[0].level, LogLevel::Warning) << c.length;
                    continue;
                }
                EXPECT_TRUE(wave.isEmpty()) << c.length;
                EXPECT_LT(growth, 64 * test::MiB) << c.length;
                ASSERT_EQ(log.entries.size(), 1u) << c.length;
                EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
                EXPECT_NE(log.entries[0].text.find(L"CMP3"), String::npos);
            }

            // A stream that scans to a length but decodes to nothing is a logged failure, not a
            // silent wave of that length.
            setLength(1000);
            setDecoded(0);
            ByteArray bytes(stream.data(), static_cast<int64>(stream.size()));
            LogCapture log;
            EXPECT_TRUE(mp3.decode(bytes).isEmpty());
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
            setDecoded(-1);
        }

        TEST(CMP3, SeekCallbackMovesTheReaderByOrigin)
        {
            ByteArray reader(test::Bytes(100, 0));
            void* user = &reader;
            struct Case
            {
                long offset;
                int origin;
                long expected;
            };
            // Each case starts at 40.
            const Case cases[] = {
                {5, 0, 5}, {-10, 2, 90}, {7, 1, 47}, {-40, 1, 0}, {0, 2, 100},
                {200, 0, 40},   // outside the stream: refused, the position stays
                {3, 9, -1},     // unknown origin
            };
            for (const Case& c : cases)
            {
                reader.setPos(40);
                EXPECT_EQ(CMP3::SeekCallback(user, c.offset, c.origin), c.expected) << c.offset << " from " << c.origin;
            }
            reader.setPos(95);
            char buffer[16];
            EXPECT_EQ(CMP3::ReadCallback(user, buffer, sizeof buffer), 5) << "reads stop at the end";
            EXPECT_EQ(CMP3::ReadCallback(user, buffer, sizeof buffer), 0);
        }

        TEST(CMP3, WavesFromStreamsAndPathsUseTheRegistrysDecoder)
        {
            // Without a registry MP3 is refused with a message.
            {
                LogCapture log;
                ByteArray bytes = ResourceBytes(MonoResource);
                EXPECT_TRUE(Wave(bytes).isEmpty());
                EXPECT_FALSE(log.entries.empty());
            }
            ZarnetEngine engine;
            GetMP3()->init();
            ASSERT_TRUE(GetMP3()->isAvailable());
            ByteArray bytes = ResourceBytes(MonoResource);
            EXPECT_EQ(Wave(bytes).size(), 16000u);
            EXPECT_EQ(Wave(StereoResource).size(), 22050u);

            // The game's music decodes whole: 44,100 Hz, not silent.
            const FileArchive archive(L"/1010");
            ASSERT_TRUE(archive.isOpened());
            int count = 0;
            for (const String& name : archive.list())
            {
                if (!name.ends_with(L".mp3"))
                    continue;
                ArchivedFileReader member = archive.load(name);
                const Wave music(member);
                EXPECT_EQ(music.samplingRate(), 44100u) << name;
                EXPECT_GT(music.lengthSec(), 0.1) << name;
                EXPECT_GT(test::Rms(music), 0.005) << name;
                ++count;
            }
            EXPECT_GE(count, 1);
        }
    }
}
