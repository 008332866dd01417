/*
 * Checks the arithmetic that turns glyph bitmaps into texels and colours. Plain glyphs go from
 * packed one-bit or grey rows to 0..255 coverage, which is written into a texture or blended into
 * an image. Outlined glyphs start as an oversized 24-bit raster in which blue marks background,
 * green the stroke and red the fill; each 4 x 4 block is reduced to three channel sums, and those
 * sums choose the final colour and alpha. The expected values depend on integer division
 * truncating at each step, so changing the order of the operations can shift them by one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/font/GlyphRaster.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

namespace zarn
{
    namespace
    {
        // A 24-bit raster of width4 x height4 pixels with rows pitch bytes apart, all background.
        struct Raster
        {
            // The bytes between the last pixel and the end of a row keep the value 0xEE, so a
            // reduction that ignored the pitch would add them to its sums. The pitch must be at
            // least 3 * width4, or set would write into the next row.
            Raster(uint32 width4, uint32 height4, uint32 pitch_)
                : pitch(pitch_), width(width4), height(height4), bytes(std::size_t(pitch_) * height4, 0xEE)
            {
                for (uint32 y = 0; y < height; ++y)
                    for (uint32 x = 0; x < width; ++x)
                        set(x, y, 255, 0, 0);
            }

            // Channels are stored blue first, the byte order of Windows 24-bit bitmaps.
            void set(uint32 x, uint32 y, uint8 b, uint8 g, uint8 r)
            {
                uint8* p = bytes.data() + std::size_t(y) * pitch + 3 * x;
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }

            uint32 pitch;
            uint32 width;
            uint32 height;
            std::vector<uint8> bytes;
        };

        // Every colour channel differs between and within the two colours, so a swapped channel or
        // a swapped role shows up in the result.
        const Color Outline(10, 20, 30, 255);
        const Color Fill(200, 150, 100, 255);
    }

    TEST(GlyphRasterTest, BitmapRowsArePaddedToFourBytes)
    {
        // One-bit rows round up to whole bytes and then to four: 33 pixels need 5 bytes and so
        // take 8. Gray8 uses a byte per pixel, so 5 pixels also take 8.
        EXPECT_EQ(GlyphBitmapPitch(GlyphFormat::Bitmap, 1), 4u);
        EXPECT_EQ(GlyphBitmapPitch(GlyphFormat::Bitmap, 9), 4u);
        EXPECT_EQ(GlyphBitmapPitch(GlyphFormat::Bitmap, 33), 8u);
        EXPECT_EQ(GlyphBitmapPitch(GlyphFormat::Gray8, 4), 4u);
        EXPECT_EQ(GlyphBitmapPitch(GlyphFormat::Gray8, 5), 8u);
    }

    // A glyph 9 pixels wide: column 8 is bit 7 of the second byte of its row.
    TEST(GlyphRasterTest, OneBitGlyphsReadMostSignificantBitFirst)
    {
        const uint8 bits[] = {
            0x80, 0x80, 0x00, 0x00, // row 0: columns 0 and 8
            0x41, 0x00, 0xFF, 0xFF, // row 1: columns 1 and 7; the padding is never read
        };
        const struct
        {
            uint32 column;
            uint32 row;
            uint8 texel;
        } cases[] = {{0, 0, 255}, {1, 0, 0}, {7, 0, 0}, {8, 0, 255}, {0, 1, 0}, {1, 1, 255}, {7, 1, 255}, {8, 1, 0}};
        for (const auto& c : cases)
        {
            EXPECT_EQ(GlyphTexel(GlyphFormat::Bitmap, bits, 4, c.column, c.row), c.texel) << c.column << "," << c.row;
        }
    }

    TEST(GlyphRasterTest, GreyLevelsScaleTo255)
    {
        // The level is value * 255 / maximum, truncated, with maxima of 64, 16 and 4: 32 * 255 /
        // 64 gives 127 and 1 * 255 / 4 gives 63. The unlisted format 7 is scaled like Gray8.
        const struct
        {
            uint32 format;
            uint8 value;
            uint8 texel;
        } cases[] = {
            {GlyphFormat::Gray8, 64, 255}, {GlyphFormat::Gray8, 32, 127}, {GlyphFormat::Gray8, 1, 3},
            {GlyphFormat::Gray8, 0, 0},    {GlyphFormat::Gray4, 16, 255}, {GlyphFormat::Gray4, 8, 127},
            {GlyphFormat::Gray2, 4, 255},  {GlyphFormat::Gray2, 1, 63},   {7, 64, 255},
        };
        for (const auto& c : cases)
        {
            // Column 1 of row 1 at a pitch of 4 is index 5. All the other bytes are zero, so
            // reading from a wrong offset fails for every non-zero value.
            const uint8 row[8] = {0, 0, 0, 0, 0, c.value, 0, 0};
            EXPECT_EQ(GlyphTexel(c.format, row, 4, 1, 1), c.texel) << c.format << " " << int(c.value);
        }
    }

    // A glyph written into a texture: its own rectangle only, rows at the texture's pitch.
    TEST(GlyphRasterTest, GlyphTexelsFillOnlyTheirRectangle)
    {
        const uint8 gray[] = {64, 32, 0, 0xEE, 16, 48, 0, 0xEE};
        std::vector<uint8> texture(3 * 8, 0x55);
        // The destination starts at row 1, column 1 of an 8-byte-wide texture. Only two of each
        // source row's four bytes are glyph pixels; the 0 and 0xEE after them must not be copied.
        WriteGlyphTexels(GlyphFormat::Gray8, gray, 4, 2, 2, texture.data() + 8 + 1, 8);
        const std::vector<uint8> expected = {
            0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
            0x55, 255,  127,  0x55, 0x55, 0x55, 0x55, 0x55,
            0x55, 63,   191,  0x55, 0x55, 0x55, 0x55, 0x55,
        };
        EXPECT_EQ(texture, expected);

        Image glyph(2, 2, Color(1, 2, 3, 4));
        glyph.at(1, 1) = Color(9, 8, 7, 6);
        // Each row uses 8 of its 12 bytes, in red, green, blue, alpha order. The last check finds
        // the gap after the first row untouched.
        std::vector<uint8> rgba(2 * 12, 0);
        WriteOutlineTexels(glyph, rgba.data(), 12);
        EXPECT_EQ(std::vector<uint8>(rgba.begin(), rgba.begin() + 8), (std::vector<uint8>{1, 2, 3, 4, 1, 2, 3, 4}));
        EXPECT_EQ(std::vector<uint8>(rgba.begin() + 12, rgba.begin() + 20), (std::vector<uint8>{1, 2, 3, 4, 9, 8, 7, 6}));
        EXPECT_EQ(rgba[8], 0);
    }

    TEST(GlyphRasterTest, OutlineRasterSize)
    {
        // Thickness 1.0 is a pen of 4: a 40 x 60 black box is rasterised in 44 x 64, 11 x 16 texels.
        EXPECT_EQ(OutlineRasterSide(40, 4), 44);
        EXPECT_EQ(OutlineRasterSide(60, 4), 64);
        // The side is the box plus the pen, rounded up to a multiple of 4 so that it divides into
        // whole blocks: 41 + 4 = 45 becomes 48.
        EXPECT_EQ(OutlineRasterSide(41, 4), 48);
        EXPECT_EQ(OutlineRasterSide(1, 0), 4);
    }

    TEST(GlyphRasterTest, FourByFourReductionSumsEachChannel)
    {
        // Two blocks side by side; rows padded beyond the pixels.
        Raster raster(8, 4, 28);
        // In the second block columns 4 and 5 are stroke, column 6 is fill and column 7 stays
        // background, hence 8, 4 and 4 pixels of 255.
        for (uint32 y = 0; y < 4; ++y)
        {
            raster.set(4, y, 0, 255, 0);
            raster.set(5, y, 0, 255, 0);
            raster.set(6, y, 0, 0, 255);
        }
        // This replaces one blue pixel of the first block, leaving 15 * 255 of blue and a partial
        // red of 128.
        raster.set(0, 3, 0, 0, 128);
        const std::vector<OutlineBlock> blocks = ReduceOutlineRaster(raster.bytes.data(), raster.pitch, 8, 4);
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].b, 15u * 255);
        EXPECT_EQ(blocks[0].g, 0u);
        EXPECT_EQ(blocks[0].r, 128u);
        EXPECT_EQ(blocks[1].b, 4u * 255);
        EXPECT_EQ(blocks[1].g, 8u * 255);
        EXPECT_EQ(blocks[1].r, 4u * 255);

        Raster tall(4, 8, 12);
        // The last pixel of the lower block. It shows that blocks come out in row order, top
        // first.
        tall.set(3, 7, 0, 255, 0);
        const std::vector<OutlineBlock> rows = ReduceOutlineRaster(tall.bytes.data(), tall.pitch, 4, 8);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].b, 4080u);
        EXPECT_EQ(rows[1].g, 255u);
        EXPECT_EQ(rows[1].b, 4080u - 255);
    }

    TEST(GlyphRasterTest, OutlineGlyphColours)
    {
        // Sums list blue, green, red and reach 16 * 255 = 4080, so dividing by 16 gives a 0..255
        // weight. In the half and half case both weights are 127: red is (127 * 200 + 127 * 10) /
        // 255 = 104, and alpha is 127 + 127 = 254.
        const struct
        {
            OutlineBlock block;
            Color expected;
        } cases[] = {
            {{0, 0, 4080}, Fill},                          // all fill
            {{0, 4080, 0}, Outline},                       // all stroke
            {{0, 2040, 2040}, Color(104, 84, 64, 254)},    // half and half: (127 F + 127 O) / 255
            {{4080, 0, 0}, Color(10, 20, 30, 0)},          // all background: outline colour, transparent
            {{2040, 2040, 0}, Color(10, 20, 30, 128)},     // a stroke edge fades by coverage
            {{15, 0, 4065}, Color(199, 149, 99, 254)},     // fewer than 16 background units count as none
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(OutlineGlyphColor(c.block, Outline, Fill), c.expected)
                << c.block.b << " " << c.block.g << " " << c.block.r;
        }

        const std::vector<OutlineBlock> blocks = {{0, 0, 4080}, {4080, 0, 0}};
        const Image image = OutlineGlyphImage(blocks, 2, 1, Outline, Fill);
        ASSERT_EQ(image.size(), (Size{2, 1}));
        EXPECT_EQ(image.at(0, 0), Fill);
        EXPECT_EQ(image.at(1, 0), Color(10, 20, 30, 0));
    }

    TEST(GlyphRasterTest, PaintBlendsColourAndKeepsAlpha)
    {
        const Color old(0, 100, 200, 77);
        // Each channel is (new * a + old * (255 - a)) / 255, where a is the colour's alpha scaled
        // by coverage. For coverage 127, green is (255 * 127 + 100 * 128) / 255 = 177. The
        // destination's alpha of 77 stays throughout.
        const struct
        {
            Color color;
            uint32 coverage;
            Color expected;
        } cases[] = {
            {Color(255, 255, 255, 255), 255, Color(255, 255, 255, 77)},
            {Color(255, 255, 255, 255), 0, old},
            {Color(255, 255, 255, 255), 127, Color(127, 177, 227, 77)},
            {Color(255, 0, 0, 128), 255, Color(128, 49, 99, 77)},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(PaintTextColor(old, c.color, c.coverage), c.expected) << c.coverage;
        }
        // Overwriting ignores what was there: the colour is stored unblended, even at zero
        // coverage, and only alpha scales, as in 200 * 128 / 255 = 100.
        EXPECT_EQ(OverwriteTextColor(Color(10, 20, 30, 200), 255), Color(10, 20, 30, 200));
        EXPECT_EQ(OverwriteTextColor(Color(10, 20, 30, 200), 128), Color(10, 20, 30, 100));
        EXPECT_EQ(OverwriteTextColor(Color(10, 20, 30, 200), 0), Color(10, 20, 30, 0));
    }

    TEST(GlyphRasterTest, OutlineTextInImages)
    {
        const Color old(40, 50, 60, 99);
        const Color white(255, 255, 255, 255);
        const OutlineBlock background{4080, 0, 0};
        const OutlineBlock fill{0, 0, 4080};
        const OutlineBlock edge{2040, 2040, 0};

        EXPECT_EQ(OutlinePaintColor(old, background, Outline, Fill, white), old);
        EXPECT_EQ(OutlinePaintColor(old, fill, Outline, Fill, white), Color(200, 150, 100, 99));
        // Half background: h = 128 x 255; the stroke's colour is taken at half strength of itself.
        EXPECT_EQ(OutlinePaintColor(old, edge, Outline, Fill, white), Color(21, 29, 36, 99));

        // The last colour tints the glyph channel by channel: the fill's green becomes 150 * 128 /
        // 255 = 75. Background keeps the tinted outline colour at alpha 0. The edge block gets
        // alpha 127 here, whereas OutlineGlyphColor gives 128 for the same sums.
        EXPECT_EQ(OutlineOverwriteColor(background, Outline, Fill, Color(255, 128, 0, 200)), Color(10, 10, 0, 0));
        EXPECT_EQ(OutlineOverwriteColor(fill, Outline, Fill, Color(255, 128, 0, 200)), Color(200, 75, 0, 200));
        EXPECT_EQ(OutlineOverwriteColor(edge, Outline, Fill, white), Color(4, 9, 14, 127));
    }
}
