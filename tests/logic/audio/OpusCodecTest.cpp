// The Opus reader and writer: the header packets, coding rates and granule
// steps, the end trimming, the page rules, bit-rate limits, independence from
// the time-stretch library, and damaged streams.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opus/opus.h>

#include "engine/audio/codecs/OpusCodec.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/BinaryWriter.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::Bytes;
        using test::LogCapture;
        using test::OggPage;

        // Reseeding on each call makes the output repeatable: the same wave, rate and seed give
        // the same bytes, so tests can compare whole streams. A different seed gives a different
        // serial number, which chaining needs. Noise waves are filled before the call, so the
        // reseeding here does not reach their samples.
        Bytes Encode(const Wave& wave, int32 kbps = 96, unsigned seed = 1)
        {
            // The stream's serial number comes from the runtime's generator.
            std::srand(seed);
            MemoryWriter writer;
            // A failed write is recorded but does not stop the test; the caller still gets the
            // bytes written so far.
            EXPECT_TRUE(EncodeOpus(wave, writer, kbps));
            return test::WrittenBytes(writer);
        }

        // A stream refused by the decoder comes back as an empty wave, so callers check isEmpty()
        // or the size rather than an error code.
        Wave Decode(const Bytes& bytes)
        {
            ByteArray reader = test::Reader(bytes);
            return DecodeOpus(reader);
        }

        // Copies the first `size` bytes of the page's body, past the Ogg page header and its
        // segment table. It finds only the packet that starts the page, and `size` must not exceed
        // the body, as nothing here checks it.
        Bytes PacketOf(const Bytes& bytes, const OggPage& page, size_t size)
        {
            const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(page.offset + page.headerSize);
            return Bytes(begin, begin + static_cast<std::ptrdiff_t>(size));
        }

        // Frames the writer takes from the converted wave: ceil(frames × coding rate / rate).
        uint64 ConvertedFrames(const Wave& wave, uint32 codingRate)
        {
            // Adding rate - 1 before the division rounds up: 10 frames at 44100 Hz give (480000 +
            // 44099) / 44100 = 11 frames at 48000 Hz. The product is taken in 64 bits because
            // 89479 frames × 48000 already passes 32 bits.
            return (static_cast<uint64>(wave.size()) * codingRate + wave.samplingRate() - 1) / wave.samplingRate();
        }

        TEST(OpusCodecTest, HeaderPackets)
        {
            const Bytes bytes = Encode(test::Tone(440.0, 0.5, 44100));
            const std::vector<OggPage> pages = test::OggPages(bytes);
            // Two header pages and at least one audio page; pages[0] and pages[1] are indexed
            // below.
            ASSERT_GE(pages.size(), 3u);

            // The identification header: 19 bytes, alone on the first page.
            ASSERT_EQ(pages[0].wholePackets, std::vector<size_t>{19});
            EXPECT_EQ(pages[0].flags, 2) << "beginning of stream";
            EXPECT_EQ(pages[0].granule, 0);
            const Bytes head = PacketOf(bytes, pages[0], 19);
            EXPECT_EQ(std::string(head.begin(), head.begin() + 8), "OpusHead");
            // Byte 8 of the packet is the version and byte 9 the channel count, which is 2 because
            // a Wave holds stereo frames.
            EXPECT_EQ(head[8], 1);
            EXPECT_EQ(head[9], 2);
            const uint64 preSkip = test::GetLE(head, 10, 2);
            // The exact pre-skip is left open. Tests that need it read it from the header and take
            // it off the granules.
            EXPECT_GT(preSkip, 0u);
            EXPECT_EQ(test::GetLE(head, 12, 4), 48000u) << "the coding rate, not the wave's";
            // The output gain is zero, and the mapping family in the next check is 0, the plain
            // mono or stereo layout without a channel table.
            EXPECT_EQ(test::GetLE(head, 16, 2), 0u);
            EXPECT_EQ(head[18], 0);

            // The comment header: alone on the second page, without padding.
            ASSERT_EQ(pages[1].wholePackets.size(), 1u);
            // The packet's length comes from the page's own segment table, so padding after the
            // last comment would make this copy longer than the expected bytes.
            const Bytes tags = PacketOf(bytes, pages[1], pages[1].wholePackets[0]);
            // Asked of the linked library, so the expectation follows whichever libopus the tests
            // are built with.
            const std::string vendor = opus_get_version_string();
            Bytes expected;
            test::PutText(expected, "OpusTags");
            test::PutLE(expected, vendor.size(), 4);
            test::PutText(expected, vendor.c_str());
            // One comment follows, written as a 4-byte length and then its text: "ENCODER=" is 8
            // characters and "Zarnet January 2016" is 19, which makes the 27 below.
            test::PutLE(expected, 1, 4);
            test::PutLE(expected, 27, 4);
            test::PutText(expected, "ENCODER=Zarnet January 2016");
            EXPECT_EQ(tags, expected);
            EXPECT_EQ(pages[1].granule, 0);
        }

        // Each wave rate is coded at the smallest of 16000, 24000 and 48000 Hz that is not below
        // it; rates above 24000 Hz take 48000. The pairs 24000/24001 and 16000/16001 pin both
        // edges.
        TEST(OpusCodecTest, CodingRatesGranulesAndEndTrimming)
        {
            const struct
            {
                uint32 rate, codingRate;
                // Granules count at 48 kHz whatever the coding rate, so the steps are 20, 40 and
                // 60 ms. Each is 960 frames at its own coding rate: 2880 × 16000 / 48000 = 960.
                int64 step;
            } cases[] = {
                {44100, 48000, 960}, {48000, 48000, 960}, {32000, 48000, 960}, {24001, 48000, 960}, {24000, 24000, 1920},
                {22050, 24000, 1920}, {16001, 24000, 1920}, {16000, 16000, 2880}, {11025, 16000, 2880}, {8000, 16000, 2880},
                {4000, 16000, 2880},
            };
            for (const auto& c : cases)
            {
                EXPECT_EQ(OpusCodingRate(c.rate), c.codingRate) << c.rate;
                const Wave tone = test::Tone(440.0, 0.7, c.rate);
                const Bytes bytes = Encode(tone);
                const std::vector<OggPage> pages = test::OggPages(bytes);
                ASSERT_GE(pages.size(), 3u) << c.rate;
                // The identification packet is 19 bytes long, as the header test establishes.
                const Bytes head = PacketOf(bytes, pages[0], 19);
                EXPECT_EQ(test::GetLE(head, 12, 4), c.codingRate) << c.rate;
                const int64 preSkip = static_cast<int64>(test::GetLE(head, 10, 2));

                // Pages 0 and 1 hold the headers, and the last page is left out because its
                // granule is trimmed to the sound's true end and need not be a multiple of the
                // step.
                for (size_t i = 2; i + 1 < pages.size(); ++i)
                {
                    ASSERT_FALSE(pages[i].endsStream()) << c.rate << " page " << i;
                    // Ogg gives a page on which no packet ends the granule -1, which says nothing
                    // about position.
                    if (pages[i].packetsEnded > 0)
                    {
                        EXPECT_EQ(pages[i].granule % c.step, 0) << c.rate << " page " << i;
                    }
                }
                ASSERT_TRUE(pages.back().endsStream()) << c.rate;
                const uint64 taken = ConvertedFrames(tone, c.codingRate);
                // The frames taken are scaled to 48 kHz, rounded up, and the pre-skip is added
                // because granules count it too. 100 frames at 16000 Hz end at 300 plus the
                // pre-skip.
                const int64 expectedEnd = static_cast<int64>((taken * 48000 + c.codingRate - 1) / c.codingRate) + preSkip;
                EXPECT_EQ(pages.back().granule, expectedEnd) << c.rate;

                // A decoder honouring the trimming returns exactly the converted frames at 48 kHz.
                const Wave back = Decode(bytes);
                EXPECT_EQ(back.samplingRate(), 48000u);
                EXPECT_EQ(back.size(), expectedEnd - preSkip) << c.rate;
                EXPECT_NEAR(test::DominantFrequency(back), 440.0, 2.0) << c.rate;
                // The window lies well inside the roughly 33600 decoded frames of 0.7 s, so the
                // start and the trimmed end do not weigh on the level. The 10 % margin allows for
                // lossy coding.
                EXPECT_NEAR(test::Rms(back, 4800, 24000), test::Rms(tone), 0.1 * test::Rms(tone)) << c.rate;
            }
        }

        // Two limits close a page: 255 segments, which large packets reach first, and about one
        // second of sound, which small packets reach first. At 256 kbit/s a 20 ms packet is near
        // 640 bytes and takes 3 segments; at 6 kbit/s it is near 15 bytes and takes one.
        TEST(OpusCodecTest, PagesStayWithinTheirLimits)
        {
            // Long and short packets: high and low bit rates over a few seconds of noise and tone.
            std::srand(3);
            // The amplitude is about 0.67 for the first half and 0.013 after 2.5 s, so packet
            // sizes can change within one stream.
            const Wave noise(5 * 48000, [](double t) { return (std::rand() % 2001 - 1000) / 1500.0 * (t < 2.5 ? 1.0 : 0.02); },
                             48000);
            for (const int32 kbps : {6, 24, 256})
            {
                const Bytes bytes = Encode(noise, kbps);
                const std::vector<OggPage> pages = test::OggPages(bytes);
                size_t total = 0;
                // Granule of the last page that was checked. Pages on which no packet ends do not
                // move it, so a gap across such a page is measured whole.
                int64 previous = 0;
                for (size_t i = 0; i < pages.size(); ++i)
                {
                    total += pages[i].headerSize + pages[i].bodySize;
                    EXPECT_LE(pages[i].segments, 255u);
                    // Sequence numbers run from 0 without a gap, header pages included.
                    EXPECT_EQ(pages[i].sequence, i);
                    if (i >= 2 && pages[i].packetsEnded > 0 && !pages[i].endsStream())
                    {
                        // One second at 48 kHz plus one 20 ms packet, since the packet that
                        // crosses the second may still belong to the page.
                        EXPECT_LE(pages[i].granule - previous, 48000 + 960) << kbps << " kbit/s, page " << i;
                        previous = pages[i].granule;
                    }
                }
                EXPECT_EQ(total, bytes.size()) << "every byte belongs to a page";
                // At least seven pages: the two headers, and five for 5 s of sound at about a
                // second each.
                EXPECT_GT(pages.size(), 6u) << kbps;
            }
        }

        // Encode reseeds with the same value each time, so equal byte strings mean that the same
        // rate was really used. 500 acts as 256, and both 2 and -40 act as 6 kbit/s.
        TEST(OpusCodecTest, BitRateIsClamped)
        {
            std::srand(9);
            const Wave noise(48000, [](double) { return (std::rand() % 2001 - 1000) / 2000.0; }, 48000);
            const Bytes atLimit = Encode(noise, 256);
            EXPECT_EQ(Encode(noise, 500), atLimit);
            const Bytes atFloor = Encode(noise, 6);
            EXPECT_EQ(Encode(noise, 2), atFloor);
            EXPECT_EQ(Encode(noise, -40), atFloor);
            const Bytes middle = Encode(noise, 96);
            // The nominal ratio is 96 / 6 = 16. A factor of 4 leaves room for headers and page
            // overhead, which weigh most at the low rate.
            EXPECT_LT(atFloor.size() * 4, middle.size());
            EXPECT_LT(middle.size(), atLimit.size());
            // Roughly the asked rate over one second of noise.
            EXPECT_NEAR(static_cast<double>(middle.size()), 96000.0 / 8, 96000.0 / 8 * 0.3);
        }

        // The wave is at 44100 Hz so that encoding must convert it to 48000 Hz, the step where a
        // resampling library could make a difference.
        TEST(OpusCodecTest, OutputDoesNotDependOnTheTimeStretchLibrary)
        {
            const Wave tone = test::Tone(330.0, 0.8, 44100, 0.6, 0.3);
            Bytes withLibrary, withoutLibrary, withoutRegistry;
            {
                // The registry lives only in this block. Its end must come before the next case,
                // so that each encoding sees just the registry it is meant to see.
                test::RegistryWithSoundTouch registry;
                withLibrary = Encode(tone);
            }
            {
                test::RegistryWithSoundTouch registry(test::MissingLibrary);
                // Confirms the premise: were the library found after all, this case would repeat
                // the first one and the comparison would prove nothing.
                EXPECT_FALSE(registry.component().isAvailable());
                withoutLibrary = Encode(tone);
            }
            withoutRegistry = Encode(tone);
            EXPECT_EQ(withLibrary, withoutLibrary);
            EXPECT_EQ(withLibrary, withoutRegistry);
            // Three equal outputs could also be three equally empty ones, so one of them is
            // decoded and its pitch checked.
            EXPECT_NEAR(test::DominantFrequency(Decode(withoutLibrary)), 330.0, 2.0) << "not a silent file";
        }

        TEST(OpusCodecTest, RecordedInputRateDoesNotChangeTheOutputRate)
        {
            const Wave tone = test::Tone(440.0, 0.5, 48000);
            Bytes bytes = Encode(tone);
            const std::vector<OggPage> pages = test::OggPages(bytes);
            // The input rate field starts at byte 12 of the identification packet, which follows
            // the page header.
            const size_t rateField = pages[0].offset + pages[0].headerSize + 12;
            for (int i = 0; i < 4; ++i)
            {
                // Little-endian: 44100 is 0xAC44, so the bytes become 44 AC 00 00. The field keeps
                // its size and the page offsets taken before stay valid.
                bytes[rateField + i] = static_cast<uint8>(44100u >> (8 * i));
            }
            // Without a new checksum the decoder would reject the page, and the changed field
            // would never be read.
            test::FixOggChecksum(bytes, pages[0]);
            const Wave back = Decode(bytes);
            EXPECT_EQ(back.samplingRate(), 48000u);
            EXPECT_EQ(back.size(), tone.size());
        }

        // The two parts are encoded with seeds 1 and 2 because chained Ogg streams need distinct
        // serial numbers.
        TEST(OpusCodecTest, ChainedStreamsDecodeIntoOneWave)
        {
            Bytes chain = Encode(test::Tone(440.0, 0.2, 48000), 64, 1);
            const Bytes second = Encode(test::Tone(660.0, 0.3, 24000), 64, 2);
            chain.insert(chain.end(), second.begin(), second.end());
            // The second part has 0.3 s at 24000 Hz, or 7200 frames, which decode to 14400 at 48
            // kHz. The sum is exact only if pre-skip and end trimming are applied to each part.
            EXPECT_EQ(Decode(chain).size(), 9600u + 14400u);
        }

        // None of these streams yields a frame, so each must give an empty wave and a first log
        // entry at Fail level.
        TEST(OpusCodecTest, DamagedStreamsAreRefusedWithALog)
        {
            std::srand(4);
            const Bytes good = Encode(Wave(3 * 48000, [](double) { return (std::rand() % 2001 - 1000) / 2500.0; }, 48000), 128);
            const std::vector<OggPage> pages = test::OggPages(good);
            ASSERT_GE(pages.size(), 6u);
            const auto prefix = [&good](size_t size) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };

            struct Case
            {
                const char* name;
                Bytes bytes;
            };
            // The first page is a 27-byte header, one segment byte and the 19-byte packet, so a
            // cut at 40 leaves 12 bytes of the packet. The cut 30 bytes into the second page
            // likewise falls just inside the comment packet. Valid headers with no audio after
            // them are refused as well.
            std::vector<Case> cases = {
                {"nothing", {}},
                {"not Ogg", Bytes(5000, 0x33)},
                {"cut in the identification header", prefix(40)},
                {"cut before the comment header", prefix(pages[1].offset)},
                {"cut in the comment header", prefix(pages[1].offset + 30)},
                {"headers only", prefix(pages[2].offset)},
            };
            Bytes badHead = good;
            // The upper four bits of this byte are the major version, so 16 is the smallest value
            // with another major. The checksum is then renewed, so that the version and not a
            // corrupt page causes the refusal.
            badHead[pages[0].offset + pages[0].headerSize + 8] = 16; // an incompatible major version
            test::FixOggChecksum(badHead, pages[0]);
            cases.push_back({"unknown version", badHead});

            for (const Case& c : cases)
            {
                // A fresh capture for each case, so entries[0] is the first line of this case
                // alone.
                LogCapture log;
                const Wave wave = Decode(c.bytes);
                EXPECT_TRUE(wave.isEmpty()) << c.name;
                ASSERT_FALSE(log.entries.empty()) << c.name;
                EXPECT_EQ(log.entries[0].level, LogLevel::Fail) << c.name;
            }
        }

        // A hole in the middle ends the stream there: the frames before it are kept, as decoded
        // from the whole stream, and the error is logged.
        TEST(OpusCodecTest, StreamsDamagedMidwayKeepTheirFirstFrames)
        {
            std::srand(4);
            const Bytes good = Encode(Wave(3 * 48000, [](double) { return (std::rand() % 2001 - 1000) / 2500.0; }, 48000), 128);
            const Wave whole = Decode(good);
            const std::vector<OggPage> pages = test::OggPages(good);
            ASSERT_GE(pages.size(), 6u);
            // With at least six pages the middle index is 3 or more: past both headers, with an
            // audio page before it and more pages after it.
            const size_t damaged = pages.size() / 2;
            const OggPage& middle = pages[damaged];
            const size_t middleEnd = middle.offset + middle.headerSize + middle.bodySize;

            // Leaves the middle page out completely. The pages around it keep valid checksums, so
            // the gap shows in the sequence numbers.
            Bytes missing(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(middle.offset));
            missing.insert(missing.end(), good.begin() + static_cast<std::ptrdiff_t>(middleEnd), good.end());
            Bytes flipped = good;
            // One bit in the body changes and the page header stays intact; the checksum is left
            // stale on purpose.
            flipped[middle.offset + middle.headerSize + 5] ^= 0x10;   // the page's checksum no longer matches
            const struct
            {
                const char* name;
                const Bytes& bytes;
            } cases[] = {{"page missing", missing}, {"page corrupt", flipped}};

            // What the pages before the damaged one hold (their granule counts the pre-skip too).
            const uint64 preSkip = test::GetLE(good, pages[0].offset + pages[0].headerSize + 10, 2);
            // Frames at 48 kHz that the pages before the damage complete.
            const uint64 before = static_cast<uint64>(pages[damaged - 1].granule) - preSkip;
            // Keeps the unsigned `before - 5760` below from wrapping to a huge value.
            ASSERT_GT(before, 5760u);
            for (const auto& c : cases)
            {
                LogCapture log;
                const Wave wave = Decode(c.bytes);
                // The slack of 5760 frames is 120 ms at 48 kHz, the longest an Opus packet can
                // last.
                EXPECT_GE(wave.size(), before - 5760) << c.name;
                EXPECT_LT(wave.size(), whole.size()) << c.name;
                // Stops the test before the loop could index past the end of `whole`.
                ASSERT_LE(wave.size(), whole.size()) << c.name;
                for (uint32 i = 0; i < wave.size(); ++i)
                {
                    // Compared exactly and not within a tolerance: up to the damage the decoder
                    // has read the same packets and must give the same samples.
                    ASSERT_EQ(wave[i].left, whole[i].left) << c.name << " frame " << i;
                    ASSERT_EQ(wave[i].right, whole[i].right) << c.name << " frame " << i;
                }
                ASSERT_FALSE(log.entries.empty()) << c.name;
                EXPECT_EQ(log.entries[0].level, LogLevel::Fail) << c.name;
                EXPECT_NE(log.entries[0].text.find(L"op_read_stereo"), String::npos) << c.name;
            }
        }

        TEST(OpusCodecTest, StreamsCutInTheAudioKeepWhatIsWhole)
        {
            const Wave tone = test::Tone(440.0, 3.0, 48000);
            const Bytes good = Encode(tone);
            const std::vector<OggPage> pages = test::OggPages(good);
            // An early audio page, one in the middle and the last one. Even the earliest cut
            // leaves page 2, the first audio page, whole.
            for (const size_t page : {size_t{3}, pages.size() / 2, pages.size() - 1})
            {
                // Half the body is missing, so the cut page cannot be completed and only the pages
                // before it count.
                const size_t cut = pages[page].offset + pages[page].headerSize + pages[page].bodySize / 2;
                const Wave wave = Decode(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
                EXPECT_GT(wave.size(), 0u) << page;
                EXPECT_LT(wave.size(), tone.size()) << page;
                // The frames reserved must not exceed the original length, even when the page that
                // carries the end position is cut.
                EXPECT_LE(wave.capacity(), tone.size()) << page;
            }
        }

        TEST(OpusCodecTest, ImplausibleTotalDoesNotSizeTheWave)
        {
            Bytes bytes = Encode(test::Tone(440.0, 1.0, 48000));
            const OggPage last = test::OggPages(bytes).back();
            for (int i = 0; i < 8; ++i)
            {
                // The granule is the 8-byte little-endian field at offset 6 of a page header. Of 1
                // << 40 only the byte at i = 5 is non-zero, and it claims a length of about 10^12
                // frames.
                bytes[last.offset + 6 + i] = static_cast<uint8>((uint64{1} << 40) >> (8 * i));
            }
            test::FixOggChecksum(bytes, last);
            LogCapture log;
            const Wave wave = Decode(bytes);
            // The bound grows with the input: one second at 96 kbit/s is roughly 12000 bytes,
            // which allows about 192000 frames, ample for the 48000 real ones.
            EXPECT_LE(wave.capacity(), 16 * bytes.size()) << "no allocation from the damaged total";
            // Both outcomes are accepted, decoding the sound or refusing the stream, but a refusal
            // must not be silent.
            if (wave.isEmpty())
            {
                EXPECT_FALSE(log.entries.empty()) << "a refusal is logged";
            }
        }

        // Takes the first `limit` bytes, then nothing.
        class ShortWriter : public IWriter
        {
        public:
            explicit ShortWriter(uint32 limit) : m_limit(limit) {}
            bool isOpened() const override { return true; }
            int64 size() const override { return m_written; }
            int64 getPos() const override { return m_written; }
            // Seeking fails, so the encoding that succeeds with this writer further down shows
            // that EncodeOpus needs no successful seek.
            bool setPos(int64) override { return false; }
            uint32 write(const void*, uint32 size) override
            {
                // `taken` never exceeds what is left, so m_written stays at or below m_limit and
                // the unsigned subtraction cannot wrap.
                const uint32 taken = std::min<uint32>(size, m_limit - m_written);
                m_written += taken;
                return taken;
            }

        private:
            uint32 m_limit;
            uint32 m_written = 0;
        };

        TEST(OpusCodecTest, WriterFailuresAreReported)
        {
            const Wave tone = test::Tone(440.0, 2.0, 48000);
            const size_t full = Encode(tone).size();
            // The limits fail at the first byte, inside the first page's header, near the start,
            // halfway through, and with only the last byte missing.
            for (const uint32 limit : {0u, 20u, 200u, static_cast<uint32>(full / 2), static_cast<uint32>(full - 1)})
            {
                LogCapture log;
                ShortWriter writer(limit);
                EXPECT_FALSE(EncodeOpus(tone, writer, 96)) << limit;
                EXPECT_FALSE(log.entries.empty()) << limit;
            }
            ShortWriter roomy(static_cast<uint32>(full));
            // The same seed as Encode's default, so this run repeats the stream whose size was
            // measured as `full` and fits the limit exactly.
            std::srand(1);
            EXPECT_TRUE(EncodeOpus(tone, roomy, 96));
            // Never opened, so the encoder must refuse it and not report success for a file that
            // was not written.
            BinaryWriter closed;
            EXPECT_FALSE(EncodeOpus(tone, closed, 96));
        }
    }
}
