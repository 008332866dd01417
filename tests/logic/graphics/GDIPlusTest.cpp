// The GDI+ component: start-up and its encoders, decoding (first frame, every frame, bytes it
// cannot read), TIFF written by GDI+ and read back by libtiff, the savers' results
// and the cap on the memory an animation's frames may take.
#include <gtest/gtest.h>

#include <functional>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/CGDIPlus.hpp"
#include "engine/graphics/image/GIFStructure.hpp"
#include "engine/graphics/image/GIFWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/TIFFCodec.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/logic/graphics/CodecFixtures.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"
#include "tests/support/AllocationLimit.hpp"
#include "tests/support/PeakMemory.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // A frame of 1 x 1 pixel (index 1 of the global table) with its control extension.
        Bytes TinyFrame()
        {
            ByteBuilder b;
            b.u8(0x21).u8(0xF9).u8(4).u8(0x04).u16(1).u8(0).u8(0);
            b.u8(0x2C).u16(0).u16(0).u16(1).u16(1).u8(0);
            // Minimum code size 2: clear (4), index 1, end (5) in 3-bit codes.
            const uint32 codes = 4 | (1 << 3) | (5 << 6);
            b.u8(2).u8(2).u8(codes & 0xFF).u8(codes >> 8).u8(0);
            return b.bytes;
        }

        // A GIF of `frames` frames of 1 x 1 pixel: red (colour index 1 of a two-entry table).
        Bytes TinyFramesGIF(uint32 frames)
        {
            ByteBuilder b;
            b.text("GIF89a").u16(1).u16(1).u8(0x80).u8(0).u8(0);
            b.u8(0).u8(0).u8(0).u8(255).u8(0).u8(0);
            for (uint32 i = 0; i < frames; ++i)
            {
                b.append(TinyFrame());
            }
            b.u8(0x3B);
            return b.bytes;
        }

        // A side x side animation whose first frame covers it (one colour) and whose further
        // frames are single pixels.
        Bytes LargeAnimation(uint32 side, uint32 frames)
        {
            MemoryWriter memory;
            gifIO::Writer writer;
            EXPECT_TRUE(gifIO::BeginStream(writer, memory, side, side, 1, 8, false));
            const Image first{static_cast<int32>(side), static_cast<int32>(side), Color(0, 0, 255, 255)};
            EXPECT_TRUE(gifIO::WriteFrame(writer, reinterpret_cast<const uint8*>(first.data()), side, side, 1,
                                          gifIO::FullFrames, 8, false));
            Bytes bytes = Collected(memory);
            for (uint32 i = 1; i < frames; ++i)
            {
                const Bytes frame = TinyFrame();
                bytes.insert(bytes.end(), frame.begin(), frame.end());
            }
            bytes.push_back(0x3B);
            return bytes;
        }

        // A GIF of one 1 x 1 frame with neither a global nor a local colour table.
        Bytes NoColourTableGIF()
        {
            ByteBuilder b;
            b.text("GIF89a").u16(1).u16(1).u8(0).u8(0).u8(0);
            b.append(TinyFrame());
            b.u8(0x3B);
            return b.bytes;
        }

        // A GIF without a global colour table: a red 1 x 1 frame with a table of its own, then
        // one frame with none.
        Bytes SecondFrameWithoutATableGIF()
        {
            ByteBuilder b;
            b.text("GIF89a").u16(1).u16(1).u8(0).u8(0).u8(0);
            Bytes first = TinyFrame();
            // The descriptor's flags: a local table of two entries, black and red.
            first[8 + 9] = 0x80;
            first.insert(first.begin() + 8 + 10, {0, 0, 0, 255, 0, 0});
            b.append(first).append(TinyFrame());
            b.u8(0x3B);
            return b.bytes;
        }

        // A GIF of one frame after `count` one-byte comment blocks.
        Bytes CommentsGIF(uint32 count)
        {
            Bytes one = TinyFramesGIF(1);
            ByteBuilder b;
            b.append(Bytes(one.begin(), one.begin() + 19));
            for (uint32 i = 0; i < count; ++i)
            {
                b.u8(0x21).u8(0xFE).u8(1).u8('c').u8(0);
            }
            b.append(Bytes(one.begin() + 19, one.end()));
            return b.bytes;
        }

        // A GIF of one frame after one comment of `count` one-byte sub-blocks.
        Bytes CommentSubBlocksGIF(uint32 count)
        {
            Bytes one = TinyFramesGIF(1);
            ByteBuilder b;
            b.append(Bytes(one.begin(), one.begin() + 19)).u8(0x21).u8(0xFE);
            for (uint32 i = 0; i < count; ++i)
            {
                b.u8(1).u8('c');
            }
            b.u8(0).append(Bytes(one.begin() + 19, one.end()));
            return b.bytes;
        }

        // A 6 x 4 GIF whose only frame, 3 x 2 of opaque red with a transparent index in its
        // control extension, stands at (2, 1): the engine's writer makes the frame, the screen
        // and the frame's place are then set by hand.
        Bytes PlacedFrameGIF()
        {
            MemoryWriter memory;
            gifIO::Writer writer;
            EXPECT_TRUE(gifIO::BeginStream(writer, memory, 3, 2, 0, 8, false));
            const Image frame(3, 2, Color(255, 0, 0, 255));
            EXPECT_TRUE(gifIO::WriteFrame(writer, reinterpret_cast<const uint8*>(frame.data()), 3, 2, 0,
                                          gifIO::FullFrames, 8, false));
            EXPECT_TRUE(gifIO::EndStream(writer));
            Bytes bytes = Collected(memory);
            EXPECT_EQ(bytes[19], 0x21);
            EXPECT_EQ(bytes[22] & 1, 1) << "a transparent index";
            EXPECT_EQ(bytes[27], 0x2C);
            bytes[6] = 6;
            bytes[8] = 4;
            bytes[28] = 2;
            bytes[30] = 1;
            return bytes;
        }

        // The 6 x 4 picture of PlacedFrameGIF: red at (2..4, 1..2), transparent elsewhere.
        Image PlacedFramePicture()
        {
            Image picture(6, 4);
            for (int32 y = 1; y < 3; ++y)
            {
                for (int32 x = 2; x < 5; ++x)
                {
                    picture.at(x, y) = Color(255, 0, 0, 255);
                }
            }
            return picture;
        }

        // A frame of colour indices at (left, top) with its control extension: the disposal
        // method, and index 0 transparent when asked. Its codes are 3 bits wide, a clear code
        // before each index, so that no code grows wider.
        Bytes AnimationFrame(uint32 left, uint32 top, uint32 width, uint32 height, const std::vector<uint8>& indices,
                             uint32 disposal, bool transparent)
        {
            ByteBuilder b;
            b.u8(0x21).u8(0xF9).u8(4).u8(disposal << 2 | (transparent ? 1 : 0)).u16(10).u8(0).u8(0);
            b.u8(0x2C).u16(left).u16(top).u16(width).u16(height).u8(0);
            std::vector<uint32> codes;
            for (const uint8 index : indices)
            {
                codes.push_back(4);
                codes.push_back(index);
            }
            codes.push_back(5);
            Bytes data((codes.size() * 3 + 7) / 8, 0);
            for (std::size_t i = 0; i < codes.size(); ++i)
            {
                for (uint32 bit = 0; bit < 3; ++bit)
                {
                    if (codes[i] >> bit & 1)
                    {
                        data[(i * 3 + bit) / 8] |= uint8(1 << ((i * 3 + bit) % 8));
                    }
                }
            }
            b.u8(2).u8(uint32(data.size())).append(data).u8(0);
            return b.bytes;
        }

        constexpr Color Clear{0, 0, 0, 0};
        constexpr Color Red{255, 0, 0, 255};
        constexpr Color Green{0, 255, 0, 255};
        constexpr Color Blue{0, 0, 255, 255};

        // A 4 x 2 animation over the table black, red, green, blue: a red frame over the screen,
        // then green, transparent, green at (1, 0), then blue at (3, 1); the first two frames
        // disposed of as given.
        Bytes DisposalAnimation(uint32 first, uint32 second)
        {
            ByteBuilder b;
            b.text("GIF89a").u16(4).u16(2).u8(0x81).u8(0).u8(0);
            b.u8(0).u8(0).u8(0).u8(255).u8(0).u8(0).u8(0).u8(255).u8(0).u8(0).u8(0).u8(255);
            b.append(AnimationFrame(0, 0, 4, 2, std::vector<uint8>(8, 1), first, false));
            b.append(AnimationFrame(1, 0, 3, 1, {2, 0, 2}, second, true));
            b.append(AnimationFrame(3, 1, 1, 1, {3}, 1, false));
            b.u8(0x3B);
            return b.bytes;
        }

        // A 4 x 2 picture from its two rows.
        Image Picture(std::initializer_list<Color> top, std::initializer_list<Color> bottom)
        {
            Image picture(4, 2);
            int32 x = 0;
            for (const Color c : top)
            {
                picture.at(x++, 0) = c;
            }
            x = 0;
            for (const Color c : bottom)
            {
                picture.at(x++, 1) = c;
            }
            return picture;
        }

        // 90 bytes of BMP whose header claims 2^31 - 1 pixels per row.
        Bytes WideBMP()
        {
            ByteBuilder b;
            b.text("BM").u32(90).u32(0).u32(54);
            b.u32(40).u32(0x7FFFFFFF).u32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
            return b.zeros(36).bytes;
        }

        // A little-endian TIFF of 16 x 16 grey pixels: its strips (offsets and byte counts) as
        // given, and the offset of the directory after its only one.
        Bytes TIFF(uint32 strips, uint32 stripsAt, uint32 nextDirectory, std::size_t size)
        {
            ByteBuilder b;
            b.text("II").u16(42).u32(8);
            b.u16(9);
            const auto entry = [&](uint32 tag, uint32 type, uint32 count, uint32 value) {
                b.u16(tag).u16(type).u32(count).u32(value);
            };
            constexpr uint32 Short = 3, Long = 4;
            entry(256, Short, 1, 16);
            entry(257, Short, 1, 16);
            entry(258, Short, 1, 8);
            entry(259, Short, 1, 1);
            entry(262, Short, 1, 1);
            entry(273, Long, strips, stripsAt);
            entry(277, Short, 1, 1);
            entry(278, Long, 1, 16);
            entry(279, Long, strips, strips == 1 ? 256 : stripsAt);
            b.u32(nextDirectory);
            return b.zeros(size - b.bytes.size()).bytes;
        }

        class GDIPlusTest : public ::testing::Test
        {
        protected:
            void SetUp() override { ASSERT_TRUE(gdiPlus.init()); }
            CGDIPlus gdiPlus;
        };
    }

    TEST(GDIPlus, AComponentThatWasNotStartedRefusesEverything)
    {
        CGDIPlus idle;
        ByteArray reader = ReaderOf(TinyFramesGIF(1));
        EXPECT_TRUE(idle.decode(reader).isEmpty());
        MemoryWriter writer;
        EXPECT_FALSE(idle.encodeTIFF(writer, Image(1, 1, Color(1, 2, 3, 4))));
        EXPECT_FALSE(idle.encodeGIF(writer, Image(1, 1, Color(1, 2, 3, 4))));
        EXPECT_EQ(writer.size(), 0);
    }

    TEST_F(GDIPlusTest, StartsWithBothEncoders)
    {
        EXPECT_TRUE(gdiPlus.hasTIFFEncoder());
        EXPECT_TRUE(gdiPlus.hasGIFEncoder());
        CGDIPlus second;
        LogCapture log;
        ASSERT_TRUE(second.init());
        for (const uint32 index : log.indices())
        {
            EXPECT_NE(index, 75u);
            EXPECT_NE(index, 76u);
        }
    }

    // Red and blue are swapped on the way in and out: a pixel with four different channels
    // comes back as it went, alpha included.
    TEST_F(GDIPlusTest, TIFFWrittenByGDIPlusRoundTripsExactlyThroughLibTIFF)
    {
        Image image = NoiseImage(9, 5, 3);
        image.at(0, 0) = Color(10, 20, 30, 40);
        image.at(1, 0) = Color(200, 100, 50, 255);
        MemoryWriter writer;
        ASSERT_TRUE(gdiPlus.encodeTIFF(writer, image));
        const Bytes bytes = Collected(writer);
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_TRUE(bytes[0] == 'I' || bytes[0] == 'M');

        // The component's decode takes GIFs only: the TIFF is refused with a line before GDI+.
        ByteArray forGDIPlus = ReaderOf(bytes);
        LogCapture log;
        EXPECT_TRUE(gdiPlus.decode(forGDIPlus).isEmpty());
        EXPECT_TRUE(LoggedFailure(log, L"GIF の署名"));
        ByteArray forLibTIFF = ReaderOf(bytes);
        const Image viaLibTIFF = tiffIO::Decode(forLibTIFF);
        ASSERT_EQ(viaLibTIFF.size(), image.size());
        EXPECT_EQ(viaLibTIFF.at(1, 0), Color(200, 100, 50, 255));
        EXPECT_TRUE(SamePixels(viaLibTIFF, image));

        ShortWriter cut(int64(bytes.size()) - 1);
        EXPECT_FALSE(gdiPlus.encodeTIFF(cut, image)) << "a short write";
    }

    TEST_F(GDIPlusTest, SaversCreateFoldersAndReportFailures)
    {
        TempFolder folder;
        const Image image = NoiseImage(4, 3, 8);
        const String tiff = folder.path(L"a/b/picture.tif");
        ASSERT_TRUE(gdiPlus.saveTIFF(tiff, image));
        EXPECT_TRUE(SamePixels(Image(tiff), image));
        const String gif = folder.path(L"c/picture.gif");
        EXPECT_TRUE(gdiPlus.saveGIF(gif, image));
        EXPECT_TRUE(FileSystem::Exists(gif));

        EXPECT_FALSE(gdiPlus.saveTIFF(folder.path(L"bad?name.tif"), image));
        EXPECT_FALSE(gdiPlus.saveTIFF(folder.path(L"empty.tif"), Image()));
        EXPECT_FALSE(FileSystem::Exists(folder.path(L"empty.tif")));

        // The dispatch's TIFF save is GDI+'s; the file reads back through libtiff.
        ZarnetEngine engine;
        ASSERT_TRUE(GetGDIPlus()->init());
        const String dispatched = folder.path(L"dispatched.tiff");
        ASSERT_TRUE(image.save(dispatched));
        EXPECT_TRUE(SamePixels(Image(dispatched), image));
    }

    TEST_F(GDIPlusTest, DecodesFirstFramesAndEveryFrame)
    {
        TempFolder folder;
        const String path = folder.path(L"three.gif");
        WriteFileBytes(path, TinyFramesGIF(3));
        ByteArray reader = ReaderOf(TinyFramesGIF(3));
        EXPECT_EQ(gdiPlus.decode(reader).at(0, 0), Color(255, 0, 0, 255));
        const std::vector<Image> frames = gdiPlus.decodeGIFFrames(path);
        ASSERT_EQ(frames.size(), 3u);
        for (const Image& frame : frames)
        {
            EXPECT_EQ(frame.at(0, 0), Color(255, 0, 0, 255));
        }

        ByteArray garbage = ReaderOf(ToBytes("GIF89a but nothing more of a picture"));
        EXPECT_TRUE(gdiPlus.decode(garbage).isEmpty());
        ByteArray none = ReaderOf(Bytes());
        EXPECT_TRUE(gdiPlus.decode(none).isEmpty());
        EXPECT_TRUE(gdiPlus.decodeGIFFrames(folder.path(L"missing.gif")).empty());
    }

    // A second frame without a colour table no longer refuses the file: GDI+ is given the frames
    // before it with a trailer, so the first frame is read (every frame GDI+ sees has a table),
    // and a line says the rest was left.
    TEST_F(GDIPlusTest, AGIFWhoseSecondFrameHasNoColourTableGivesItsFirstFrame)
    {
        const Bytes bytes = SecondFrameWithoutATableGIF();
        ASSERT_EQ(bytes[13 + 8], 0x2C);
        ByteArray reader = ReaderOf(bytes);
        LogCapture log;
        const Image first = gdiPlus.decode(reader);
        ASSERT_EQ(first.size(), (Size{1, 1}));
        EXPECT_EQ(first.at(0, 0), Color(255, 0, 0, 255));
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
        EXPECT_NE(log.entries[0].text.find(L"フレーム 2 には色表がない"), String::npos) << log.entries[0].text.narrow();

        TempFolder folder;
        const String path = folder.path(L"second-without-table.gif");
        WriteFileBytes(path, bytes);
        const std::vector<Image> frames = gdiPlus.decodeGIFFrames(path);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].at(0, 0), Color(255, 0, 0, 255));
    }

    // Each frame is drawn over what the one before left: kept, its place cleared to
    // transparent (disposed of to the background) or the picture as it was before it (to the
    // previous); a transparent pixel shows what lies below.
    TEST_F(GDIPlusTest, AnimationFramesAreComposedAsTheirDisposalMethodsSay)
    {
        const Image allRed = Picture({Red, Red, Red, Red}, {Red, Red, Red, Red});
        const struct
        {
            const char* name;
            uint32 first;
            uint32 second;
            Image secondFrame;
            Image thirdFrame;
        } cases[] = {
            {"kept (1)", 1, 1, Picture({Red, Green, Red, Green}, {Red, Red, Red, Red}),
             Picture({Red, Green, Red, Green}, {Red, Red, Red, Blue})},
            {"unspecified (0) and undefined (5) keep it", 0, 5, Picture({Red, Green, Red, Green}, {Red, Red, Red, Red}),
             Picture({Red, Green, Red, Green}, {Red, Red, Red, Blue})},
            {"the second to the background", 1, 2, Picture({Red, Green, Red, Green}, {Red, Red, Red, Red}),
             Picture({Red, Clear, Clear, Clear}, {Red, Red, Red, Blue})},
            {"the second to the previous", 1, 3, Picture({Red, Green, Red, Green}, {Red, Red, Red, Red}),
             Picture({Red, Red, Red, Red}, {Red, Red, Red, Blue})},
            {"the first to the background", 2, 1, Picture({Clear, Green, Clear, Green}, {Clear, Clear, Clear, Clear}),
             Picture({Clear, Green, Clear, Green}, {Clear, Clear, Clear, Blue})},
            {"the first to the background, the second to the previous", 2, 3,
             Picture({Clear, Green, Clear, Green}, {Clear, Clear, Clear, Clear}),
             Picture({Clear, Clear, Clear, Clear}, {Clear, Clear, Clear, Blue})},
            // Nothing was there before the first frame: it stays.
            {"the first to the previous, the second to the background", 3, 2,
             Picture({Red, Green, Red, Green}, {Red, Red, Red, Red}), Picture({Red, Clear, Clear, Clear}, {Red, Red, Red, Blue})},
        };
        TempFolder folder;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const String path = folder.path(L"disposal.gif");
            WriteFileBytes(path, DisposalAnimation(c.first, c.second));
            LogCapture log;
            const std::vector<Image> frames = gdiPlus.decodeGIFFrames(path);
            ASSERT_EQ(frames.size(), 3u);
            EXPECT_TRUE(log.entries.empty());
            EXPECT_TRUE(SamePixels(frames[0], allRed));
            EXPECT_TRUE(SamePixels(frames[1], c.secondFrame));
            EXPECT_TRUE(SamePixels(frames[2], c.thirdFrame));
        }
    }

    // Frames of 4096 x 4096 take 64 MiB each: nine of them pass the cap and are refused before
    // any is copied; two are decoded.
    TEST_F(GDIPlusTest, FramesBeyondTheMemoryCapAreRefused)
    {
        TempFolder folder;
        const String two = folder.path(L"two.gif");
        WriteFileBytes(two, LargeAnimation(1024, 2));
        const std::vector<Image> decoded = gdiPlus.decodeGIFFrames(two);
        ASSERT_EQ(decoded.size(), 2u);
        EXPECT_EQ(decoded[0].size(), (Size{1024, 1024}));
        EXPECT_EQ(decoded[0].at(1023, 1023), Color(0, 0, 255, 255));

        const String nine = folder.path(L"nine.gif");
        WriteFileBytes(nine, LargeAnimation(4096, 9));
        LogCapture log;
        EXPECT_TRUE(gdiPlus.decodeGIFFrames(nine).empty());
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ(log.entries.back().level, LogLevel::Fail);
    }
}

namespace zarn
{
    using namespace test;

    // Files the frame reader must not hand to GDI+: other formats whose headers make GDI+
    // allocate gigabytes or loop for ever, GIFs whose palette copy crashes Wine's decoder, and
    // GIFs whose frame or block counts keep it busy for most of a minute. Each is refused with
    // a logged line and without a rise of the peak working set; the GIFs by the first-frame
    // decode as well.
    TEST_F(GDIPlusTest, FilesGDIPlusWouldChokeOnAreRefusedBeforeItSeesThem)
    {
        struct Case
        {
            const char* name;
            Bytes bytes;
            const wchar_t* logged;
        };
        const Case cases[] = {
            {"a BMP 2^31 - 1 pixels wide", WideBMP(), L"は GIF ではありません"},
            {"a TIFF of 2^31 - 1 strips", TIFF(0x7FFFFFFF, 200, 0, 228), L"は GIF ではありません"},
            {"a TIFF whose directory points to itself", TIFF(1, 122, 8, 122), L"は GIF ではありません"},
            {"a GIF without a colour table", NoColourTableGIF(), L"フレーム 1 には色表がありません"},
            {"a GIF of 20,000 frames", TinyFramesGIF(20000), L"枚を超えます"},
            {"a GIF of 200,000 comments", CommentsGIF(200000), L"拡張ブロックが"},
            {"a GIF comment of 200,000 sub-blocks", CommentSubBlocksGIF(200000), L"サブブロックが"},
        };
        TempFolder folder;
        for (const Case& c : cases)
        {
            const String path = folder.path(L"file.gif");
            WriteFileBytes(path, c.bytes);
            LogCapture log;
            std::vector<Image> frames;
            const uint64 growth = PeakGrowth([&] { frames = gdiPlus.decodeGIFFrames(path); });
            EXPECT_TRUE(frames.empty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"CGDIPlus::decodeGIFFrames() : デコードに失敗しました。")) << c.name;
            EXPECT_TRUE(LoggedFailure(log, c.logged)) << c.name;
            EXPECT_LT(growth, 32 * MiB) << c.name;

            // The first-frame decode refuses them too; what is not a GIF for want of a signature.
            LogCapture first;
            ByteArray reader = ReaderOf(c.bytes);
            EXPECT_TRUE(gdiPlus.decode(reader).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(first, c.bytes[0] == 'G' ? c.logged : L"GIF の署名")) << c.name;
        }
        // What stays inside the bounds is still decoded.
        const String path = folder.path(L"many.gif");
        WriteFileBytes(path, TinyFramesGIF(200));
        EXPECT_EQ(gdiPlus.decodeGIFFrames(path).size(), 200u);
        WriteFileBytes(path, CommentsGIF(100));
        EXPECT_EQ(gdiPlus.decodeGIFFrames(path).size(), 1u);
        WriteFileBytes(path, CommentSubBlocksGIF(gifIO::MaxExtensionSubBlocks - 1));
        EXPECT_EQ(gdiPlus.decodeGIFFrames(path).size(), 1u);
    }

    // Wine's GIF encoder reports success for a file without palette or pixels. What the savers
    // give must decode back to the picture: plain colours, which any GIF encoder keeps.
    TEST_F(GDIPlusTest, SavedAndEncodedGIFsDecodeBackToThePicture)
    {
        Image image(6, 4, Color(255, 255, 255, 255));
        const Color colours[] = {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(0, 0, 255, 255),
                                 Color(0, 0, 0, 255)};
        for (uint32 y = 0; y < 4; ++y)
        {
            image.at(y + 1, y) = colours[y];
            image.at(5, y) = colours[3 - y];
        }
        TempFolder folder;
        LogCapture log;
        const String path = folder.path(L"d/picture.gif");
        ASSERT_TRUE(gdiPlus.saveGIF(path, image));
        ByteArray file = ReaderOf(ReadFileBytes(path));
        EXPECT_TRUE(SamePixels(gdiPlus.decode(file), image));

        MemoryWriter writer;
        ASSERT_TRUE(gdiPlus.encodeGIF(writer, image));
        const Bytes bytes = Collected(writer);
        ByteArray encoded = ReaderOf(bytes);
        EXPECT_TRUE(SamePixels(gdiPlus.decode(encoded), image));
        for (const LogCapture::Entry& entry : log.entries)
        {
            EXPECT_GT(entry.level, LogLevel::Fail) << entry.text.narrow();
        }

        ShortWriter cut(int64(bytes.size()) - 1);
        EXPECT_FALSE(gdiPlus.encodeGIF(cut, image)) << "a short write";
    }

    // A frame smaller than its logical screen (a transparent one, as paint programs save a
    // sprite): the picture comes back at the screen's size, the frame at its offset and the rest
    // transparent, from the first-frame decode and from the frame reader.
    TEST_F(GDIPlusTest, AFrameSmallerThanTheScreenIsPlacedOnIt)
    {
        const Bytes bytes = PlacedFrameGIF();
        const Image picture = PlacedFramePicture();
        ByteArray reader = ReaderOf(bytes);
        const Image first = gdiPlus.decode(reader);
        ASSERT_EQ(first.size(), (Size{6, 4}));
        EXPECT_TRUE(SamePixels(first, picture));

        TempFolder folder;
        const String path = folder.path(L"placed.gif");
        WriteFileBytes(path, bytes);
        const std::vector<Image> frames = gdiPlus.decodeGIFFrames(path);
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].size(), (Size{6, 4}));
        EXPECT_TRUE(SamePixels(frames[0], picture));
    }

    // Memory that cannot be had (a 32-bit process, a large picture) on any of the component's
    // paths: each returns its failure value with a logged line, nothing escapes.
    TEST_F(GDIPlusTest, AllocationFailureIsLoggedNotThrown)
    {
        TempFolder folder;
        const Image picture = GradientImage(256, 256);
        MemoryWriter gif;
        ASSERT_TRUE(gifIO::Encode(picture, gif));
        const Bytes bytes = Collected(gif);
        const String path = folder.path(L"picture.gif");
        WriteFileBytes(path, bytes);
        ASSERT_EQ(gdiPlus.decodeGIFFrames(path).size(), 1u);

        const struct
        {
            const char* name;
            std::function<bool()> fails;
        } cases[] = {
            {"saveGIF", [&] { return !gdiPlus.saveGIF(folder.path(L"saved.gif"), picture); }},
            {"encodeGIF", [&] { MemoryWriter w; return !gdiPlus.encodeGIF(w, picture); }},
            {"saveTIFF", [&] { return !gdiPlus.saveTIFF(folder.path(L"saved.tif"), picture); }},
            {"encodeTIFF", [&] { MemoryWriter w; return !gdiPlus.encodeTIFF(w, picture); }},
            {"gifIO::Save", [&] { return !gifIO::Save(picture, folder.path(L"own.gif"), false); }},
            {"decodeGIFFrames", [&] { return gdiPlus.decodeGIFFrames(path).empty(); }},
            {"decode", [&] { ByteArray r = ReaderOf(bytes); return gdiPlus.decode(r).isEmpty(); }},
        };
        for (const auto& c : cases)
        {
            LogCapture log;
            bool failed = false;
            {
                // The picture alone takes 256 KiB.
                const AllocationLimit limit(128 * 1024);
                failed = c.fails();
                EXPECT_GT(AllocationLimit::refused(), 0u) << c.name;
            }
            EXPECT_TRUE(failed) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"メモリを確保できませんでした")) << c.name;
        }
        EXPECT_FALSE(FileSystem::Exists(folder.path(L"saved.gif")));
        EXPECT_FALSE(FileSystem::Exists(folder.path(L"own.gif")));
    }
}
