// Damaged input, every reader: for each parser a valid fixture, then its damaged copies (cuts,
// bit flips, extreme bytes and fields, from a fixed seed). Each copy is decoded or refused, a
// refusal with a logged error where the reader logs them, without a crash, an escaped exception
// or an allocation of what a damaged header claims. A new reader gets the same by a line in
// Parsers().

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/codecs/CMP3.hpp"
#include "engine/audio/codecs/OggVorbisCodec.hpp"
#include "engine/audio/codecs/OpusCodec.hpp"
#include "engine/audio/codecs/WAVECodec.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/INIReader.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/foundation/TextReader.hpp"
#include "engine/foundation/zip/ZIPReader.hpp"
#include "engine/graphics/image/BMPCodec.hpp"
#include "engine/graphics/image/CGDIPlus.hpp"
#include "engine/graphics/image/DDSCodec.hpp"
#include "engine/graphics/image/GIFWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/JPEG2000Codec.hpp"
#include "engine/graphics/image/JPEGCodec.hpp"
#include "engine/graphics/image/PNGCodec.hpp"
#include "engine/graphics/image/TGACodec.hpp"
#include "engine/graphics/image/WebPCodec.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/support/DamagedInput.hpp"
#include "tests/support/PeakMemory.hpp"
#include "tests/support/TestFolder.hpp"

namespace zarn
{
    namespace
    {
        using test::Bytes;

        // One row of the table in Parsers(). The parameterised test calls fixture once, checks
        // that parse accepts the result, then gives parse each damaged copy of it.
        struct Parser
        {
            // Also the last part of the test's name, so it must be unique in the table and hold
            // only characters GoogleTest accepts there.
            const char* name;
            // The valid input the copies are made from.
            std::function<Bytes()> fixture;
            // Reads the input as the engine does; true when it was decoded.
            std::function<bool(const Bytes&)> parse;
            // Whether a refusal must come with a logged error (some readers only report by result).
            bool logsRefusals = true;
        };

        // Works on a copy of the bytes, so the caller's input stays intact whatever the reader
        // does with its own array.
        ByteArray Reader(const Bytes& bytes)
        {
            return ByteArray(Bytes(bytes));
        }

        // Reads the whole stream. A short read gives the same empty result as an empty stream, so
        // a caller that needs the content has to check for emptiness.
        Bytes AllOf(IReader& reader)
        {
            // A negative size is treated as zero; cast directly to size_t, it would ask for an
            // enormous buffer.
            Bytes bytes(static_cast<std::size_t>(std::max<int64>(reader.size(), 0)));
            if (!bytes.empty() && reader.read(bytes.data(), 0, reader.size()) != reader.size())
            {
                bytes.clear();
            }
            return bytes;
        }

        // A resource that cannot be read comes back empty, which the tests catch by asserting that
        // their input is not empty.
        Bytes ResourceBytes(const wchar_t* path)
        {
            BinaryReader reader(path);
            return AllOf(reader);
        }

        Bytes ArchiveMember(const wchar_t* archive, const wchar_t* member)
        {
            // The FileArchive is a temporary and is gone after this statement, so the member's
            // reader has to work without it in the next one.
            ArchivedFileReader reader = FileArchive(archive).load(member);
            return AllOf(reader);
        }

        // Adapts an image decoder to Parser::parse. An empty image is how these decoders report a
        // refusal, so a non-empty one counts as decoded. The decoder is captured by value because
        // the returned function outlives this call.
        template <class Decode>
        std::function<bool(const Bytes&)> ImageParser(Decode decode)
        {
            return [decode](const Bytes& bytes) {
                ByteArray reader = Reader(bytes);
                return !decode(reader).isEmpty();
            };
        }

        // The same adapter for the audio decoders, where a wave without frames is the refusal.
        template <class Decode>
        std::function<bool(const Bytes&)> WaveParser(Decode decode)
        {
            return [decode](const Bytes& bytes) {
                ByteArray reader = Reader(bytes);
                return !decode(reader).isEmpty();
            };
        }

        // The frame count is worked out here and truncated: 0.5 s at 48000 gives 24000 frames. The
        // amplitude of 0.4 stays well below saturation.
        Wave Tone(double seconds, uint32 rate)
        {
            return Wave(static_cast<uint32>(seconds * rate), [](double t) { return 0.4 * std::sin(2.0 * 3.14159265358979 * 440.0 * t); },
                        rate);
        }

        // Turns what an encoder wrote into plain bytes, the form in which the damaged copies are
        // made.
        Bytes Written(MemoryWriter& writer)
        {
            ByteArray bytes = writer.retrieve();
            return AllOf(bytes);
        }

        // A small picture with every channel varying, for the engine's own encoders.
        Image Pattern()
        {
            Image image(12, 8);
            for (uint32 y = 0; y < 8; ++y)
            {
                for (uint32 x = 0; x < 12; ++x)
                {
                    // The largest products are 220, 210 and 231, and alpha falls only to 178, so
                    // no channel wraps within the 12 × 8 pixels. A larger picture would need other
                    // factors.
                    image.at(x, y) = Color(uint8(x * 20), uint8(y * 30), uint8(x * y * 3), uint8(255 - x * 7));
                }
            }
            return image;
        }

        // Builds a fixture from an encoder. The encoding waits until the test calls the fixture,
        // and a failed encoding yields no bytes, which the test reports as an empty fixture
        // instead of running on nothing.
        template <class Encode>
        std::function<Bytes()> EncodedPattern(Encode encode)
        {
            return [encode] {
                MemoryWriter writer;
                return encode(Pattern(), writer) ? Written(writer) : Bytes();
            };
        }

        // GDI+ started once for the GIF readers and left running until the process ends.
        CGDIPlus* StartedGDIPlus()
        {
            // The static is initialised by the first call only. If the start fails, null is
            // remembered and returned from then on, so callers check the pointer before they use
            // it; the GIF rows then fail on their intact fixture.
            static CGDIPlus* const gdiPlus = [] {
                CGDIPlus* started = new CGDIPlus;
                return started->init() ? started : nullptr;
            }();
            return gdiPlus;
        }

        // Three frames of the pattern, each shifted by a row, as the engine's animated writer
        // makes them (difference frames).
        Bytes AnimatedPattern()
        {
            const Image pattern = Pattern();
            MemoryWriter memory;
            gifIO::Writer writer;
            if (!gifIO::BeginStream(writer, memory, pattern.width(), pattern.height(), 5, 8, false))
            {
                return {};
            }
            for (uint32 shift = 0; shift < 3; ++shift)
            {
                Image frame(int32(pattern.width()), int32(pattern.height()));
                for (uint32 y = 0; y < pattern.height(); ++y)
                {
                    for (uint32 x = 0; x < pattern.width(); ++x)
                    {
                        // Row y takes row y + shift of the pattern, wrapping at the bottom: with
                        // shift 1, row 7 shows row 0. Every row therefore changes from one frame
                        // to the next, and the difference frames have something to store.
                        frame.at(x, y) = pattern.at(x, (y + shift) % pattern.height());
                        // The pattern's alpha varies, so it is overwritten to make every frame
                        // fully opaque.
                        frame.at(x, y).a = 255;
                    }
                }
                gifIO::WriteFrame(writer, reinterpret_cast<const uint8*>(frame.data()), frame.width(), frame.height(), 5,
                                  gifIO::DifferenceFrames, 8, false);
            }
            return gifIO::EndStream(writer) ? Written(memory) : Bytes();
        }

        // Holds a comment, several sections, and keys with and without spaces around the equals
        // sign, so that damage can fall on each kind of syntax.
        const char* const INIText =
            "; the engine's settings\r\n"
            "[Logger]\r\n"
            "OutputLevel=info\r\n"
            "bAsciiArt=false\r\n"
            "[D3D11]\r\n"
            "uAdapterIndex = 0\r\n"
            "eDriverType=hardware\r\n"
            "[Window]\r\n"
            "bDisplaySplash=true\r\n";

        // The table is built on first use and lives until the process ends, so references into it
        // stay valid. It is already needed when the tests are registered, for their number and
        // names; the fixtures are functions and therefore run only inside their own test.
        const std::vector<Parser>& Parsers()
        {
            static const std::vector<Parser> parsers = {
                {"Archive", [] { return ResourceBytes(L"/30100"); },
                 [](const Bytes& bytes) {
                     const FileArchive archive(std::make_shared<ByteArray>(Reader(bytes)));
                     if (!archive.isOpened())
                     {
                         return false;
                     }
                     // Opening alone would touch only part of the input, so every listed member is
                     // loaded and read as well. What the members yield is dropped: once the
                     // archive opens, the copy counts as decoded, even if a member turns out
                     // unreadable.
                     for (const String& name : archive.list())
                     {
                         ArchivedFileReader member = archive.load(name);
                         AllOf(member);
                     }
                     return true;
                 }},
                // The ZIP reader reports by its results; the font and cache code that use it log.
                {"ZIP", [] { return ResourceBytes(L"/30550"); },
                 [](const Bytes& bytes) {
                     ZIPReader archive;
                     if (!archive.open(std::make_shared<ByteArray>(Reader(bytes))))
                     {
                         return false;
                     }
                     // Extracts each entry for the same reason, so damaged entry data is reached
                     // as well as the directory; the results do not change the verdict.
                     for (uint32 i = 0; i < archive.size(); ++i)
                     {
                         archive.extractToMemory(i);
                     }
                     return true;
                 },
                 false},
                {"INI", [] { return Bytes(INIText, INIText + std::strlen(INIText)); },
                 [](const Bytes& bytes) {
                     // This reader is given a path, so each copy passes through a file in the
                     // current directory, under one name for all copies.
                     test::WriteFileBytes(L"damaged.ini", bytes);
                     INIReader ini;
                     return ini.open(L"damaged.ini");
                 }},
                {"Text", [] { return ArchiveMember(L"/30100", L"assets/text/diary-utf8.txt"); },
                 [](const Bytes& bytes) {
                     TextReader reader(Reader(bytes));
                     String text;
                     reader.readAll(text);
                     // The verdict is whether the reader is open after reading; the text itself is
                     // not compared, so changed characters still count as decoded.
                     return reader.isOpened();
                 }},
                {"PNG", [] { return ArchiveMember(L"/30200", L"png/texts.png"); }, ImageParser(&pngIO::Decode)},
                {"JPEG", [] { return ArchiveMember(L"/30200", L"jpeg/photo.jpg"); }, ImageParser(&jpegIO::Decode)},
                {"JPEG2000", [] { return ArchiveMember(L"/30200", L"jp2/rgb.jp2"); }, ImageParser(&jp2IO::Decode)},
                {"WebPLossless", [] { return ArchiveMember(L"/30200", L"webp/lossless.webp"); }, ImageParser(&webpIO::Decode)},
                {"WebPLossy", [] { return ArchiveMember(L"/30200", L"webp/lossy.webp"); }, ImageParser(&webpIO::Decode)},
                {"DDS", EncodedPattern([](const Image& i, IWriter& w) { return ddsIO::Encode(i, w, DDSFormat::Uncompressed); }),
                 ImageParser(&ddsIO::Decode), false},
                {"DDSBC3", EncodedPattern([](const Image& i, IWriter& w) { return ddsIO::Encode(i, w, DDSFormat::BC3); }),
                 ImageParser(&ddsIO::Decode), false},
                {"BMP", EncodedPattern(&bmpIO::Encode), ImageParser(&bmpIO::Decode), false},
                {"TGA", EncodedPattern(&tgaIO::Encode), ImageParser(&tgaIO::Decode), false},
                // GIF goes through GDI+, whose own failures are not logged (a refused walk is).
                {"GIF", EncodedPattern(&gifIO::Encode),
                 [](const Bytes& bytes) {
                     ByteArray reader = Reader(bytes);
                     // The null check comes first because GDI+ may not have started; the row is
                     // then refused, and not a crash.
                     return StartedGDIPlus() && !StartedGDIPlus()->decode(reader).isEmpty();
                 },
                 false},
                {"GIFFrames", &AnimatedPattern,
                 [](const Bytes& bytes) {
                     // The frame decoder takes a file name and not a stream, so the copy is
                     // written out first.
                     test::WriteFileBytes(L"damaged.gif", bytes);
                     return StartedGDIPlus() && !StartedGDIPlus()->decodeGIFFrames(L"damaged.gif").empty();
                 },
                 false},
                {"WAV", [] { return ResourceBytes(L"/30301"); }, WaveParser(&DecodeWAVE)},
                {"Vorbis",
                 [] {
                     MemoryWriter writer;
                     EncodeOggVorbis(Tone(0.5, 44100), writer, 40, none);
                     return Written(writer);
                 },
                 WaveParser(&DecodeOggVorbis)},
                {"Opus",
                 [] {
                     // With a fixed seed, anything the encoding draws from std::rand is the same
                     // in every run, so the damaged copies made from the fixture can be
                     // reproduced.
                     std::srand(1);
                     MemoryWriter writer;
                     EncodeOpus(Tone(0.5, 48000), writer, 64);
                     return Written(writer);
                 },
                 WaveParser(&DecodeOpus)},
                // Like libmpg123 itself, the MP3 component refuses without a message.
                {"MP3", [] { return ResourceBytes(L"/30310"); },
                 [](const Bytes& bytes) {
                     // One component serves all copies and is initialised once, on the first call.
                     // If that fails, every parse returns false, and the test stops at the intact
                     // fixture.
                     static CMP3 mp3;
                     static const bool available = mp3.init();
                     ByteArray reader = Reader(bytes);
                     return available && !mp3.decode(reader).isEmpty();
                 },
                 false},
            };
            return parsers;
        }

        // The parameter is an index into Parsers(), not the row itself, which keeps the parameter
        // a simple number to generate and print.
        class DamagedInput : public ::testing::TestWithParam<std::size_t>
        {
        };

        // The order matters: the intact fixture has to pass first, since refusals of the copies
        // would prove nothing about a reader that refuses everything.
        TEST_P(DamagedInput, IsDecodedOrRefusedWithoutHarm)
        {
            const Parser& parser = Parsers()[GetParam()];
            // Kept for the whole test, because the INI and GIFFrames rows write files by bare
            // name.
            test::TestFolder folder;
            // A memory query that returned zero would make the growth below zero too, and the
            // limit would pass without measuring anything.
            ASSERT_GT(test::PeakWorkingSet(), 0u);

            const Bytes original = parser.fixture();
            ASSERT_FALSE(original.empty());
            {
                // This capture has its own scope, so it has ended before the captures for the
                // copies begin.
                test::LogCapture log;
                ASSERT_TRUE(parser.parse(original)) << "the intact fixture is read";
            }

            // Made before the measurement, so that the memory of the copies themselves is not
            // counted against the reader.
            const std::vector<test::DamagedCopy> copies = test::DamagedCopies(original);
            uint32 decoded = 0;
            // The growth covers the whole loop, one figure for all copies; a single copy that
            // makes the reader allocate too much is enough to exceed the limit.
            const uint64 growth = test::PeakGrowth([&] {
                for (const test::DamagedCopy& copy : copies)
                {
                    // A new capture for each copy, so an error logged for an earlier one cannot
                    // excuse a silent refusal now.
                    test::LogCapture log;
                    if (parser.parse(copy.bytes))
                    {
                        ++decoded;
                        // Damage can fall where the format does not notice it, so a decoded copy
                        // is accepted without a look at its content or its log.
                        continue;
                    }
                    if (parser.logsRefusals)
                    {
                        bool logged = false;
                        for (const test::LogCapture::Entry& entry : log.entries)
                        {
                            // One entry at Fail, or at a numerically lower level, is enough;
                            // lesser messages do not explain a refusal.
                            logged = logged || entry.level <= LogLevel::Fail;
                        }
                        EXPECT_TRUE(logged) << copy.what << ": refused without a logged error";
                    }
                }
            });
            // Decoding a fixture of a few kilobytes needs a few megabytes; a damaged size or count
            // taken at its word needs hundreds.
            EXPECT_LT(growth, 128 * test::MiB);
            // Both counts go into the test report only. They are not checked, since how many
            // copies survive depends on the format.
            RecordProperty("decoded", static_cast<int>(decoded));
            RecordProperty("refused", static_cast<int>(copies.size() - decoded));
        }

        // Inputs the native fuzz targets found (kept among their seeds, tests/fuzz/seeds/; FILE
        // 30940-30943): Ogg Opus and Vorbis streams on which libopusfile and libvorbisfile lose memory
        // inside their own open. Each is decoded or refused with a logged error, and what it takes is
        // what its few kilobytes can decode to.
        TEST(FuzzFindings, AreDecodedOrRefusedWithALoggedError)
        {
            struct Finding
            {
                const wchar_t* resource;
                Wave (*decode)(IReader&);
            };
            const Finding findings[] = {
                {L"/30940", DecodeOpus},
                {L"/30941", DecodeOpus},
                {L"/30942", DecodeOggVorbis},
                {L"/30943", DecodeOggVorbis},
            };
            for (const Finding& finding : findings)
            {
                // Adding 1 skips the leading slash, so a failure names the resource as 30940 and
                // not /30940.
                SCOPED_TRACE(::testing::Message() << "FILE " << (finding.resource + 1));
                const Bytes bytes = ResourceBytes(finding.resource);
                // A failed assertion here ends the whole test, so the findings after it are not
                // tried.
                ASSERT_FALSE(bytes.empty());
                test::LogCapture log;
                bool decoded = false;
                // Measured for each finding on its own. The reader and the decoded wave are both
                // released inside the lambda, and only the verdict leaves it, through the captured
                // flag.
                const uint64 growth = test::PeakGrowth([&] {
                    ByteArray reader = Reader(bytes);
                    decoded = !finding.decode(reader).isEmpty();
                });
                bool logged = false;
                for (const test::LogCapture::Entry& entry : log.entries)
                {
                    logged = logged || entry.level <= LogLevel::Fail;
                }
                // Either outcome will do: a stream may decode in part and log an error as well.
                EXPECT_TRUE(decoded || logged) << "refused without a logged error";
                // Half of what the damaged copies are allowed, as only one stream is decoded per
                // measurement.
                EXPECT_LT(growth, 64 * test::MiB);
            }
        }

        // The range excludes its end, so the indices run from 0 to the last row. The name function
        // replaces the index in the test's name, so a failure shows PNG or Opus instead of a
        // number.
        INSTANTIATE_TEST_SUITE_P(EveryReader, DamagedInput, ::testing::Range<std::size_t>(0, Parsers().size()),
                                 [](const ::testing::TestParamInfo<std::size_t>& info) { return std::string(Parsers()[info.param].name); });
    }
}
