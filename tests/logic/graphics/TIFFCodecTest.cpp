// TIFF layouts beyond 8-bit RGB strips, written with libtiff itself: grey, bilevel CCITT,
// palette, 16-bit, alpha, CMYK, YCbCr, tiles, JPEG and ZSTD, BigTIFF and the eight
// orientations; what is not read (and CIE L*a*b*) is refused with a logged line.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageFormat.hpp"
#include "engine/graphics/image/TIFFCodec.hpp"
#include "tests/logic/graphics/CodecFixtures.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"
#include "tests/support/PeakMemory.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // The case tables fill this by position, so the order of the members is part of its use: a
        // new one belongs at the end. Members left out take their defaults, as in {5, 3, 1, 8,
        // PHOTOMETRIC_MINISBLACK}: 5 x 3 pixels of one 8-bit sample, uncompressed, in strips of
        // two rows.
        struct Layout
        {
            uint32 width;
            uint32 height;
            // Counts the extra samples too: RGB with alpha has 4 here and one entry in extra.
            uint16 samples;
            uint16 bits;
            uint16 photometric;
            uint16 planar = PLANARCONFIG_CONTIG;
            uint16 compression = COMPRESSION_NONE;
            std::vector<uint16> extra = {};     // the kinds of the extra samples
            // Must hold 3 * 2^bits entries, as libtiff copies 2^bits of them for each colour: 48
            // for 4 bits, 768 for 8 bits. Empty writes no tag.
            std::vector<uint16> colormap = {};  // red, then green, then blue entries
            uint16 orientation = 0;             // 0: no tag
            uint32 tile = 0;                    // side of square tiles; 0: strips
            // Has no effect when tile is set.
            uint32 rowsPerStrip = 2;
            uint16 sampleFormat = 0;            // 0: no tag
            bool big = false;                   // BigTIFF
        };

        // Sample s of pixel (x, y), as the file stores it.
        using Samples = std::function<uint32(uint32 x, uint32 y, uint32 s)>;

        // Packs samples of `bits` each, most significant bit first (16 bits: one native word).
        struct BitPacker
        {
            Bytes bytes;
            // Bits put so far in this row. Where it is not a multiple of 8, the last byte still
            // has free low bits. The 16-bit path leaves it alone.
            uint32 used = 0;
            // Bits of the value above the given depth are dropped. Two 4-bit puts of 5 and 10
            // share one byte: the first leaves 0x50, the second makes it 0x5A.
            void put(uint32 value, uint16 bits)
            {
                // libtiff takes 16-bit samples in the byte order of the machine, here low byte
                // first, and not as a bit stream. Every other depth, 12 and 32 bits included, goes
                // through the loop below.
                if (bits == 16)
                {
                    bytes.push_back(uint8(value));
                    bytes.push_back(uint8(value >> 8));
                    return;
                }
                for (int32 b = bits - 1; b >= 0; --b)
                {
                    // A byte is added just when a bit needs it, with its other bits zero. Five
                    // 12-bit samples are 60 bits, so the row takes 8 bytes and its last 4 bits are
                    // padding.
                    if (used % 8 == 0)
                    {
                        bytes.push_back(0);
                    }
                    // The first bit of a byte lands in bit 7 and the eighth in bit 0. With used at
                    // 3, the shift is 4.
                    bytes.back() |= uint8(((value >> b) & 1) << (7 - used % 8));
                    ++used;
                }
            }
            void endRow() { used = 0; }
        };

        // A TIFF file of the layout made by libtiff, its samples from f.
        Bytes WriteTIFF(const TempFolder& folder, const Layout& l, const Samples& f)
        {
            // Each call writes over the same file in the folder. Callers therefore get the bytes
            // and not the path, and several layouts can be made from one folder.
            const String path = folder.path(L"made.tif");
            // The 8 in the mode asks libtiff for BigTIFF, with its 64-bit offsets. Without it the
            // file is classic TIFF.
            TIFF* tiff = TIFFOpenW(path.c_str(), l.big ? "w8" : "w");
            // The ASSERT macros return from a void function, which this is not. So the failure is
            // recorded here and an empty result tells the caller that there is no file.
            EXPECT_NE(tiff, nullptr);
            if (!tiff)
            {
                return {};
            }
            // The order of the tags matters below. libtiff checks the count of extra samples
            // against the samples per pixel, sizes the colour map by the bits per sample, and
            // knows the JPEG settings only once the compression is chosen.
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, l.width);
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, l.height);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, l.samples);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, l.bits);
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, l.planar);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, l.photometric);
            // A compression this build of libtiff cannot write would leave the file uncompressed.
            EXPECT_EQ(TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression), 1) << l.compression;
            if (!l.extra.empty())
            {
                // This tag takes a count and then a pointer. The count may not exceed the samples
                // per pixel already set.
                TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16(l.extra.size()), l.extra.data());
            }
            if (!l.colormap.empty())
            {
                // The map is one run of red, green and blue parts of equal length. For 48 entries
                // n is 16, so green starts at 16 and blue at 32.
                const std::size_t n = l.colormap.size() / 3;
                TIFFSetField(tiff, TIFFTAG_COLORMAP, l.colormap.data(), l.colormap.data() + n, l.colormap.data() + 2 * n);
            }
            // Without the tag a reader must assume the default, rows from the top and columns from
            // the left.
            if (l.orientation)
            {
                TIFFSetField(tiff, TIFFTAG_ORIENTATION, l.orientation);
            }
            // Without the tag samples count as unsigned integers, which is what the layouts meant
            // to decode rely on.
            if (l.sampleFormat)
            {
                TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, l.sampleFormat);
            }
            if (l.compression == COMPRESSION_JPEG)
            {
                // As the tools write it: RGB in, YCbCr (here not subsampled) in the file.
                TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 100);
                if (l.photometric == PHOTOMETRIC_YCBCR)
                {
                    // The default for YCbCr is chroma shared by 2 x 2 pixels. One by one gives
                    // each pixel its own, so a pixel can be compared with its own samples.
                    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
                    // Makes libtiff convert between RGB and YCbCr itself, so the samples handed
                    // over in the loops below are RGB even though the file is marked YCbCr.
                    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
                }
            }
            else if (l.photometric == PHOTOMETRIC_YCBCR)
            {
                // No codec converts here, so the samples are stored as YCbCr. With the default
                // subsampling libtiff would expect blocks of four lumas and two chromas, not the
                // three samples per pixel that the loops below pack.
                TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
            }
            // With four samples in separate planes this gives 4 planes of one sample each, and
            // interleaved it gives one plane of 4. Either way p + s below runs over the samples 0
            // to 3.
            const uint16 planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
            const uint16 perPlane = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samples;
            // This branch interleaves all samples and writes plane 0 only, so a layout with tiles
            // has to keep PLANARCONFIG_CONTIG.
            if (l.tile)
            {
                TIFFSetField(tiff, TIFFTAG_TILEWIDTH, l.tile);
                TIFFSetField(tiff, TIFFTAG_TILELENGTH, l.tile);
                // Tiles cover the picture and may stick out of it. A 37 x 20 picture with tiles of
                // 16 takes three across and two down, the last column reaching from 32 to 47.
                for (uint32 ty = 0; ty < l.height; ty += l.tile)
                {
                    for (uint32 tx = 0; tx < l.width; tx += l.tile)
                    {
                        // One packer serves the whole tile. TIFF tile sides are multiples of 16,
                        // so a tile row fills whole bytes at any depth and needs no padding.
                        BitPacker tile;
                        for (uint32 y = ty; y < ty + l.tile; ++y)
                        {
                            for (uint32 x = tx; x < tx + l.tile; ++x)
                            {
                                for (uint16 s = 0; s < l.samples; ++s)
                                {
                                    // A tile is stored in full size even at the edges. Samples
                                    // outside the picture are written as zero and f is not asked
                                    // for them, so f need only be defined inside the picture.
                                    const bool inside = x < l.width && y < l.height;
                                    tile.put(inside ? f(x, y, s) : 0, l.bits);
                                }
                            }
                        }
                        // libtiff returns the number of bytes written, or -1 when it fails.
                        EXPECT_GE(TIFFWriteTile(tiff, tile.bytes.data(), tx, ty, 0, 0), 0);
                    }
                }
            }
            else
            {
                TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
                // Planes are the outer loop because each has strips of its own, and rows go in
                // order because compressed strips cannot be written at random.
                for (uint16 p = 0; p < planes; ++p)
                {
                    for (uint32 y = 0; y < l.height; ++y)
                    {
                        // A fresh packer for each row makes every row start on a byte, as TIFF
                        // requires of depths below 8 bits.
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
            // Closing writes the directory and flushes the data, so the file may only be read back
            // after this.
            TIFFClose(tiff);
            return ReadFileBytes(path);
        }

        // The format is given, so telling files apart by their first bytes plays no part here.
        // BigTIFFIsRecognised covers that. A refused file shows as an empty image.
        Image Decoded(const Bytes& bytes)
        {
            ByteArray reader = ReaderOf(bytes);
            return Image(reader, ImageFormat::TIFF);
        }

        uint8 Clamped(double v)
        {
            // Clamps first and then rounds to nearest by adding a half before the cut: -3 gives 0,
            // 99.6 gives 100 and 275 gives 255. The other order could push a value out of the
            // range of uint8.
            return uint8(std::clamp(v, 0.0, 255.0) + 0.5);
        }

        // Samples that vary over the picture and between samples.
        uint32 Ramp(uint32 x, uint32 y, uint32 s, uint32 levels)
        {
            // Unequal weights make swapped axes or samples show: with 256 levels and s = 0, pixel
            // (1, 2) gives 7 + 26 + 2 = 35 and (2, 1) gives 14 + 13 + 2 = 29. The remainder keeps
            // values below levels, which must fit the sample depth.
            return (x * 7 + y * 13 + s * 5 + x * y) % levels;
        }
    }

    // Every layout, its samples, and the colour each pixel must read as (within a tolerance
    // where libtiff's arithmetic and the formula below may round apart).
    TEST(TIFFCodec, LayoutsBeyondEightBitRGBDecodeAsTheirContent)
    {
        using Expect = std::function<Color(const Samples& f, uint32 x, uint32 y)>;
        // Colour map entries have 16 bits. Multiples of 257 repeat one byte in both halves, so
        // dividing by 257 gives that byte back with no rounding. Entry 1 has red 254 * 257 =
        // 65278, which is 0xFEFE.
        std::vector<uint16> palette8(3 * 256);
        std::vector<uint16> palette4(3 * 16);
        for (uint32 i = 0; i < 256; ++i)
        {
            // Each colour follows its own rule, so a map read with its parts in the wrong order
            // gives other pixels.
            palette8[i] = uint16((255 - i) * 257);
            palette8[256 + i] = uint16(((i * 3) % 256) * 257);
            palette8[512 + i] = uint16(((i * 7 + 40) % 256) * 257);
        }
        for (uint32 i = 0; i < 16; ++i)
        {
            // 17 spreads 0 to 15 over 0 to 255, since 15 * 17 = 255, and 257 then widens that to
            // 16 bits.
            palette4[i] = uint16(i * 17 * 257);
            palette4[16 + i] = uint16((15 - i) * 17 * 257);
            palette4[32 + i] = uint16(((i * 5) % 16) * 17 * 257);
        }
        // Undoes the widening of the two palettes above and looks up the three parts at n apart,
        // as WriteTIFF hands them to libtiff.
        const auto entry = [](const std::vector<uint16>& map, uint32 index) {
            const std::size_t n = map.size() / 3;
            return Color(uint8(map[index] / 257), uint8(map[n + index] / 257), uint8(map[2 * n + index] / 257), 255);
        };
        const auto grey = [](uint8 v) { return Color(v, v, v, 255); };
        // Reads samples 0 to 2 only, so it also serves the layouts whose fourth sample is not
        // alpha. The samples must be 8-bit values.
        const Expect opaque = [](const Samples& f, uint32 x, uint32 y) {
            return Color(uint8(f(x, y, 0)), uint8(f(x, y, 1)), uint8(f(x, y, 2)), 255);
        };
        // The stored colour is expected unchanged beside its alpha, which means that the image
        // holds straight alpha.
        const Expect rgba = [](const Samples& f, uint32 x, uint32 y) {
            return Color(uint8(f(x, y, 0)), uint8(f(x, y, 1)), uint8(f(x, y, 2)), uint8(f(x, y, 3)));
        };
        // Colour that changes slowly, as JPEG keeps it within a few levels.
        const Samples smooth = [](uint32 x, uint32 y, uint32 s) { return 40 + x * 4 + y * 3 + s * 30; };
        // Every row gives the file and its expected picture from the same samples function:
        // WriteTIFF stores what it returns, and expect turns the same values into a colour by its
        // own formula. A new row needs samples that fit its depth.
        const struct
        {
            const char* name;
            Layout layout;
            Samples samples;
            Expect expect;
            // The largest difference allowed in the comparison. 0 demands the exact colour.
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
                 // The alpha here runs from 40 to 40 + 4 * 30 + 2 = 162, so no pixel is fully
                 // opaque and a lost alpha shows.
                 const uint8 v = uint8(f(x, y, 0));
                 return Color(v, v, v, uint8(f(x, y, 1)));
             },
             0},
            // In separate planes libtiff premultiplies grey as it does RGB.
            {"grey and alpha in planes", {5, 3, 2, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, {EXTRASAMPLE_UNASSALPHA}},
             [](uint32 x, uint32 y, uint32 s) { return s == 0 ? Ramp(x, y, 0, 256) * 9 % 256 : 128 + x * 30 + y; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 // The alpha runs from 128 to 128 + 4 * 30 + 2 = 250, which still fits 8 bits.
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
                 // The samples are 8-bit values times 257, so this division is exact and the case
                 // can ask for a tolerance of 0.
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
             [](uint32 x, uint32 y, uint32 s) { return s == 3 ? 128 + x * 25 + y * 9 : Ramp(x, y, s, 256) * 9 % 256; }, rgba, 1},
            {"RGB with premultiplied alpha", {4, 2, 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {EXTRASAMPLE_ASSOCALPHA}},
             [](uint32 x, uint32 y, uint32 s) {
                 // The alpha falls from 255 to 255 - 120 - 10 = 125. It never reaches 0, which the
                 // expected colour divides by.
                 const uint32 a = 255 - x * 40 - y * 10;
                 // Associated alpha means colours stored already multiplied, so no stored colour
                 // exceeds its alpha. The division cuts off: 200 at alpha 125 is stored as 98.
                 return s == 3 ? a : (Ramp(x, y, s, 256) * 9 % 256) * a / 255;
             },
             [&](const Samples& f, uint32 x, uint32 y) {
                 // Dividing by alpha brings the straight colour back: 98 * 255 / 125 = 199.9,
                 // rounded to 200. At the lowest alpha one stored level is worth about two levels
                 // of the result, hence the tolerance of 2.
                 const double a = f(x, y, 3);
                 return Color(Clamped(f(x, y, 0) * 255 / a), Clamped(f(x, y, 1) * 255 / a), Clamped(f(x, y, 2) * 255 / a),
                              uint8(a));
             },
             2},
            {"CMYK", {5, 3, 4, 8, PHOTOMETRIC_SEPARATED}, [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 9 % 256; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 // Samples are ink amounts, so 0 is paper white. Black scales all three colours:
                 // cyan 55 with black 51 gives 200 * 0.8 = 160 for red, and black 255 gives 0.
                 const double white = (255.0 - f(x, y, 3)) / 255.0;
                 return Color(Clamped((255.0 - f(x, y, 0)) * white), Clamped((255.0 - f(x, y, 1)) * white),
                              Clamped((255.0 - f(x, y, 2)) * white), 255);
             },
             1},
            {"YCbCr", {5, 3, 3, 8, PHOTOMETRIC_YCBCR},
             [](uint32 x, uint32 y, uint32 s) { return s == 0 ? 30 + x * 40 + y * 7 : 128 + (s == 1 ? 1 : -1) * int32(x * 12) - int32(y * 9); },
             [&](const Samples& f, uint32 x, uint32 y) {
                 // Chroma 128 is neutral. Pixel (4, 0) stores 190, 176 and 80, so cb is 48 and cr
                 // is -48. Red is 190 - 67.3, rounded to 123, green comes to 208, and blue would
                 // be 275 and is clamped to 255.
                 const double luma = f(x, y, 0);
                 const double cb = double(f(x, y, 1)) - 128.0;
                 const double cr = double(f(x, y, 2)) - 128.0;
                 return Color(Clamped(luma + 1.402 * cr), Clamped(luma - 0.344136 * cb - 0.714136 * cr),
                              Clamped(luma + 1.772 * cb), 255);
             },
             2},
            {"RGB in tiles", {37, 20, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {}, {}, 0, 16},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 9 % 256; }, opaque, 0},
            {"grey in tiles, LZW", {20, 17, 1, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_LZW, {}, {}, 0, 16},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256); },
             [&](const Samples& f, uint32 x, uint32 y) { return grey(uint8(f(x, y, 0))); }, 0},
            // Unassociated alpha stays straight however the file is laid out, also where alpha is
            // low (libtiff's RGBA reader premultiplies in 8 bits and loses levels there).
            {"RGBA planes, low alpha", {5, 3, 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, {EXTRASAMPLE_UNASSALPHA}},
             [](uint32 x, uint32 y, uint32 s) { return s == 3 ? 1 + x * 3 + y : Ramp(x, y, s, 256) * 9 % 256; }, rgba, 0},
            {"RGBA in tiles, LZW, low alpha",
             {20, 17, 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_LZW, {EXTRASAMPLE_UNASSALPHA}, {}, 0, 16},
             [](uint32 x, uint32 y, uint32 s) { return s == 3 ? (x + y) % 7 : Ramp(x, y, s, 256) * 9 % 256; }, rgba, 0},
            {"RGBA 16 bits, low alpha", {5, 3, 4, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {EXTRASAMPLE_UNASSALPHA}},
             [](uint32 x, uint32 y, uint32 s) { return (s == 3 ? 2 + x + y : Ramp(x, y, s, 256) * 9 % 256) * 257; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 // The alpha here is just 2 to 8 out of 255. The exact match fails if the colours
                 // pass through an 8-bit premultiplied form on the way.
                 return Color(uint8(f(x, y, 0) / 257), uint8(f(x, y, 1) / 257), uint8(f(x, y, 2) / 257), uint8(f(x, y, 3) / 257));
             },
             0},
            {"grey and alpha in planes, low alpha",
             {5, 3, 2, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, {EXTRASAMPLE_UNASSALPHA}},
             [](uint32 x, uint32 y, uint32 s) { return s == 0 ? Ramp(x, y, 0, 256) * 9 % 256 : 1 + x * 2 + y; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 // Like the earlier case in planes, but with alpha from 1 to 11 and no tolerance.
                 const uint8 v = uint8(f(x, y, 0));
                 return Color(v, v, v, uint8(f(x, y, 1)));
             },
             0},
            {"grey 16 bits and alpha", {3, 2, 2, 16, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {EXTRASAMPLE_UNASSALPHA}},
             [](uint32 x, uint32 y, uint32 s) { return (s == 0 ? 40 + x * 50 + y : 3 + x + y * 60) * 257; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 // Grey and alpha vary by different rules, alpha from 3 to 65, so taking one for
                 // the other is noticed.
                 const uint8 v = uint8(f(x, y, 0) / 257);
                 return Color(v, v, v, uint8(f(x, y, 1) / 257));
             },
             0},
            // An extra sample of unspecified meaning is not alpha.
            {"RGB and an unspecified sample", {4, 2, 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {EXTRASAMPLE_UNSPECIFIED}},
             [](uint32 x, uint32 y, uint32 s) { return s == 3 ? 1 : Ramp(x, y, s, 256) * 9 % 256; }, opaque, 0},
            {"RGB and an unspecified sample in tiles",
             {20, 17, 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {EXTRASAMPLE_UNSPECIFIED}, {}, 0, 16},
             [](uint32 x, uint32 y, uint32 s) { return s == 3 ? 0 : Ramp(x, y, s, 256) * 9 % 256; }, opaque, 0},
            // Compressions the common tools write.
            {"RGB, ZSTD", {9, 5, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_ZSTD},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 9 % 256; }, opaque, 0},
            {"RGBA planes of 16 bits, ZSTD", {9, 5, 4, 16, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_ZSTD, {EXTRASAMPLE_UNASSALPHA}},
             [](uint32 x, uint32 y, uint32 s) { return (s == 3 ? 3 + x * 20 : Ramp(x, y, s, 256) * 9 % 256) * 257; },
             [&](const Samples& f, uint32 x, uint32 y) {
                 // Planes, 16 bits and compression together, with alpha rising from 3 to 163 along
                 // each row.
                 return Color(uint8(f(x, y, 0) / 257), uint8(f(x, y, 1) / 257), uint8(f(x, y, 2) / 257), uint8(f(x, y, 3) / 257));
             },
             0},
            {"JPEG, YCbCr", {24, 16, 3, 8, PHOTOMETRIC_YCBCR, PLANARCONFIG_CONTIG, COMPRESSION_JPEG, {}, {}, 0, 0, 16}, smooth, opaque, 4},
            {"JPEG, RGB", {24, 16, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_JPEG, {}, {}, 0, 0, 8}, smooth, opaque, 4},
            {"JPEG in tiles", {40, 20, 3, 8, PHOTOMETRIC_YCBCR, PLANARCONFIG_CONTIG, COMPRESSION_JPEG, {}, {}, 0, 16}, smooth, opaque, 4},
            {"BigTIFF", {6, 4, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_LZW, {}, {}, 0, 0, 2, 0, true},
             [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256) * 9 % 256; }, opaque, 0},
        };
        TempFolder folder;
        for (const auto& c : cases)
        {
            const Bytes file = WriteTIFF(folder, c.layout, c.samples);
            // Stops the test when nothing was written, as there is then nothing to decode.
            ASSERT_FALSE(file.empty()) << c.name;
            // Opened after the file is written and anew for each case, so messages from other
            // cases do not count.
            LogCapture log;
            const Image image = Decoded(file);
            // The size is settled before the pixels are compared, because the expected image is
            // built from the layout's own width and height.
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
        // The red value alone tells the six pixels apart, so one sample is enough to follow where
        // each one went.
        const Color a(10, 0, 0, 255), b(20, 0, 0, 255), c(30, 0, 0, 255), d(40, 0, 0, 255), e(50, 0, 0, 255),
            f(60, 0, 0, 255);
        // Indexed by row and then column, as the samples function below reads it.
        const Color stored[2][3] = {{a, b, c}, {d, e, f}};
        const struct
        {
            uint16 orientation;
            Size size;
            // The upright picture, row by row. For ORIENTATION_RIGHTTOP the first stored row is
            // the right side and the first column the top, so a b c becomes the right column and
            // the rows read d a, e b, f c.
            std::vector<Color> pixels;
        } cases[] = {
            {ORIENTATION_TOPLEFT, {3, 2}, {a, b, c, d, e, f}},  {ORIENTATION_TOPRIGHT, {3, 2}, {c, b, a, f, e, d}},
            {ORIENTATION_BOTRIGHT, {3, 2}, {f, e, d, c, b, a}}, {ORIENTATION_BOTLEFT, {3, 2}, {d, e, f, a, b, c}},
            {ORIENTATION_LEFTTOP, {2, 3}, {a, d, b, e, c, f}},  {ORIENTATION_RIGHTTOP, {2, 3}, {d, a, e, b, f, c}},
            {ORIENTATION_RIGHTBOT, {2, 3}, {f, c, e, b, d, a}}, {ORIENTATION_LEFTBOT, {2, 3}, {c, f, b, e, a, d}},
        };
        TempFolder folder;
        // RGB, grey, and RGB with a low unassociated alpha (kept straight when turned).
        for (const uint16 samples : {3, 1, 4})
        {
            for (const auto& k : cases)
            {
                Layout layout{3, 2, samples, 8, uint16(samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB)};
                layout.orientation = k.orientation;
                if (samples == 4)
                {
                    layout.extra = {EXTRASAMPLE_UNASSALPHA};
                }
                // Sample 0 carries the red value, also as the grey of the one-sample layout.
                // Sample 3 is an alpha of 5, so low that premultiplying in 8 bits would wipe out
                // the colour: 10 * 5 / 255 is 0.
                const Image image = Decoded(WriteTIFF(folder, layout, [&](uint32 x, uint32 y, uint32 s) {
                    return s == 0 ? stored[y][x].r : s == 3 ? 5u : 0u;
                }));
                std::vector<Color> expected = k.pixels;
                // The table lists plain red pixels. Here they become what each layout should read
                // as: grey repeats the value in all three channels, and four samples bring the
                // alpha of 5.
                for (Color& pixel : expected)
                {
                    pixel = samples == 1 ? Color(pixel.r, pixel.r, pixel.r, 255)
                                         : Color(pixel.r, 0, 0, samples == 4 ? 5 : 255);
                }
                ASSERT_EQ(image.size(), k.size) << k.orientation << " of " << samples;
                EXPECT_EQ(image.pixels(), expected) << k.orientation << " of " << samples;
            }
        }
    }

    // What is not read (12-bit and floating-point samples, RGB of 4 bits, a compression left
    // out of the build, signed samples, the alpha of some layouts), CIE L*a*b* and sizes beyond
    // 8192 are refused with a line naming them, never returned as a blank, opaque or raw picture.
    TEST(TIFFCodec, LayoutsThatAreNotReadAreRefusedByName)
    {
        TempFolder folder;
        // The values stay below 16, so they fit all the depths used here but the 2-bit one, where
        // the packer keeps their low two bits.
        const auto ramp = [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 16); };
        // LZMA compression: a plain file whose compression tag (259, SHORT, 1) is changed to 34925.
        Bytes lzma = WriteTIFF(folder, {4, 2, 3, 8, PHOTOMETRIC_RGB}, ramp);
        // The directory entry as a little-endian file stores it, value included, so the search
        // also confirms that the file was uncompressed.
        const uint8 tag[] = {0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
        const auto at = std::search(lzma.begin(), lzma.end(), std::begin(tag), std::end(tag));
        ASSERT_NE(at, lzma.end());
        // The value follows the 8 bytes of tag, type and count. 34925 is 0x886D, so 6D goes first
        // and 88 after it. Only the tag changes, and the pixel data stays as it was.
        at[8] = uint8(34925 & 0xFF);
        at[9] = uint8(34925 >> 8);
        Layout signedGrey{5, 2, 1, 16, PHOTOMETRIC_MINISBLACK};
        signedGrey.sampleFormat = SAMPLEFORMAT_INT;
        Layout signedRGB{5, 2, 3, 8, PHOTOMETRIC_RGB};
        signedRGB.sampleFormat = SAMPLEFORMAT_INT;
        // The packer writes 32-bit samples high byte first and as plain integers. The values do
        // not matter, since this layout is refused.
        Layout floating{2, 2, 3, 32, PHOTOMETRIC_RGB};
        floating.sampleFormat = SAMPLEFORMAT_IEEEFP;
        // One more row than 16 bits can count past 65535 plus one: 65537 cut to 16 bits would be
        // 1. Bilevel G4 keeps the file small, and a single strip holds all its rows.
        Layout tall{1, 65537, 1, 1, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, COMPRESSION_CCITTFAX4};
        tall.rowsPerStrip = 65537;
        const struct
        {
            const char* name;
            Bytes bytes;
            // Part of the line that must be logged. It ties each case to its own reason, so a file
            // refused for another cause fails the test.
            const wchar_t* logged;
        } cases[] = {
            {"grey 12 bits", WriteTIFF(folder, {5, 2, 1, 12, PHOTOMETRIC_MINISBLACK}, ramp), L"12-bit"},
            {"RGB 12 bits", WriteTIFF(folder, {5, 2, 3, 12, PHOTOMETRIC_RGB}, ramp), L"12-bit"},
            {"RGB 4 bits", WriteTIFF(folder, {5, 2, 3, 4, PHOTOMETRIC_RGB}, ramp), L"layout not read"},
            {"RGB planes of 2 bits", WriteTIFF(folder, {9, 1, 3, 2, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE}, ramp),
             L"layout not read"},
            {"RGB floating point", WriteTIFF(folder, floating, ramp), L"layout not read"},
            {"LZMA", lzma, L"compression 34925 is not read"},
            {"signed grey 16 bits", WriteTIFF(folder, signedGrey, ramp), L"signed samples are not read"},
            {"signed RGB", WriteTIFF(folder, signedRGB, ramp), L"signed samples are not read"},
            // Alpha that libtiff's RGBA reader drops: the picture would come back opaque.
            {"palette and alpha",
             WriteTIFF(folder, {3, 2, 2, 8, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {EXTRASAMPLE_ASSOCALPHA},
                                std::vector<uint16>(3 * 256, 0x8080)},
                       ramp),
             L"alpha of photometric interpretation 3 with 8-bit samples is not read"},
            // libtiff would show white as yellow (its conversion keeps the white point).
            {"CIE L*a*b*", WriteTIFF(folder, {4, 1, 3, 8, PHOTOMETRIC_CIELAB}, ramp), L"CIE L*a*b* colour is not read"},
            {"9000 wide", WriteTIFF(folder, {9000, 2, 1, 8, PHOTOMETRIC_MINISBLACK}, ramp), L"9000x2"},
            {"65537 tall", WriteTIFF(folder, tall, [](uint32, uint32 y, uint32) { return y % 2; }), L"1x65537"},
        };
        for (const auto& c : cases)
        {
            // Empty bytes would give an empty image too, so a file that was not written must not
            // get as far as the checks below.
            ASSERT_FALSE(c.bytes.empty()) << c.name;
            LogCapture log;
            EXPECT_TRUE(Decoded(c.bytes).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"tiffIO::Decode()")) << c.name;
            EXPECT_TRUE(LoggedFailure(log, c.logged)) << c.name;
        }
        // Text with the little-endian TIFF mark in front: the mark alone must not be enough for a
        // picture to come back.
        EXPECT_TRUE(Decoded(ToBytes("II*\0 not really a TIFF file")).isEmpty());
    }

    // A strip or tile that cannot be read refuses the picture, whichever way it is read: no
    // picture comes back with rows of zeros as a success. (Each file's one strip or tile is
    // moved past the end of the file.)
    TEST(TIFFCodec, BlocksThatCannotBeReadRefuseThePicture)
    {
        TempFolder folder;
        const auto ramp = [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256); };
        // The first offset of the strip or tile offsets (273 or 324, LONG, one value) moved away.
        const auto moved = [](Bytes file, uint16 tag) {
            // Tag, type LONG and a count of 1, little-endian. A file with several strips or tiles
            // has another count and is not found, which is why the layouts below put all their
            // rows in one block.
            const uint8 entry[] = {uint8(tag), uint8(tag >> 8), 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
            const auto at = std::search(file.begin(), file.end(), std::begin(entry), std::end(entry));
            // An empty result is caught by the ASSERT in the loop below, so a case cannot pass
            // with its file unchanged.
            if (at == file.end())
            {
                return Bytes{};
            }
            // The four bytes make the offset 0x00FFFFF0, that is 16777200, far past the end of
            // these small files.
            at[8] = 0xF0;
            at[9] = 0xFF;
            at[10] = 0xFF;
            at[11] = 0x00;
            return file;
        };
        Layout strip{10, 10, 3, 8, PHOTOMETRIC_RGB};
        // All 10 rows in one strip, so that the entry has a count of 1. The tiled case gets the
        // same from one tile of 16 over 10 x 10 pixels.
        strip.rowsPerStrip = 10;
        // 16-bit samples with alpha and LZW, and the palette below, put different kinds of layout
        // before the decoder with the same damage.
        Layout lzwAlpha{10, 10, 4, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_LZW, {EXTRASAMPLE_UNASSALPHA}};
        lzwAlpha.rowsPerStrip = 10;
        Layout palette{10, 10, 1, 8, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {}, std::vector<uint16>(3 * 256, 0x4040)};
        palette.rowsPerStrip = 10;
        const struct
        {
            const char* name;
            Bytes bytes;
        } cases[] = {
            {"RGB strip", moved(WriteTIFF(folder, strip, ramp), TIFFTAG_STRIPOFFSETS)},
            {"RGBA 16 bits LZW strip", moved(WriteTIFF(folder, lzwAlpha, ramp), TIFFTAG_STRIPOFFSETS)},
            {"palette strip", moved(WriteTIFF(folder, palette, ramp), TIFFTAG_STRIPOFFSETS)},
            {"RGB tile", moved(WriteTIFF(folder, {10, 10, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {}, {}, 0, 16}, ramp),
                               TIFFTAG_TILEOFFSETS)},
        };
        for (const auto& c : cases)
        {
            ASSERT_FALSE(c.bytes.empty()) << c.name;
            LogCapture log;
            EXPECT_TRUE(Decoded(c.bytes).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"tiffIO::Decode()")) << c.name;
        }
    }

    // BigTIFF is told apart by its first bytes, as classic TIFF is.
    TEST(TIFFCodec, BigTIFFIsRecognised)
    {
        TempFolder folder;
        Layout big{3, 2, 3, 8, PHOTOMETRIC_RGB};
        big.big = true;
        const Bytes file = WriteTIFF(folder, big, [](uint32 x, uint32 y, uint32 s) { return 10 * x + 100 * y + s; });
        // A BigTIFF header has 16 bytes where a classic one has 8. The check also keeps the index
        // below inside the file.
        ASSERT_GE(file.size(), 16u);
        // The version number follows the two byte-order marks: 43 for BigTIFF where classic TIFF
        // has 42.
        EXPECT_EQ(file[2], 0x2B);
        ByteArray reader = ReaderOf(file);
        // No format is passed here, unlike in Decoded, so the image has to recognise the file from
        // its content.
        const Image image(reader);
        ASSERT_EQ(image.size(), (Size{3, 2}));
        // Pixel (2, 1) holds 20 + 100 = 120 plus the sample number, so swapped axes or channels
        // would show.
        EXPECT_EQ(image.at(2, 1), Color(120, 121, 122, 255));
    }
}

namespace zarn
{
    using namespace test;

    namespace
    {
        // A FILE resource's bytes.
        Bytes FixtureFile(const String& path)
        {
            const auto resource = FileSystem::GetResource(path);
            const uint8* data = static_cast<const uint8*>(resource.data);
            return Bytes(data, data + resource.size);
        }

        // A picture of one sample of 8 bits, in ZSTD tiles or strips of the given size, every
        // block written from one buffer of `value`.
        Bytes WriteFlatZSTD(const TempFolder& folder, uint32 width, uint32 height, uint16 samples, uint32 tile,
                            uint32 rowsPerStrip, uint8 value)
        {
            const String path = folder.path(L"flat.tif");
            TIFF* tiff = TIFFOpenW(path.c_str(), "w");
            EXPECT_NE(tiff, nullptr);
            if (!tiff)
            {
                return {};
            }
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            // One sample gives grey and any other count RGB. No extra samples are declared, so the
            // callers pass 1 or 3.
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            EXPECT_EQ(TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ZSTD), 1);
            // A tile side other than 0 chooses tiles and leaves rowsPerStrip unused. For strips,
            // rowsPerStrip must not be 0, or the loop below would not advance.
            if (tile)
            {
                TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
                TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
                // Widened before multiplying, so a large side cannot overflow 32 bits. The same
                // block serves for every tile, edge tiles included, as tiles are stored in full
                // size.
                const std::vector<uint8> block(std::size_t(tile) * tile * samples, value);
                for (uint32 y = 0; y < height; y += tile)
                {
                    for (uint32 x = 0; x < width; x += tile)
                    {
                        EXPECT_GE(TIFFWriteTile(tiff, const_cast<uint8*>(block.data()), x, y, 0, 0), 0);
                    }
                }
            }
            else
            {
                TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
                const std::vector<uint8> block(std::size_t(width) * rowsPerStrip * samples, value);
                for (uint32 strip = 0; strip * rowsPerStrip < height; ++strip)
                {
                    // The last strip holds just the rows that are left: 2500 rows in strips of
                    // 1024 make 1024, 1024 and 452. The size passed below shrinks with it, while
                    // the buffer stays that of a full strip.
                    const uint32 rows = std::min(rowsPerStrip, height - strip * rowsPerStrip);
                    EXPECT_GE(TIFFWriteEncodedStrip(tiff, strip, const_cast<uint8*>(block.data()),
                                                    tmsize_t(width) * rows * samples), 0);
                }
            }
            TIFFClose(tiff);
            return ReadFileBytes(path);
        }
    }

    // A tile larger than the picture is decoded only as far as the picture's rows reach: 17 x 13
    // pixels of 16-bit samples in one tile of 8208 or 8192 pixels square (a gigabyte or half of
    // one decoded whole) read within a few megabytes. A tile whose rows inside the picture take
    // more than the whole picture (and more than a small picture's allowance) is refused.
    TEST(TIFFCodec, ATileLargerThanThePictureDecodesOnlyThePicturesRows)
    {
        const struct
        {
            const char* name;
            String resource;
            // The 16-bit samples of the first file are rounded to 8 bits, 128 being half of 257: x
            // = 1 gives 3128 / 257 = 12, and 30000 becomes 117.
            std::function<Color(uint32 x, uint32 y)> expect;
        } cases[] = {
            // R = 3000 x, G = 4000 y, B = 30000, alpha full; four samples unspecified.
            { "8 samples in one 8208 tile", L"/31210",
              [](uint32 x, uint32 y) { return Color(uint8((3000 * x + 128) / 257), uint8((4000 * y + 128) / 257), 117, 255); } },
            // tiffcp's copy: 15 x, 19 y, 8 (x + y), straight alpha 15 x.
            { "tiffcp, one 8192 tile", L"/31211",
              [](uint32 x, uint32 y) { return Color(uint8(15 * x), uint8(19 * y), uint8(8 * (x + y)), uint8(15 * x)); } },
        };
        for (const auto& c : cases)
        {
            // Adds the case name to every failure in this pass, so the checks below need not
            // repeat it.
            SCOPED_TRACE(c.name);
            const Bytes file = FixtureFile(c.resource);
            // Guards the fixture itself: the file must stay tiny beside its huge tile for the
            // memory check to mean anything.
            ASSERT_LT(file.size(), 40000u);
            LogCapture log;
            Image image;
            // Only the decoding is measured. The image is declared outside so that it outlives the
            // call and can be checked afterwards.
            const uint64 growth = PeakGrowth([&] { image = Decoded(file); });
            ASSERT_EQ(image.size(), (Size{17, 13}));
            // Stricter than looking for a failure: reading these files must not log anything at
            // all.
            EXPECT_TRUE(log.entries.empty());
            // The first tile is 8208 * 8208 * 16 bytes, about 1028 MiB, and the second 512 MiB, so
            // decoding either whole breaks this limit. The 13 rows needed of the first take about
            // 1.6 MiB.
            EXPECT_LT(growth, 64 * MiB);
            for (uint32 y = 0; y < 13; ++y)
            {
                for (uint32 x = 0; x < 17; ++x)
                {
                    const Color expected = c.expect(x, y);
                    const Color got = image.at(x, y);
                    // Where alpha is 0 the colour is not kept.
                    if (expected.a == 0)
                    {
                        EXPECT_EQ(got.a, 0) << x << "," << y;
                        continue;
                    }
                    EXPECT_EQ(got, expected) << x << "," << y;
                }
            }
        }

        // 17 x 8192 pixels in one 8192 x 8192 tile: 64 MiB of rows for a picture of 136 KiB.
        TempFolder folder;
        // The writer itself holds a block of 64 MiB, so the file is made before the measured call.
        const Bytes tall = WriteFlatZSTD(folder, 17, 8192, 1, 8192, 0, 90);
        ASSERT_FALSE(tall.empty());
        LogCapture log;
        const uint64 growth = PeakGrowth([&] { EXPECT_TRUE(Decoded(tall).isEmpty()); });
        // Half of what the tile's rows take, so the file has to be refused before a buffer for
        // them is filled.
        EXPECT_LT(growth, 32 * MiB);
        EXPECT_TRUE(LoggedFailure(log, L"8192x8192 tiles of a 17x8192 picture need 67108864 bytes, more than the picture"));

        // Uncompressed 256 x 256 tiles of 17 x 13 pixels, their width then said to be 8192: the
        // rows of one tile inside the picture would take more bytes than the whole file has.
        Bytes wide = WriteTIFF(folder, {17, 13, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, {}, {}, 0, 256},
                               [](uint32 x, uint32 y, uint32 s) { return Ramp(x, y, s, 256); });
        // Tag 322 (TileWidth), type SHORT, count 1 and the value 256, little-endian.
        const uint8 tileWidth[] = {0x42, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01};
        const auto at = std::search(wide.begin(), wide.end(), std::begin(tileWidth), std::end(tileWidth));
        ASSERT_NE(at, wide.end());
        // The untouched file must decode, so that the refusal below can come from nothing but the
        // changed width.
        ASSERT_GT(Decoded(wide).width(), 0);
        // The bytes 00 20 make 0x2000, which is 8192. The tile length stays 256.
        at[8] = 0x00;
        at[9] = 0x20;
        // The condition the case stands on: 13 rows of 8192 pixels with 3 bytes each are 319488
        // bytes, while the file holds one tile of 196608 bytes and its directory.
        ASSERT_LT(wide.size(), uint64(8192) * 3 * 13);
        LogCapture wideLog;
        EXPECT_TRUE(Decoded(wide).isEmpty());
        EXPECT_TRUE(LoggedFailure(wideLog, L"8192x256 tiles of a 17x13 picture need 319488 bytes, more than the file holds"));
    }

    // Zstandard packs a block of one repeated byte into 4 bytes: a one-colour 8192 x 8192 picture
    // takes a few kilobytes, more than 4096 times less than its pixels, and still decodes.
    TEST(TIFFCodec, AOneColourZSTDPictureOfTheLargestSizeDecodes)
    {
        TempFolder folder;
        // Eight strips of 1024 rows, each 8192 * 1024 * 3 bytes, or 24 MiB, before compression.
        const Bytes file = WriteFlatZSTD(folder, 8192, 8192, 3, 0, 1024, 77);
        ASSERT_FALSE(file.empty());
        // Confirms the ratio named above: the pixels take 201326592 bytes, so the file must be
        // smaller than 49152. A limit on the ratio of 4096 or less would refuse this picture.
        ASSERT_LT(file.size() * 4096, uint64(8192) * 8192 * 3);
        LogCapture log;
        const Image image = Decoded(file);
        ASSERT_EQ(image.size(), (Size{8192, 8192}));
        EXPECT_TRUE(log.entries.empty());
        // Three corners and one inner point stand for the 67 million pixels. They fall in the
        // first strip, the fifth and the last, so a strip left unread among these is noticed.
        for (const Point p : { Point{0, 0}, Point{8191, 0}, Point{4000, 5000}, Point{8191, 8191} })
        {
            EXPECT_EQ(image.at(p.x, p.y), Color(77, 77, 77, 255));
        }
    }

    // Without PhotometricInterpretation a file is read as libtiff's tools read it: one colour
    // sample (the others extra) is grey with black at 0.
    TEST(TIFFCodec, WithoutPhotometricInterpretationGreyIsBlackAtZero)
    {
        // 17 x 13 pixels of three samples, the first 15 x.
        LogCapture log;
        const Image image = Decoded(FixtureFile(L"/31212"));
        ASSERT_EQ(image.size(), (Size{17, 13}));
        for (uint32 y = 0; y < 13; ++y)
        {
            for (uint32 x = 0; x < 17; ++x)
            {
                // The three channels must all equal the first sample, so the other two are not
                // taken for green and blue. The column x = 0 must be black, and it would be white
                // if 0 were read as white.
                const uint8 v = uint8(15 * x);
                EXPECT_EQ(image.at(x, y), Color(v, v, v, 255)) << x << "," << y;
            }
        }
    }
}
