// The DDS codec: legacy and DX10 headers, every converted pixel format on hand-made files,
// block images whose sides are not multiples of 4, the block compressors, and the writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/DDSCodec.hpp"
#include "engine/graphics/image/Image.hpp"
#include "tests/logic/graphics/CodecFixtures.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"
#include "tests/support/AllocationLimit.hpp"
#include "tests/support/OverstatedReader.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // The pixel format's flags word says which of its other fields count: with the FourCC bit
        // the code names the format, with the RGB, luminance and alpha bits the bit count and the
        // masks do. Some tests OR in a bare 1 as well, on layouts that have an alpha mask.
        constexpr uint32 DDPF_ALPHA = 0x2;
        constexpr uint32 DDPF_FOURCC = 0x4;
        constexpr uint32 DDPF_RGB = 0x40;
        constexpr uint32 DDPF_LUMINANCE = 0x20000;

        // The first letter lands in the lowest byte, so a little-endian write of the word puts the
        // letters in the file in reading order: "DXT6" becomes 0x36545844, the number the refusal
        // test expects in the log. The string must hold at least four characters.
        uint32 FourCC(const char* code)
        {
            // Going through uint8 first keeps a character of 0x80 or above from being
            // sign-extended over the bytes beside it where char is signed.
            return uint32(uint8(code[0])) | (uint32(uint8(code[1])) << 8) | (uint32(uint8(code[2])) << 16) |
                   (uint32(uint8(code[3])) << 24);
        }

        // The header fields that tests vary; DDSHeader() writes them in file order, which is not
        // the order here. The defaults give a 1 x 1 image whose FourCC is still 0, so a test must
        // name a pixel format before the file can decode.
        struct Header
        {
            uint32 width = 1;
            uint32 height = 1;
            // Bit 0x2 says that the height field is valid. The 1-D test passes 0x1005, the same
            // word without it, to have the height ignored.
            uint32 flags = 0x1007;
            uint32 mipCount = 0;
            uint32 pfFlags = DDPF_FOURCC;
            uint32 fourCC = 0;
            uint32 bits = 0;
            uint32 masks[4] = {};
            uint32 caps2 = 0;
            // The two size fields are variables just so that a test can write a wrong one. The
            // right values are 124, which leaves out the four bytes of "DDS ", and 32.
            uint32 headerSize = 124;
            uint32 pfSize = 32;
        };

        // Builds the 128 bytes that precede the pixels of a legacy file: 4 of magic and 124 of
        // header. Tests append pixels to the result, or the DX10 extension and then pixels, and
        // the writer tests look up their fields at the same offsets.
        ByteBuilder DDSHeader(const Header& h)
        {
            ByteBuilder b;
            // 148 is these 128 bytes plus the 20 of the DX10 extension, so adding the extension
            // needs no second allocation.
            b.bytes.reserve(148);
            // Height comes before width in the file. Swapping them would go unnoticed on square
            // images, but not on the 2 x 1 and 5 x 3 ones.
            b.text("DDS ").u32(h.headerSize).u32(h.flags).u32(h.height).u32(h.width).u32(0).u32(0).u32(h.mipCount);
            // The 44 reserved bytes run from offset 32 to 76. That puts the pixel format's flags
            // at 80 and its FourCC at 84, where the writer tests read them back.
            b.zeros(44).u32(h.pfSize).u32(h.pfFlags).u32(h.fourCC).u32(h.bits);
            for (uint32 m : h.masks)
            {
                b.u32(m);
            }
            // The first word sits at offset 108 and caps2 at 112; the three zero words after them
            // bring the header to 128 bytes.
            b.u32(0x1000).u32(h.caps2).u32(0).u32(0).u32(0);
            return b;
        }

        // FourCC formats need just the first four arguments. A mask left at 0 means that the
        // format lacks the channel, which is how B8G8R8X8 differs from B8G8R8A8 in the tables
        // below.
        Header Legacy(uint32 w, uint32 h, uint32 pfFlags, uint32 fourCC, uint32 bits = 0, uint32 r = 0,
                      uint32 g = 0, uint32 b = 0, uint32 a = 0)
        {
            Header header;
            header.width = w;
            header.height = h;
            header.pfFlags = pfFlags;
            header.fourCC = fourCC;
            header.bits = bits;
            header.masks[0] = r;
            header.masks[1] = g;
            header.masks[2] = b;
            header.masks[3] = a;
            return header;
        }

        // A DX10 file of one w x h surface.
        ByteBuilder DX10(uint32 w, uint32 h, uint32 format, uint32 dimension = 3, uint32 flags = 0x1007)
        {
            // The FourCC "DX10" announces that a 20-byte extension follows the header and that the
            // format number is taken from there.
            Header header = Legacy(w, h, DDPF_FOURCC, FourCC("DX10"));
            header.flags = flags;
            ByteBuilder b = DDSHeader(header);
            // Format, dimension, a zero word, an array size of 1 and a last zero word: 20 bytes,
            // so pixels start at 148. The dimension is 2 for 1-D, 3 for 2-D and 4 for 3-D
            // textures.
            b.u32(format).u32(dimension).u32(0).u32(1).u32(0);
            return b;
        }

        // A refusal shows up as an empty image, so callers test isEmpty() and look for the reason
        // in a LogCapture that they set up before calling this.
        Image Decoded(const Bytes& bytes)
        {
            ByteArray reader = ReaderOf(bytes);
            return ddsIO::Decode(reader);
        }


        // Moves a float's sign, exponent and top ten mantissa bits into a half. 0.5 has the
        // exponent field 126, which becomes 14, giving 0x3800. Zero must not be passed: its
        // exponent field of 0 becomes -112, and the result would be 0x4000, which is 2.0. The
        // tables write a plain 0 word for it instead.
        uint16 Half(float value)
        {
            // Enough for the test values: normal numbers with a short mantissa.
            uint32 bits;
            // Copying the bytes reads the float's bits without breaking the aliasing rules, as a
            // pointer cast would.
            std::memcpy(&bits, &value, 4);
            const uint32 sign = (bits >> 16) & 0x8000;
            // Floats bias the exponent by 127 and halves by 15, so the field moves down by 112.
            // Nothing is clamped here: a value outside the half's normal range would spill into
            // the sign bit or wrap.
            const int32 exponent = int32((bits >> 23) & 0xFF) - 127 + 15;
            return uint16(sign | (uint32(exponent) << 10) | ((bits >> 13) & 0x3FF));
        }

        // The 5:6:5 word of an 8-bit colour's top bits.
        uint16 RGB565(uint8 r, uint8 g, uint8 b)
        {
            // The low bits are cut, not rounded: (100, 150, 200) keeps 12 of 31, 37 of 63 and 25
            // of 31 and gives 0x64B9. Colours made of 0 and 255 survive the round trip exactly,
            // which is why most block tests use them.
            return uint16(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
        }
    }

    // One value or more from each class a half can hold: normal, subnormal, the largest finite
    // one, infinities, NaN and negative zero. Each class has its own exponent rule, so a
    // conversion that is right for normal numbers alone would fail here.
    TEST(DDSCodec, HalfFloatsKeepTheirClass)
    {
        EXPECT_EQ(ddsIO::HalfToFloat(0x3C00), 1.0f);
        EXPECT_EQ(ddsIO::HalfToFloat(0xC000), -2.0f);
        EXPECT_EQ(ddsIO::HalfToFloat(0x3555), 0.333251953125f);
        // Subnormal halves have no implied leading 1. The smallest is 2^-24 and the largest 1023 x
        // 2^-24, just below the first normal number.
        EXPECT_EQ(ddsIO::HalfToFloat(0x0001), std::ldexp(1.0f, -24));
        EXPECT_EQ(ddsIO::HalfToFloat(0x03FF), std::ldexp(1023.0f, -24));
        EXPECT_EQ(ddsIO::HalfToFloat(0x7BFF), 65504.0f);
        EXPECT_EQ(ddsIO::HalfToFloat(0x7C00), std::numeric_limits<float>::infinity());
        EXPECT_EQ(ddsIO::HalfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
        EXPECT_TRUE(std::isnan(ddsIO::HalfToFloat(0x7E00)));
        // -0.0f compares equal to 0.0f, so EXPECT_EQ would accept a lost sign; signbit() does not.
        EXPECT_TRUE(std::signbit(ddsIO::HalfToFloat(0x8000)));
    }

    // Clamped to 0..1, x 255 and rounded; NaN 0. Values just past 1 (a half-float 1.0078) stay
    // white and values past 2 do not wrap.
    TEST(DDSCodec, FloatChannelsClampAndRound)
    {
        const float inf = std::numeric_limits<float>::infinity();
        const struct
        {
            float value;
            // The rows around the rounding points pin the rule down: 0.5 x 255 is 127.5 and goes
            // up to 128, 0.25 gives 63.75 and 64, 0.002 gives 0.51 and 1, while 0.998 gives 254.49
            // and stays 254.
            uint8 expected;
        } cases[] = {
            {0.5f, 128},    {1.0f, 255},   {1.5f, 255},  {0.0f, 0},   {-1.0f, 0},     {1e9f, 255},
            {-1e9f, 0},     {inf, 255},    {-inf, 0},    {std::nanf(""), 0},           {-0.001f, 0},
            {2.0f, 255}, {1.0078125f, 255}, {-0.25f, 0}, {0.25f, 64}, {0.75f, 191},
            {0.001f, 0},    {0.002f, 1},   {0.998f, 254}, {0.999f, 255},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(ddsIO::FloatToByte(c.value), c.expected) << c.value;
        }
    }

    // Checks the mapping by itself, without a file. DXT2 and DXT3 both map to 74, and DXT4 and
    // DXT5 to 77, so the format number alone cannot say whether the colours are premultiplied; the
    // decoder has to go by the FourCC for that.
    TEST(DDSCodec, PixelFormatsMapToTheirDXGIFormats)
    {
        const struct
        {
            // The fields stand in the order of the function's arguments, with the expected DXGI
            // number last; 0 means that there is none. A 0 need not mean that the file is refused:
            // the 24-bit blue, green, red row has no number here, yet such a file decodes in the
            // next test.
            uint32 flags, fourCC, bits, r, g, b, a, format;
        } cases[] = {
            {DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 86},
            {DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0, 85},
            {DDPF_RGB, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 115},
            {DDPF_RGB | 1, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 28},
            {DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 87},
            {DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 88},
            {DDPF_RGB, 0, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, 24},
            {DDPF_RGB, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, 35},
            {DDPF_RGB, 0, 32, 0xFFFFFFFF, 0, 0, 0, 41},
            {DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0},
            // RGB wins over the FourCC flag: only the RGB rows are looked at.
            {DDPF_RGB | DDPF_FOURCC, FourCC("DXT1"), 24, 0, 0, 0, 0, 0},
            {DDPF_LUMINANCE, 0, 8, 0xFF, 0, 0, 0, 61},
            {DDPF_LUMINANCE, 0, 16, 0xFFFF, 0, 0, 0, 56},
            {DDPF_LUMINANCE, 0, 16, 0xFF, 0, 0, 0xFF00, 49},
            {DDPF_ALPHA, 0, 8, 0, 0, 0, 0xFF, 65},
            {DDPF_FOURCC, 36, 0, 0, 0, 0, 0, 11},
            {DDPF_FOURCC, 110, 0, 0, 0, 0, 0, 13},
            {DDPF_FOURCC, 111, 0, 0, 0, 0, 0, 54},
            {DDPF_FOURCC, 112, 0, 0, 0, 0, 0, 34},
            {DDPF_FOURCC, 113, 0, 0, 0, 0, 0, 10},
            {DDPF_FOURCC, 114, 0, 0, 0, 0, 0, 41},
            {DDPF_FOURCC, 115, 0, 0, 0, 0, 0, 16},
            {DDPF_FOURCC, 116, 0, 0, 0, 0, 0, 2},
            {DDPF_FOURCC, FourCC("DXT1"), 0, 0, 0, 0, 0, 71},
            {DDPF_FOURCC, FourCC("DXT2"), 0, 0, 0, 0, 0, 74},
            {DDPF_FOURCC, FourCC("DXT3"), 0, 0, 0, 0, 0, 74},
            {DDPF_FOURCC, FourCC("DXT4"), 0, 0, 0, 0, 0, 77},
            {DDPF_FOURCC, FourCC("DXT5"), 0, 0, 0, 0, 0, 77},
            {DDPF_FOURCC, FourCC("ATI1"), 0, 0, 0, 0, 0, 80},
            {DDPF_FOURCC, FourCC("BC4U"), 0, 0, 0, 0, 0, 80},
            {DDPF_FOURCC, FourCC("BC4S"), 0, 0, 0, 0, 0, 81},
            {DDPF_FOURCC, FourCC("ATI2"), 0, 0, 0, 0, 0, 83},
            {DDPF_FOURCC, FourCC("BC5U"), 0, 0, 0, 0, 0, 83},
            {DDPF_FOURCC, FourCC("BC5S"), 0, 0, 0, 0, 0, 84},
            {DDPF_FOURCC, FourCC("RGBG"), 0, 0, 0, 0, 0, 68},
            {DDPF_FOURCC, FourCC("GRGB"), 0, 0, 0, 0, 0, 69},
            {DDPF_FOURCC, FourCC("YUY2"), 0, 0, 0, 0, 0, 107},
            {DDPF_FOURCC, FourCC("DXT6"), 0, 0, 0, 0, 0, 0},
            {0, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0},
        };
        for (const auto& c : cases)
        {
            // Flags and FourCC are printed in hex, since they are bit patterns; the stream goes
            // back to decimal for the bit count.
            EXPECT_EQ(ddsIO::FormatFromPixelFormat(c.flags, c.fourCC, c.bits, c.r, c.g, c.b, c.a), c.format)
                << std::hex << c.flags << " " << c.fourCC << " " << std::dec << c.bits;
        }
    }

    // One 2 x 1 image per converted format, each pixel's stored bytes and the colour it reads as.
    TEST(DDSCodec, EveryConvertedFormatReadsItsPixels)
    {
        // Colour channels that an uncompressed format lacks are expected as 255, and so is a
        // missing alpha: R32F 0.5 reads (128, 255, 255, 255). The BC4 and BC5 formats further down
        // differ, with their missing colour channels read as 0.
        const struct
        {
            const char* name;
            Header header;
            // 16-bit channels keep their high byte: the bytes 0x12, 0x34 are the word 0x3412 and
            // read as 0x34. The half-float row packs in the special cases: 0x3C08 is 1.0078 and
            // reads 255, infinity 255, minus infinity 0 and NaN 0.
            Bytes pixels;
            // The 16-bit pixel 0x8410 holds 16 of 31, 32 of 63 and 16 of 31. Scaled by 255 these
            // are 131.6, 129.5 and 131.6, and the expected 131, 129, 131 drop the fraction. Block
            // endpoints widen by repeating bits instead, so the same 16 and 32 become 132 and 130
            // there.
            Color first;
            Color second;
        } cases[] = {
            {"RGBA32F", Legacy(2, 1, DDPF_FOURCC, 116),
             ByteBuilder().f32(0.5f).f32(1.0f).f32(0.0f).f32(1.5f).f32(1.0f).f32(0.25f).f32(0.75f).f32(-1.0f).bytes,
             Color(128, 255, 0, 255), Color(255, 64, 191, 0)},
            {"RGBA16F", Legacy(2, 1, DDPF_FOURCC, 113),
             ByteBuilder().u16(Half(0.5f)).u16(0x3C08).u16(0).u16(Half(0.25f)).u16(0x7C00).u16(0xFC00).u16(0x7E00).u16(Half(2.0f)).bytes,
             Color(128, 255, 0, 64), Color(255, 0, 0, 255)},
            {"RG32F", Legacy(2, 1, DDPF_FOURCC, 115), ByteBuilder().f32(0.5f).f32(0.25f).f32(1.0f).f32(0.0f).bytes,
             Color(128, 64, 255, 255), Color(255, 0, 255, 255)},
            {"R8G8B8A8", Legacy(2, 1, DDPF_RGB | 1, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),
             Bytes{1, 2, 3, 4, 250, 251, 252, 253}, Color(1, 2, 3, 4), Color(250, 251, 252, 253)},
            {"RG16F", Legacy(2, 1, DDPF_FOURCC, 112), ByteBuilder().u16(Half(0.5f)).u16(Half(1.0f)).u16(0).u16(Half(0.25f)).bytes,
             Color(128, 255, 255, 255), Color(0, 64, 255, 255)},
            {"R16G16", Legacy(2, 1, DDPF_RGB, 0, 32, 0xFFFF, 0xFFFF0000), Bytes{0x12, 0x34, 0x56, 0x78, 0xFF, 0x80, 0x00, 0x01},
             Color(0x34, 0x78, 255, 255), Color(0x80, 0x01, 255, 255)},
            {"R32F", Legacy(2, 1, DDPF_FOURCC, 114), ByteBuilder().f32(0.5f).f32(1.5f).bytes, Color(128, 255, 255, 255),
             Color(255, 255, 255, 255)},
            {"R16F", Legacy(2, 1, DDPF_FOURCC, 111), ByteBuilder().u16(Half(1.0f)).u16(Half(0.5f)).bytes,
             Color(255, 255, 255, 255), Color(128, 255, 255, 255)},
            {"B5G6R5", Legacy(2, 1, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F), ByteBuilder().u16(0xFFFF).u16(0x8410).bytes,
             Color(255, 255, 255, 255), Color(131, 129, 131, 255)},
            {"B8G8R8A8", Legacy(2, 1, DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), Bytes{1, 2, 3, 4, 5, 6, 7, 8},
             Color(3, 2, 1, 4), Color(7, 6, 5, 8)},
            {"B8G8R8X8", Legacy(2, 1, DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF), Bytes{1, 2, 3, 4, 5, 6, 7, 8},
             Color(3, 2, 1, 255), Color(7, 6, 5, 255)},
            // Legacy layouts without a DXGI format: 24-bit B, G, R and R, G, B with a byte unused.
            {"B8G8R8", Legacy(2, 1, DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF), Bytes{1, 2, 3, 4, 5, 6},
             Color(3, 2, 1, 255), Color(6, 5, 4, 255)},
            {"X8B8G8R8", Legacy(2, 1, DDPF_RGB, 0, 32, 0xFF, 0xFF00, 0xFF0000), Bytes{1, 2, 3, 4, 5, 6, 7, 8},
             Color(1, 2, 3, 255), Color(5, 6, 7, 255)},
        };
        for (const auto& c : cases)
        {
            const Image image = Decoded(DDSHeader(c.header).append(c.pixels).bytes);
            // ASSERT leaves the test when the size is wrong, so the at() calls below are not made
            // on an empty image.
            ASSERT_EQ(image.size(), (Size{2, 1})) << c.name;
            EXPECT_EQ(image.at(0, 0), c.first) << c.name;
            EXPECT_EQ(image.at(1, 0), c.second) << c.name;
        }
    }

    // Two-byte pixels are read into the image's own memory and widened in place: done from the
    // first pixel on, each converted pixel would overwrite the stored bytes of the next.
    TEST(DDSCodec, TwoBytePixelsWidenInPlaceWithoutOverwritingTheirNeighbours)
    {
        ByteBuilder file = DDSHeader(Legacy(5, 1, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F));
        // Pixel x is stored at byte 2x and belongs at byte 4x, so working from the last pixel back
        // writes over words that were already read. Neighbouring pixels have different colours, so
        // a word overwritten too early shows up as a wrong colour.
        file.u16(0xF800).u16(0x07E0).u16(0x001F).u16(0x0000).u16(0xFFFF);
        const Image image = Decoded(file.bytes);
        ASSERT_EQ(image.size(), (Size{5, 1}));
        const Color expected[] = {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(0, 0, 255, 255),
                                  Color(0, 0, 0, 255), Color(255, 255, 255, 255)};
        for (uint32 x = 0; x < 5; ++x)
        {
            EXPECT_EQ(image.at(x, 0), expected[x]) << x;
        }
    }

    // Covers what the extension adds: its own format number and a texture dimension that has to
    // agree with the header's height and depth flags. The accepted files come first, then files
    // that differ from them in one respect.
    TEST(DDSCodec, DX10HeadersAndRejections)
    {
        const Bytes rgba{10, 20, 30, 40};
        // Format 28 through the extension reads like the legacy file.
        EXPECT_EQ(Decoded(DX10(1, 1, 28).append(rgba).bytes).at(0, 0), Color(10, 20, 30, 40));
        // A 1-D texture without a height flag is one row high whatever the height field says.
        const Image line = Decoded(DX10(2, 7, 28, 2, 0x1005).append(rgba).append(rgba).bytes);
        // The height field says 7, but flags 0x1005 lack the height bit, so the two pixels form a
        // single row. If the field were used, the file would be too short for 2 x 7 pixels.
        EXPECT_EQ(line.size(), (Size{2, 1}));
        // With the height flag set, a 1-D texture passes when the height is 1; the refused table
        // holds the same case with a height of 3.
        EXPECT_EQ(Decoded(DX10(1, 1, 28, 2).append(rgba).bytes).size(), (Size{1, 1}));
        // Dimension 4 needs the depth flag 0x800000 in the header. The refused row "3-D without
        // depth" is the same file without that bit.
        EXPECT_EQ(Decoded(DX10(1, 1, 28, 4, 0x801007).append(rgba).bytes).size(), (Size{1, 1}));

        const struct
        {
            // These numbers are DXGI formats, not the numeric FourCC codes of legacy headers: 113
            // is P8 here, whereas the legacy code 113 maps to DXGI format 10 and decodes.
            const char* name;
            Bytes bytes;
        } refused[] = {
            {"P8", DX10(1, 1, 113).append(rgba).bytes},
            {"format 0", DX10(1, 1, 0).append(rgba).bytes},
            {"format 116", DX10(1, 1, 116).append(rgba).bytes},
            {"1-D with a height of 3", DX10(1, 3, 28, 2).append(rgba).bytes},
            {"3-D without depth", DX10(1, 1, 28, 4).append(rgba).bytes},
            {"dimension 5", DX10(1, 1, 28, 5).append(rgba).bytes},
            {"short extension", Cut(DX10(1, 1, 28).bytes, 147)},
        };
        for (const auto& c : refused)
        {
            // A new capture for each file, made before decoding, so a line logged for an earlier
            // row cannot satisfy this one's check.
            LogCapture log;
            EXPECT_TRUE(Decoded(c.bytes).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"ddsIO::Decode()")) << c.name;
        }
    }

    // Every header refusal logs a line. Only the first image is read: a mip-map count says how
    // many smaller ones follow, and is refused only past what 32-bit sides allow.
    TEST(DDSCodec, LegacyHeaderChecks)
    {
        // The valid 1 x 1 file that the cases below start from. They change one or two header
        // fields of it, so a refusal can be traced to that change; the two pixel format rows build
        // their own header.
        const Header rgba = Legacy(1, 1, DDPF_RGB | 1, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
        const Bytes pixel{1, 2, 3, 4};
        const auto decode = [&](Header h) { return Decoded(DDSHeader(h).append(pixel).bytes); };
        EXPECT_EQ(decode(rgba).at(0, 0), Color(1, 2, 3, 4));

        Header h = rgba;
        // 32 is the longest chain that 32-bit sides allow: 2^31 halves 31 times down to 1, which
        // makes 32 levels. 33 is therefore the first count refused, in the table below. The count
        // is not held against the real size: this 1 x 1 image passes with 32.
        for (uint32 mips : {0u, 1u, 15u, 16u, 32u})
        {
            h.mipCount = mips;
            LogCapture log;
            const Image image = decode(h);
            ASSERT_EQ(image.size(), (Size{1, 1})) << mips;
            EXPECT_EQ(image.at(0, 0), Color(1, 2, 3, 4)) << mips;
            EXPECT_FALSE(LoggedFailure(log, L"")) << mips;
        }
        // Starts again from the valid header, so that the mip count of the last round does not
        // carry over into the cube map cases.
        h = rgba;
        // 0x200 marks a cube map and the six bits from 0x400 to 0x8000 its faces, so 0xFE00 covers
        // the mark and all six. The file holds one pixel, which is enough because just the first
        // face is read.
        h.caps2 = 0x200 | 0xFE00;
        EXPECT_EQ(decode(h).at(0, 0), Color(1, 2, 3, 4)) << "complete cube map: its first face";
        // One face of six is accepted here because the next line also sets the depth flag. The
        // refused table has a partial cube map without that flag.
        h.caps2 = 0x200 | 0x400;
        h.flags |= 0x800000;
        EXPECT_FALSE(decode(h).isEmpty()) << "partial cube with the depth flag";

        // Works on a copy, so rgba stays valid and the rows of the table cannot influence each
        // other.
        const auto with = [&](auto change) {
            Header changed = rgba;
            change(changed);
            return DDSHeader(changed).append(pixel).bytes;
        };
        const struct
        {
            const char* name;
            Bytes bytes;
            // A piece of the line that must be logged. It ties the refusal to its cause, since
            // several wrong headers would give an empty image for some other reason too. The
            // height of 2^31 must print as 2147483648: read as a signed number it would be
            // negative and could slip past an upper limit.
            const wchar_t* logged;
        } refused[] = {
            {"mip count 33", with([](Header& x) { x.mipCount = 33; }), L"mip-map count of 33"},
            {"cube map with two faces", with([](Header& x) { x.caps2 = 0x200 | 0x400 | 0x800; }), L"cube map"},
            {"header size 123", with([](Header& x) { x.headerSize = 123; }), L"a header of 123 bytes"},
            {"pixel format size 24", with([](Header& x) { x.pfSize = 24; }), L"pixel format of 24"},
            {"width 8193", with([](Header& x) { x.width = 8193; }), L"8193x1"},
            {"height 2^31", with([](Header& x) { x.height = 0x80000000u; }), L"1x2147483648"},
            {"width 0", with([](Header& x) { x.width = 0; }), L"0x1"},
            {"no such FourCC", DDSHeader(Legacy(1, 1, DDPF_FOURCC, FourCC("DXT6"))).append(pixel).bytes, L"FourCC 0x36545844"},
            {"24-bit masks of another order", DDSHeader(Legacy(1, 1, DDPF_RGB, 0, 24, 0xFF, 0xFF00, 0xFF0000)).append(pixel).bytes,
             L"24 bits"},
            {"127 bytes", Cut(DDSHeader(rgba).bytes, 127), L"the header is cut short"},
        };
        for (const auto& c : refused)
        {
            LogCapture log;
            EXPECT_TRUE(Decoded(c.bytes).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, c.logged)) << c.name;
        }
    }

    // A file shorter than its pixels is refused (logged) before the image is sized, in each
    // of the three ways pixels are read; a whole file decodes. A stream that says it holds the
    // pixels but ends before them is refused too, not returned with a blank part.
    TEST(DDSCodec, ShortPixelDataIsRefused)
    {
        // One case for each way of reading pixels, with two-byte pixels as a fourth because they
        // are widened after being read.
        const struct
        {
            const char* name;
            Header header;
            // Exactly the bytes the pixels need: 2 x 2 x 4 is 16, 3 x 2 is 6, 2 x 2 x 2 is 8, and
            // 5 x 3 in BC1 is two blocks of 8. One byte less must already fail.
            std::size_t bytes;
        } cases[] = {
            {"in place", Legacy(2, 2, DDPF_RGB | 1, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 16},
            {"two-byte pixels", Legacy(3, 1, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F), 6},
            {"rows", Legacy(2, 2, DDPF_FOURCC, 111), 8},
            {"blocks", Legacy(5, 3, DDPF_FOURCC, FourCC("DXT1")), 16},
        };
        for (const auto& c : cases)
        {
            ByteBuilder file = DDSHeader(c.header);
            file.zeros(c.bytes);
            // The whole file has to decode first; otherwise the refusals below could come from the
            // header and prove nothing about the length.
            EXPECT_EQ(Decoded(file.bytes).size(), (Size{int32(c.header.width), int32(c.header.height)})) << c.name;
            LogCapture log;
            EXPECT_TRUE(Decoded(Cut(file.bytes, file.bytes.size() - 1)).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"ddsIO::Decode()")) << c.name;

            LogCapture overstated;
            // The reader holds one byte less than the pixels need but reports the full length. The
            // check made up front passes, so the failure has to be noticed when the read itself
            // comes up short.
            OverstatedReader reader(Cut(file.bytes, file.bytes.size() - 1), 1);
            EXPECT_TRUE(ddsIO::Decode(reader).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(overstated, L"the pixel data ended early")) << c.name;
        }
    }

    // BC1 blocks of a 5 x 3 image: two blocks, the second mostly outside the image.
    TEST(DDSCodec, BlockImagesReadWholeBlocksAndClipThem)
    {
        // Red is 0xF800 and blue 0x001F. Red as colour0 is the larger word, so these BC1 blocks
        // are in four-colour mode, where index 0 is red and index 1 blue.
        const uint16 red = RGB565(255, 0, 0);
        const uint16 blue = RGB565(0, 0, 255);
        ByteBuilder file = DDSHeader(Legacy(5, 3, DDPF_FOURCC, FourCC("DXT1")));
        // Block 0: red everywhere. Block 1: column 0 (inside the image) blue, the rest red.
        file.u16(red).u16(blue).u32(0);
        uint32 indices = 0;
        // Pixel (x, y) of a block owns the two bits at 2 x (4y + x). Column 0 of the four rows
        // gives 0x01010101, that is index 1 there and index 0 elsewhere. Row 3 is set as well,
        // although the image ends at row 2.
        for (uint32 y = 0; y < 4; ++y)
        {
            indices |= 1u << (2 * (4 * y));
        }
        file.u16(red).u16(blue).u32(indices);
        const Image image = Decoded(file.bytes);
        ASSERT_EQ(image.size(), (Size{5, 3}));
        for (uint32 y = 0; y < 3; ++y)
        {
            for (uint32 x = 0; x < 5; ++x)
            {
                // x = 4 is column 0 of the second block. A decoder that did not clip would write
                // columns 5 to 7 into the next row, where the red pixels would hide it but the
                // blue of column 0 would turn up in the wrong place.
                const Color expected = x == 4 ? Color(0, 0, 255, 255) : Color(255, 0, 0, 255);
                EXPECT_EQ(image.at(x, y), expected) << x << ", " << y;
            }
        }

        // A 1 x 1 BC1 image still has one whole block to read.
        ByteBuilder one = DDSHeader(Legacy(1, 1, DDPF_FOURCC, FourCC("DXT1")));
        one.u16(red).u16(blue).u32(0);
        EXPECT_EQ(Decoded(one.bytes).at(0, 0), Color(255, 0, 0, 255));

        // BC3 of 2 x 6 with both blocks' alpha.
        ByteBuilder bc3 = DDSHeader(Legacy(2, 6, DDPF_FOURCC, FourCC("DXT5")));
        // The alpha half comes first in a BC3 block: two end values and six bytes of indices, here
        // zeros, so every pixel takes the first end, 200.
        bc3.u8(200).u8(100).zeros(6).u16(red).u16(blue).u32(0);
        // Blue is the smaller word, and BC1 would switch to three colours for this order. Index 0
        // is colour0 in either mode, so the second block is blue, with alpha 10.
        bc3.u8(10).u8(20).zeros(6).u16(blue).u16(red).u32(0);
        const Image alpha = Decoded(bc3.bytes);
        ASSERT_EQ(alpha.size(), (Size{2, 6}));
        // (1, 3) is in the last row of the first block and (0, 5) in the second row of the block
        // below it, so the two checks tell the blocks apart.
        EXPECT_EQ(alpha.at(1, 3), Color(255, 0, 0, 200));
        EXPECT_EQ(alpha.at(0, 5), Color(0, 0, 255, 10));
    }

    // DXT2 and DXT4 store colours multiplied by alpha: they read divided by it (rounded, at
    // most 255; a transparent pixel keeps its colour). The same blocks as DXT3 and DXT5 read as
    // they are stored.
    TEST(DDSCodec, PremultipliedBlocksReadAsStraightColour)
    {
        // 5:6:5 red 16 of 31 (132), green 63 (255). BC2 alpha: pixel 0 nibble 8 (136), pixel 1 0.
        const uint16 colour = (16 << 11) | (63 << 5);
        ByteBuilder colourHalf;
        // Both endpoints are the same colour and the indices are 0, so the pixels differ in alpha
        // alone, and a difference in colour must come from the division by alpha.
        colourHalf.u16(colour).u16(colour).u32(0);
        ByteBuilder nibbles;
        // The low nibble belongs to the earlier pixel: 0x08 gives pixel 0 the value 8, which
        // widens to 8 x 17 = 136, and pixel 1 the value 0.
        nibbles.u8(0x08).u8(0xF0).zeros(6);
        // BC3 alpha ends 255 and 136: pixel 1 takes index 1 (136), the others index 0 (255).
        ByteBuilder ramp;
        // Indices take three bits each, lowest first, so pixel 1 has bits 3 to 5 of the first
        // index byte, and 0b00001000 gives it index 1.
        ramp.u8(255).u8(136).u8(0b00001000).zeros(5);
        const struct
        {
            const char* fourCC;
            const Bytes alphaHalf;
            // Divided by alpha 136, red 132 becomes 132 x 255 / 136 = 247.5, rounded to 248, and
            // green 255 would be 478 and stops at 255. The DXT3 row has the stored 132 for the
            // same bytes. At alpha 0 there is nothing to divide by and 132 stays.
            Color first;
            Color second;
        } cases[] = {
            {"DXT2", nibbles.bytes, Color(248, 255, 0, 136), Color(132, 255, 0, 0)},
            {"DXT3", nibbles.bytes, Color(132, 255, 0, 136), Color(132, 255, 0, 0)},
            {"DXT4", ramp.bytes, Color(132, 255, 0, 255), Color(248, 255, 0, 136)},
            {"DXT5", ramp.bytes, Color(132, 255, 0, 255), Color(132, 255, 0, 136)},
        };
        for (const auto& c : cases)
        {
            ByteBuilder file = DDSHeader(Legacy(4, 4, DDPF_FOURCC, FourCC(c.fourCC)));
            const Image image = Decoded(file.append(c.alphaHalf).append(colourHalf.bytes).bytes);
            ASSERT_EQ(image.size(), (Size{4, 4})) << c.fourCC;
            EXPECT_EQ(image.at(0, 0), c.first) << c.fourCC;
            EXPECT_EQ(image.at(1, 0), c.second) << c.fourCC;
        }
        // Through the DX10 header the same BC2 bytes are straight colour.
        const Image dx10 = Decoded(DX10(4, 4, 74).append(nibbles.bytes).append(colourHalf.bytes).bytes);
        // DXGI format 74 is what DXT2 maps to as well, but here the FourCC is "DX10", so the red
        // stays 132 and is not raised to 248.
        EXPECT_EQ(dx10.at(0, 0), Color(132, 255, 0, 136));
    }

    // BC4 and BC5 blocks (one and two channels of the BC3 alpha layout), unsigned and signed,
    // in both modes of each: pixel i of the 4 x 4 block takes index i % 8. As Direct3D samples
    // them, the colour channels a format lacks read 0 and alpha 255.
    TEST(DDSCodec, ChannelBlockFormatsDecodeTheirChannels)
    {
        // Builds one 8-byte channel block: the two end values, then sixteen 3-bit indices packed
        // into 48 bits. Indices 0 to 7 appear twice, so each entry of the ramp is checked in both
        // halves of the block.
        const auto channelBlock = [](uint8 v0, uint8 v1) {
            uint64 bits = 0;
            for (uint32 i = 0; i < 16; ++i)
            {
                bits |= uint64(i % 8) << (3 * i);
            }
            ByteBuilder b;
            b.u8(v0).u8(v1);
            for (int i = 0; i < 6; ++i)
            {
                // The 48 bits go out lowest byte first, so pixels 0 to 7 fill the first three
                // index bytes and pixels 8 to 15 the other three.
                b.u8(uint32(bits >> (8 * i)));
            }
            return b.bytes;
        };
        using Ramp = std::vector<uint8>;
        // 200 > 100: six steps between them. 50 < 150: four steps, then 0 and 255.
        const Ramp eight = {200, 100, 185, 171, 157, 142, 128, 114};
        // A ramp lists what indices 0 to 7 read as. Index 2 is (4 x 50 + 150) / 5 = 70 here, and
        // (6 x 200 + 100) / 7 = 185.7 in the ramp above, where the fraction is dropped to 185.
        const Ramp four = {50, 150, 70, 90, 110, 130, 0, 255};
        // Signed 127 > -127 (0x81): six steps, -1..1 spread over 0..255. Signed -64 (0xC0) < 64:
        // four steps, then -1 and 1 (read unsigned, 0xC0 > 0x40 would pick the other mode).
        const Ramp signedEight = {255, 0, 218, 182, 146, 109, 73, 37};
        // Steps are cut to whole numbers before they are spread over 0..255. Index 2 is (4 x -64 +
        // 64) / 5 = -38.4, cut to -38, and (-38 + 127) x 255 / 254 is 89.4, which gives 89.
        const Ramp signedFour = {63, 192, 89, 115, 140, 166, 0, 255};
        // -128 counts as -127 (below 0: four steps).
        const Ramp signedLowest = {0, 128, 26, 51, 77, 102, 0, 255};
        const struct
        {
            const char* name;
            // Holding the finished header lets legacy and DX10 files share one table, and so one
            // set of expected ramps.
            ByteBuilder header;
            Bytes blocks;
            Ramp red;
            Ramp green;  // empty: missing
            // What a channel the format lacks reads: 0, which a signed format spreads to 128.
            uint8 missing = 0;
        } cases[] = {
            {"ATI1", DDSHeader(Legacy(4, 4, DDPF_FOURCC, FourCC("ATI1"))), channelBlock(200, 100), eight, {}},
            {"BC4U four", DDSHeader(Legacy(4, 4, DDPF_FOURCC, FourCC("BC4U"))), channelBlock(50, 150), four, {}},
            {"DX10 BC4_UNORM", DX10(4, 4, 80), channelBlock(50, 150), four, {}},
            {"BC4S", DDSHeader(Legacy(4, 4, DDPF_FOURCC, FourCC("BC4S"))), channelBlock(0x7F, 0x81), signedEight, {}, 128},
            {"DX10 BC4_SNORM", DX10(4, 4, 81), channelBlock(0xC0, 0x40), signedFour, {}, 128},
            {"BC4S -128", DX10(4, 4, 81), channelBlock(0x80, 0x00), signedLowest, {}, 128},
            {"ATI2", DDSHeader(Legacy(4, 4, DDPF_FOURCC, FourCC("ATI2"))),
             ByteBuilder().append(channelBlock(200, 100)).append(channelBlock(50, 150)).bytes, eight, four},
            {"DX10 BC5_UNORM", DX10(4, 4, 83),
             ByteBuilder().append(channelBlock(50, 150)).append(channelBlock(200, 100)).bytes, four, eight},
            {"BC5S", DDSHeader(Legacy(4, 4, DDPF_FOURCC, FourCC("BC5S"))),
             ByteBuilder().append(channelBlock(0xC0, 0x40)).append(channelBlock(0x7F, 0x81)).bytes, signedFour,
             signedEight, 128},
            {"DX10 BC5_SNORM", DX10(4, 4, 84),
             ByteBuilder().append(channelBlock(0x7F, 0x81)).append(channelBlock(0xC0, 0x40)).bytes, signedEight,
             signedFour, 128},
        };
        for (const auto& c : cases)
        {
            LogCapture log;
            // Appending changes the builder it is called on, and the table is const, so the blocks
            // are added to a copy.
            ByteBuilder file = c.header;
            const Image image = Decoded(file.append(c.blocks).bytes);
            ASSERT_EQ(image.size(), (Size{4, 4})) << c.name;
            for (uint32 i = 0; i < 16; ++i)
            {
                const uint8 green = c.green.empty() ? c.missing : c.green[i % 8];
                // Blue is missing from BC4 and BC5 alike and takes the value of a missing channel,
                // and green does so for BC4. For signed formats that value is 128, as a stored 0
                // is the middle of -1..1.
                EXPECT_EQ(image.at(i % 4, i / 4), Color(c.red[i % 8], green, c.missing, 255)) << c.name << " pixel " << i;
            }
            EXPECT_FALSE(LoggedFailure(log, L"")) << c.name;
        }
        // Blocks cover a 6 x 5 image: 2 x 2 of them, clipped.
        ByteBuilder wide = DX10(6, 5, 80);
        // Both ends of a block are the same value and the indices are 0, so each block is one flat
        // value that names it: 10 and 20 in the upper row, 30 and 40 in the lower.
        for (uint8 v : {10, 20, 30, 40})
        {
            wide.append(Bytes{v, v, 0, 0, 0, 0, 0, 0});
        }
        const Image clipped = Decoded(wide.bytes);
        ASSERT_EQ(clipped.size(), (Size{6, 5}));
        // One pixel from each block: the last corner of the first block, then pixels of the blocks
        // to the right, below and diagonally below, which are cut to two columns, one row or both.
        EXPECT_EQ(clipped.at(3, 3).r, 10);
        EXPECT_EQ(clipped.at(5, 0).r, 20);
        EXPECT_EQ(clipped.at(0, 4).r, 30);
        EXPECT_EQ(clipped.at(5, 4).r, 40);
    }

    // The sRGB formats decode as their UNORM twins, the stored bytes unchanged.
    TEST(DDSCodec, SRGBFormatsReadAsTheirUnormTwins)
    {
        // Values in the middle of the range, because 0 and 255 would stay the same under an sRGB
        // conversion and could not show that one was made.
        const Bytes pixels{10, 20, 30, 40, 200, 150, 100, 50};
        ByteBuilder bc1;
        // 0xE4 in each index byte gives the four pixels of a row the indices 0, 1, 2 and 3, so the
        // interpolated colours are compared as well as the endpoints.
        bc1.u16(RGB565(255, 0, 0)).u16(RGB565(0, 0, 255)).u32(0xE4E4E4E4u);
        ByteBuilder bc3;
        // The bytes 0x88, 0xC6, 0xFA hold the indices 0 to 7, once for each half of the block; 240
        // above 16 selects the ramp of eight values.
        bc3.u8(240).u8(16).u8(0x88).u8(0xC6).u8(0xFA).u8(0x88).u8(0xC6).u8(0xFA).append(bc1.bytes);
        ByteBuilder bc2;
        // The nibbles count from 0 for the first pixel to 15 for the last, so each alpha level BC2
        // can store appears once.
        bc2.u32(0x76543210u).u32(0xFEDCBA98u).append(bc1.bytes);
        const struct
        {
            uint32 srgb;
            uint32 unorm;
            // Refers to the arrays above, which outlive the table; do not put a temporary in a
            // row.
            const Bytes& data;
            uint32 width;
        } cases[] = {
            {29, 28, pixels, 2},    {91, 87, pixels, 2},    {93, 88, pixels, 2},
            {72, 71, bc1.bytes, 4}, {75, 74, bc2.bytes, 4}, {78, 77, bc3.bytes, 4},
        };
        for (const auto& c : cases)
        {
            // Width 2 marks the rows of plain pixels, whose 8 bytes make a 2 x 1 image; the block
            // rows are one 4 x 4 block.
            const uint32 height = c.width == 2 ? 1 : 4;
            const Image twin = Decoded(DX10(c.width, height, c.unorm).append(c.data).bytes);
            ASSERT_FALSE(twin.isEmpty()) << c.unorm;
            LogCapture log;
            const Image image = Decoded(DX10(c.width, height, c.srgb).append(c.data).bytes);
            EXPECT_TRUE(SamePixels(image, twin)) << c.srgb;
            EXPECT_FALSE(LoggedFailure(log, L"")) << c.srgb;
        }
        // Comparing twins would not notice an error that both share, so one sRGB file is also
        // checked against its stored bytes.
        EXPECT_EQ(Decoded(DX10(2, 1, 29).append(pixels).bytes).at(1, 0), Color(200, 150, 100, 50));
    }

    // Formats the decoder does not convert (BC6H, BC7 and its sRGB form, mapped formats such as
    // A8, L8, 10:10:10:2 and YUY2) are refused with a line naming the format, before anything
    // is sized: a 148-byte file claiming 8192 x 8192 allocates nothing.
    TEST(DDSCodec, UnconvertedFormatsAreRefusedByName)
    {
        // 64 bytes are more than these small images need, so a refusal cannot be blamed on missing
        // pixels. The 8192 x 8192 row gets none on purpose.
        const Bytes data(64, 0x5A);
        const struct
        {
            const char* name;
            Bytes bytes;
            // The space after a number ends it: without it "DXGI format 3" would also match a line
            // that names format 34.
            const wchar_t* logged;
        } cases[] = {
            {"BC6H_UF16", DX10(4, 4, 95).append(data).bytes, L"DXGI format 95 (BC6H)"},
            {"BC6H_SF16", DX10(4, 4, 96).append(data).bytes, L"DXGI format 96 (BC6H)"},
            {"BC7_UNORM", DX10(4, 4, 98).append(data).bytes, L"DXGI format 98 (BC7)"},
            {"BC7_UNORM_SRGB", DX10(4, 4, 99).append(data).bytes, L"DXGI format 99 (BC7)"},
            {"A8", DDSHeader(Legacy(2, 1, DDPF_ALPHA, 0, 8, 0, 0, 0, 0xFF)).append(data).bytes, L"DXGI format 65 "},
            {"L8", DDSHeader(Legacy(2, 1, DDPF_LUMINANCE, 0, 8, 0xFF)).append(data).bytes, L"DXGI format 61 "},
            {"R10G10B10A2",
             DDSHeader(Legacy(2, 1, DDPF_RGB, 0, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000)).append(data).bytes,
             L"DXGI format 24 "},
            {"YUY2", DDSHeader(Legacy(2, 1, DDPF_FOURCC, FourCC("YUY2"))).append(data).bytes, L"DXGI format 107 "},
            {"R32G32B32A32_UINT 8192 x 8192", DX10(8192, 8192, 3).bytes, L"DXGI format 3 "},
        };
        for (const auto& c : cases)
        {
            LogCapture log;
            // Starts out with one pixel, so that isEmpty() below shows what Decode returned and
            // not the state the variable began in.
            Image image(1, 1);
            {
                // At four bytes a pixel, 8192 x 8192 would take 256 MiB, far above this 64 KiB
                // limit. The block around it ends the limit before the log is examined, so that
                // work is not restricted.
                const AllocationLimit limit(64 * 1024);
                image = Decoded(c.bytes);
                EXPECT_EQ(AllocationLimit::refused(), 0u) << c.name;
            }
            EXPECT_TRUE(image.isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, c.logged)) << c.name;
        }
    }

    TEST(DDSCodec, BlockDecodersFollowTheBlockLayouts)
    {
        // A 4 x 4 tile of four-byte pixels with 16 bytes to a row: channel c of pixel (x, y) is at
        // 16y + 4x + c, and alpha is channel 3.
        uint8 tile[64] = {};
        // Endpoints widen with their high bits repeated: white is 255, and 5:6:5 (16, 32, 1)
        // is (132, 130, 8), where shifting alone gives (128, 128, 8).
        const uint16 middle = (16 << 11) | (32 << 5) | 1;
        // Colour words are stored low byte first. colour1 and the indices are 0, so pixel 0 shows
        // colour0 exactly as it was widened.
        const uint8 replicated[8] = {uint8(middle), uint8(middle >> 8), 0, 0, 0, 0, 0, 0};
        ddsIO::DecodeBC1Color(replicated, tile, 16);
        // 16 of 31 becomes (16 << 3) | (16 >> 2) = 132, 32 of 63 becomes (32 << 2) | (32 >> 4) =
        // 130, and 1 of 31 stays 8, since its high bits are 0.
        EXPECT_EQ((Bytes{tile[0], tile[1], tile[2], tile[3]}), (Bytes{132, 130, 8, 255}));
        // Four-colour mode (colour1 < colour0): thirds with rounding, all opaque.
        const uint8 four[8] = {0xFF, 0xFF, 0x00, 0x00, 0b11100100, 0, 0, 0};
        ddsIO::DecodeBC1Color(four, tile, 16);
        EXPECT_EQ((Bytes{tile[0], tile[1], tile[2], tile[3]}), (Bytes{255, 255, 255, 255}));
        EXPECT_EQ((Bytes{tile[4], tile[5], tile[6], tile[7]}), (Bytes{0, 0, 0, 255}));
        // 0b11100100 gives the first four pixels the indices 0 to 3. Index 2 lies a third of the
        // way from white to black, (510 + 1) / 3 = 170, and index 3 two thirds, 256 / 3 = 85.
        EXPECT_EQ((Bytes{tile[8], tile[11]}), (Bytes{(2 * 255 + 1) / 3, 255}));
        EXPECT_EQ((Bytes{tile[12], tile[15]}), (Bytes{(255 + 1) / 3, 255}));
        // Three-colour mode: the half way entry, and index 3 transparent black.
        const uint8 three[8] = {0x00, 0x00, 0xFF, 0xFF, 0b11100100, 0, 0, 0};
        // The same words in the other order, 0x0000 before 0xFFFF, are what switches BC1 to three
        // colours; the index byte is unchanged.
        ddsIO::DecodeBC1Color(three, tile, 16);
        EXPECT_EQ((Bytes{tile[0], tile[3], tile[4], tile[7]}), (Bytes{0, 255, 255, 255}));
        EXPECT_EQ((Bytes{tile[8], tile[11]}), (Bytes{(255 + 1) / 2, 255}));
        EXPECT_EQ((Bytes{tile[12], tile[13], tile[14], tile[15]}), (Bytes{0, 0, 0, 0}));
        // The colour half of BC2 and BC3 blocks has four colours in either order and leaves
        // alpha to the alpha half.
        std::fill(std::begin(tile), std::end(tile), uint8(77));
        ddsIO::DecodeFourColorBlock(three, tile, 16);
        // The block that had a transparent entry above now gives 85 and 170, measured from black.
        // The 77 filled in beforehand is still there in the alpha bytes, which shows that this
        // decoder does not write them.
        EXPECT_EQ((Bytes{tile[8], tile[11], tile[12], tile[15]}), (Bytes{(255 + 1) / 3, 77, (2 * 255 + 1) / 3, 77}));

        const uint8 bc2[8] = {0x10, 0xF2, 0, 0, 0, 0, 0, 0xF0};
        ddsIO::DecodeBC2Alpha(bc2, tile, 16);
        // A nibble widens by 17, so that 15 reaches 255: the bytes 0x10 and 0xF2 hold 0, 1, 2 and
        // 15 for the first row and read 0, 17, 34 and 255.
        EXPECT_EQ(tile[3], 0);
        EXPECT_EQ(tile[7], 17);
        EXPECT_EQ(tile[11], 34);
        EXPECT_EQ(tile[15], 255);
        // The last pixel takes the high nibble of the last byte, which checks that the rows are
        // stepped through to the end.
        EXPECT_EQ(tile[3 * 16 + 15], 255);

        // Eight values (a1 < a0) and six values with 0 and 255.
        const uint8 eight[8] = {210, 0, 0b10001000, 0b11000110, 0b11111010, 0, 0, 0};
        ddsIO::DecodeBC3Alpha(eight, tile, 16);
        // 210 and 0 were chosen so that the seven steps come out whole: 30 apart, from 180 at
        // index 2 down to 30 at index 7.
        const uint8 expectedEight[8] = {210, 0, 180, 150, 120, 90, 60, 30};
        for (uint32 i = 0; i < 8; ++i)
        {
            // The index bytes give pixel i the index i, so i / 4 and i % 4 find its row and column
            // in the tile, and 3 is the alpha byte.
            EXPECT_EQ(tile[(i / 4) * 16 + (i % 4) * 4 + 3], expectedEight[i]) << i;
        }
        const uint8 six[8] = {0, 100, 0b10001000, 0b11000110, 0b11111010, 0, 0, 0};
        ddsIO::DecodeBC3Alpha(six, tile, 16);
        // With the first end not above the second there are five steps, of 20 here, and the last
        // two indices are fixed at 0 and 255.
        const uint8 expectedSix[8] = {0, 100, 20, 40, 60, 80, 0, 255};
        for (uint32 i = 0; i < 8; ++i)
        {
            EXPECT_EQ(tile[(i / 4) * 16 + (i % 4) * 4 + 3], expectedSix[i]) << i;
        }
    }

    TEST(DDSCodec, BlockEncodersPickEndpointsAndIndices)
    {
        // One colour: both endpoints that colour, every index 0, colour0's green low bit set.
        Image flat(4, 4, Color(100, 150, 200, 255));
        const uint64 block = ddsIO::EncodeBC1Color(reinterpret_cast<const uint8*>(flat.data()), 16);
        const uint16 q = RGB565(100, 150, 200);
        // The endpoints differ in one bit so that colour0 is the larger word and the block stays
        // in four-colour mode. The word for this colour is 0x64B9, which has bit 0x20 set already,
        // so the pair is 0x64B9 and 0x6499.
        EXPECT_EQ(uint16(block), q | 0x20);
        EXPECT_EQ(uint16(block >> 16), q & ~0x20);
        EXPECT_EQ(uint32(block >> 32), 0u);

        // Fifteen white pixels and one black: the sums' products pass 2^31, which 32-bit
        // arithmetic gets wrong; the fitted line is exact, so the endpoints are white and black.
        Image mostlyWhite(4, 4, Color(255, 255, 255, 255));
        mostlyWhite.at(2, 1) = Color(0, 0, 0, 255);
        const uint64 wide = ddsIO::EncodeBC1Color(reinterpret_cast<const uint8*>(mostlyWhite.data()), 16);
        EXPECT_EQ(uint16(wide), 0xFFFF);
        EXPECT_EQ(uint16(wide >> 16), 0x0000);
        // The black pixel is at (2, 1), number 6 in the block, and its two bits start at 12. Index
        // 1 there selects colour1, black, while the others keep index 0, white.
        EXPECT_EQ(uint32(wide >> 32), 1u << (2 * 6));

        // Endpoints whose 5:6:5 words come out in the wrong order are swapped with their indices.
        Image twoColours(4, 4, Color(200, 0, 0, 255));
        // Rows 2 and 3 become blue, rows 0 and 1 stay red, so the indices must fall into two
        // halves that are easy to tell apart.
        for (uint32 x = 0; x < 4; ++x)
        {
            twoColours.at(x, 2) = twoColours.at(x, 3) = Color(0, 0, 255, 255);
        }
        const uint64 swapped = ddsIO::EncodeBC1Color(reinterpret_cast<const uint8*>(twoColours.data()), 16);
        EXPECT_EQ(uint16(swapped), RGB565(200, 0, 0));
        EXPECT_EQ(uint16(swapped >> 16), RGB565(0, 0, 255));
        // Pixels 8 to 15 own the upper 16 bits, and index 1 in each of them is 0x5555. Swapping
        // the endpoints without the indices would give the opposite pattern and exchange red and
        // blue.
        EXPECT_EQ(uint32(swapped >> 32), 0x55550000u);
        uint8 tile[64] = {};
        ddsIO::DecodeBC1Color(reinterpret_cast<const uint8*>(&swapped), tile, 16);
        // 200 is stored as 25 of 31 and widens to (25 << 3) | (25 >> 2) = 206, so the difference
        // of 6 comes from the 5-bit channel and not from the choice of endpoints.
        EXPECT_EQ(tile[0], 206);
        EXPECT_EQ(tile[60 + 2], 255);

        // Constant alpha 255: 255 and 254, every index 0.
        const uint64 opaque = ddsIO::EncodeBC3Alpha(reinterpret_cast<const uint8*>(flat.data()), 16);
        // The ends must differ for the mode with eight values, and 255 cannot be raised, so the
        // second end is lowered to 254 and index 0 gives 255.
        EXPECT_EQ(opaque & 0xFF, 255u);
        EXPECT_EQ((opaque >> 8) & 0xFF, 254u);
        EXPECT_EQ(opaque >> 16, 0u);
        Image faint(4, 4, Color(1, 2, 3, 40));
        const uint64 raised = ddsIO::EncodeBC3Alpha(reinterpret_cast<const uint8*>(faint.data()), 16);
        // Below 255 it is the first end that is raised, to 41, while the real value is the second
        // end. The decode that follows shows that the indices point at 40.
        EXPECT_EQ(raised & 0xFFFF, 41u | (40u << 8));
        ddsIO::DecodeBC3Alpha(reinterpret_cast<const uint8*>(&raised), tile, 16);
        EXPECT_EQ(tile[3], 40);

        const uint64 nibbles = ddsIO::EncodeBC2Alpha(reinterpret_cast<const uint8*>(faint.data()), 16);
        // Alpha 40 is stored as nibble 2 in all sixteen pixels. It would read back as 34, so BC2
        // loses precision even on a constant alpha.
        EXPECT_EQ(nibbles, 0x2222222222222222ull);
    }

    // Each type's blocks decode back close to the source: sizes and alpha on noise (BC1 is
    // opaque), colours and alpha on a smooth picture whose alpha changes too, so that the colour
    // half of BC2 and BC3 blocks is checked as well as their alpha.
    TEST(DDSCodec, EncodedImagesDecodeBack)
    {
        // 8 x 12 makes 2 x 3 blocks, the 6 in the sizes below. Different numbers of columns and
        // rows would show the two being mixed up.
        const Image noise = NoiseImage(8, 12, 5);
        Image smooth = GradientImage(16, 16);
        for (int32 y = 0; y < 16; ++y)
        {
            for (int32 x = 0; x < 16; ++x)
            {
                // The largest value is 60 + 8 x 15 + 3 x 15 = 225, so the alpha does not wrap
                // inside the byte and the picture stays smooth.
                smooth.at(x, y).a = uint8(60 + 8 * x + 3 * y);
            }
        }
        const struct
        {
            DDSFormat type;
            uint32 size;
            // Applies to the smooth picture. On noise the colour error is not limited, since four
            // colours on one line cannot follow sixteen random ones.
            int32 maxColour;
            // BC2 may be off by 8 in either picture, because its levels are 17 apart and rounding
            // to the nearest leaves at most that much.
            int32 maxNoiseAlpha;
            int32 maxSmoothAlpha;
        } cases[] = {
            {DDSFormat::Uncompressed, 128 + 8 * 12 * 4, 0, 0, 0},
            {DDSFormat::BC1, 128 + 6 * 8, 32, 0, 0},
            {DDSFormat::BC2, 128 + 6 * 16, 32, 8, 8},
            {DDSFormat::BC3, 128 + 6 * 16, 32, 40, 8},
        };
        // The largest difference of colour and of alpha (BC1 decodes every alpha as 255).
        const auto errors = [](const Image& back, const Image& source, DDSFormat type) {
            int32 colour = 0;
            int32 alpha = 0;
            for (std::size_t i = 0; i < source.num_pixels(); ++i)
            {
                const Color b = back.data()[i];
                const Color s = source.data()[i];
                colour = std::max({colour, std::abs(b.r - s.r), std::abs(b.g - s.g), std::abs(b.b - s.b)});
                // For BC1 the source alpha is replaced by 255, so its limit of 0 demands opaque
                // pixels and not the alpha of the source.
                alpha = std::max(alpha, std::abs(int32(b.a) - (type == DDSFormat::BC1 ? 255 : s.a)));
            }
            return std::pair<int32, int32>(colour, alpha);
        };
        for (const auto& c : cases)
        {
            MemoryWriter writer;
            ASSERT_TRUE(ddsIO::Encode(noise, writer, c.type)) << int(c.type);
            const Bytes bytes = Collected(writer);
            ASSERT_EQ(bytes.size(), c.size) << int(c.type);
            // Offsets 8 and 108 are the flags and the first caps word, the same values that
            // DDSHeader() writes.
            EXPECT_EQ(WordAt(bytes, 8), 0x1007u);
            EXPECT_EQ(WordAt(bytes, 108), 0x1000u);
            const Image back = Decoded(bytes);
            // The sizes must match before errors() runs, as it goes by the number of source pixels
            // and would read past the end of a smaller image.
            ASSERT_EQ(back.size(), noise.size()) << int(c.type);
            EXPECT_LE(errors(back, noise, c.type).second, c.maxNoiseAlpha) << int(c.type);
            if (c.type == DDSFormat::Uncompressed)
            {
                EXPECT_TRUE(SamePixels(back, noise));
            }

            MemoryWriter smoothWriter;
            ASSERT_TRUE(ddsIO::Encode(smooth, smoothWriter, c.type)) << int(c.type);
            const Image smoothBack = Decoded(Collected(smoothWriter));
            ASSERT_EQ(smoothBack.size(), smooth.size()) << int(c.type);
            const auto [colour, alpha] = errors(smoothBack, smooth, c.type);
            EXPECT_LE(colour, c.maxColour) << int(c.type);
            EXPECT_LE(alpha, c.maxSmoothAlpha) << int(c.type);
        }
    }

    TEST(DDSCodec, EncoderRefusalsAndShortWrites)
    {
        // 6 is not a multiple of 4. The block types refuse such a size, whereas the uncompressed
        // writer below takes the same image.
        const Image image = NoiseImage(6, 4, 1);
        for (const DDSFormat type : {DDSFormat::BC1, DDSFormat::BC2, DDSFormat::BC3})
        {
            LogCapture log;
            MemoryWriter writer;
            EXPECT_FALSE(ddsIO::Encode(image, writer, type));
            // The refusal comes before the header is written, so the writer's target holds no
            // partial file.
            EXPECT_EQ(writer.size(), 0);
            EXPECT_EQ(log.indices(), (std::vector<uint32>{94}));
        }
        MemoryWriter whole;
        ASSERT_TRUE(ddsIO::Encode(image, whole, DDSFormat::Uncompressed));
        EXPECT_EQ(whole.size(), 128 + 96);
        // The full file is 224 bytes. The limits stop the writer at once, inside the header, right
        // after it and one byte before the end, and each of them must make Encode return false.
        for (const int64 limit : {0, 100, 128, 223})
        {
            ShortWriter writer(limit);
            EXPECT_FALSE(ddsIO::Encode(image, writer, DDSFormat::Uncompressed)) << limit;
            // The BC3 file is 128 + 2 x 16 = 160 bytes, so the limit is held to 159; with 223 the
            // write would fit and succeed.
            ShortWriter blocks(std::min<int64>(limit, 159));
            EXPECT_FALSE(ddsIO::Encode(NoiseImage(8, 4, 1), blocks, DDSFormat::BC3)) << limit;
        }
    }

    TEST(DDSCodec, FloatWritersStoreTheElementsAsTheyLie)
    {
        ddsIO::Grid<ddsIO::R16F> r16;
        r16.width = 3;
        r16.height = 2;
        // Raw half bits, not numbers to convert. 1 and 2 are subnormals and 0xFFFF is a NaN,
        // patterns that a trip through float could alter.
        r16.elements = {{0x3C00}, {0x3800}, {0}, {1}, {2}, {0xFFFF}};
        MemoryWriter writer;
        ASSERT_TRUE(ddsIO::EncodeR16F(r16, writer));
        const Bytes bytes = Collected(writer);
        ASSERT_EQ(bytes.size(), 128u + 12u);
        // The pixel format flags hold the FourCC bit alone, and the word at 84 is the numeric code
        // 111, which the mapping test reads as R16F.
        EXPECT_EQ(WordAt(bytes, 80), 4u);
        EXPECT_EQ(WordAt(bytes, 84), 111u);
        EXPECT_EQ(WordAt(bytes, 20), 0u);
        EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.end()), (Bytes{0x00, 0x3C, 0x00, 0x38, 0, 0, 1, 0, 2, 0, 0xFF, 0xFF}));

        ddsIO::Grid<ddsIO::RGBA32F> rgba;
        rgba.width = 1;
        rgba.height = 1;
        rgba.elements = {{0.5f, 1.0f, 0.0f, 1.5f}};
        MemoryWriter four;
        ASSERT_TRUE(ddsIO::EncodeRGBA32F(rgba, four));
        const Bytes four32 = Collected(four);
        EXPECT_EQ(WordAt(four32, 84), 116u);
        // The 1.5 is stored as it is and clamped to 255 when read, so the limit belongs to the
        // decoder and not to the writer.
        EXPECT_EQ(Decoded(four32).at(0, 0), Color(128, 255, 0, 255));

        const struct
        {
            // Captureless lambdas convert to a plain function pointer, which lets the loop run the
            // same encoder twice: into memory, then into a writer that is one byte too small.
            bool (*write)(IWriter&);
            uint32 fourCC;
            // Pixel bytes without the header, for two elements: 2 x 4 for R32F and RG16F, 2 x 8
            // for RG32F and RGBA16F.
            std::size_t bytes;
        } kinds[] = {
            {[](IWriter& w) { return ddsIO::EncodeR32F({{{1.0f}, {0.0f}}, 2, 1}, w); }, 114, 8},
            {[](IWriter& w) { return ddsIO::EncodeRG16F({{{1, 2}, {3, 4}}, 2, 1}, w); }, 112, 8},
            {[](IWriter& w) { return ddsIO::EncodeRG32F({{{1, 2}, {3, 4}}, 2, 1}, w); }, 115, 16},
            {[](IWriter& w) { return ddsIO::EncodeRGBA16F({{{1, 2, 3, 4}, {5, 6, 7, 8}}, 2, 1}, w); }, 113, 16},
        };
        for (const auto& kind : kinds)
        {
            MemoryWriter w;
            ASSERT_TRUE(kind.write(w));
            const Bytes b = Collected(w);
            EXPECT_EQ(b.size(), 128 + kind.bytes) << kind.fourCC;
            EXPECT_EQ(WordAt(b, 84), kind.fourCC);
            ShortWriter cut(int64(128 + kind.bytes - 1));
            EXPECT_FALSE(kind.write(cut)) << kind.fourCC;
        }
        // A grid with fewer elements than its size is refused.
        MemoryWriter none;
        // The grid claims 2 x 1 but holds one element; writing by the claimed size would read past
        // the end of the elements.
        EXPECT_FALSE(ddsIO::EncodeR32F({{{1.0f}}, 2, 1}, none));
    }

    TEST(DDSCodec, ImageSaveDDSWritesWholeFiles)
    {
        TempFolder folder;
        const Image image = NoiseImage(8, 4, 3);
        // The test does not create the two subfolders itself; saving has to do it.
        const String path = folder.path(L"new/sub/picture.dds");
        ASSERT_TRUE(image.saveDDS(path, DDSFormat::BC2));
        const Bytes bytes = ReadFileBytes(path);
        ASSERT_EQ(bytes.size(), 128u + 2 * 16);
        // BC2 is written as DXT3 and not DXT2, since DXT2 would tell a reader to divide the
        // colours by alpha.
        EXPECT_EQ(WordAt(bytes, 84), FourCC("DXT3"));
        EXPECT_EQ(Image(path).size(), (Size{8, 4}));

        // A refused encoding keeps the old file as it was.
        LogCapture log;
        EXPECT_FALSE(NoiseImage(6, 4, 3).saveDDS(path, DDSFormat::BC1));
        // The bytes were read before the refused save, so an existing file that was emptied or
        // partly overwritten would show up here.
        EXPECT_EQ(ReadFileBytes(path), bytes);
        EXPECT_EQ(log.indices(), (std::vector<uint32>{94}));

        // Drops the entry of the refused BC1 save, so that the list below holds what the empty
        // image logs and nothing else.
        log.clear();
        EXPECT_FALSE(Image().saveDDS(folder.path(L"empty.dds"), DDSFormat::Uncompressed));
        EXPECT_EQ(log.indices(), (std::vector<uint32>{85}));
        // An empty image must not leave a file behind, not even one of zero length.
        EXPECT_FALSE(FileSystem::Exists(folder.path(L"empty.dds")));
    }
}
