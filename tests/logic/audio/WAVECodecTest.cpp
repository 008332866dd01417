// The WAV reader and writer: sample forms and their conversion, chunk walking,
// refusals with their messages, declared sizes beyond the file, round trips.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <optional>

#include <gtest/gtest.h>

#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/audio/codecs/WAVECodec.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/BinaryWriter.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"
#include "tests/logic/foundation/EngineFixture.hpp"

namespace zarn
{
    namespace
    {
        using test::Bytes;
        using test::LogCapture;

        // One RIFF chunk as the tests describe it: a four-character id and its body. Riff() adds
        // the size field and the padding.
        struct Chunk
        {
            const char* id;
            Bytes body;
            // The size written into the header when it should differ from the body's.
            std::optional<uint32> declaredSize = std::nullopt;
        };

        // Builds a whole file from chunks in the given order, so tests can leave chunks out, swap
        // them or give them false sizes. Another `form` makes a RIFF file that is not a WAVE.
        Bytes Riff(const std::vector<Chunk>& chunks, const char* form = "WAVE")
        {
            Bytes out;
            test::PutText(out, "RIFF");
            // Placeholder for the RIFF size, filled in once the total length is known.
            test::PutLE(out, 0, 4);
            test::PutText(out, form);
            for (const Chunk& chunk : chunks)
            {
                test::PutText(out, chunk.id);
                // A declared size changes only this field; the bytes that follow are still the
                // real body, so the header can promise more or less than the file holds.
                test::PutLE(out, chunk.declaredSize.value_or(static_cast<uint32>(chunk.body.size())), 4);
                out.insert(out.end(), chunk.body.begin(), chunk.body.end());
                // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's
                // size, so an 11-byte body is declared as 11 and takes 12 bytes.
                if (chunk.body.size() % 2 == 1)
                {
                    out.push_back(0);
                }
            }
            // The RIFF size leaves out the tag and the size field itself, 8 bytes together.
            const uint32 riffSize = static_cast<uint32>(out.size() - 8);
            for (int i = 0; i < 4; ++i)
            {
                out[4 + i] = static_cast<uint8>(riffSize >> (8 * i));
            }
            return out;
        }

        // The basic 16-byte form: tag at offset 0, channels at 2, rate at 4, bytes per second at
        // 8, block size at 12, bits at 14. Other helpers append to this body or patch it, so the
        // offsets must hold. `extraBytes` lengthens it: 2 gives the 18-byte form, 3 an odd size
        // that Riff() pads.
        Chunk Fmt(uint16 tag, uint16 channels, uint32 rate, uint16 bits, size_t extraBytes = 0)
        {
            Bytes body;
            test::PutLE(body, tag, 2);
            test::PutLE(body, channels, 2);
            test::PutLE(body, rate, 4);
            // Computed in 64 bits, because the rate tests pass values up to 0xFFFFFFFF, whose byte
            // rate does not fit in 32.
            test::PutLE(body, static_cast<uint64>(rate) * channels * bits / 8, 4);
            // Bytes in one frame: 2 channels of 16 bits give 4.
            test::PutLE(body, channels * bits / 8, 2);
            test::PutLE(body, bits, 2);
            body.insert(body.end(), extraBytes, 0xEE);
            return {"fmt ", body};
        }

        // WAVE_FORMAT_EXTENSIBLE: a 40-byte "fmt " whose sub-format GUID begins with subTag.
        Chunk FmtExtensible(uint16 subTag, uint16 channels, uint32 rate, uint16 bits, uint16 validBits, bool knownGuid = true)
        {
            Chunk chunk = Fmt(0xFFFE, channels, rate, bits);
            // Size of the extension: 2 bytes of valid bits, 4 of channel mask and 16 of GUID make
            // 22. With the 16 basic bytes and this 2-byte field the body comes to 40.
            test::PutLE(chunk.body, 22, 2);
            test::PutLE(chunk.body, validBits, 2);
            // The channel mask: 4 is front centre for mono, 3 is front left plus front right.
            test::PutLE(chunk.body, channels == 1 ? 4 : 3, 4);
            // The sub-format's first two bytes carry the tag and the 14 below complete the GUID.
            // With `knownGuid` false one bit of the last byte is flipped, so the tag still names a
            // known form but the GUID as a whole does not match.
            test::PutLE(chunk.body, subTag, 2);
            const uint8 tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            chunk.body.insert(chunk.body.end(), tail, tail + 14);
            if (!knownGuid)
                chunk.body.back() ^= 1;
            return chunk;
        }

        // 16-bit PCM samples as bytes.
        Bytes Pcm16(const std::vector<int16>& samples)
        {
            Bytes out;
            for (const int16 sample : samples)
                test::PutLE(out, static_cast<uint16>(sample), 2);
            return out;
        }

        // Reads from memory. A refused file comes back as an empty wave, with the reason in the
        // log.
        Wave Decode(const Bytes& bytes)
        {
            ByteArray reader = test::Reader(bytes);
            return DecodeWAVE(reader);
        }

        // A failed write is recorded without ending the test, and the bytes written so far are
        // returned.
        Bytes Encode(const Wave& wave, WavSampleFormat format)
        {
            MemoryWriter writer;
            EXPECT_TRUE(EncodeWAVE(wave, writer, format));
            return test::WrittenBytes(writer);
        }

        // Each row gives raw sample bytes and the exact 16-bit frames they must become, so a
        // change in rounding, clamping or channel order shows in the row that names the form.
        TEST(WAVECodecTest, SampleFormsConvertToSixteenBitFrames)
        {
            // The raw bytes of the float, which match the file's little-endian order on a
            // little-endian machine.
            const auto f32 = [](float f) {
                Bytes b(4);
                std::memcpy(b.data(), &f, 4);
                return b;
            };
            const auto cat = [](std::initializer_list<Bytes> parts) {
                Bytes out;
                for (const Bytes& part : parts)
                {
                    out.insert(out.end(), part.begin(), part.end());
                }
                return out;
            };
            const auto i32 = [](std::initializer_list<uint32> values) {
                Bytes b;
                for (const uint32 v : values)
                    test::PutLE(b, v, 4);
                return b;
            };
            // Extensible forms name their sample form in the sub-format (tag 0xFFFE here).
            const uint16 Ext = 0xFFFE;
            // The expected values fix the arithmetic. 8-bit is (b - 128) × 256, so 0xFF gives
            // 32512. 24-bit is divided by 256 towards zero: -256 gives -1 but -255 gives 0. Floats
            // are multiplied by 32767 and cut: 0.5 gives 16383, -1.0 gives -32767, and beyond that
            // they clamp, 1.5 to 32767 and -1.5 to -32768. 32-bit is divided by 65536 towards
            // zero, so 0xFFFFFFFF gives 0.
            const struct
            {
                const char* name;
                uint16 tag, channels, bits;
                Bytes data;
                std::vector<WaveSample> frames;
                // Set only in the rows whose tag is Ext: 1 for PCM, 3 for float, 7 for µ-law. The
                // other rows leave it at 0 and it is not used.
                uint16 subTag = 0;
            } cases[] = {
                {"8-bit mono", 1, 1, 8, {0x00, 0xFF, 0x80}, {WaveSample::Mono(-32768), WaveSample::Mono(32512), WaveSample::Mono(0)}},
                {"8-bit stereo", 1, 2, 8, {0x00, 0xFF, 0x81, 0x7F}, {WaveSample(-32768, 32512), WaveSample(256, -256)}},
                {"16-bit mono", 1, 1, 16, {0x01, 0x80, 0xFF, 0x7F}, {WaveSample::Mono(-32767), WaveSample::Mono(32767)}},
                {"16-bit stereo", 1, 2, 16, {0x34, 0x12, 0xCC, 0xED}, {WaveSample(0x1234, -0x1234)}},
                {"24-bit mono", 1, 1, 24,
                 {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80},
                 {WaveSample::Mono(0), WaveSample::Mono(-1), WaveSample::Mono(0), WaveSample::Mono(32767), WaveSample::Mono(-32768)}},
                {"24-bit stereo", 1, 2, 24, {0x00, 0x01, 0x00, 0xFF, 0xFE, 0xFF}, {WaveSample(1, -1)}},
                {"float mono", 3, 1, 32, cat({f32(1.0f), f32(-1.0f), f32(0.5f), f32(1.5f), f32(-1.5f)}),
                 {WaveSample::Mono(32767), WaveSample::Mono(-32767), WaveSample::Mono(16383), WaveSample::Mono(32767),
                  WaveSample::Mono(-32768)}},
                {"float stereo", 3, 2, 32, cat({f32(0.25f), f32(-0.25f)}), {WaveSample(8191, -8191)}},
                // G.711 reference points (the extremes, the smallest steps and one in between).
                {"µ-law mono", 7, 1, 8, {0x00, 0x7F, 0x80, 0xFF, 0x0F, 0xFE},
                 {WaveSample::Mono(-32124), WaveSample::Mono(0), WaveSample::Mono(32124), WaveSample::Mono(0),
                  WaveSample::Mono(-16764), WaveSample::Mono(8)}},
                {"µ-law stereo", 7, 2, 8, {0x8F, 0x0F}, {WaveSample(16764, -16764)}},
                {"A-law mono", 6, 1, 8, {0x55, 0xD5, 0x2A, 0xAA, 0x00, 0xD4},
                 {WaveSample::Mono(-8), WaveSample::Mono(8), WaveSample::Mono(-32256), WaveSample::Mono(32256),
                  WaveSample::Mono(-5504), WaveSample::Mono(24)}},
                {"A-law stereo", 6, 2, 8, {0x80, 0x00}, {WaveSample(5504, -5504)}},
                {"extensible float stereo", Ext, 2, 32, cat({f32(0.25f), f32(-1.5f)}), {WaveSample(8191, -32768)}, 3},
                {"extensible 32-bit PCM", Ext, 1, 32, i32({0x7FFFFFFF, 0x80000000, 0x00010000, 0xFFFF0000, 0xFFFFFFFF, 0x12345678}),
                 {WaveSample::Mono(32767), WaveSample::Mono(-32768), WaveSample::Mono(1), WaveSample::Mono(-1),
                  WaveSample::Mono(0), WaveSample::Mono(0x1234)}, 1},
                {"extensible 24-bit PCM", Ext, 2, 24, {0x00, 0x01, 0x00, 0xFF, 0xFE, 0xFF}, {WaveSample(1, -1)}, 1},
                {"extensible 16-bit PCM", Ext, 2, 16, {0x34, 0x12, 0xCC, 0xED}, {WaveSample(0x1234, -0x1234)}, 1},
                {"extensible µ-law", Ext, 1, 8, {0x00, 0x80}, {WaveSample::Mono(-32124), WaveSample::Mono(32124)}, 7},
            };
            for (const auto& c : cases)
            {
                // The valid bits equal the container's bits here; containers wider than their
                // samples have a test of their own.
                const Chunk fmt = c.tag == Ext ? FmtExtensible(c.subTag, c.channels, 22050, c.bits, c.bits)
                                               : Fmt(c.tag, c.channels, 22050, c.bits);
                const Wave wave = Decode(Riff({fmt, {"data", c.data}}));
                EXPECT_EQ(wave.samplingRate(), 22050u) << c.name;
                // Ends the test on a wrong count, before the loop indexes frames that are not
                // there.
                ASSERT_EQ(wave.size(), c.frames.size()) << c.name;
                for (size_t i = 0; i < c.frames.size(); ++i)
                {
                    EXPECT_EQ(wave[static_cast<uint32>(i)], c.frames[i]) << c.name << " frame " << i;
                }
            }
        }

        TEST(WAVECodecTest, LongTwentyFourBitDataCrossesBlocks)
        {
            // More than one 16 384-frame block, so the block loop and the remainder both run.
            const uint32 frames = 16384 * 2 + 123;
            // Stereo, so two values of 3 bytes go in for each frame.
            Bytes data;
            for (uint32 i = 0; i < frames * 2; ++i)
            {
                // Multiplying by a large odd constant, wrapping at 32 bits, spreads the values
                // over the 24-bit range. Blocks that were repeated, skipped or shifted by a byte
                // would then not match.
                test::PutLE(data, static_cast<uint32>(i * 2654435761u) & 0xFFFFFF, 3);
            }
            const Wave wave = Decode(Riff({Fmt(1, 2, 48000, 24), {"data", data}}));
            ASSERT_EQ(wave.size(), frames);
            // The steps of 997 frames fall at varying places in the two full blocks; the frame
            // count above accounts for the 123 frames after them.
            for (uint32 i = 0; i < frames; i += 997)
            {
                const auto expect = [&](uint32 n) {
                    // Sign extension by shifting up and back: 0xFFFF00 becomes 0xFFFF0000, which
                    // is -65536, and then -256. The division after it rounds towards zero, where a
                    // shift would round down, and gives -1.
                    const int32 v = static_cast<int32>((static_cast<uint32>(n * 2654435761u) & 0xFFFFFF) << 8) >> 8;
                    return static_cast<int16>(v / 256);
                };
                ASSERT_EQ(wave[i], WaveSample(expect(2 * i), expect(2 * i + 1))) << i;
            }
        }

        TEST(WAVECodecTest, ChunkWalking)
        {
            // Five 16-bit samples, 1 to 5. As stereo the fifth has no partner and is dropped; as
            // mono all five are frames.
            const Bytes pcm = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
            // A LIST chunk of odd size before "fmt ": body and pad byte are skipped.
            const Wave afterList = Decode(Riff({{"LIST", Bytes(11, 'x')}, Fmt(1, 2, 8000, 16), {"data", pcm}}));
            ASSERT_EQ(afterList.size(), 2u) << "10 bytes of 16-bit stereo are two frames";
            // Were the pad byte after the 11-byte chunk not skipped, the later chunks would be
            // looked for one byte too early and these samples would not be found.
            EXPECT_EQ(afterList[1], WaveSample(3, 4));
            EXPECT_EQ(afterList.samplingRate(), 8000u);

            // A "fmt " chunk of 18 bytes, and an odd chunk between "fmt " and "data".
            const Wave extended = Decode(Riff({Fmt(1, 1, 8000, 16, 2), {"fact", Bytes(3, 0)}, {"data", pcm}}));
            ASSERT_EQ(extended.size(), 5u);
            EXPECT_EQ(extended[4], WaveSample::Mono(5));
            EXPECT_EQ(extended.samplingRate(), 8000u);

            // An odd "fmt " extension (19 bytes) is followed by a pad byte.
            const Wave odd = Decode(Riff({Fmt(1, 1, 192000, 16, 3), {"data", pcm}}));
            // At this rate the wave's upper limit is met exactly, so the rate is kept without
            // conversion.
            EXPECT_EQ(odd.size(), 5u);
            EXPECT_EQ(odd.samplingRate(), 192000u);
        }

        TEST(WAVECodecTest, RefusalsAreLoggedWithTheirMessages)
        {
            // One 16-bit stereo frame of silence, enough that the refusals are not for want of
            // data.
            const Bytes data = {0, 0, 0, 0};
            // Plain PCM at 32 bits is refused here, although the same samples under an extensible
            // header are read. "data" before "fmt " counts as missing, so the order matters. The
            // compressed forms carry bit widths that PCM could have, so the decision must rest on
            // the tag as well as on the bits.
            const struct
            {
                const char* name;
                Bytes bytes;
                // Catalogue numbers of the lines expected, in order. By the cases below, 62 is for
                // a file that is not a RIFF WAVE, 63 for a missing or short "fmt ", 64 for no
                // "data" after it, 65 for a sample form not read. The extra line of details that
                // comes with 65 is not in this list.
                std::vector<uint32> messages;
            } cases[] = {
                {"empty", {}, {62}},
                {"11 bytes", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, {62}},
                {"AVI form", Riff({Fmt(1, 2, 44100, 16), {"data", data}}, "AVI "), {62}},
                {"no fmt", Riff({{"data", data}}), {63}},
                {"fmt cut short", Riff({{"fmt ", Bytes(10, 1)}}), {63}},
                {"no data", Riff({Fmt(1, 2, 44100, 16)}), {64}},
                {"data before fmt", Riff({{"data", data}, Fmt(1, 2, 44100, 16)}), {64}},
                {"32-bit PCM", Riff({Fmt(1, 2, 44100, 32), {"data", data}}), {65}},
                {"3 channels", Riff({Fmt(1, 3, 44100, 16), {"data", Bytes(6, 0)}}), {65}},
                {"0 channels", Riff({Fmt(1, 0, 44100, 16), {"data", data}}), {65}},
                {"4 bits", Riff({Fmt(1, 1, 44100, 4), {"data", data}}), {65}},
                {"64-bit float", Riff({Fmt(3, 1, 44100, 64), {"data", Bytes(8, 0)}}), {65}},
                {"16-bit A-law", Riff({Fmt(6, 1, 44100, 16), {"data", data}}), {65}},
                {"extensible of an unknown sub-format", Riff({FmtExtensible(1, 1, 44100, 16, 16, false), {"data", data}}), {65}},
                {"extensible 32-bit ADPCM", Riff({FmtExtensible(2, 1, 44100, 32, 32), {"data", data}}), {65}},
                {"extensible with an 18-byte fmt", Riff({Fmt(0xFFFE, 1, 44100, 16, 2), {"data", data}}), {63}},
                // Compressed streams as ffmpeg's muxer stores them, labelled 16-bit (and others).
                {"AC-3 labelled 16-bit", Riff({Fmt(0x2000, 2, 48000, 16), {"data", data}}), {65}},
                {"AAC labelled 16-bit", Riff({Fmt(0x00FF, 2, 44100, 16), {"data", data}}), {65}},
                {"WMA labelled 16-bit", Riff({Fmt(0x0161, 2, 44100, 16), {"data", data}}), {65}},
                {"MP3 labelled 24-bit", Riff({Fmt(0x0055, 1, 44100, 24), {"data", Bytes(6, 0)}}), {65}},
                {"IMA ADPCM labelled 8-bit", Riff({Fmt(0x0011, 1, 44100, 8), {"data", data}}), {65}},
                {"float labelled 16-bit", Riff({Fmt(3, 1, 44100, 16), {"data", data}}), {65}},
            };
            for (const auto& c : cases)
            {
                LogCapture log;
                const Wave wave = Decode(c.bytes);
                EXPECT_TRUE(wave.isEmpty()) << c.name;
                // An empty wave has the rate 44100 whatever the file declared, as the 48000 Hz
                // AC-3 row shows.
                EXPECT_EQ(wave.samplingRate(), 44100u) << c.name;
                EXPECT_EQ(log.indices(), c.messages) << c.name;
                ASSERT_FALSE(log.entries.empty()) << c.name;
                EXPECT_EQ(log.entries.front().level, LogLevel::Fail) << c.name;
            }

            // The form details name the format tag, the channels and the bits.
            LogCapture log;
            Decode(Riff({Fmt(1, 2, 44100, 32), {"data", data}}));
            // The catalogue line comes first and the details second; without this check entries[1]
            // might not exist.
            ASSERT_EQ(log.entries.size(), 2u);
            EXPECT_TRUE(log.entries[1].text.find(L"1") != String::npos && log.entries[1].text.find(L"2") != String::npos &&
                        log.entries[1].text.find(L"32") != String::npos)
                << log.entries[1].text;
            EXPECT_EQ(log.entries[1].level, LogLevel::Fail);

            // A compressed stream's details give its own tag.
            LogCapture ac3;
            Decode(Riff({Fmt(0x2000, 2, 48000, 16), {"data", data}}));
            ASSERT_EQ(ac3.entries.size(), 2u);
            // 8192 is 0x2000, the tag written in the header, in decimal.
            EXPECT_NE(ac3.entries[1].text.find(L"8192"), String::npos) << ac3.entries[1].text;
        }

        // 24-bit samples in 32-bit containers, left-justified: named by an extensible format's
        // valid bits, or by a block size of 4 bytes a sample under a 24-bit label. The container's
        // low byte is padding.
        TEST(WAVECodecTest, TwentyFourBitSamplesInThirtyTwoBitContainers)
        {
            Bytes data;
            const int32 values[] = {0x7FFFFF, -0x800000, 0x000100, -0x000100, 0x123456, -1};
            // Each value moves to the upper three bytes and 0x5A fills the lowest. The filler is
            // non-zero to show whether it is ignored: -0x000100 becomes 0xFFFF005A, which as a
            // 32-bit number is -65446 and would be cut to 0 instead of the expected -1.
            for (const int32 v : values)
                test::PutLE(data, (static_cast<uint32>(v) << 8) | 0x5A, 4);
            // Overwrites the block size at offset 12 of the "fmt " body, little-endian, and leaves
            // the 24-bit label as it was. `fmt` is taken by value, so the caller's chunk is not
            // touched.
            const auto blockOf = [](Chunk fmt, uint16 block) {
                fmt.body[12] = static_cast<uint8>(block);
                fmt.body[13] = static_cast<uint8>(block >> 8);
                return fmt;
            };
            // Two channels in blocks of 8 bytes leave 4 bytes for each sample, which is how the
            // last two rows reveal the wider container despite their 24-bit label.
            const struct
            {
                const char* name;
                Chunk fmt;
            } cases[] = {
                {"extensible, 32-bit container, 24 valid bits", FmtExtensible(1, 2, 44100, 32, 24)},
                {"PCM labelled 24-bit, blocks of 8 bytes", blockOf(Fmt(1, 2, 44100, 24), 8)},
                {"extensible labelled 24-bit, blocks of 8 bytes", blockOf(FmtExtensible(1, 2, 44100, 24, 24), 8)},
            };
            // The six values pair up as left and right: 0x7FFFFF / 256 is 32767, -0x800000 / 256
            // is -32768, and -1 / 256 is cut to 0.
            const WaveSample expected[] = {WaveSample(32767, -32768), WaveSample(1, -1), WaveSample(0x1234, 0)};
            for (const auto& c : cases)
            {
                LogCapture log;
                const Wave wave = Decode(Riff({c.fmt, {"data", data}}));
                ASSERT_EQ(wave.size(), 3u) << c.name;
                for (uint32 i = 0; i < 3; ++i)
                    EXPECT_EQ(wave[i], expected[i]) << c.name << " frame " << i;
                // These are forms the reader supports, so not even a warning may appear.
                EXPECT_TRUE(log.entries.empty()) << c.name;
            }
        }

        // A big-endian WAVE (RIFX, as sox -B writes it) goes to the WAVE reader, which refuses it
        // with a line rather than leaving it unrecognised or reading it as noise.
        TEST(WAVECodecTest, BigEndianRifxIsRefusedWithALine)
        {
            Bytes bytes = Riff({Fmt(1, 2, 44100, 16), {"data", Bytes(8, 1)}});
            // Only the tag changes and the numbers stay little-endian, so the refusal must come
            // from the tag and not from sizes that look wrong.
            std::memcpy(bytes.data(), "RIFX", 4);
            ByteArray reader = test::Reader(bytes);
            EXPECT_EQ(DetectAudioFormat(reader, String()), AudioFormat::WAVE);
            LogCapture log;
            // With the format unspecified the call has to recognise the data itself, so this
            // covers the path from detection to the WAVE reader's refusal.
            const Wave wave = DecodeWaveFromReader(reader, AudioFormat::Unspecified);
            EXPECT_TRUE(wave.isEmpty());
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
            EXPECT_NE(log.entries[0].text.find(L"RIFX"), String::npos) << log.entries[0].text;
        }

        // A rate outside the wave's limits is converted to the nearest limit: the tone keeps its
        // pitch and the sound its length. Rates too far out for that are refused with a line.
        TEST(WAVECodecTest, RatesBeyondTheLimitsAreConverted)
        {
            // 1000 and 768000 are the outermost rates still converted, and the refusals at the end
            // use 999 and 768001, one step beyond. 3999 lies just below the limit of 4000, where
            // the conversion hardly changes the length.
            const struct
            {
                uint32 rate;
                double tone, seconds;
                uint32 rateAfter;
            } cases[] = {
                {2000, 100.0, 1.0, 4000},
                {1000, 100.0, 1.0, 4000},
                {3999, 440.0, 0.5, 4000},
                {384000, 1000.0, 0.1, 192000},
                {768000, 1000.0, 0.05, 192000},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.rate);
                // The fraction is cut off: 0.5 s at 3999 Hz gives 1999 frames.
                const uint32 frames = static_cast<uint32>(c.rate * c.seconds);
                std::vector<int16> samples;
                for (uint32 i = 0; i < frames; ++i)
                {
                    // A sine of peak 16000. The right channel is its negative at half the level,
                    // so swapped or mixed channels would fail the level checks below.
                    const int16 value = static_cast<int16>(16000.0 * std::sin(2.0 * 3.14159265358979 * c.tone * i / c.rate));
                    samples.push_back(value);
                    samples.push_back(static_cast<int16>(-value / 2));
                }
                LogCapture log;
                const Wave wave = Decode(Riff({Fmt(1, 2, c.rate, 16), {"data", Pcm16(samples)}}));
                // Converting the rate is normal operation and leaves no line in the log.
                EXPECT_TRUE(log.entries.empty());
                EXPECT_EQ(wave.samplingRate(), c.rateAfter);
                // The length is rounded up: 1999 frames from 3999 Hz give (7996000 + 3998) / 3999
                // = 2000 at 4000 Hz.
                EXPECT_EQ(wave.size(), (static_cast<uint64>(frames) * c.rateAfter + c.rate - 1) / c.rate);
                // The search stops at 1900 Hz, below the 2000 Hz that is the highest frequency a
                // wave at 4000 Hz can hold.
                EXPECT_NEAR(test::DominantFrequency(wave, 50.0, 1900.0), c.tone, c.tone * 0.02);
                // The level stays: 16 000 / 32 768 on the left, half that on the right, in the middle.
                const uint32 middle = wave.size() / 2, span = wave.size() / 4;
                double left = 0.0, right = 0.0;
                // A quarter of the wave around its middle, away from the ends, where a converter
                // has no neighbouring samples on one side.
                for (uint32 i = middle - span / 2; i < middle + span / 2; ++i)
                {
                    left += double(wave[i].left) * wave[i].left;
                    right += double(wave[i].right) * wave[i].right;
                }
                // The root mean square of a sine is its peak divided by √2: about 11314 on the
                // left and 5657 on the right.
                EXPECT_NEAR(std::sqrt(left / span), 16000.0 / std::sqrt(2.0), 400.0);
                EXPECT_NEAR(std::sqrt(right / span), 8000.0 / std::sqrt(2.0), 200.0);
            }

            for (const uint32 rate : {0u, 999u, 768001u, 0xFFFFFFFFu})
            {
                LogCapture log;
                // 400 bytes are 100 whole frames, so the rate is the only reason left for a
                // refusal.
                const Wave wave = Decode(Riff({Fmt(1, 2, rate, 16), {"data", Bytes(400, 1)}}));
                EXPECT_TRUE(wave.isEmpty()) << rate;
                ASSERT_EQ(log.entries.size(), 1u) << rate;
                EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
                // The message must contain the refused rate in decimal, so the user can see what
                // the file asked for.
                EXPECT_NE(log.entries[0].text.find(std::to_wstring(rate)), String::npos) << rate;
            }
        }

        // RF64 (64-bit sizes in the "ds64" chunk, 0xFFFFFFFF in the 32-bit fields) reads as RIFF
        // does, with the data size of the "ds64" chunk.
        TEST(WAVECodecTest, RF64FilesReadWithTheirSixtyFourBitSizes)
        {
            // `dataSize` goes into "ds64" and `declared` into the 32-bit field of "data",
            // independently of each other and of the real length. `first` renames the leading
            // chunk without changing its bytes.
            const auto rf64 = [](uint64 dataSize, uint32 declared, const Bytes& data, const char* first = "ds64") {
                // The "LIST" chunk after the data gives the file more bytes than the samples, so a
                // reader that ran on to the end of the file would take the 'z' bytes as frames.
                Bytes out = Riff({{first, Bytes(28, 0)}, Fmt(1, 2, 48000, 16), {"data", data, declared}, {"LIST", Bytes(6, 'z')}});
                std::memcpy(out.data(), "RF64", 4);
                for (int i = 0; i < 4; ++i)
                    out[4 + i] = 0xFF;
                const uint64 riffSize = out.size() - 8;
                for (int i = 0; i < 8; ++i)
                {
                    // Offset 20 is the body of the first chunk: 12 bytes of RIFF header and 8 of
                    // chunk header come before it. It holds the RIFF size, the data size and the
                    // frame count, 8 bytes each, then 4 bytes left at zero.
                    out[20 + i] = static_cast<uint8>(riffSize >> (8 * i));
                    out[28 + i] = static_cast<uint8>(dataSize >> (8 * i));
                    out[36 + i] = static_cast<uint8>((dataSize / 4) >> (8 * i));
                }
                return out;
            };
            std::vector<int16> samples;
            // Every sample differs from its neighbours and stays within 16 bits, from -15000 to
            // 14003.
            for (int i = 0; i < 300; ++i)
                samples.push_back(static_cast<int16>(i * 97 - 15000));
            const Bytes data = Pcm16(samples);
            // The frames are the size that counts, divided by 4 bytes: 600 gives 150, 40 gives 10.
            // In the last row the 32-bit field holds a real size, 80, and wins over the huge one
            // in "ds64", giving 20.
            const struct
            {
                const char* name;
                Bytes bytes;
                uint32 frames;
            } cases[] = {
                {"the data size from ds64", rf64(data.size(), 0xFFFFFFFFu, data), 150},
                {"ds64 says less than the chunk holds", rf64(40, 0xFFFFFFFFu, data), 10},
                {"a 32-bit size that fits is taken", rf64(0xFFFFFFFFull, 80, data), 20},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                LogCapture log;
                ByteArray reader = test::Reader(c.bytes);
                // The same reader goes on to the decoder, so detection must leave it where
                // decoding can still begin.
                EXPECT_EQ(DetectAudioFormat(reader, String()), AudioFormat::WAVE);
                const Wave wave = DecodeWAVE(reader);
                EXPECT_TRUE(log.entries.empty());
                EXPECT_EQ(wave.samplingRate(), 48000u);
                ASSERT_EQ(wave.size(), c.frames);
                for (uint32 i = 0; i < c.frames; ++i)
                    ASSERT_EQ(wave[i], WaveSample(samples[2 * i], samples[2 * i + 1])) << i;
            }

            // Without its "ds64" chunk first an RF64 file is refused with a line.
            LogCapture log;
            EXPECT_TRUE(Decode(rf64(data.size(), 0xFFFFFFFFu, data, "JUNK")).isEmpty());
            ASSERT_EQ(log.entries.size(), 1u);
            // Under the name "JUNK" the bytes are the same but may not be taken for sizes, and the
            // file is not read by guesswork.
            EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
        }

        TEST(WAVECodecTest, DeclaredDataBeyondTheFileAllocatesOnlyWhatIsThere)
        {
            Bytes data;
            for (int i = 0; i < 1000; ++i)
            {
                // Frame i is (i, -i), so the last frame, checked below, identifies itself.
                test::PutLE(data, static_cast<uint16>(i), 2);
                test::PutLE(data, static_cast<uint16>(-i), 2);
            }
            data.push_back(0x55); // half a frame at the end
            // The largest 32-bit size, the largest that is positive when signed, and 4004, which
            // is barely more than the 4002 bytes present with the pad byte. In a plain RIFF file
            // 0xFFFFFFFF has no special meaning and is just a size that is too large.
            for (const uint32 declared : {0xFFFFFFFFu, 0x7FFFFFFFu, 4004u})
            {
                LogCapture log;
                const Wave wave = Decode(Riff({Fmt(1, 2, 44100, 16), {"data", data, declared}}));
                ASSERT_EQ(wave.size(), 1000u) << declared;
                EXPECT_LE(wave.capacity(), 1000u) << "no allocation for bytes the file does not hold";
                EXPECT_EQ(wave[999], WaveSample(999, -999));
                ASSERT_EQ(log.entries.size(), 1u);
                // A warning and not a failure, because every whole frame in the file is still
                // delivered.
                EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
            }
        }

        TEST(WAVECodecTest, EveryTruncationIsRefusedOrShortened)
        {
            Bytes data;
            for (int i = 0; i < 64; ++i)
            {
                test::PutLE(data, static_cast<uint16>(i * 100), 2);
            }
            // The odd "LIST" chunk puts a pad byte among the places to cut. The 128 data bytes are
            // even and last, so no padding follows them and the subtraction below gives the true
            // start of the samples, 58.
            const Bytes full = Riff({{"LIST", Bytes(5, 'y')}, Fmt(1, 1, 11025, 16), {"data", data}});
            const size_t dataStart = full.size() - data.size();
            // Every length from 0 to one byte short of the file. The complete file is left out
            // because each pass expects a log entry.
            for (size_t cut = 0; cut < full.size(); ++cut)
            {
                LogCapture log;
                const Wave wave = Decode(Bytes(full.begin(), full.begin() + cut));
                ASSERT_FALSE(log.entries.empty()) << "cut at " << cut;
                if (cut < dataStart)
                {
                    EXPECT_TRUE(wave.isEmpty()) << cut;
                    EXPECT_EQ(log.entries[0].level, LogLevel::Fail) << cut;
                }
                else
                {
                    // Whole 16-bit samples only: a cut at 61 leaves 3 bytes of data and gives 1
                    // frame. A cut exactly at the start of the data gives no frame, but still a
                    // warning and not a failure.
                    EXPECT_EQ(wave.size(), (cut - dataStart) / 2) << cut;
                    EXPECT_EQ(log.entries[0].level, LogLevel::Warning) << cut;
                }
            }
        }

        TEST(WAVECodecTest, WrittenHeader)
        {
            // Three frames, of which only the first is set by hand; its two samples let the first
            // data bytes be checked.
            Wave wave(3, 22050);
            wave[0] = WaveSample(1, -1);
            const Bytes bytes = Encode(wave, WavSampleFormat::Signed16);
            // 44 bytes of header and 3 frames of 4 bytes. The RIFF size below is 8 less, 48.
            ASSERT_EQ(bytes.size(), 56u);
            EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), test::ToBytes("RIFF"));
            EXPECT_EQ(test::GetLE(bytes, 4, 4), 48u);
            EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 16), test::ToBytes("WAVEfmt "));
            EXPECT_EQ(test::GetLE(bytes, 16, 4), 16u);
            EXPECT_EQ(test::GetLE(bytes, 20, 2), 1u);
            EXPECT_EQ(test::GetLE(bytes, 22, 2), 2u);
            EXPECT_EQ(test::GetLE(bytes, 24, 4), 22050u);
            // Bytes per second: the rate times the 4 bytes of a stereo 16-bit frame.
            EXPECT_EQ(test::GetLE(bytes, 28, 4), 22050u * 4);
            EXPECT_EQ(test::GetLE(bytes, 32, 2), 4u);
            EXPECT_EQ(test::GetLE(bytes, 34, 2), 16u);
            EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.begin() + 40), test::ToBytes("data"));
            EXPECT_EQ(test::GetLE(bytes, 40, 4), 12u);
            EXPECT_EQ(test::GetLE(bytes, 44, 2), 1u);
            // The right sample, -1, as two's complement; the left one before it shows the channel
            // order.
            EXPECT_EQ(test::GetLE(bytes, 46, 2), 0xFFFFu);

            const Bytes floats = Encode(wave, WavSampleFormat::Float32);
            EXPECT_EQ(floats.size(), 44u + 24);
            // Float samples need the format tag 3, since the reader refuses tag 1 with 32 bits.
            EXPECT_EQ(test::GetLE(floats, 20, 2), 3u);
            EXPECT_EQ(test::GetLE(floats, 34, 2), 32u);
            const Bytes bytes8 = Encode(wave, WavSampleFormat::Unsigned8);
            // Six bytes of data for 3 stereo frames, an even count that needs no padding.
            EXPECT_EQ(bytes8.size(), 44u + 6);
            EXPECT_EQ(test::GetLE(bytes8, 32, 2), 2u);

            MemoryWriter writer;
            EXPECT_FALSE(EncodeWAVE(Wave(), writer, WavSampleFormat::Signed16));
            // An empty wave is refused before anything is written, so no header without sound is
            // left behind.
            EXPECT_EQ(writer.size(), 0);
        }

        TEST(WAVECodecTest, RoundTripsInEveryWrittenForm)
        {
            // `out` is what must come back, and it differs from `in` where the form loses
            // precision. 8-bit drops the low byte: 1000 / 256 is cut to 3, which reads as 768. The
            // float results fit writing sample / 32768 and reading × 32767, cut towards zero:
            // 12345 comes back as 12344 and -32768 as -32767.
            const struct
            {
                WavSampleFormat format;
                int16 in;
                int16 out;
            } values[] = {
                {WavSampleFormat::Signed16, 32767, 32767}, {WavSampleFormat::Signed16, -32768, -32768},
                {WavSampleFormat::Unsigned8, 1000, 768},   {WavSampleFormat::Unsigned8, -32768, -32768},
                {WavSampleFormat::Unsigned8, 32767, 32512}, {WavSampleFormat::Float32, 32767, 32766},
                {WavSampleFormat::Float32, -32768, -32767}, {WavSampleFormat::Float32, 0, 0},
                {WavSampleFormat::Float32, 12345, 12344},
            };
            for (const auto& v : values)
            {
                Wave wave(2, 8000);
                // The value sits once on the left and once on the right, with silence beside it,
                // so swapped or mixed channels are noticed.
                wave[0] = WaveSample(v.in, 0);
                wave[1] = WaveSample(0, v.in);
                const Bytes bytes = Encode(wave, v.format);
                if (v.format == WavSampleFormat::Unsigned8 && v.in == 1000)
                {
                    // Byte 44 is the first after the header. 8-bit samples are stored with 128 as
                    // silence, so 3 becomes 131.
                    EXPECT_EQ(bytes[44], 131u);
                }
                const Wave back = Decode(bytes);
                ASSERT_EQ(back.size(), 2u);
                EXPECT_EQ(back.samplingRate(), 8000u);
                EXPECT_EQ(back[0], WaveSample(v.out, 0)) << v.in;
                EXPECT_EQ(back[1], WaveSample(0, v.out)) << v.in;
            }

            // A whole tone at each end of the rate range survives 16-bit writing unchanged.
            for (const uint32 rate : {4000u, 44100u, 192000u})
            {
                // The two channels have different levels and opposite signs, so an exchange of
                // left and right cannot pass as equal.
                const Wave tone = test::Tone(440.0, 0.3, rate, 0.9, -0.5);
                const Wave back = Decode(Encode(tone, WavSampleFormat::Signed16));
                EXPECT_EQ(back.samplingRate(), rate);
                // std::equal reads as many frames from `back` as `tone` has, so the sizes must
                // agree first.
                ASSERT_EQ(back.size(), tone.size());
                EXPECT_TRUE(std::equal(tone.begin(), tone.end(), back.begin())) << rate;
            }
        }

        TEST(WAVECodecTest, ClosedWriterIsRefused)
        {
            BinaryWriter closed;
            // The wave has four frames, so the refusal comes from the writer that was never opened
            // and not from an empty wave.
            EXPECT_FALSE(EncodeWAVE(Wave(4), closed, WavSampleFormat::Signed16));
        }
    }
}

namespace zarn::test
{
    namespace
    {
        // With the catalogue loaded, the refusal messages read as the catalogue has them.
        using WAVECodecLogged = EngineTest;

        TEST_F(WAVECodecLogged, RefusalMessagesComeFromTheCatalogue)
        {
            // Loads what the logger needs for the real texts; the messages compared below depend
            // on it, so the test ends here if it fails.
            ASSERT_TRUE(startLogger());
            LogCapture log;
            Bytes bytes;
            // The header is written out by hand, because the chunk builders belong to the other
            // test group's unnamed namespace.
            PutText(bytes, "RIFF");
            PutLE(bytes, 40, 4);
            PutText(bytes, "WAVEfmt ");
            PutLE(bytes, 16, 4);
            for (const uint64 field : {uint64{1}, uint64{2}})
            {
                // The format tag 1, plain PCM, and then two channels.
                PutLE(bytes, field, 2);
            }
            PutLE(bytes, 44100, 4);
            // Two channels of 4 bytes make 8 bytes a frame, consistent with the 32 bits below, so
            // only the combination of plain PCM and 32 bits is refused.
            PutLE(bytes, 44100 * 8, 4);
            PutLE(bytes, 8, 2);
            PutLE(bytes, 32, 2);
            PutText(bytes, "data");
            // The data chunk is empty, which shows that the form is judged before the amount of
            // sound.
            PutLE(bytes, 0, 4);
            ByteArray reader = Reader(bytes);
            EXPECT_TRUE(DecodeWAVE(reader).isEmpty());
            ASSERT_EQ(log.entries.size(), 2u);
            EXPECT_EQ(log.entries[0].index, 65u);
            // The text is the catalogue's entry 65, compared in full, so editing that entry means
            // editing this line too.
            EXPECT_EQ(log.entries[0].text, L"対応していない WAVE ファイルの形式です。");
            // The details are in a fixed order: tag, channels, bits. They are compared exactly,
            // where the test without the catalogue only looks for the numbers.
            EXPECT_EQ(log.entries[1].text, L"Format ID: 1, Channels: 2, bitsWidth: 32");
            EXPECT_EQ(log.entries[1].level, LogLevel::Fail);
        }
    }
}
