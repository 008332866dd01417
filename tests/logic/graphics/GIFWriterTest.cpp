// The engine's GIF writers: exact stream and frame bytes, the LZW coder (checked by a small
// decoder here, which also reads the frames' indices back), difference and full frames, the
// animated writer's life cycle, and files decoded back through GDI+ frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/foundation/BinaryWriter.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/AnimatedGIFWriter.hpp"
#include "engine/graphics/image/CGDIPlus.hpp"
#include "engine/graphics/image/GIFWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/logic/graphics/CodecFixtures.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // One image block of a GIF as this test reads it.
        struct Frame
        {
            uint8 packed = 0;  // of the graphic control extension
            uint32 delay = 0;
            uint32 width = 0;
            uint32 height = 0;
            Bytes palette;     // 3 bytes per entry
            std::vector<uint32> indices;
            // Where clear codes stood in the code stream (after how many codes), and their width.
            std::vector<std::pair<std::size_t, int32>> clears;
        };

        // A plain GIF LZW decoder: the table grows by one entry per code after the first, the
        // width grows when the next code reaches 2^width (up to 12).
        bool DecodeLZW(const Bytes& data, int32 minimum, Frame& frame)
        {
            const uint32 clear = 1u << minimum;
            const uint32 end = clear + 1;
            std::vector<Bytes> table;
            int32 width = minimum + 1;
            const auto reset = [&] {
                table.assign(clear + 2, Bytes());
                for (uint32 i = 0; i < clear; ++i)
                {
                    table[i] = Bytes{uint8(i)};
                }
                width = minimum + 1;
            };
            reset();
            std::size_t bit = 0;
            std::size_t count = 0;
            int64 previous = -1;
            while (bit + width <= data.size() * 8)
            {
                uint32 code = 0;
                for (int32 i = 0; i < width; ++i, ++bit)
                {
                    code |= uint32((data[bit / 8] >> (bit % 8)) & 1) << i;
                }
                ++count;
                if (code == clear)
                {
                    frame.clears.push_back({count, width});
                    reset();
                    previous = -1;
                    continue;
                }
                if (code == end)
                {
                    return true;
                }
                Bytes entry;
                if (code < table.size())
                {
                    entry = table[code];
                    if (previous >= 0)
                    {
                        Bytes added = table[std::size_t(previous)];
                        added.push_back(entry[0]);
                        table.push_back(added);
                    }
                }
                else if (code == table.size() && previous >= 0)
                {
                    entry = table[std::size_t(previous)];
                    entry.push_back(entry[0]);
                    table.push_back(entry);
                }
                else
                {
                    return false;
                }
                for (uint8 index : entry)
                {
                    frame.indices.push_back(index);
                }
                previous = code;
                if (table.size() == (std::size_t(1) << width) && width < 12)
                {
                    ++width;
                }
            }
            return false;
        }

        // The frames of a GIF written by the engine; false for anything it does not write.
        bool ParseGIF(const Bytes& bytes, std::vector<Frame>& frames, bool& looping)
        {
            looping = false;
            if (bytes.size() < 19 || std::string(bytes.begin(), bytes.begin() + 6) != "GIF89a")
            {
                return false;
            }
            std::size_t at = 19;
            Frame frame;
            while (at < bytes.size())
            {
                const uint8 kind = bytes[at++];
                if (kind == 0x3B)
                {
                    return at == bytes.size();
                }
                if (kind == 0x21 && bytes[at] == 0xFF)
                {
                    looping = true;
                    at += 1 + 1 + 11;
                    while (bytes[at] != 0)
                    {
                        at += bytes[at] + 1;
                    }
                    ++at;
                    continue;
                }
                if (kind == 0x21 && bytes[at] == 0xF9)
                {
                    frame.packed = bytes[at + 2];
                    frame.delay = bytes[at + 3] | (bytes[at + 4] << 8);
                    at += 7;
                    continue;
                }
                if (kind != 0x2C)
                {
                    return false;
                }
                frame.width = bytes[at + 4] | (bytes[at + 5] << 8);
                frame.height = bytes[at + 6] | (bytes[at + 7] << 8);
                const uint8 packed = bytes[at + 8];
                at += 9;
                const std::size_t entries = std::size_t(1) << ((packed & 7) + 1);
                frame.palette.assign(bytes.begin() + at, bytes.begin() + at + entries * 3);
                at += entries * 3;
                const int32 minimum = bytes[at++];
                Bytes data;
                while (bytes[at] != 0)
                {
                    data.insert(data.end(), bytes.begin() + at + 1, bytes.begin() + at + 1 + bytes[at]);
                    at += bytes[at] + 1;
                }
                ++at;
                if (!DecodeLZW(data, minimum, frame))
                {
                    return false;
                }
                frames.push_back(frame);
                frame = Frame();
            }
            return false;
        }

        std::vector<Frame> Frames(const Bytes& bytes)
        {
            std::vector<Frame> frames;
            bool looping = false;
            EXPECT_TRUE(ParseGIF(bytes, frames, looping));
            return frames;
        }

        Color PaletteColor(const Frame& frame, uint32 index)
        {
            return Color(frame.palette[index * 3], frame.palette[index * 3 + 1], frame.palette[index * 3 + 2], 255);
        }

        // A registry with GDI+ started, for decoding the files back.
        class GIFWriterTest : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                engine = std::make_unique<ZarnetEngine>();
                ASSERT_TRUE(GetGDIPlus()->init());
            }
            void TearDown() override { engine.reset(); }

            std::unique_ptr<ZarnetEngine> engine;
        };
    }

    TEST(GIFWriter, StreamHeaderWithAndWithoutTheLoopingBlock)
    {
        MemoryWriter still;
        gifIO::Writer writer;
        ASSERT_TRUE(gifIO::BeginStream(writer, still, 0x1234, 0x0102, 0, 8, false));
        EXPECT_EQ(Collected(still), (Bytes{'G', 'I', 'F', '8', '9', 'a', 0x34, 0x12, 0x02, 0x01, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0}));
        MemoryWriter animated;
        ASSERT_TRUE(gifIO::BeginStream(writer, animated, 3, 2, 10, 8, true));
        const Bytes bytes = Collected(animated);
        ASSERT_EQ(bytes.size(), 38u);
        EXPECT_EQ(Bytes(bytes.begin() + 19, bytes.end()),
                  (Bytes{0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0}));
        EXPECT_TRUE(gifIO::EndStream(writer));
        EXPECT_FALSE(gifIO::EndStream(writer)) << "ended streams are not started";
    }

    TEST(GIFWriter, OneRedPixelByteForByte)
    {
        Image red(1, 1, Color(255, 0, 0, 255));
        MemoryWriter memory;
        ASSERT_TRUE(gifIO::Encode(red, memory));
        Bytes expected{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0};
        expected.insert(expected.end(), {0x21, 0xF9, 0x04, 0x05, 0, 0, 0, 0});
        expected.insert(expected.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87});
        Bytes palette(256 * 3, 0);
        // The split runs down the right edge of the tree: the one colour lands in the last entry.
        palette[255 * 3] = 255;
        expected.insert(expected.end(), palette.begin(), palette.end());
        // Clear (256), index 255, clear, end (257), 9 bits each.
        expected.insert(expected.end(), {8, 0x05, 0x00, 0xFF, 0x01, 0x0C, 0x08, 0x00, 0x3B});
        EXPECT_EQ(Collected(memory), expected);
    }

    TEST(GIFWriter, RefusalsAndShortWrites)
    {
        gifIO::Writer writer;
        MemoryWriter memory;
        const Image image = NoiseImage(4, 4, 1);
        const uint8* pixels = reinterpret_cast<const uint8*>(image.data());
        EXPECT_FALSE(gifIO::WriteFrame(writer, pixels, 4, 4, 0, 3, 8, false)) << "not started";
        EXPECT_FALSE(gifIO::BeginStream(writer, memory, 8193, 1, 0, 8, false));
        EXPECT_FALSE(gifIO::BeginStream(writer, memory, 0, 1, 0, 8, false));
        EXPECT_EQ(memory.size(), 0);
        EXPECT_FALSE(gifIO::WriteFrame(writer, pixels, 4, 4, 0, 3, 8, false)) << "a refused start leaves it unstarted";

        ASSERT_TRUE(gifIO::BeginStream(writer, memory, 4, 4, 0, 8, false));
        const int64 started = memory.size();
        // The frame buffer was sized for 4 x 4: other sizes are refused and write nothing.
        const Image larger = NoiseImage(8, 8, 1);
        EXPECT_FALSE(gifIO::WriteFrame(writer, reinterpret_cast<const uint8*>(larger.data()), 8, 8, 0, 3, 8, false));
        EXPECT_FALSE(gifIO::WriteFrame(writer, pixels, 2, 4, 0, 3, 8, false));
        EXPECT_EQ(memory.size(), started);
        EXPECT_TRUE(gifIO::WriteFrame(writer, pixels, 4, 4, 0, 3, 8, false));
        EXPECT_TRUE(gifIO::EndStream(writer));

        ShortWriter header(18);
        EXPECT_FALSE(gifIO::BeginStream(writer, header, 4, 4, 0, 8, false));
        for (const int64 limit : {19, 30, 400, 800})
        {
            ShortWriter cut(limit);
            EXPECT_FALSE(gifIO::Encode(image, cut)) << limit;
        }
        MemoryWriter whole;
        ASSERT_TRUE(gifIO::Encode(image, whole));
        ShortWriter lastByte(whole.size() - 1);
        EXPECT_FALSE(gifIO::Encode(image, lastByte));
    }

    // 128 x 128 pixels of noise make far more than 4096 codes: a clear code when the last code
    // reaches 4095, written with 12 bits, after which coding starts again at 9 bits.
    TEST(GIFWriter, LZWClearsTheTableAtCode4095)
    {
        const Image noise = NoiseImage(128, 128, 7);
        Image opaque = noise;
        for (Color& pixel : opaque)
        {
            pixel.a = 255;
        }
        MemoryWriter memory;
        ASSERT_TRUE(gifIO::Encode(opaque, memory));
        const std::vector<Frame> frames = Frames(Collected(memory));
        ASSERT_EQ(frames.size(), 1u);
        const Frame& frame = frames[0];
        ASSERT_EQ(frame.indices.size(), 128u * 128u);
        ASSERT_GE(frame.clears.size(), 3u) << "the first, at least one in the middle, the one before the end";
        EXPECT_EQ(frame.clears[0], (std::pair<std::size_t, int32>{1, 9}));
        // The table holds 258 entries after a clear and gains one per code after the first, so
        // code 4095 is made by the 3838th code after it; the clear follows at 12 bits.
        EXPECT_EQ(frame.clears[1], (std::pair<std::size_t, int32>{1 + 3839, 12}));
        // Every index maps back to a colour close to its pixel.
        int32 worst = 0;
        for (std::size_t i = 0; i < frame.indices.size(); ++i)
        {
            const Color c = PaletteColor(frame, frame.indices[i]);
            const Color& p = opaque.data()[i];
            worst = std::max({worst, std::abs(c.r - p.r), std::abs(c.g - p.g), std::abs(c.b - p.b)});
        }
        EXPECT_LE(worst, 80);
    }

    // One colour codes runs of growing length. At these sizes the last code takes the decoder's
    // table (which gains an entry for it too) to 512, 1024 or 2048 entries, so the clear code
    // after it is read one bit wider than the codes before; 179 x 179 stops short of that. Every
    // frame must read through to its end code, a repeated difference frame (all transparent)
    // as well.
    TEST(GIFWriter, TheTrailingClearCodeIsAsWideAsTheDecoderReadsIt)
    {
        struct Case
        {
            int32 width;
            int32 height;
            int32 clearWidth;
        };
        const Case cases[] = {{179, 179, 9}, {180, 180, 10}, {240, 135, 10}, {542, 542, 11}, {1600, 1002, 12}};
        for (const Case& c : cases)
        {
            const Image solid(c.width, c.height, Color(10, 20, 30, 255));
            MemoryWriter memory;
            gifIO::Writer writer;
            ASSERT_TRUE(gifIO::BeginStream(writer, memory, c.width, c.height, 1, 8, false));
            for (int32 i = 0; i < 2; ++i)
            {
                ASSERT_TRUE(gifIO::WriteFrame(writer, reinterpret_cast<const uint8*>(solid.data()), c.width, c.height,
                                              1, gifIO::DifferenceFrames, 8, false));
            }
            ASSERT_TRUE(gifIO::EndStream(writer));
            std::vector<Frame> frames;
            bool looping = false;
            ASSERT_TRUE(ParseGIF(Collected(memory), frames, looping)) << c.width << "x" << c.height;
            ASSERT_EQ(frames.size(), 2u);
            for (std::size_t f = 0; f < frames.size(); ++f)
            {
                const Frame& frame = frames[f];
                ASSERT_EQ(frame.indices.size(), std::size_t(c.width) * std::size_t(c.height)) << c.width;
                ASSERT_FALSE(frame.clears.empty());
                EXPECT_EQ(frame.clears.back().second, c.clearWidth) << c.width << "x" << c.height;
                const uint32 expected = f == 0 ? frame.indices[0] : 0u;
                EXPECT_EQ(std::count(frame.indices.begin(), frame.indices.end(), expected),
                          std::ptrdiff_t(frame.indices.size()))
                    << c.width << "x" << c.height << " frame " << f;
            }
            EXPECT_EQ(PaletteColor(frames[0], frames[0].indices[0]), Color(10, 20, 30, 255));
        }
    }

    TEST(GIFWriter, TranslucentPixelsBecomeTheTransparentIndex)
    {
        Image image(4, 2, Color(10, 200, 30, 255));
        image.at(1, 0) = Color(10, 200, 30, 254);
        image.at(3, 1) = Color(250, 0, 0, 0);
        for (const bool dither : {false, true})
        {
            MemoryWriter memory;
            gifIO::Writer writer;
            ASSERT_TRUE(gifIO::BeginStream(writer, memory, 4, 2, 0, 8, dither));
            ASSERT_TRUE(gifIO::WriteFrame(writer, reinterpret_cast<const uint8*>(image.data()), 4, 2, 0, 3, 8, dither));
            ASSERT_TRUE(gifIO::EndStream(writer));
            const std::vector<Frame> frames = Frames(Collected(memory));
            ASSERT_EQ(frames.size(), 1u);
            const Frame& frame = frames[0];
            EXPECT_EQ(frame.packed, 0x09);
            EXPECT_EQ(frame.indices[1], 0u) << dither;
            EXPECT_EQ(frame.indices[7], 0u) << dither;
            EXPECT_NE(frame.indices[0], 0u) << dither;
            EXPECT_EQ(PaletteColor(frame, frame.indices[0]), Color(10, 200, 30, 255)) << dither;
            EXPECT_EQ(PaletteColor(frame, 0), Color(0, 0, 0, 255));
        }
    }

    TEST_F(GIFWriterTest, AnimatedWriterLifeCycle)
    {
        TempFolder folder;
        AnimatedGIFWriter writer;
        EXPECT_FALSE(writer.isOpen());
        EXPECT_EQ(writer.frameSize(), (Size{0, 0}));
        EXPECT_FALSE(writer.writeFrame(Image(320, 240), 5));
        EXPECT_FALSE(writer.close());

        const String path = folder.path(L"rec/clip.gif");
        ASSERT_TRUE(writer.open(path, Size{320, 240}));
        EXPECT_FALSE(writer.open(folder.path(L"other.gif"), Size{320, 240})) << "already open";
        EXPECT_TRUE(writer.isOpen());
        EXPECT_EQ(writer.frameSize(), (Size{320, 240}));
        EXPECT_FALSE(writer.writeFrame(Image(321, 240), 5));
        EXPECT_EQ(writer.frameCount(), 0u);
        EXPECT_TRUE(writer.writeFrame(Image(320, 240, Color(0, 0, 255, 255)), 5));
        EXPECT_EQ(writer.frameCount(), 1u);
        // Copies share the writer.
        AnimatedGIFWriter copy = writer;
        EXPECT_TRUE(copy.writeFrame(Image(320, 240, Color(255, 255, 0, 255)), 7));
        EXPECT_EQ(writer.frameCount(), 2u);
        EXPECT_TRUE(writer.close());
        EXPECT_EQ(writer.frameCount(), 0u);
        EXPECT_EQ(copy.frameSize(), (Size{0, 0}));
        const Bytes file = ReadFileBytes(path);
        EXPECT_FALSE(writer.close());
        EXPECT_EQ(ReadFileBytes(path), file) << "a second close writes nothing";
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.back(), 0x3B);

        std::vector<Frame> frames;
        bool looping = false;
        ASSERT_TRUE(ParseGIF(file, frames, looping));
        EXPECT_TRUE(looping);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].delay, 5u);
        EXPECT_EQ(frames[1].delay, 7u);

        const std::vector<Image> decoded = GetGDIPlus()->decodeGIFFrames(path);
        ASSERT_EQ(decoded.size(), 2u);
        EXPECT_EQ(decoded[0].size(), (Size{320, 240}));
        EXPECT_EQ(decoded[0].at(100, 100), Color(0, 0, 255, 255));
        EXPECT_EQ(decoded[1].at(319, 239), Color(255, 255, 0, 255));

        // An open writer closes when its last copy goes.
        {
            AnimatedGIFWriter scoped;
            ASSERT_TRUE(scoped.open(folder.path(L"scoped.gif"), Size{2, 2}));
            EXPECT_TRUE(scoped.writeFrame(Image(2, 2, Color(1, 2, 3, 255)), 1));
        }
        const Bytes scoped = ReadFileBytes(folder.path(L"scoped.gif"));
        ASSERT_FALSE(scoped.empty());
        EXPECT_EQ(scoped.back(), 0x3B);
        EXPECT_EQ(Frames(scoped).size(), 1u);

        AnimatedGIFWriter bad;
        EXPECT_FALSE(bad.open(folder.path(L"bad?name.gif"), Size{2, 2}));
        EXPECT_FALSE(bad.isOpen());
        EXPECT_FALSE(bad.open(folder.path(L"zero.gif"), Size{0, 2}));
    }

    // Full frames (mode 3) stand alone and are disposed; difference frames (mode 2) write what
    // did not change as the transparent index over the frame before.
    TEST_F(GIFWriterTest, FullAndDifferenceFrames)
    {
        TempFolder folder;
        // One colour, so that the frame as written equals the frame given.
        const Image first(16, 8, Color(40, 80, 120, 255));
        Image second = first;
        for (uint32 x = 0; x < 4; ++x)
        {
            second.at(x, 2) = Color(255, 0, 255, 255);
        }
        for (const bool full : {true, false})
        {
            const String path = folder.path(full ? L"full.gif" : L"difference.gif");
            AnimatedGIFWriter writer;
            ASSERT_TRUE(writer.open(path, Size{16, 8}, full, false));
            ASSERT_TRUE(writer.writeFrame(first, 2));
            ASSERT_TRUE(writer.writeFrame(first, 2));
            ASSERT_TRUE(writer.writeFrame(second, 2));
            ASSERT_TRUE(writer.close());
            const std::vector<Frame> frames = Frames(ReadFileBytes(path));
            ASSERT_EQ(frames.size(), 3u);
            for (const Frame& frame : frames)
            {
                EXPECT_EQ(frame.packed, full ? 0x09 : 0x05);
            }
            std::size_t transparent = 0;
            for (uint32 index : frames[1].indices)
            {
                transparent += index == 0;
            }
            EXPECT_EQ(transparent, full ? 0u : 16u * 8u) << "the repeated frame";
            transparent = 0;
            for (uint32 index : frames[2].indices)
            {
                transparent += index == 0;
            }
            EXPECT_EQ(transparent, full ? 0u : 16u * 8u - 4u) << "the frame with four new pixels";
            if (!full)
            {
                EXPECT_EQ(PaletteColor(frames[2], frames[2].indices[2 * 16]), Color(255, 0, 255, 255));
            }

            const std::vector<Image> decoded = GetGDIPlus()->decodeGIFFrames(path);
            ASSERT_EQ(decoded.size(), 3u);
            EXPECT_EQ(decoded[2].at(1, 2), Color(255, 0, 255, 255)) << full;
            // A difference frame shows the frame before through its transparent pixels.
            EXPECT_EQ(decoded[1].at(8, 4), Color(40, 80, 120, 255)) << full;
            EXPECT_EQ(decoded[2].at(8, 4), Color(40, 80, 120, 255)) << full;
            EXPECT_TRUE(SamePixels(decoded[0], first)) << full;
        }
    }

    TEST_F(GIFWriterTest, StillGIFsThroughTheEngineWriterAndThroughGDIPlus)
    {
        TempFolder folder;
        const Image image(3, 2, Color(255, 0, 0, 255));
        const String own = folder.path(L"own.gif");
        ASSERT_TRUE(gifIO::Save(image, own, false));
        EXPECT_TRUE(SamePixels(Image(own), image)) << "decoded through GDI+";
        EXPECT_FALSE(gifIO::Save(Image(), own, false));

        // The dispatch saves GIF through GDI+. Wine's GIF encoder reports success but writes a
        // file without palette or pixels; the component then writes the engine's GIF instead.
        // Either way the file holds the picture.
        LogCapture log;
        const String viaGDIPlus = folder.path(L"new folder/gdiplus.gif");
        EXPECT_TRUE(image.save(viaGDIPlus));
        EXPECT_TRUE(FileSystem::Exists(viaGDIPlus));
        EXPECT_TRUE(SamePixels(Image(viaGDIPlus), image));
        for (const LogCapture::Entry& entry : log.entries)
        {
            EXPECT_GT(entry.level, LogLevel::Fail) << entry.text;
        }
    }
}
