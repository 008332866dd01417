// TIFF layouts beyond 8-bit RGB strips, written with libtiff itself: grey, bilevel CCITT,
// palette, 16-bit, alpha, CMYK, YCbCr, tiles and the eight orientations decode through
// libtiff's RGBA reader; what it does not read (and CIE L*a*b*) is refused with a logged line.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageFormat.hpp"
#include "engine/graphics/image/TIFFCodec.hpp"
#include "tests/logic/graphics/CodecFixtures.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        struct Layout
        {
            uint32 width;
            uint32 height;
            uint16 samples;
            uint16 bits;
            uint16 photometric;
            uint16 planar = PLANARCONFIG_CONTIG;
            uint16 compression = COMPRESSION_NONE;
            std::vector<uint16> extra = {};     // the kinds of the extra samples
            std::vector<uint16> colormap = {};  // red, then green, then blue entries
            uint16 orientation = 0;             // 0: no tag
            uint32 tile = 0;                    // side of square tiles; 0: strips
        };

        // Sample s of pixel (x, y), as the file stores it.
        using Samples = std::function<uint32(uint32 x, uint32 y, uint32 s)>;

        // Packs samples of `bits` each, most significant bit first (16 bits: one native word).
        struct BitPacker
        {
            Bytes bytes;
            uint32 used = 0;
            void put(uint32 value, uint16 bits)
            {
                if (bits == 16)
                {
                    bytes.push_back(uint8(value));
                    bytes.push_back(uint8(value >> 8));
                    return;
                }
                for (int32 b = bits - 1; b >= 0; --b)
                {
                    if (used % 8 == 0)
                    {
                        bytes.push_back(0);
                    }
                    bytes.back() |= uint8(((value >> b) & 1) << (7 - used % 8));
                    ++used;
                }
            }
            void endRow() { used = 0; }
        };

        // A TIFF file of the layout made by libtiff, its samples from f.
        Bytes WriteTIFF(const TempFolder& folder, const Layout& l, const Samples& f)
        {
            const String path = folder.path(L"made.tif");
            TIFF* tiff = TIFFOpenW(path.c_str(), "w");
            EXPECT_NE(tiff, nullptr);
            if (!tiff)
            {
                return {};
            }
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, l.width);
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, l.height);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, l.samples);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, l.bits);
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, l.planar);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, l.photometric);
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression);
            if (!l.extra.empty())
            {
                TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16(l.extra.size()), l.extra.data());
            }
            if (!l.colormap.empty())
            {
                const std::size_t n = l.colormap.size() / 3;
                TIFFSetField(tiff, TIFFTAG_COLORMAP, l.colormap.data(), l.colormap.data() + n, l.colormap.data() + 2 * n);
            }
            if (l.orientation)
            {
                TIFFSetField(tiff, TIFFTAG_ORIENTATION, l.orientation);
            }
            if (l.photometric == PHOTOMETRIC_YCBCR)
            {
                TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
            }
            const uint16 planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
            const uint16 perPlane = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samples;
            if (l.tile)
            {
                TIFFSetField(tiff, TIFFTAG_TILEWIDTH, l.tile);
                TIFFSetField(tiff, TIFFTAG_TILELENGTH, l.tile);
                for (uint32 ty = 0; ty < l.height; ty += l.tile)
                {
                    for (uint32 tx = 0; tx < l.width; tx += l.tile)
                    {
                        BitPacker tile;
                        for (uint32 y = ty; y < ty + l.tile; ++y)
                        {
                            for (uint32 x = tx; x < tx + l.tile; ++x)
                            {
                                for (uint16 s = 0; s < l.samples; ++s)
                                {
                                    const bool inside = x < l.width && y < l.height;
                                    tile.put(inside ? f(x, y, s) : 0, l.bits);
                                }
                            }
                        }
                        EXPECT_GE(TIFFWriteTile(tiff, tile.bytes.data(), tx, ty, 0, 0), 0);
                    }
                }
            }
            else
            {
                TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
                for (uint16 p = 0; p < planes; ++p)
                {
                    for (uint32 y = 0; y < l.height; ++y)
                    {
                        BitPacker row;
                        for (uint32 x = 0; x < l.width; ++x)
                        {
                            for (uint16 s = 0; s < perPlane; ++s)
                            {
                                row.put(f(x, y, p + s), l.bits);
                            }
                        }
                        EXPECT_EQ(TIFFWriteScanline(tiff, row.bytes.data(), y, p), 1);
                    }
                }
            }
            TIFFClose(tiff);
            return ReadFileBytes(path);
        }

        Image Decoded(const Bytes& bytes)
        {
            ByteArray reader = ReaderOf(bytes);
            return Image(reader, ImageFormat::TIFF);
        }

        uint8 Clamped(double v)
        {
            return uint8(std::clamp(v, 0.0, 255.0) + 0.5);
        }

        // Samples that vary over the picture and between samples.
        uint32 Ramp(uint32 x, uint32 y, uint32 s, uint32 levels)
        {
            return (x * 7 + y * 13 + s * 5 + x * y) % levels;
        }
    }

    // Every layout, its samples, and the colour each pixel must read as (within a tolerance
    // where libtiff's arithmetic and the formula below may round apart).
    TEST(TIFFCodec, LayoutsBeyondEightBitRGBDecodeAsTheirContent)
    {
        using Expect = std::function<Color(const Samples& f, uint32 x, uint32 y)>;
        std::vector<uint16> palette8(3 * 256);
        std::vector<uint16> palette4(3 * 16);
        for (uint32 i = 0; i < 256; ++i)
        {
            palette8[i] = uint16((255 - i) * 257);
            palette8[256 + i] = uint16(((i * 3) % 256) * 257);
            palette8[512 + i] = uint16(((i * 7 + 40) % 256) * 257);
        }
        for (uint32 i = 0; i < 16; ++i)
        {
            palette4[i] = uint16(i * 17 * 257);
            palette4[16 + i] = uint16((15 - i) * 17 * 257);
            palette4[32 + i] = uint16(((i * 5) % 16) * 17 * 257);
        }
        const auto entry = [](const std::vector<uint16>& map, uint32 index) {
            const std::size_t n = map.size() / 3;
            return Color(uint8(map[index] / 257), uint8(map[n + index] / 257), uint8(map[2 * n + index] / 257), 255);
        };
        const auto grey = [](uint8 v) { return Color(v, v, v, 255); };
        const struct
        {
            const char* name;
            Layout layout;
            Samples samples;
            Expect expect;
            int32 tolerance;
        } cases[] = {
            {"grey 8 bits", {5, 3, 1, 8, PHOTOMETRIC_MINISBLACK}, [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 9 % 256; },
             [&](const Samples& f, uint32 x, uint32 y) { return grey(uint8(f(x, y, 0))); }, 0},
            {"grey 8 bits, white is zero", {5, 3, 1, 8, PHOTOMETRIC_MINISWHITE},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 9 % 256; },
             [&](const Samples& f, uint32 x, uint32 y) { return grey(uint8(255 - f(x, y, 0))); }, 0},
            {"grey 4 bits", {7, 3, 1, 4, PHOTOMETRIC_MINISBLACK}, [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 16); },
             [&](const Samples& f, uint32 x, uint32 y) { return grey(uint8(f(x, y, 0) * 17)); }, 0},
            {"grey 16 bits", {5, 3, 1, 16, PHOTOMETRIC_MINISBLACK},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 257; },
             [&](const Samples& f, uint32 x, uint32 y) { return grey(uint8(f(x, y, 0) / 257)); }, 0},
            {"grey and alpha", {5, 3, 2, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {EXTRASAMPLE_UNASSALPHA}},
             [](uint32 x, uint32 y, uint32 s) { return s == 0 ? Ramp(x, y, 0, 256) * 9 % 256 : 40 + x * 30 + y; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 const uint8 v = uint8(f(x, y, 0));
                 return Color(v, v, v, uint8(f(x, y, 1)));
             },
             0},
            // In separate planes libtiff premultiplies grey as it does RGB.
            {"grey and alpha in planes", {5, 3, 2, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, {EXTRASAMPLE_UNASSALPHA}},
             [](uint32 x, uint32 y, uint32 s) { return s == 0 ? Ramp(x, y, 0, 256) * 9 % 256 : 128 + x * 30 + y; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 const uint8 v = uint8(f(x, y, 0));
                 return Color(v, v, v, uint8(f(x, y, 1)));
             },
             1},
            {"bilevel CCITT G4", {21, 7, 1, 1, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, COMPRESSION_CCITTFAX4},
             [](uint32 x, uint32 y, uint32) { return uint32((x / 3 + y) % 2 == 0 || x == y); },
             [&](const Samples& f, uint32 x, uint32 y) { return grey(f(x, y, 0) ? 0 : 255); }, 0},
            {"bilevel CCITT G3", {19, 5, 1, 1, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, COMPRESSION_CCITTFAX3},
             [](uint32 x, uint32 y, uint32) { return uint32((x * y) % 3 == 1); },
             [&](const Samples& f, uint32 x, uint32 y) { return grey(f(x, y, 0) ? 0 : 255); }, 0},
            {"bilevel, black is one", {11, 3, 1, 1, PHOTOMETRIC_MINISBLACK}, [](uint32 x, uint32 y, uint32) { return (x + y) % 2; },
             [&](const Samples& f, uint32 x, uint32 y) { return grey(f(x, y, 0) ? 255 : 0); }, 0},
            {"palette 8 bits", {6, 4, 1, 8, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {}, palette8},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 11 % 256; },
             [&](const Samples& f, uint32 x, uint32 y) { return entry(palette8, f(x, y, 0)); }, 0},
            {"palette 4 bits", {7, 3, 1, 4, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {}, palette4},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 16); },
             [&](const Samples& f, uint32 x, uint32 y) { return entry(palette4, f(x, y, 0)); }, 0},
            {"RGB 16 bits", {5, 3, 3, 16, PHOTOMETRIC_RGB}, [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 257; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 return Color(uint8(f(x, y, 0) / 257), uint8(f(x, y, 1) / 257), uint8(f(x, y, 2) / 257), 255);
             },
             0},
            {"RGB 16 bits in planes", {5, 3, 3, 16, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 257; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 return Color(uint8(f(x, y, 0) / 257), uint8(f(x, y, 1) / 257), uint8(f(x, y, 2) / 257), 255);
             },
             0},
            // libtiff premultiplies: straight alpha comes back within rounding (alpha >= 128).
            {"RGBA planes", {5, 3, 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, {EXTRASAMPLE_UNASSALPHA}},
             [](uint32 x, uint32 y, uint32 s) { return s == 3 ? 128 + x * 25 + y * 9 : Ramp(x, y, s, 256) * 9 % 256; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 return Color(uint8(f(x, y, 0)), uint8(f(x, y, 1)), uint8(f(x, y, 2)), uint8(f(x, y, 3)));
             },
             1},
            {"RGB with premultiplied alpha", {4, 2, 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {EXTRASAMPLE_ASSOCALPHA}},
             [](uint32 x, uint32 y, uint32 s) {
                 const uint32 a = 255 - x * 40 - y * 10;
                 return s == 3 ? a : (Ramp(x, y, s, 256) * 9 % 256) * a / 255;
             },
             [&](const Samples& f, uint32 x, uint32 y) {
                 const double a = f(x, y, 3);
                 return Color(Clamped(f(x, y, 0) * 255 / a), Clamped(f(x, y, 1) * 255 / a), Clamped(f(x, y, 2) * 255 / a),
                              uint8(a));
             },
             2},
            {"CMYK", {5, 3, 4, 8, PHOTOMETRIC_SEPARATED}, [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 9 % 256; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 const double white = (255.0 - f(x, y, 3)) / 255.0;
                 return Color(Clamped((255.0 - f(x, y, 0)) * white), Clamped((255.0 - f(x, y, 1)) * white),
                              Clamped((255.0 - f(x, y, 2)) * white), 255);
             },
             1},
            {"YCbCr", {5, 3, 3, 8, PHOTOMETRIC_YCBCR},
             [](uint32 x, uint32 y, uint32 s) { return s == 0 ? 30 + x * 40 + y * 7 : 128 + (s == 1 ? 1 : -1) * int32(x * 12) - int32(y * 9); },
             [&](const Samples& f, uint32 x, uint32 y) {
                 const double luma = f(x, y, 0);
                 const double cb = double(f(x, y, 1)) - 128.0;
                 const double cr = double(f(x, y, 2)) - 128.0;
                 return Color(Clamped(luma + 1.402 * cr), Clamped(luma - 0.344136 * cb - 0.714136 * cr),
                              Clamped(luma + 1.772 * cb), 255);
             },
             2},
            {"RGB in tiles", {37, 20, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {}, {}, 0, 16},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 9 % 256; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 return Color(uint8(f(x, y, 0)), uint8(f(x, y, 1)), uint8(f(x, y, 2)), 255);
             },
             0},
            {"grey in tiles, LZW", {20, 17, 1, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_LZW, {}, {}, 0, 16},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256); },
             [&](const Samples& f, uint32 x, uint32 y) { return grey(uint8(f(x, y, 0))); }, 0},
        };
        TempFolder folder;
        for (const auto& c : cases)
        {
            const Bytes file = WriteTIFF(folder, c.layout, c.samples);
            ASSERT_FALSE(file.empty()) << c.name;
            LogCapture log;
            const Image image = Decoded(file);
            ASSERT_EQ(image.size(), (Size{int32(c.layout.width), int32(c.layout.height)})) << c.name;
            Image expected(int32(c.layout.width), int32(c.layout.height));
            for (uint32 y = 0; y < c.layout.height; ++y)
            {
                for (uint32 x = 0; x < c.layout.width; ++x)
                {
                    expected[y][x] = c.expect(c.samples, x, y);
                }
            }
            EXPECT_LE(Compare(image, expected).maximum, c.tolerance) << c.name;
            EXPECT_FALSE(LoggedFailure(log, L"")) << c.name;
        }
    }

    // Rows stored as the orientation tag says come back upright; 5 to 8 also swap rows and
    // columns. Stored: a b c / d e f.
    TEST(TIFFCodec, OrientationsAreTurnedUpright)
    {
        const Color a(10, 0, 0, 255), b(20, 0, 0, 255), c(30, 0, 0, 255), d(40, 0, 0, 255), e(50, 0, 0, 255),
            f(60, 0, 0, 255);
        const Color stored[2][3] = {{a, b, c}, {d, e, f}};
        const struct
        {
            uint16 orientation;
            Size size;
            std::vector<Color> pixels;
        } cases[] = {
            {ORIENTATION_TOPLEFT, {3, 2}, {a, b, c, d, e, f}},  {ORIENTATION_TOPRIGHT, {3, 2}, {c, b, a, f, e, d}},
            {ORIENTATION_BOTRIGHT, {3, 2}, {f, e, d, c, b, a}}, {ORIENTATION_BOTLEFT, {3, 2}, {d, e, f, a, b, c}},
            {ORIENTATION_LEFTTOP, {2, 3}, {a, d, b, e, c, f}},  {ORIENTATION_RIGHTTOP, {2, 3}, {d, a, e, b, f, c}},
            {ORIENTATION_RIGHTBOT, {2, 3}, {f, c, e, b, d, a}}, {ORIENTATION_LEFTBOT, {2, 3}, {c, f, b, e, a, d}},
        };
        TempFolder folder;
        for (const uint16 samples : {3, 1})
        {
            for (const auto& k : cases)
            {
                Layout layout{3, 2, samples, 8, uint16(samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK)};
                layout.orientation = k.orientation;
                const Image image = Decoded(
                    WriteTIFF(folder, layout, [&](uint32 x, uint32 y, uint32 s) { return s == 0 ? stored[y][x].r : 0u; }));
                std::vector<Color> expected = k.pixels;
                if (samples == 1)
                {
                    for (Color& pixel : expected)
                    {
                        pixel = Color(pixel.r, pixel.r, pixel.r, 255);
                    }
                }
                ASSERT_EQ(image.size(), k.size) << k.orientation << " of " << samples;
                EXPECT_EQ(image.pixels(), expected) << k.orientation << " of " << samples;
            }
        }
    }

    // What libtiff does not read (12-bit samples, RGB of 4 bits, a compression left out of the
    // build, the alpha of some layouts) and CIE L*a*b* are refused with a line naming them,
    // never returned as a blank, opaque or raw picture.
    TEST(TIFFCodec, LayoutsLibTIFFDoesNotReadAreRefusedByName)
    {
        TempFolder folder;
        const auto ramp = [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 16); };
        // JPEG compression: a plain file whose compression tag (259, SHORT, 1) is changed to 7.
        Bytes jpeg = WriteTIFF(folder, {4, 2, 3, 8, PHOTOMETRIC_RGB}, ramp);
        const uint8 tag[] = {0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
        const auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(tag), std::end(tag));
        ASSERT_NE(at, jpeg.end());
        at[8] = 7;
        const struct
        {
            const char* name;
            Bytes bytes;
            const wchar_t* logged;
        } cases[] = {
            {"grey 12 bits", WriteTIFF(folder, {5, 2, 1, 12, PHOTOMETRIC_MINISBLACK}, ramp), L"12-bit"},
            {"RGB 12 bits", WriteTIFF(folder, {5, 2, 3, 12, PHOTOMETRIC_RGB}, ramp), L"12-bit"},
            {"RGB 4 bits", WriteTIFF(folder, {5, 2, 3, 4, PHOTOMETRIC_RGB}, ramp), L"layout not read"},
            {"RGB planes of 2 bits", WriteTIFF(folder, {9, 1, 3, 2, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE}, ramp),
             L"layout not read"},
            {"JPEG", jpeg, L"compression 7 is not read"},
            // Alpha that libtiff's RGBA reader drops: the picture would come back opaque.
            {"grey 16 bits and alpha",
             WriteTIFF(folder, {3, 2, 2, 16, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {EXTRASAMPLE_UNASSALPHA}},
                       ramp),
             L"alpha of photometric interpretation 1 with 16-bit samples is not read"},
            {"palette and alpha",
             WriteTIFF(folder, {3, 2, 2, 8, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {EXTRASAMPLE_ASSOCALPHA},
                                std::vector<uint16>(3 * 256, 0x8080)},
                       ramp),
             L"alpha of photometric interpretation 3 with 8-bit samples is not read"},
            // libtiff would show white as yellow (its conversion keeps the white point).
            {"CIE L*a*b*", WriteTIFF(folder, {4, 1, 3, 8, PHOTOMETRIC_CIELAB}, ramp), L"CIE L*a*b* colour is not read"},
        };
        for (const auto& c : cases)
        {
            ASSERT_FALSE(c.bytes.empty()) << c.name;
            LogCapture log;
            EXPECT_TRUE(Decoded(c.bytes).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"tiffIO::Decode()")) << c.name;
            EXPECT_TRUE(LoggedFailure(log, c.logged)) << c.name;
        }
        EXPECT_TRUE(Decoded(WriteTIFF(folder, {9000, 2, 1, 8, PHOTOMETRIC_MINISBLACK}, ramp)).isEmpty());
        EXPECT_TRUE(Decoded(ToBytes("II*\0 not really a TIFF file")).isEmpty());
    }
}
