#pragma once
// Pixel rules of glyph rasterising, kept apart from GDI so that they can be checked on their own:
// GDI glyph bitmaps to coverage, the 4 x 4 reduction of outline glyphs rasterised at four times
// the size, and how text pixels combine with what an image holds.

#include <vector>

#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"

namespace zarn
{
    class Image;

    // GetGlyphOutlineW's bitmap formats, by their platform numbers.
    namespace GlyphFormat
    {
        inline constexpr uint32 Bitmap = 1; // GGO_BITMAP: 1 bit per pixel
        inline constexpr uint32 Gray2 = 4;  // GGO_GRAY2_BITMAP: 0-4
        inline constexpr uint32 Gray4 = 5;  // GGO_GRAY4_BITMAP: 0-16
        inline constexpr uint32 Gray8 = 6;  // GGO_GRAY8_BITMAP: 0-64
    }

    // The bytes per row of a GDI glyph bitmap of the given width: rows are padded to 4 bytes.
    constexpr uint32 GlyphBitmapPitch(uint32 format, uint32 width) noexcept
    {
        return format == GlyphFormat::Bitmap ? (width + 31) / 32 * 4 : (width + 3) / 4 * 4;
    }

    // The texel (0-255) of pixel (column, row) of a GDI glyph bitmap: 255 for a set bit of a 1-bit
    // bitmap (bit 7 - column mod 8 of byte column / 8), else value x 255 / levels, truncated, with
    // levels 4 for Gray2, 16 for Gray4 and 64 for every other format.
    uint8 GlyphTexel(uint32 format, const uint8* bits, uint32 pitch, uint32 column, uint32 row) noexcept;

    // Writes a width x height GDI glyph bitmap as one coverage byte per texel (GlyphTexel) into dst,
    // whose rows are dstPitch bytes apart: what a font texture's staging copy receives.
    void WriteGlyphTexels(uint32 format, const uint8* bits, uint32 pitch, uint32 width, uint32 height, uint8* dst,
                          uint32 dstPitch) noexcept;

    // Writes the pixels of an outline glyph image unchanged (R, G, B, A bytes) into dst, whose rows are
    // dstPitch bytes apart.
    void WriteOutlineTexels(const Image& glyph, uint8* dst, uint32 dstPitch) noexcept;

    // The side, in pixels of the four-times font, of the raster of an outline glyph whose black box
    // side is blackBox, drawn with a pen of the given width: blackBox + pen + 3 rounded down to 4.
    constexpr int32 OutlineRasterSide(uint32 blackBox, int32 pen) noexcept
    {
        return (static_cast<int32>(blackBox) + pen + 3) / 4 * 4;
    }

    // The per-channel sums of one 4 x 4 block of an outline raster: blue is background, green
    // the outline stroke, red the fill; each sum 0-4080.
    struct OutlineBlock
    {
        uint32 b = 0;
        uint32 g = 0;
        uint32 r = 0;
    };

    // Reduces a 24-bit top-down raster of width4 x height4 pixels (bytes blue, green, red; rows
    // pitch bytes apart) to (width4 / 4) x (height4 / 4) blocks, row by row.
    std::vector<OutlineBlock> ReduceOutlineRaster(const uint8* pixels, uint32 pitch, uint32 width4, uint32 height4);

    // The colour of a block of a cached outline glyph, with outline colour o and fill colour f.
    Color OutlineGlyphColor(const OutlineBlock& block, const Color& o, const Color& f) noexcept;

    // Image pixel of an outline glyph written by overwrite, in text colour c.
    Color OutlineOverwriteColor(const OutlineBlock& block, const Color& o, const Color& f, const Color& c) noexcept;

    // old with an outline glyph's block painted over it in text colour c; alpha stays old's.
    Color OutlinePaintColor(const Color& old, const OutlineBlock& block, const Color& o, const Color& f,
                            const Color& c) noexcept;

    // old with colour c of coverage a (0-255) blended over it; alpha stays old's.
    Color PaintTextColor(const Color& old, const Color& c, uint32 a) noexcept;

    // The pixel overwrite leaves for coverage a: c's colour, alpha c.a x a / 255.
    constexpr Color OverwriteTextColor(const Color& c, uint32 a) noexcept
    {
        return Color(c.r, c.g, c.b, static_cast<uint8>(c.a * a / 255));
    }

    // A cached outline glyph as RGBA pixels, width x height blocks.
    Image OutlineGlyphImage(const std::vector<OutlineBlock>& blocks, uint32 width, uint32 height, const Color& o,
                            const Color& f);
}
