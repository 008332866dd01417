// BMP, TGA, PPM and TIFF: hand-made files of every layout the decoders know and of the ones
// they refuse, truncated files, the encoders' exact bytes and round trips through the dispatch;
// the script-made files of make-raster-fixtures.py (FILE 31200) and allocation failure.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <string>
#include <utility>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/BMPCodec.hpp"
#include "engine/graphics/image/DDSCodec.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageFormat.hpp"
#include "engine/graphics/image/JPEG2000Codec.hpp"
#include "engine/graphics/image/JPEGCodec.hpp"
#include "engine/graphics/image/PNGCodec.hpp"
#include "engine/graphics/image/PPMCodec.hpp"
#include "engine/graphics/image/TGACodec.hpp"
#include "engine/graphics/image/TIFFCodec.hpp"
#include "engine/graphics/image/WebPCodec.hpp"
#include "tests/logic/graphics/CodecFixtures.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"
#include "tests/logic/graphics/RasterFixtures.hpp"
#include "tests/support/AllocationLimit.hpp"
#include "tests/support/PeakMemory.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // A BMP header of 54 bytes; the pixels follow it, or a palette of 256 entries for 8 bits.
        ByteBuilder BMPHeader(int32 width, int32 height, uint32 bits, uint32 infoSize = 40, uint32 compression = 0)
        {
            ByteBuilder b;
            b.text("BM").u32(0).u32(0).u32(bits == 8 ? 54 + 1024 : 54).u32(infoSize).u32(uint32(width)).u32(uint32(height));
            b.u16(1).u16(bits);
            b.u32(compression).u32(0).zeros(16);
            return b;
        }

        ByteBuilder TGAHeader(uint32 width, uint32 height, uint32 depth, uint32 descriptor, uint32 idLength = 0)
        {
            ByteBuilder b;
            b.u8(idLength).u8(0).u8(2).zeros(5).u32(0).u16(width).u16(height).u8(depth).u8(descriptor);
            return b;
        }

        template <class Decode>
        Image DecodeWith(Decode decode, const Bytes& bytes)
        {
            ByteArray reader = ReaderOf(bytes);
            return decode(reader);
        }

        // A TIFF made by libtiff: samples per pixel, bits per sample, contiguous or separate
        // planes, uncompressed, one strip. data holds the rows (each plane whole, in order, for
        // separate planes).
        Bytes MakeTIFF(const TempFolder& folder, uint32 width, uint32 height, uint16 samples, uint16 bits,
                       uint16 planar, const Bytes& data, uint32 rowsPerStrip = 0)
        {
            const String path = folder.path(L"made.tif");
            TIFF* tiff = TIFFOpenW(path.c_str(), "w");
            EXPECT_NE(tiff, nullptr);
            if (!tiff)
            {
                return {};
            }
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planar);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
            if (samples == 4)
            {
                const uint16 extra = EXTRASAMPLE_UNASSALPHA;
                TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
            }
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : height);
            const tmsize_t line = TIFFScanlineSize(tiff);
            const uint16 planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
            for (uint16 p = 0; p < planes; ++p)
            {
                for (uint32 y = 0; y < height; ++y)
                {
                    Bytes row(data.begin() + (std::size_t(p) * height + y) * line,
                              data.begin() + (std::size_t(p) * height + y + 1) * line);
                    TIFFWriteScanline(tiff, row.data(), y, p);
                }
            }
            TIFFClose(tiff);
            return ReadFileBytes(path);
        }

        Bytes Counting(std::size_t count, uint8 start = 0)
        {
            Bytes bytes(count);
            for (std::size_t i = 0; i < count; ++i)
            {
                bytes[i] = uint8(start + i * 7);
            }
            return bytes;
        }
    }

    TEST(BMPCodec, EncoderWritesBottomUpRowsPaddedToFour)
    {
        Image image(3, 2);
        for (uint32 i = 0; i < 6; ++i)
        {
            image.data()[i] = Color(uint8(10 * i + 1), uint8(10 * i + 2), uint8(10 * i + 3), 77);
        }
        MemoryWriter writer;
        ASSERT_TRUE(bmpIO::Encode(image, writer));
        const Bytes bytes = Collected(writer);
        ASSERT_EQ(bytes.size(), 54u + 24u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(WordAt(bytes, 2), 78u);
        EXPECT_EQ(WordAt(bytes, 10), 54u);
        EXPECT_EQ(WordAt(bytes, 14), 40u);
        EXPECT_EQ(WordAt(bytes, 18), 3u);
        EXPECT_EQ(WordAt(bytes, 22), 2u);
        EXPECT_EQ(bytes[28], 24);
        EXPECT_EQ(WordAt(bytes, 34), 24u);
        // The image's last row first, blue-green-red, three zero bytes of padding.
        EXPECT_EQ(Bytes(bytes.begin() + 54, bytes.begin() + 66),
                  (Bytes{33, 32, 31, 43, 42, 41, 53, 52, 51, 0, 0, 0}));
        EXPECT_EQ(Bytes(bytes.begin() + 66, bytes.end()), (Bytes{3, 2, 1, 13, 12, 11, 23, 22, 21, 0, 0, 0}));
        for (const int64 limit : {0, 53, 54, 77})
        {
            ShortWriter shortWriter(limit);
            EXPECT_FALSE(bmpIO::Encode(image, shortWriter)) << limit;
        }
    }

    TEST(BMPCodec, DecodesEightTwentyFourAndThirtyTwoBits)
    {
        // 24 bits, 2 x 2 bottom-up (stride 8) with trailing bytes after the rows.
        ByteBuilder bottomUp = BMPHeader(2, 2, 24);
        bottomUp.append({1, 2, 3, 4, 5, 6, 0, 0}).append({7, 8, 9, 10, 11, 12, 0, 0}).append({99, 99, 99});
        Image image = DecodeWith(&bmpIO::Decode, bottomUp.bytes);
        ASSERT_EQ(image.size(), (Size{2, 2}));
        EXPECT_EQ(image.at(0, 1), Color(3, 2, 1, 255));
        EXPECT_EQ(image.at(1, 0), Color(12, 11, 10, 255));

        // The same rows with height -2 are read top-down.
        ByteBuilder topDown = BMPHeader(2, -2, 24);
        topDown.append({1, 2, 3, 4, 5, 6, 0, 0}).append({7, 8, 9, 10, 11, 12, 0, 0});
        image = DecodeWith(&bmpIO::Decode, topDown.bytes);
        EXPECT_EQ(image.at(0, 0), Color(3, 2, 1, 255));
        EXPECT_EQ(image.at(1, 1), Color(12, 11, 10, 255));

        // 32 bits: the fourth byte is ignored.
        ByteBuilder wide = BMPHeader(1, 1, 32);
        wide.append({40, 50, 60, 7});
        EXPECT_EQ(DecodeWith(&bmpIO::Decode, wide.bytes).at(0, 0), Color(60, 50, 40, 255));

        // 8 bits: byte 5 is palette entry 5; rows padded to 4.
        ByteBuilder indexed = BMPHeader(2, 1, 8);
        for (uint32 i = 0; i < 256; ++i)
        {
            indexed.u8(i).u8(255 - i).u8(i / 2).u8(0);
        }
        indexed.append({5, 200, 0, 0});
        image = DecodeWith(&bmpIO::Decode, indexed.bytes);
        EXPECT_EQ(image.at(0, 0), Color(2, 250, 5, 255));
        EXPECT_EQ(image.at(1, 0), Color(100, 55, 200, 255));

        // 16 bits without masks: 5-5-5, each channel scaled to 0..255. The bottom row's second
        // pixel is the word 0x150E (bytes 14 and 21): 5, 8 and 14 of 31.
        ByteBuilder sixteen = BMPHeader(2, 2, 16);
        sixteen.append(Counting(8));
        image = DecodeWith(&bmpIO::Decode, sixteen.bytes);
        ASSERT_EQ(image.size(), (Size{2, 2}));
        EXPECT_EQ(image.at(1, 1), Color(41, 66, 115, 255));
    }

    TEST(BMPCodec, RefusedHeaders)
    {
        const struct
        {
            const char* name;
            Bytes bytes;
        } cases[] = {
            {"height 0", BMPHeader(2, 0, 24).append(Counting(16)).bytes},
            {"height INT32_MIN", BMPHeader(2, int32(0x80000000u), 24).append(Counting(16)).bytes},
            {"height -8193", BMPHeader(2, -8193, 24).append(Counting(16)).bytes},
            {"width 0", BMPHeader(0, 2, 24).append(Counting(16)).bytes},
            {"width -1", BMPHeader(-1, 2, 24).append(Counting(16)).bytes},
            {"width 8193", BMPHeader(8193, 1, 24).append(Counting(16)).bytes},
            {"info header 20", BMPHeader(2, 2, 24, 20).append(Counting(16)).bytes},
            {"RLE", BMPHeader(2, 2, 8, 40, 1).append(Counting(16)).bytes},
            {"53 bytes", Cut(BMPHeader(2, 2, 24).bytes, 53)},
        };
        for (const auto& c : cases)
        {
            LogCapture log;
            EXPECT_TRUE(DecodeWith(&bmpIO::Decode, c.bytes).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"bmpIO::Decode()")) << c.name;
        }
        EXPECT_EQ(DecodeWith(&bmpIO::Decode, BMPHeader(1, -8192, 24).zeros(8192 * 4).bytes).size(), (Size{1, 8192}));
    }

    // Run-length commands by hand: absolute runs padded to even bytes, a run past the row's end
    // (the rest dropped), a delta, end of line and of bitmap; what they leave out is
    // transparent. RLE4 runs alternate their two nibbles. Top-down run-length data is refused.
    TEST(BMPCodec, RunLengthRowsDeltasAndEnds)
    {
        const auto palette = [](ByteBuilder b) {
            for (uint32 i = 0; i < 256; ++i)
            {
                b.u8(i * 30).u8(i * 20).u8(i * 10).u8(0);
            }
            return b;
        };
        const auto entry = [](uint32 i) { return Color(uint8(i * 10), uint8(i * 20), uint8(i * 30), 255); };
        const Color none(0, 0, 0, 0);
        ByteBuilder rle8 = palette(BMPHeader(4, 3, 8, 40, 1));
        rle8.append({0, 3, 1, 2, 3, 0, 0, 0});   // bottom row: 1 2 3, then the end of the line
        rle8.append({5, 4, 0, 0});               // 4 4 4 4 (a fifth dropped)
        rle8.append({0, 2, 1, 0, 1, 5, 0, 1});   // one pixel right, 5, the end of the bitmap
        Image image = DecodeWith(&bmpIO::Decode, rle8.bytes);
        ASSERT_EQ(image.size(), (Size{4, 3}));
        const Color expected8[3][4] = {{none, entry(5), none, none},
                                       {entry(4), entry(4), entry(4), entry(4)},
                                       {entry(1), entry(2), entry(3), none}};
        for (int32 y = 0; y < 3; ++y)
        {
            for (int32 x = 0; x < 4; ++x)
            {
                EXPECT_EQ(image.at(x, y), expected8[y][x]) << x << ", " << y;
            }
        }

        ByteBuilder rle4 = palette(BMPHeader(8, 1, 4, 40, 2));
        rle4.bytes[10] = 54 + 64;  // sixteen palette entries
        rle4.bytes.resize(54 + 64);
        rle4.append({5, 0x12, 0, 3, 0x34, 0x50, 0, 1});
        image = DecodeWith(&bmpIO::Decode, rle4.bytes);
        ASSERT_EQ(image.size(), (Size{8, 1}));
        const uint32 expected4[8] = {1, 2, 1, 2, 1, 3, 4, 5};
        for (int32 x = 0; x < 8; ++x)
        {
            EXPECT_EQ(image.at(x, 0), entry(expected4[x])) << x;
        }

        ByteBuilder topDown = palette(BMPHeader(4, -3, 8, 40, 1));
        topDown.append({0, 1});
        LogCapture log;
        EXPECT_TRUE(DecodeWith(&bmpIO::Decode, topDown.bytes).isEmpty());
        EXPECT_TRUE(LoggedFailure(log, L"run-length data in top-down rows"));
    }

    // Rows are read four at a time: the last group holds the rows that remain. A file that
    // lacks some of its rows is refused (logged) before the image is sized.
    TEST(BMPCodec, RowsInGroupsOfFourAndAShortFileRefused)
    {
        ByteBuilder file = BMPHeader(1, -5, 24);
        for (uint8 row = 0; row < 5; ++row)
        {
            file.append({uint8(row + 1), uint8(row + 11), uint8(row + 21), 0});
        }
        const Image image = DecodeWith(&bmpIO::Decode, file.bytes);
        ASSERT_EQ(image.size(), (Size{1, 5}));
        EXPECT_EQ(image.at(0, 3), Color(24, 14, 4, 255));
        EXPECT_EQ(image.at(0, 4), Color(25, 15, 5, 255));
        LogCapture log;
        EXPECT_TRUE(DecodeWith(&bmpIO::Decode, Cut(file.bytes, file.bytes.size() - 1)).isEmpty());
        EXPECT_TRUE(LoggedFailure(log, L"bmpIO::Decode()"));
    }

    TEST(TGACodec, EncoderHeaderAndRows)
    {
        Image image(2, 1);
        image.at(0, 0) = Color(1, 2, 3, 4);
        image.at(1, 0) = Color(5, 6, 7, 8);
        MemoryWriter writer;
        ASSERT_TRUE(tgaIO::Encode(image, writer));
        EXPECT_EQ(Collected(writer), (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0x20, 0x20,
                                            3, 2, 1, 4, 7, 6, 5, 8}));
        ShortWriter shortWriter(25);
        EXPECT_FALSE(tgaIO::Encode(image, shortWriter));
    }

    TEST(TGACodec, DecodesByDepthAndRowOrder)
    {
        const Bytes rows{1, 2, 3, 4, 5, 6};  // two 24-bit pixels, one per row
        const Image topDown = DecodeWith(&tgaIO::Decode, TGAHeader(1, 2, 24, 0x20).append(rows).bytes);
        ASSERT_EQ(topDown.size(), (Size{1, 2}));
        EXPECT_EQ(topDown.at(0, 0), Color(3, 2, 1, 255));
        EXPECT_EQ(topDown.at(0, 1), Color(6, 5, 4, 255));
        const Image bottomUp = DecodeWith(&tgaIO::Decode, TGAHeader(1, 2, 24, 0x00).append(rows).bytes);
        EXPECT_EQ(bottomUp.at(0, 0), Color(6, 5, 4, 255));
        EXPECT_EQ(bottomUp.at(0, 1), Color(3, 2, 1, 255));
        // 32 bits keep alpha; an ID field is skipped.
        const Image withId =
            DecodeWith(&tgaIO::Decode, TGAHeader(1, 1, 32, 0x30, 3).append({9, 9, 9}).append({10, 20, 30, 40}).bytes);
        EXPECT_EQ(withId.at(0, 0), Color(30, 20, 10, 40));
        // Bit 4 of the descriptor: each stored row runs from the right.
        const Bytes pair{1, 2, 3, 4, 5, 6};
        const Image fromRight = DecodeWith(&tgaIO::Decode, TGAHeader(2, 1, 24, 0x30).append(pair).bytes);
        ASSERT_EQ(fromRight.size(), (Size{2, 1}));
        EXPECT_EQ(fromRight.at(0, 0), Color(6, 5, 4, 255));
        EXPECT_EQ(fromRight.at(1, 0), Color(3, 2, 1, 255));
        // 16 bits are 5-5-5: the word 0x7C1F is magenta (when its top bit is alpha, see below).
        const Bytes magenta{0x1F, 0x7C};
        EXPECT_EQ(DecodeWith(&tgaIO::Decode, TGAHeader(1, 1, 16, 0x20).append(magenta).bytes).at(0, 0),
                  Color(255, 0, 255, 255));
        EXPECT_EQ(DecodeWith(&tgaIO::Decode, TGAHeader(1, 1, 15, 0x20).append({0x10, 0x02}).bytes).at(0, 0),
                  Color(0, 132, 132, 255));
        // A short file is refused, logged.
        {
            LogCapture log;
            EXPECT_TRUE(DecodeWith(&tgaIO::Decode, TGAHeader(2, 1, 32, 0x20).append({10, 20, 30, 40, 50}).bytes).isEmpty());
            EXPECT_TRUE(LoggedFailure(log, L"tgaIO::Decode()"));
        }

        // True colour of other depths (8 bits is a colour-mapped or grey depth) is refused, logged.
        for (const uint32 depth : {8u, 0u, 17u, 255u})
        {
            LogCapture log;
            EXPECT_TRUE(DecodeWith(&tgaIO::Decode, TGAHeader(1, 1, depth, 0x20).append(Counting(8)).bytes).isEmpty())
                << depth;
            EXPECT_TRUE(LoggedFailure(log, L"tgaIO::Decode()")) << depth;
        }
        EXPECT_TRUE(DecodeWith(&tgaIO::Decode, TGAHeader(8193, 1, 24, 0x20).bytes).isEmpty());
        EXPECT_TRUE(DecodeWith(&tgaIO::Decode, Bytes(17, 0)).isEmpty());
    }

    // The top bit of 15- and 16-bit colours is alpha (clear: transparent) only where the file
    // says so: never for 15 bits, pixels or map entries; for 16 bits when the extension area of
    // a TGA 2.0 file gives attributes type 3 or 4 (not 0..2, "no alpha" or "undefined"), and
    // without an extension area when the descriptor counts attribute bits and some pixel has
    // the bit set (a picture of none would be wholly transparent). Two pixels: bit clear, set.
    TEST(TGACodec, TheAttributeBitIsAlphaOnlyWhereTheFileSaysSo)
    {
        const Bytes pixels{0x1F, 0x7C, 0x1F, 0xFC};
        const Bytes bothClear{0x1F, 0x7C, 0x1F, 0x7C};
        // The extension area (495 bytes, the attributes type last) and the footer that points at it.
        const auto withExtension = [](ByteBuilder file, uint8 attributes) {
            const uint32 at = uint32(file.bytes.size());
            file.u16(495).zeros(492).u8(attributes);
            file.u32(at).u32(0).text("TRUEVISION-XFILE.").u8(0);
            return file.bytes;
        };
        const auto mapped = [](uint32 entryBits, uint8 descriptor) {
            ByteBuilder b;
            b.u8(0).u8(1).u8(1).u16(0).u16(2).u8(entryBits).u32(0).u16(2).u16(1).u8(8).u8(descriptor);
            return b.append({0x1F, 0x7C, 0x1F, 0xFC}).append({0, 1});
        };
        const struct
        {
            const char* name;
            Bytes bytes;
            uint8 first;
            uint8 second;
        } cases[] = {
            {"16 bits, no attribute bits", TGAHeader(2, 1, 16, 0x20).append(pixels).bytes, 255, 255},
            {"16 bits, one attribute bit", TGAHeader(2, 1, 16, 0x21).append(pixels).bytes, 0, 255},
            {"16 bits, one attribute bit, none set", TGAHeader(2, 1, 16, 0x21).append(bothClear).bytes, 255, 255},
            {"15 bits, one attribute bit", TGAHeader(2, 1, 15, 0x21).append(pixels).bytes, 255, 255},
            {"extension: no alpha", withExtension(TGAHeader(2, 1, 16, 0x21).append(pixels), 0), 255, 255},
            {"extension: undefined, retain", withExtension(TGAHeader(2, 1, 16, 0x21).append(pixels), 2), 255, 255},
            {"extension: alpha", withExtension(TGAHeader(2, 1, 16, 0x21).append(pixels), 3), 0, 255},
            {"extension: premultiplied alpha", withExtension(TGAHeader(2, 1, 16, 0x20).append(pixels), 4), 0, 255},
            {"extension: alpha, none set", withExtension(TGAHeader(2, 1, 16, 0x21).append(bothClear), 3), 0, 0},
            {"run-length 16 bits", [] {
                 ByteBuilder b = TGAHeader(2, 1, 16, 0x21);
                 b.bytes[2] = 10;
                 return b.append({0x01, 0x1F, 0x7C, 0x1F, 0xFC}).bytes;
             }(), 0, 255},
            {"map of 16-bit entries", mapped(16, 0x21).bytes, 0, 255},
            {"map of 15-bit entries", mapped(15, 0x21).bytes, 255, 255},
            {"map of 16-bit entries, extension: undefined", withExtension(mapped(16, 0x21), 2), 255, 255},
        };
        for (const auto& c : cases)
        {
            LogCapture log;
            const Image image = DecodeWith(&tgaIO::Decode, c.bytes);
            ASSERT_EQ(image.size(), (Size{2, 1})) << c.name;
            EXPECT_EQ(image.at(0, 0), Color(255, 0, 255, c.first)) << c.name;
            EXPECT_EQ(image.at(1, 0), Color(255, 0, 255, c.second)) << c.name;
            EXPECT_FALSE(LoggedFailure(log, L"")) << c.name;
        }
    }

    // An 18-byte header claiming 8192 x 8192 pixels of depth 255 would ask for about 2 GiB.
    TEST(TGACodec, AnUnknownDepthIsRefusedBeforeAnythingIsSized)
    {
        const Bytes header = TGAHeader(8192, 8192, 255, 0x20).bytes;
        Image image(1, 1);
        const uint64 growth = PeakGrowth([&] { image = DecodeWith(&tgaIO::Decode, header); });
        EXPECT_TRUE(image.isEmpty());
        EXPECT_LT(growth, 64 * MiB);
    }

    TEST(PPMCodec, EncoderWritesPlainText)
    {
        Image image(2, 1);
        image.at(0, 0) = Color(255, 0, 0, 10);
        image.at(1, 0) = Color(0, 0, 255, 20);
        MemoryWriter writer;
        ASSERT_TRUE(ppmIO::Encode(image, writer));
        const Bytes bytes = Collected(writer);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "P3\n2 1\n255\n255 0 0\n0 0 255\n");
        ShortWriter shortWriter(10);
        EXPECT_FALSE(ppmIO::Encode(image, shortWriter));
    }

    TEST(PPMCodec, LoadsPlainTextFiles)
    {
        TempFolder folder;
        const auto load = [&](const std::string& text) {
            const String path = folder.path(L"test.ppm");
            WriteFileBytes(path, ToBytes(text));
            return ppmIO::Load(path);
        };
        Image image = load("P3\n# made by hand\n#second comment\n2 1\n# the maximum\n15\n15 7 0\n1 2 3\n");
        ASSERT_EQ(image.size(), (Size{2, 1}));
        EXPECT_EQ(image.at(0, 0), Color(255, 119, 0, 255));
        EXPECT_EQ(image.at(1, 0), Color(17, 34, 51, 255));
        // With maximum 255 the numbers' low bytes.
        EXPECT_EQ(load("P3\n1 1\n255\n256 511 7\n").at(0, 0), Color(0, 255, 7, 255));
        // The header's numbers are separated by any whitespace and comments: size and maximum
        // on one line, the whole header on the magic's line, comments between the numbers.
        for (const char* text : {"P3\n1 1 255\n100 0 0\n1 2 3\n", "P3 1 1 255 100 0 0 1 2 3", "P3\t1\r\n1 #one\n255 100 0 0",
                                 "P3#plain\n1 # wide\n#\n1\n255\n100\n0 0\n"})
        {
            image = load(text);
            ASSERT_EQ(image.size(), (Size{1, 1})) << text;
            EXPECT_EQ(image.at(0, 0), Color(100, 0, 0, 255)) << text;
        }
        // Samples that end early (in a file long enough to hold them), or a word that is no
        // number among them: refused with a line saying where, never a colour made up for the rest.
        for (const auto& [text, where] : {std::pair<const char*, const wchar_t*>{"P3\n3 1\n255\n1 2 3\n4 5\n        \n", L"pixel 1 of 3"},
                                          {"P3\n1 1\n255\n     ", L"pixel 0 of 1"},
                                          {"P3\n2 1\n255\n1 2 3 4 five 6\n", L"pixel 1 of 2"}})
        {
            LogCapture log;
            EXPECT_TRUE(load(text).isEmpty()) << text;
            EXPECT_TRUE(LoggedFailure(log, L"ppmIO::Load() : デコードに失敗しました。(the P3 samples end at ")) << text;
            EXPECT_TRUE(LoggedFailure(log, where)) << text;
        }
        // Fewer bytes than the samples need at the least (two a sample, less one): refused, logged.
        for (const char* text : {"P3\n1 1\n255\n", "P3\n1 1\n255\n1 2 3", "P3\n2 1\n255\n1 2 3 4 5 6"})
        {
            LogCapture log;
            const bool fits = std::string(text).size() - 11 >= std::size_t(2 * 3 * (text[3] - '0') - 1);
            EXPECT_EQ(load(text).isEmpty(), !fits) << text;
            EXPECT_EQ(LoggedFailure(log, L"ppmIO::Load()"), !fits) << text;
        }

        const struct
        {
            const char* name;
            const char* text;
        } refused[] = {
            {"ends in comments", "P3\n# one\n# two\n"},
            {"ends after the size", "P3\n2 2\n# no maximum\n"},
            {"empty", ""},
            {"width 0", "P3\n0 1\n255\n"},
            {"height 8193", "P3\n1 8193\n255\n"},
            {"maximum 0", "P3\n1 1\n0\n1 1 1\n"},
            {"maximum 256", "P3\n1 1\n256\n1 1 1\n"},
            {"no numbers", "P3\nsize\n255\n"},
            {"magic run into the width", "P31 1\n255\n1 1 1\n"},
            {"negative width", "P3\n-1 1\n255\n1 1 1\n"},
            {"maximum 65536", "P3\n1 1\n65536\n1 1 1\n"},
        };
        for (const auto& c : refused)
        {
            LogCapture log;
            EXPECT_TRUE(load(c.text).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"ppmIO::Load()")) << c.name;
        }
        EXPECT_TRUE(ppmIO::Load(folder.path(L"missing.ppm")).isEmpty());
    }

    // 1024 x 1024 declared, two pixels given and then blanks enough for every sample: the loader
    // stops at the first failed read and refuses the file with a line. Without the blanks the
    // file is refused before anything is sized by it.
    TEST(PPMCodec, AShortFileOfAHugeImageIsRefusedAtItsFirstMissingSample)
    {
        TempFolder folder;
        const String path = folder.path(L"huge.ppm");
        const std::string header = "P3\n1024 1024\n255\n1 2 3\n4 5 6\n";
        WriteFileBytes(path, ToBytes(header + std::string(1024 * 1024 * 6, ' ')));
        {
            LogCapture log;
            EXPECT_TRUE(ppmIO::Load(path).isEmpty());
            EXPECT_TRUE(LoggedFailure(log, L"the P3 samples end at pixel 2 of 1048576"));
        }

        WriteFileBytes(path, ToBytes(header));
        LogCapture log;
        EXPECT_TRUE(ppmIO::Load(path).isEmpty());
        EXPECT_TRUE(LoggedFailure(log, L"cannot hold the samples of 1024x1024 pixels"));
    }

    TEST(PPMCodec, DecodesStreamsThroughATemporaryFile)
    {
        const Bytes text = ToBytes("P3\n1 2\n255\n9 8 7\n6 5 4\n");
        const Image image = DecodeWith(&ppmIO::Decode, text);
        ASSERT_EQ(image.size(), (Size{1, 2}));
        EXPECT_EQ(image.at(0, 1), Color(6, 5, 4, 255));
        // Detected by "P3" from a stream, and by extension from a path.
        ByteArray memory = ReaderOf(text);
        EXPECT_EQ(Image(memory).size(), (Size{1, 2}));
        EXPECT_TRUE(DecodeWith(&ppmIO::Decode, Bytes()).isEmpty());
    }

    TEST(TIFFCodec, DecodesEightBitRGBAndRGBA)
    {
        TempFolder folder;
        const Bytes rgb = Counting(3 * 2 * 3, 1);
        Image image = DecodeWith(&tiffIO::Decode, MakeTIFF(folder, 3, 2, 3, 8, PLANARCONFIG_CONTIG, rgb));
        ASSERT_EQ(image.size(), (Size{3, 2}));
        for (uint32 i = 0; i < 6; ++i)
        {
            EXPECT_EQ(image.data()[i], Color(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255)) << i;
        }
        const Bytes rgba = Counting(2 * 2 * 4, 3);
        image = DecodeWith(&tiffIO::Decode, MakeTIFF(folder, 2, 2, 4, 8, PLANARCONFIG_CONTIG, rgba, 1));
        ASSERT_EQ(image.size(), (Size{2, 2}));
        for (uint32 i = 0; i < 4; ++i)
        {
            EXPECT_EQ(image.data()[i], Color(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3])) << i;
        }
        // Separate planes: all reds, then all greens, then all blues.
        const Bytes planes = Counting(4 * 1 * 3, 5);
        image = DecodeWith(&tiffIO::Decode, MakeTIFF(folder, 4, 1, 3, 8, PLANARCONFIG_SEPARATE, planes));
        ASSERT_EQ(image.size(), (Size{4, 1}));
        for (uint32 x = 0; x < 4; ++x)
        {
            EXPECT_EQ(image.at(x, 0), Color(planes[x], planes[4 + x], planes[8 + x], 255)) << x;
        }
    }

    TEST(RasterCodecs, RoundTripsThroughTheDispatch)
    {
        TempFolder folder;
        Image opaque = NoiseImage(7, 5, 11);
        for (Color& pixel : opaque)
        {
            pixel.a = 255;
        }
        const Image translucent = NoiseImage(7, 5, 12);
        const struct
        {
            const wchar_t* name;
            const Image& image;
        } cases[] = {
            {L"round.bmp", opaque}, {L"ROUND.TGA", translucent}, {L"round.ppm", opaque}, {L"round.dds", translucent},
        };
        for (const auto& c : cases)
        {
            const String path = folder.path(c.name);
            LogCapture log;
            ASSERT_TRUE(c.image.save(path)) << path;
            EXPECT_TRUE(SamePixels(Image(path), c.image)) << path;
            EXPECT_TRUE(log.entries.empty()) << path;
            // The same bytes from memory, with the format named.
            ByteArray memory = ReaderOf(ReadFileBytes(path));
            EXPECT_TRUE(SamePixels(Image(memory, ImageFormatFromExtension(path)), c.image)) << path;
        }
        // A TGA stream is found only by its path.
        ByteArray tga = ReaderOf(ReadFileBytes(folder.path(L"ROUND.TGA")));
        EXPECT_TRUE(Image(tga).isEmpty());
    }

    // Files of the common layouts beyond the plainest (palettes of other sizes and pixel offsets,
    // run-length TGA, binary PPM and plain PPM with its header on one line or with comments,
    // DXT3 and DXT5 colour blocks, DXT1 cut-outs, legacy 24-bit and X8B8G8R8 DDS, planar LZW
    // TIFF) decode to the
    // pixels the script that made them expects, without a failure line.
    TEST(RasterFixtures, DecodeToTheirPixels)
    {
        const wchar_t* const names[] = {
            L"bmp/pal8-252.bmp",
            L"bmp/pal8-offset.bmp",
            L"bmp/rgb24-palette.bmp",
            L"tga/rle24.tga",
            L"tga/rle32.tga",
            L"tga/colour-map.tga",
            L"ppm/binary.ppm",
            L"ppm/binary-one-line.ppm",
            L"ppm/binary-max15.ppm",
            L"ppm/plain-one-line.ppm",
            L"ppm/plain-comments.ppm",
            L"dds/dxt5-colour.dds",
            L"dds/dxt3-colour.dds",
            L"dds/dxt1-punchthrough.dds",
            L"dds/rgb24-legacy.dds",
            L"dds/xbgr32-legacy.dds",
            L"tiff/planar-lzw.tif",
            L"tiff/contiguous-lzw.tif",
        };
        for (const wchar_t* name : names)
        {
            const Image expected = RasterExpected(name);
            ASSERT_FALSE(expected.isEmpty()) << String(name);
            ByteArray memory = ReaderOf(RasterBytes(name));
            LogCapture log;
            const Image image(memory, ImageFormatFromExtension(name));
            EXPECT_EQ(image.size(), expected.size()) << String(name);
            EXPECT_EQ(Compare(image, expected).maximum, 0) << String(name);
            EXPECT_FALSE(LoggedFailure(log, L"")) << String(name);
        }
    }

    // BMP and TGA files as paint programs, converters and asset packs write them (the list is the
    // script's): 1-, 2- and 4-bit palettes, 16 bits plain and by masks, V4 and V5 headers with
    // alpha masks, headers with odd planes, density and size fields, RLE8 and RLE4 with deltas
    // and early ends (the pixels left out transparent), OS/2 headers; right-origin, colour-mapped, grey and
    // 15- and 16-bit TGAs (their attribute bit alpha only where the file says so). Each decodes to the pixels of the picture it was made of, nothing logged.
    TEST(RasterFixtures, FilesOfOtherProgramsDecodeToTheirPixels)
    {
        const Bytes list = RasterBytes(L"other-programs.txt");
        ASSERT_FALSE(list.empty());
        std::string names(list.begin(), list.end());
        uint32 files = 0;
        for (std::size_t start = 0, end; (end = names.find('\n', start)) != std::string::npos; start = end + 1)
        {
            const std::string line = names.substr(start, end - start);
            const String name(std::wstring(line.begin(), line.end()));
            const Image expected = RasterExpected(name);
            ASSERT_FALSE(expected.isEmpty()) << name.narrow();
            ByteArray memory = ReaderOf(RasterBytes(name));
            LogCapture log;
            const Image image(memory, ImageFormatFromExtension(name));
            EXPECT_EQ(image.size(), expected.size()) << name.narrow();
            EXPECT_EQ(Compare(image, expected).maximum, 0) << name.narrow();
            EXPECT_FALSE(LoggedFailure(log, L"")) << name.narrow();
            ++files;
        }
        EXPECT_GE(files, 25u);
    }

    // What the decoders do not read is refused with a logged error, never returned as a
    // picture of the wrong pixels.
    TEST(RasterFixtures, UnreadLayoutsAreRefusedWithALoggedError)
    {
        const struct
        {
            const wchar_t* name;
            const wchar_t* logged;
        } cases[] = {
            {L"bmp/offset-past-end.bmp", L"bmpIO::Decode()"},
            {L"bmp/offset-in-palette.bmp", L"bmpIO::Decode()"},
            {L"tga/rle32-cut.tga", L"tgaIO::Decode()"},
            {L"tga/rle-overrun.tga", L"tgaIO::Decode()"},
            {L"tga/type1.tga", L"image type 1 of depth 24"},
            {L"tga/type3.tga", L"image type 3 of depth 24"},
            {L"tga/type11.tga", L"image type 11 of depth 24"},
            {L"tga/mapped-without-map.tga", L"image type 1 of depth 8 (colour map type 0"},
            {L"tga/huffman.tga", L"image type 32"},
            {L"bmp/png-inside.bmp", L"an embedded PNG"},
            {L"bmp/os2-huffman.bmp", L"OS/2 compression 3 (Huffman)"},
            {L"bmp/os2-rle24.bmp", L"OS/2 compression 4 (RLE24)"},
            {L"bmp/rgba64.bmp", L"64 bits per pixel"},
            {L"bmp/mask-gaps.bmp", L"colour mask 0x0000F00F is not contiguous"},
            {L"bmp/os2-pal8-no-palette.bmp", L"no room for a palette entry"},
            {L"bmp/os2-pal1-gap2.bmp", L"no room for a palette entry"},
            {L"bmp/rle8-cut.bmp", L"the run-length data ends"},
            {L"bmp/rle4-cut.bmp", L"the run-length data ends"},
            {L"ppm/binary-cut.ppm", L"ppmIO::Load()"},
            {L"ppm/binary-16bit.ppm", L"ppmIO::Load()"},
            {L"ppm/grey.pgm.ppm", L"ppmIO::Load()"},
            {L"ppm/bitmap.pbm.ppm", L"ppmIO::Load()"},
            {L"dds/dxt5-cut.dds", L"ddsIO::Decode()"},
            {L"tiff/lab.tif", L"tiffIO::Decode()"},
            {L"tiff/header-only.tif", L"tiffIO::Decode()"},
        };
        for (const auto& c : cases)
        {
            const Bytes bytes = RasterBytes(c.name);
            ASSERT_FALSE(bytes.empty()) << String(c.name);
            ByteArray memory = ReaderOf(bytes);
            LogCapture log;
            EXPECT_TRUE(Image(memory, ImageFormatFromExtension(c.name)).isEmpty()) << String(c.name);
            EXPECT_TRUE(LoggedFailure(log, c.logged)) << String(c.name);
        }
    }

    // A strip that cannot be read: libtiff's error is logged once (not written to the standard
    // error stream row by row) and the picture is refused, not returned with the rows from the
    // failed strip on left zero.
    TEST(TIFFCodec, TheFirstUnreadableRowIsLoggedOnceAndRefusesThePicture)
    {
        ByteArray memory = ReaderOf(RasterBytes(L"tiff/broken-strip.tif"));
        LogCapture log;
        const Image image = tiffIO::Decode(memory);
        EXPECT_TRUE(image.isEmpty());
        uint32 failures = 0;
        for (const LogCapture::Entry& entry : log.entries)
        {
            failures += entry.level <= LogLevel::Fail ? 1 : 0;
        }
        EXPECT_EQ(failures, 1u);
        EXPECT_TRUE(LoggedFailure(log, L"tiffIO::Decode()"));
    }

    // Headers that claim far more pixels than their file holds are refused, logged, before
    // anything is sized by them.
    TEST(RasterCodecs, HeadersClaimingMoreThanTheFileHoldsAreRefusedBeforeSizing)
    {
        ByteBuilder dds;
        dds.text("DDS ").u32(124).u32(0x1007).u32(8192).u32(8192).zeros(56).u32(32).u32(4).text("DXT5").zeros(40);
        ByteBuilder rgba;
        rgba.text("DDS ").u32(124).u32(0x1007).u32(8192).u32(8192).zeros(56).u32(32).u32(0x41).u32(0).u32(32);
        rgba.u32(0xFF).u32(0xFF00).u32(0xFF0000).u32(0xFF000000).zeros(20);
        ByteBuilder rle = TGAHeader(8192, 8192, 32, 0x20);
        rle.bytes[2] = 10;
        const struct
        {
            const char* name;
            Bytes bytes;
            ImageFormat format;
        } cases[] = {
            {"TGA", TGAHeader(8192, 8192, 32, 0x20).bytes, ImageFormat::TGA},
            {"TGA run-length", rle.zeros(1000).bytes, ImageFormat::TGA},
            {"BMP", BMPHeader(8192, 8192, 32).zeros(100).bytes, ImageFormat::BMP},
            {"DDS BC3", dds.bytes, ImageFormat::DDS},
            {"DDS R8G8B8A8", rgba.bytes, ImageFormat::DDS},
            {"PPM P6", ToBytes("P6\n8192 8192\n255\n0123456789"), ImageFormat::PPM},
            {"PPM P3", ToBytes("P3\n8192 8192\n255\n"), ImageFormat::PPM},
            {"BMP run-length", BMPHeader(8192, 8192, 8, 40, 1).zeros(1024).append({0, 1}).bytes, ImageFormat::BMP},
            {"TGA colour-mapped", [] {
                 ByteBuilder b = TGAHeader(8192, 8192, 8, 0x20);
                 b.bytes[1] = 1;
                 b.bytes[2] = 9;
                 b.bytes[5] = 2;
                 b.bytes[7] = 24;
                 return b.zeros(6 + 100).bytes;
             }(),
             ImageFormat::TGA},
            {"TIFF", RasterBytes(L"tiff/header-only.tif"), ImageFormat::TIFF},
        };
        for (const auto& c : cases)
        {
            ASSERT_EQ(c.bytes.size() < 2000, true) << c.name;
            ByteArray memory = ReaderOf(c.bytes);
            LogCapture log;
            Image image(1, 1);
            const uint64 growth = PeakGrowth([&] { image = Image(memory, c.format); });
            EXPECT_TRUE(image.isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"")) << c.name;
            EXPECT_LT(growth, 16 * MiB) << c.name;
        }
    }

    // A TGA's pixels go into the image as they are read: its bytes are never held a second
    // time beside it (4096 x 4096 x 4 bytes, 64 MiB, in the file and in the image).
    TEST(TGACodec, PixelsAreDecodedIntoTheImageAsTheyAreRead)
    {
        const uint32 side = 4096;
        Bytes bytes = TGAHeader(side, side, 32, 0x20).bytes;
        bytes.resize(18 + std::size_t(side) * side * 4);
        for (std::size_t i = 18; i < bytes.size(); ++i)
        {
            bytes[i] = uint8(i * 7);
        }
        ByteArray memory(std::move(bytes));
        Image image;
        const uint64 growth = PeakGrowth([&] { image = tgaIO::Decode(memory); });
        ASSERT_EQ(image.size(), (Size{int32(side), int32(side)}));
        const auto stored = [](std::size_t i) { return uint8((18 + i) * 7); };
        EXPECT_EQ(image.at(0, 0), Color(stored(2), stored(1), stored(0), stored(3)));
        const std::size_t last = (std::size_t(side) * side - 1) * 4;
        EXPECT_EQ(image.at(side - 1, side - 1), Color(stored(last + 2), stored(last + 1), stored(last), stored(last + 3)));
        EXPECT_LT(growth, 96 * MiB);
    }

    // An allocation that fails on any decoder's path (as on a 32-bit process, where sizes
    // within the limits may not fit) gives the empty image and a logged line, not an escaped
    // exception.
    TEST(RasterCodecs, AllocationFailureWhileDecodingIsLoggedNotThrown)
    {
        TempFolder folder;
        const Image picture = GradientImage(256, 256);
        const auto encoded = [&](auto encode) {
            MemoryWriter writer;
            EXPECT_TRUE(encode(writer));
            return Collected(writer);
        };
        Bytes rgb(256 * 256 * 3, 90);
        const struct
        {
            const char* name;
            Bytes bytes;
            ImageFormat format;
        } cases[] = {
            {"BMP", encoded([&](IWriter& w) { return bmpIO::Encode(picture, w); }), ImageFormat::BMP},
            {"TGA", encoded([&](IWriter& w) { return tgaIO::Encode(picture, w); }), ImageFormat::TGA},
            {"PPM", encoded([&](IWriter& w) { return ppmIO::Encode(picture, w); }), ImageFormat::PPM},
            {"DDS", encoded([&](IWriter& w) { return ddsIO::Encode(picture, w, DDSFormat::BC3); }), ImageFormat::DDS},
            {"PNG", encoded([&](IWriter& w) { return pngIO::Encode(picture, w, 0xF8); }), ImageFormat::PNG},
            {"JPEG", encoded([&](IWriter& w) { return jpegIO::Encode(picture, w, 90); }), ImageFormat::JPEG},
            {"WebP", encoded([&](IWriter& w) { return webpIO::Encode(picture, w, 90.0, 1); }), ImageFormat::WebP},
            {"JPEG 2000", encoded([&](IWriter& w) { return jp2IO::Encode(picture, w, 10.0); }), ImageFormat::JPEG2000},
            {"TIFF", MakeTIFF(folder, 256, 256, 3, 8, PLANARCONFIG_CONTIG, rgb), ImageFormat::TIFF},
            {"TIFF grey", MakeTIFF(folder, 256, 256, 1, 8, PLANARCONFIG_CONTIG, Bytes(256 * 256, 90)), ImageFormat::TIFF},
        };
        for (const auto& c : cases)
        {
            ByteArray memory = ReaderOf(c.bytes);
            ASSERT_FALSE(Image(memory, c.format).isEmpty()) << c.name;
            memory.setPos(0);
            LogCapture log;
            Image image;
            {
                // The image alone takes 256 KiB.
                const AllocationLimit limit(128 * 1024);
                image = Image(memory, c.format);
                EXPECT_GT(AllocationLimit::refused(), 0u) << c.name;
            }
            EXPECT_TRUE(image.isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"メモリを確保できませんでした")) << c.name;
        }
    }
}
