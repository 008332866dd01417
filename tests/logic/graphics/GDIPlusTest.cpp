// The GDI+ component: start-up and its encoders, decoding (first frame, every frame, bytes it
// cannot read), TIFF written by GDI+ and read back by GDI+ and by libtiff, the savers' results
// and the cap on the memory an animation's frames may take.
#include <gtest/gtest.h>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/CGDIPlus.hpp"
#include "engine/graphics/GIFWriter.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/TIFFCodec.hpp"
#include "engine/runtime/ZarnetEngine.hpp"
#include "tests/logic/graphics/CodecFixtures.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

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
    TEST_F(GDIPlusTest, TIFFRoundTripsExactlyThroughGDIPlusAndThroughLibTIFF)
    {
        Image image = NoiseImage(9, 5, 3);
        image.at(0, 0) = Color(10, 20, 30, 40);
        image.at(1, 0) = Color(200, 100, 50, 255);
        MemoryWriter writer;
        ASSERT_TRUE(gdiPlus.encodeTIFF(writer, image));
        const Bytes bytes = Collected(writer);
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_TRUE(bytes[0] == 'I' || bytes[0] == 'M');

        ByteArray forGDIPlus = ReaderOf(bytes);
        const Image viaGDIPlus = gdiPlus.decode(forGDIPlus);
        EXPECT_TRUE(SamePixels(viaGDIPlus, image));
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
