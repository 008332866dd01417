// The Ogg Vorbis reader and writer: round trips, block boundaries, mono and
// multichannel streams, chained streams, loop comments, quality, and damaged
// streams (cut, a page missing, a corrupt last granule position).

#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "engine/audio/codecs/OggVorbisCodec.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/BinaryWriter.hpp"
#include "engine/foundation/Format.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::Bytes;
        using test::LogCapture;

        // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a
        // failed encode the caller still gets whatever the writer holds.
        Bytes Encode(const Wave& wave, int32 quality = 60, const Optional<VorbisLoopRange>& loop = none)
        {
            MemoryWriter writer;
            EXPECT_TRUE(EncodeOggVorbis(wave, writer, quality, loop));
            return test::WrittenBytes(writer);
        }

        // Reads from the first byte. A refused stream comes back as an empty wave, which is what
        // the tests of damaged input look for.
        Wave Decode(const Bytes& bytes)
        {
            ByteArray reader = test::Reader(bytes);
            return DecodeOggVorbis(reader);
        }

        // A stream of the given channel count written straight through libvorbis (the
        // engine's writer only writes stereo): a 440 Hz tone on every channel.
        Bytes EncodeChannels(int channels, uint32 frames, uint32 rate, int serial = 1234)
        {
            // The libvorbis objects build on each other: the info configures the dsp state, which
            // keeps a pointer to it, and the block belongs to the dsp state. They are therefore
            // set up in this order and cleared in the reverse one.
            vorbis_info info;
            vorbis_info_init(&info);
            EXPECT_EQ(vorbis_encode_init_vbr(&info, channels, rate, 0.4f), 0);
            vorbis_comment comment;
            vorbis_comment_init(&comment);
            vorbis_dsp_state dsp;
            vorbis_analysis_init(&dsp, &info);
            vorbis_block block;
            vorbis_block_init(&dsp, &block);
            ogg_stream_state stream;
            // The serial number marks the pages of one logical stream. Links that are joined into
            // a chain should carry different ones, which is why callers can pass their own.
            ogg_stream_init(&stream, serial);
            ogg_packet a, b, c;
            // Yields the three header packets: identification, comments and setup. A decoder needs
            // them in this order before any audio.
            vorbis_analysis_headerout(&dsp, &comment, &a, &b, &c);
            ogg_stream_packetin(&stream, &a);
            ogg_stream_packetin(&stream, &b);
            ogg_stream_packetin(&stream, &c);
            Bytes out;
            ogg_page page;
            // The page only points into memory of the stream state, so its bytes must be copied
            // out before the next page is asked for.
            const auto append = [&out, &page] {
                out.insert(out.end(), page.header, page.header + page.header_len);
                out.insert(out.end(), page.body, page.body + page.body_len);
            };
            // Flushing, rather than waiting for full pages, ends the header pages here, so that
            // the audio begins on a page of its own as Vorbis requires.
            while (ogg_stream_flush(&stream, &page))
            {
                append();
            }
            // Room for the whole tone is asked for at once, one array of floats per channel.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(frames));
            for (uint32 i = 0; i < frames; ++i)
            {
                for (int ch = 0; ch < channels; ++ch)
                {
                    buffer[ch][i] = 0.4f * static_cast<float>(std::sin(2.0 * test::Pi * 440.0 * i / rate));
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(frames));
            // Writing zero frames marks the end of the input. Without it the last blocks would not
            // come out and the stream would lack its end mark and exact length.
            vorbis_analysis_wrote(&dsp, 0);
            while (vorbis_analysis_blockout(&dsp, &block) == 1)
            {
                // No packet is taken here, since the block goes through the bitrate manager, which
                // hands out the finished packets in the inner loop.
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket(&dsp, &packet))
                {
                    ogg_stream_packetin(&stream, &packet);
                    // Gives out only pages that are full enough, so the last packets usually stay
                    // behind for the flush after the loop.
                    while (ogg_stream_pageout(&stream, &page))
                    {
                        append();
                    }
                }
            }
            while (ogg_stream_flush(&stream, &page))
            {
                append();
            }
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
            vorbis_comment_clear(&comment);
            vorbis_info_clear(&info);
            return out;
        }

        // The user comments of the first link, read back through vorbisfile.
        std::vector<std::string> Comments(const Bytes& bytes)
        {
            OggVorbis_File file;
            // The whole stream is passed as the initial data with no data source behind it, so
            // vorbisfile meets the end of the stream once these bytes are used up.
            if (ov_open_callbacks(nullptr, &file, reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()),
                                  OV_CALLBACKS_STREAMONLY) != 0)
            {
                // Equals no list that a test expects, so an unreadable stream fails the comparison
                // and shows the reason in its output.
                return {"(unreadable)"};
            }
            std::vector<std::string> result;
            const vorbis_comment* comment = ov_comment(&file, -1);
            for (int i = 0; comment && i < comment->comments; ++i)
            {
                // Built from pointer and length, because a Vorbis comment is counted and need not
                // end at a zero byte. The strings are copies and outlive ov_clear.
                result.emplace_back(comment->user_comments[i], comment->comment_lengths[i]);
            }
            ov_clear(&file);
            return result;
        }

        // Noise spreads a stream over many pages.
        Wave Noise(double seconds, uint32 rate)
        {
            // A fixed seed gives the same samples, and so the same pages, on each run with the
            // same library. The values run from -1000 / 2500 to 1000 / 2500, or -0.4 to 0.4.
            std::srand(11);
            return Wave(static_cast<uint32>(seconds * rate), [](double) { return (std::rand() % 2001 - 1000) / 2500.0; }, rate);
        }

        // Vorbis is lossy, so length and rate must match exactly while pitch, level and channel
        // balance are compared within tolerances.
        TEST(OggVorbisCodecTest, RoundTripKeepsLengthRateAndTone)
        {
            const struct
            {
                // 4096 and 4097 frames lie on and just past a power of two, where a length rounded
                // to whole blocks would show. The other rows span rates from 4000 to 192000 Hz.
                uint32 frames, rate;
            } cases[] = {{4096, 44100}, {4097, 44100}, {22050, 22050}, {8000, 8000}, {48000, 48000}, {4000, 4000}, {96000, 192000}};
            for (const auto& c : cases)
            {
                const Wave tone = test::Tone(440.0, static_cast<double>(c.frames) / c.rate, c.rate, 0.5, -0.5);
                // The length was passed in seconds; this makes sure that rounding gave back the
                // intended number of frames before the decoded size is compared with it.
                ASSERT_EQ(tone.size(), c.frames);
                const Wave back = Decode(Encode(tone));
                EXPECT_EQ(back.samplingRate(), c.rate);
                ASSERT_EQ(back.size(), c.frames) << c.rate;
                EXPECT_NEAR(test::DominantFrequency(back), 440.0, 2.0) << c.rate;
                EXPECT_NEAR(test::Rms(back), test::Rms(tone), 0.05 * test::Rms(tone)) << c.rate;
                // The right channel stays the left one inverted at half the level.
                const WaveSample& peak = back[c.frames / 2 + static_cast<uint32>(c.rate / 1760)];
                // The sample lies a quarter of a 440 Hz period past the middle, since 1760 is 4 *
                // 440: 25 frames at 44100 Hz. The allowance of 1200 covers the coding loss.
                EXPECT_NEAR(peak.right, -peak.left / 2, 1200) << c.rate;
            }
        }

        // The single channel must be copied to both sides, equal in each frame and not merely
        // similar.
        TEST(OggVorbisCodecTest, MonoStreamsFillBothChannels)
        {
            const Wave wave = Decode(EncodeChannels(1, 1000, 22050));
            ASSERT_EQ(wave.size(), 1000u);
            EXPECT_EQ(wave.samplingRate(), 22050u);
            bool audible = false;
            for (const WaveSample& frame : wave)
            {
                ASSERT_EQ(frame.left, frame.right);
                // Silence would also have equal channels, so at least one sample has to be clearly
                // loud.
                audible = audible || std::abs(frame.left) > 3000;
            }
            EXPECT_TRUE(audible);
        }

        // Here the first link itself has six channels, so the whole stream is refused with one
        // Fail entry. A later link of that kind is only skipped with a warning, as
        // ChainedLinksNotTakenArePassedOverWithALine shows.
        TEST(OggVorbisCodecTest, MoreThanTwoChannelsAreRefused)
        {
            LogCapture log;
            EXPECT_TRUE(Decode(EncodeChannels(6, 1000, 44100)).isEmpty());
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
        }


        TEST(OggVorbisCodecTest, ChainedStreamsDecodeIntoOneWave)
        {
            // The first link is short enough for its audio to sit on its end page alone.
            Bytes chain = Encode(test::Tone(440.0, 0.1, 44100));
            const Bytes second = Encode(test::Tone(880.0, 0.25, 44100));
            chain.insert(chain.end(), second.begin(), second.end());
            const Wave wave = Decode(chain);
            // 0.1 s and 0.25 s at 44100 Hz: no frame may be lost or added at the join.
            ASSERT_EQ(wave.size(), 4410u + 11025u);
            // A slice of 0.1 s separates frequencies only about 10 Hz apart, hence a wider
            // tolerance than in the round trip.
            EXPECT_NEAR(test::DominantFrequency(test::Slice(wave, 0, 4410)), 440.0, 12.0);
        }

        // A link at another rate than the first is converted to the first link's rate: every link
        // keeps its length and its pitch.
        TEST(OggVorbisCodecTest, ChainedLinksAtOtherRatesKeepTheirSpeed)
        {
            // The first chain has to raise the rate of its middle link, the second has to lower
            // those of both later links, so conversion is tried in both directions.
            const struct
            {
                double tone, seconds;
                uint32 rate;
            } chains[][3] = {
                {{440.0, 0.2, 44100}, {880.0, 0.2, 22050}, {660.0, 0.1, 44100}},
                {{440.0, 0.2, 22050}, {880.0, 0.2, 44100}, {660.0, 0.1, 48000}},
            };
            for (const auto& links : chains)
            {
                SCOPED_TRACE(links[0].rate);
                Bytes chain;
                // Each link is a complete stream with its own headers; a chain is nothing more
                // than their bytes one after another.
                for (const auto& link : links)
                {
                    const Bytes bytes = Encode(test::Tone(link.tone, link.seconds, link.rate));
                    chain.insert(chain.end(), bytes.begin(), bytes.end());
                }
                LogCapture log;
                const Wave wave = Decode(chain);
                EXPECT_TRUE(log.entries.empty());
                const uint32 rate = links[0].rate;
                EXPECT_EQ(wave.samplingRate(), rate);
                uint32 first = 0;
                for (const auto& link : links)
                {
                    // Counted at the first link's rate, not the link's own: 0.2 s written at 22050
                    // Hz is 4410 frames, but takes 8820 in a wave at 44100 Hz. Adding 0.5 rounds
                    // to the nearest frame.
                    const uint32 frames = static_cast<uint32>(link.seconds * rate + 0.5);
                    // Stops before a slice could reach past the end of a wave that came out too
                    // short.
                    ASSERT_LE(first + frames, wave.size());
                    // The middle of the link, away from the joins.
                    const Wave middle = test::Slice(wave, first + frames / 8, frames * 3 / 4);
                    EXPECT_NEAR(test::DominantFrequency(middle), link.tone, 12.0) << link.tone;
                    EXPECT_GT(test::Rms(middle), 0.2) << link.tone;
                    // Each link is looked for where the ones before it should end, so a link of
                    // the wrong length also upsets the checks of those after it.
                    first += frames;
                }
                // Conversion may round at the joins, so the total can be off by two frames: the
                // first chain should give 8820 + 8820 + 4410 = 22050.
                EXPECT_NEAR(static_cast<double>(wave.size()), first, 2.0);
            }
        }

        // A stream whose identification header claims another rate than it was written at, as a
        // damaged or hand-made file would (oggenc -r -R 1 writes one as well).
        Bytes WithClaimedRate(Bytes bytes, uint32 rate)
        {
            // Works on its own copy of the bytes, so one encoded stream can be given many claimed
            // rates.
            const test::OggPage first = test::OggPages(bytes).at(0);
            const size_t packet = first.offset + first.headerSize;
            // Confirms that the packet really is the identification header, type byte 1 followed
            // by the signature, before bytes in it are overwritten.
            EXPECT_EQ(std::memcmp(bytes.data() + packet, "\x01vorbis", 7), 0);
            for (int i = 0; i < 4; ++i)
            {
                // The rate follows 7 bytes of signature, 4 of version and 1 of channel count,
                // hence offset 12. It is stored low byte first: 1000, or 0x3E8, becomes E8 03 00
                // 00.
                bytes[packet + 12 + i] = static_cast<uint8>(rate >> (8 * i));
            }
            // Has to come after the change: with the old checksum the page would be dropped as
            // corrupt, and the test would see a broken stream instead of an odd rate.
            test::FixOggChecksum(bytes, first);
            return bytes;
        }

        // A later link between stereo links that the reader does not take (six channels, or a rate
        // outside the bounds) is passed over with a line that names it; the links before and after
        // it stay, each in its place, and no silence stands in its place.
        TEST(OggVorbisCodecTest, ChainedLinksNotTakenArePassedOverWithALine)
        {
            // Either link would add 4410 frames at its true rate. The text in named is what the
            // warning must contain to tell which property ruled the link out.
            const struct
            {
                Bytes link;
                const wchar_t* named;
            } cases[] = {{EncodeChannels(6, 4410, 44100, 77), L"6 チャンネル"},
                         {WithClaimedRate(EncodeChannels(2, 4410, 44100, 78), 100), L"100 Hz"}};
            for (const auto& c : cases)
            {
                Bytes chain = Encode(test::Tone(440.0, 0.2, 44100));
                const Bytes last = Encode(test::Tone(660.0, 0.2, 44100));
                chain.insert(chain.end(), c.link.begin(), c.link.end());
                chain.insert(chain.end(), last.begin(), last.end());
                LogCapture log;
                const Wave wave = Decode(chain);
                EXPECT_EQ(wave.samplingRate(), 44100u);
                // Twice 0.2 s at 44100 Hz and nothing for the link between them, neither its audio
                // nor a gap.
                ASSERT_EQ(wave.size(), 8820u + 8820u) << c.named;
                EXPECT_NEAR(test::DominantFrequency(test::Slice(wave, 1000, 6820)), 440.0, 12.0);
                // The second tone starts at frame 8820, so this slice begins 1000 frames after the
                // join and stops 1000 before the end at 17640.
                EXPECT_NEAR(test::DominantFrequency(test::Slice(wave, 9820, 6820)), 660.0, 12.0);
                ASSERT_EQ(log.entries.size(), 1u) << c.named;
                EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
                // Links are counted from 1 in the message, so the middle one is the second.
                EXPECT_NE(log.entries[0].text.find(L"2 番目のリンク"), String::npos) << log.entries[0].text;
                EXPECT_NE(log.entries[0].text.find(c.named), String::npos) << log.entries[0].text;
            }
        }

        // The WAV reader's bounds: 1 000 to 768 000 Hz are converted to the wave's limits, a rate
        // outside them is refused with a line naming it, never made into seconds of silence.
        TEST(OggVorbisCodecTest, RatesOutsideTheReadersBoundsAreRefusedWithALine)
        {
            const Bytes tone = EncodeChannels(2, 4000, 8000);
            // 999 and 768001 lie one step outside the two bounds; the others are far outside,
            // where trusting the rate would stretch or shrink the tone beyond use.
            for (const uint32 rate : {1u, 10u, 15u, 100u, 999u, 768001u, 60000000u})
            {
                LogCapture log;
                const Wave wave = Decode(WithClaimedRate(tone, rate));
                EXPECT_TRUE(wave.isEmpty()) << rate << " Hz: " << wave.size() << " frames";
                ASSERT_EQ(log.entries.size(), 1u) << rate;
                EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
                EXPECT_NE(log.entries[0].text.find(Format(L"サンプリングレート ", rate, L" Hz")), String::npos) << log.entries[0].text;
            }
            // The tone keeps its 4000 frames whatever rate is claimed, and its duration at that
            // rate must survive the conversion. At 1000 Hz it lasts 4 s, which is 16000 frames at
            // 4000 Hz; at 768000 Hz the wave comes down to 192000 Hz and a quarter of the frames,
            // 1000.
            const struct
            {
                uint32 claimed, rate, frames;
            } taken[] = {{1000, 4000, 16000}, {2000, 4000, 8000}, {768000, 192000, 1000}};
            for (const auto& c : taken)
            {
                LogCapture log;
                const Wave wave = Decode(WithClaimedRate(tone, c.claimed));
                EXPECT_TRUE(log.entries.empty()) << c.claimed;
                EXPECT_EQ(wave.samplingRate(), c.rate) << c.claimed;
                EXPECT_EQ(wave.size(), c.frames) << c.claimed;
                // A silent wave of the right length would pass the checks above, so the level is
                // tested too.
                EXPECT_GT(test::Rms(wave), 0.2) << c.claimed << " Hz: the tone, not silence";
            }
        }


        // Decoding must begin at the reader's current position and not go back to byte 0, where
        // the filler is no Ogg page.
        TEST(OggVorbisCodecTest, StreamMayStartAfterOtherBytes)
        {
            const Wave tone = test::Tone(440.0, 0.5, 32000);
            Bytes bytes(333, 0xA5);
            const Bytes stream = Encode(tone);
            bytes.insert(bytes.end(), stream.begin(), stream.end());
            ByteArray reader = test::Reader(bytes);
            ASSERT_TRUE(reader.setPos(333));
            const Wave wave = DecodeOggVorbis(reader);
            EXPECT_EQ(wave.size(), tone.size());
            EXPECT_EQ(wave.samplingRate(), 32000u);
        }

        TEST(OggVorbisCodecTest, LoopRangeGoesIntoTheComments)
        {
            // 1500 frames long; the loop ranges below are chosen around that length.
            const Wave wave(1500, [](double t) { return std::sin(t * 2000.0); });
            // Whole lists are compared, so without a range no loop comment may appear at all.
            EXPECT_EQ(Comments(Encode(wave)), (std::vector<std::string>{"ENCODER=Zarnet"}));
            EXPECT_EQ(Comments(Encode(wave, 60, VorbisLoopRange{1000, 500})),
                      (std::vector<std::string>{"ENCODER=Zarnet", "LOOPSTART=1000", "LOOPLENGTH=500"}));
            // An empty loop right at the end is still inside the wave and is accepted.
            EXPECT_EQ(Comments(Encode(wave, 60, VorbisLoopRange{1500, 0})),
                      (std::vector<std::string>{"ENCODER=Zarnet", "LOOPSTART=1500", "LOOPLENGTH=0"}));

            // 1001 + 500 is one frame too far, and so are 1501 + 0 and 0 + 1501. In the last
            // range, 1 + 0xFFFFFFFF wraps round to 0 in 32 bits, so a check that simply adds the
            // two would let it through.
            for (const VorbisLoopRange outside : {VorbisLoopRange{1001, 500}, VorbisLoopRange{1501, 0}, VorbisLoopRange{0, 1501},
                                                  VorbisLoopRange{1, 0xFFFFFFFFu}})
            {
                MemoryWriter writer;
                EXPECT_FALSE(EncodeOggVorbis(wave, writer, 60, outside)) << outside.start << "+" << outside.length;
                // The range has to be checked before the first header goes out, or a refused
                // encode would leave part of a stream in the writer.
                EXPECT_EQ(writer.size(), 0) << "nothing is written";
            }
        }

        TEST(OggVorbisCodecTest, QualityChoosesTheBaseQuality)
        {
            // Noise, so that the bit rate follows the quality.
            std::srand(5);
            const Wave noise(44100, [](double) { return (std::rand() % 2001 - 1000) / 2000.0; });
            const size_t low = Encode(noise, 0).size();
            const size_t middle = Encode(noise, 60).size();
            const size_t high = Encode(noise, 100).size();
            EXPECT_LT(low, middle);
            EXPECT_LT(middle, high);
            // Quality 0 is the library's lowest, −0.1, and still decodes.
            EXPECT_EQ(Decode(Encode(noise, 0)).size(), noise.size());

            // 101 is the first value above the scale; the others lie well outside it on either
            // side. Each must be refused with a log entry and without output, not clamped.
            for (const int32 rejected : {101, 150, -50})
            {
                LogCapture log;
                MemoryWriter writer;
                EXPECT_FALSE(EncodeOggVorbis(noise, writer, rejected, none)) << rejected;
                EXPECT_EQ(writer.size(), 0);
                EXPECT_FALSE(log.entries.empty());
            }
            // Never given a target to write to, so the encoder must report failure even though
            // wave and quality are valid.
            BinaryWriter closed;
            EXPECT_FALSE(EncodeOggVorbis(noise, closed, 60, none));
        }

        TEST(OggVorbisCodecTest, DamagedStreamsAreRefusedWithALog)
        {
            const Bytes good = Encode(Noise(3.0, 44100));
            const std::vector<test::OggPage> pages = test::OggPages(good);
            // With at least six pages the middle one has index 3 or more, which puts it past the
            // headers and inside the audio.
            ASSERT_GE(pages.size(), 6u);
            // The headers fill the first two pages, so the audio starts with the third.
            const size_t audioStart = pages[2].offset;

            struct Case
            {
                const char* name;
                Bytes bytes;
            };
            std::vector<Case> cases;
            cases.push_back({"nothing", {}});
            cases.push_back({"not Ogg", Bytes(4000, 0x5A)});
            // The cuts fall after the 4-byte page mark, after the 27 fixed bytes of the first page
            // header, near the end of the first page, inside the second page's header, and one
            // byte short of the complete headers.
            for (const size_t cut : {size_t{4}, size_t{27}, size_t{60}, pages[1].offset + 10, audioStart - 1})
            {
                cases.push_back({"cut in the headers", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
            }
            // A page in the middle goes missing: the decoder meets a hole.
            const test::OggPage& middle = pages[pages.size() / 2];
            Bytes missing(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(middle.offset));
            // Leaves out the page's header and body together, so the pages on both sides remain
            // intact and only their sequence has a gap.
            missing.insert(missing.end(), good.begin() + static_cast<std::ptrdiff_t>(middle.offset + middle.headerSize + middle.bodySize),
                           good.end());
            cases.push_back({"page missing", missing});
            // A flipped byte without a matching checksum loses that page the same way.
            Bytes flipped = good;
            // Changes one bit in the page body and leaves the checksum as it was, so the two no
            // longer agree.
            flipped[middle.offset + middle.headerSize + 7] ^= 0x40;
            cases.push_back({"page corrupt", flipped});

            for (const Case& c : cases)
            {
                LogCapture log;
                const Wave wave = Decode(c.bytes);
                // Audio missing from the middle makes the whole decode fail, even though many
                // pages are whole; a stream that merely ends early is treated differently in the
                // next test.
                EXPECT_TRUE(wave.isEmpty()) << c.name;
                ASSERT_FALSE(log.entries.empty()) << c.name;
                EXPECT_EQ(log.entries[0].level, LogLevel::Fail) << c.name;
            }
        }

        TEST(OggVorbisCodecTest, StreamsCutInTheAudioKeepWhatIsWhole)
        {
            const Wave tone = Noise(3.0, 44100);
            const Bytes good = Encode(tone);
            const std::vector<test::OggPage> pages = test::OggPages(good);
            // Page 3 is the earliest one cut, which leaves page 2, the first with audio, complete.
            // The middle and the last page follow.
            for (const size_t page : {size_t{3}, pages.size() / 2, pages.size() - 1})
            {
                // The cut falls halfway through the page body, so that page is incomplete and only
                // those before it can be decoded.
                const size_t cut = pages[page].offset + pages[page].headerSize + pages[page].bodySize / 2;
                const Wave wave = Decode(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
                EXPECT_GT(wave.size(), 0u) << page;
                EXPECT_LT(wave.size(), tone.size()) << page;
                // Room set aside for the wave must not exceed the true length either, although the
                // end of the stream is missing.
                EXPECT_LE(wave.capacity(), tone.size()) << page;
            }
        }

        TEST(OggVorbisCodecTest, ImplausibleTotalDoesNotSizeTheWave)
        {
            const Wave tone = test::Tone(440.0, 1.0, 44100);
            Bytes bytes = Encode(tone);
            const std::vector<test::OggPage> pages = test::OggPages(bytes);
            // The last page claims 2^40 frames: far more than its bytes can hold.
            const test::OggPage& last = pages.back();
            for (int i = 0; i < 8; ++i)
            {
                // The granule position is 8 bytes long, starts at byte 6 of the page header and is
                // stored low byte first. For 2^40 only the sixth of these bytes is 1, the rest are
                // 0.
                bytes[last.offset + 6 + i] = static_cast<uint8>((uint64{1} << 40) >> (8 * i));
            }
            test::FixOggChecksum(bytes, last);
            // Reads the page back first, so that a mistake in the patching is not taken for a
            // result of the decoder.
            ASSERT_EQ(test::OggPages(bytes).back().granule, int64{1} << 40);

            LogCapture log;
            const Wave wave = Decode(bytes);
            // Never more than 16 frames per byte of stream are set aside for a claimed total.
            EXPECT_LE(wave.capacity(), 16 * bytes.size()) << "no allocation from the damaged total";
            // Allows some frames beyond the real length, but nowhere near the claimed total.
            EXPECT_LE(wave.size(), tone.size() + 4096);
            // Both outcomes are accepted, a decoded wave or a refusal, but a refusal must leave a
            // log entry.
            if (wave.isEmpty())
            {
                EXPECT_FALSE(log.entries.empty()) << "a refusal is logged";
            }
        }
    }
}
