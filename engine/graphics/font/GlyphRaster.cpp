/*
 * Turns glyph rasters into texels and image pixels with integer arithmetic alone. Ordinary glyphs
 * go through GlyphTexel into one coverage byte per pixel. Outline glyphs arrive as a blue, green
 * and red raster, which is summed into 4 x 4 blocks; the colour functions divide those sums by 16
 * and use them as weights of background, outline and fill. The functions share no state, and
 * callers must supply buffers of sufficient size.
 */
#include "engine/graphics/font/GlyphRaster.hpp"

#include <cstring>

#include "engine/graphics/image/Image.hpp"

namespace zarn
{
    uint8 GlyphTexel(uint32 format, const uint8* bits, uint32 pitch, uint32 column, uint32 row) noexcept
    {
        const uint8* line = bits + static_cast<std::size_t>(row) * pitch;
        if (format == GlyphFormat::Bitmap)
        {
            // The leftmost pixel is the highest bit: column 10 is read from byte 1, shifted right
            // by 5.
            return (line[column / 8] >> (7 - column % 8)) & 1 ? 255 : 0;
        }
        const uint32 levels = format == GlyphFormat::Gray2 ? 4 : format == GlyphFormat::Gray4 ? 16 : 64;
        // The level counts include full coverage, so 64 of 64 gives 255 and 32 gives 127.
        return static_cast<uint8>(line[column] * 255u / levels);
    }

    void WriteGlyphTexels(uint32 format, const uint8* bits, uint32 pitch, uint32 width, uint32 height, uint8* dst,
                          uint32 dstPitch) noexcept
    {
        for (uint32 row = 0; row < height; ++row)
        {
            uint8* line = dst + static_cast<std::size_t>(row) * dstPitch;
            for (uint32 column = 0; column < width; ++column)
            {
                line[column] = GlyphTexel(format, bits, pitch, column, row);
            }
        }
    }

    void WriteOutlineTexels(const Image& glyph, uint8* dst, uint32 dstPitch) noexcept
    {
        for (uint32 row = 0; row < glyph.height(); ++row)
        {
            // Copied row by row because dstPitch may be larger than the image's stride; it must
            // not be smaller, or rows would overlap.
            std::memcpy(dst + static_cast<std::size_t>(row) * dstPitch, glyph[row], glyph.stride());
        }
    }

    std::vector<OutlineBlock> ReduceOutlineRaster(const uint8* pixels, uint32 pitch, uint32 width4, uint32 height4)
    {
        // Sides that are not multiples of 4 would lose their last pixels; OutlineRasterSide yields
        // multiples of 4.
        const uint32 width = width4 / 4;
        const uint32 height = height4 / 4;
        std::vector<OutlineBlock> blocks(static_cast<std::size_t>(width) * height);
        for (uint32 j = 0; j < height; ++j)
        {
            for (uint32 i = 0; i < width; ++i)
            {
                OutlineBlock& block = blocks[static_cast<std::size_t>(j) * width + i];
                for (uint32 y = 4 * j; y < 4 * j + 4; ++y)
                {
                    const uint8* p = pixels + static_cast<std::size_t>(y) * pitch + 3 * 4 * i;
                    for (uint32 x = 0; x < 4; ++x, p += 3)
                    {
                        // Sixteen pixels of at most 255 add up to 4080 at most.
                        block.b += p[0];
                        block.g += p[1];
                        block.r += p[2];
                    }
                }
            }
        }
        return blocks;
    }

    Color OutlineGlyphColor(const OutlineBlock& block, const Color& o, const Color& f) noexcept
    {
        // The background average truncates to 0, so the block is opaque glyph: averages of 127
        // fill and 127 outline with reds 200 and 100 give 38100 / 255 = 149.
        if (block.b < 16)
        {
            const uint32 r = block.r / 16;
            const uint32 g = block.g / 16;
            return Color(static_cast<uint8>((r * f.r + g * o.r) / 255), static_cast<uint8>((r * f.g + g * o.g) / 255),
                         static_cast<uint8>((r * f.b + g * o.b) / 255), static_cast<uint8>((r * f.a + g * o.a) / 255));
        }
        // At the glyph's edge the colour stays pure outline and the background just lowers alpha:
        // a blue sum of 1020 averages 63, so an alpha of 255 becomes 192.
        return Color(o.r, o.g, o.b, static_cast<uint8>(o.a * (255 - block.b / 16) / 255));
    }

    Color OutlineOverwriteColor(const OutlineBlock& block, const Color& o, const Color& f, const Color& c) noexcept
    {
        // True for a sum of 4080 alone, a block of nothing but background. It keeps the tinted
        // outline colour with alpha 0.
        if (block.b / 16 == 255)
        {
            return Color(static_cast<uint8>(c.r * o.r / 255), static_cast<uint8>(c.g * o.g / 255),
                         static_cast<uint8>(c.b * o.b / 255), 0);
        }
        const uint32 r = block.r / 16;
        const uint32 g = block.g / 16;
        const auto channel = [&](uint8 fc, uint8 oc, uint8 cc) {
            // Two products of 0-255 factors follow the weights, hence the division by 255 x 255 =
            // 65025.
            return static_cast<uint8>((r * fc + g * oc) * cc / 65025);
        };
        return Color(channel(f.r, o.r, c.r), channel(f.g, o.g, c.g), channel(f.b, o.b, c.b), channel(f.a, o.a, c.a));
    }

    Color OutlinePaintColor(const Color& old, const OutlineBlock& block, const Color& o, const Color& f,
                            const Color& c) noexcept
    {
        if (block.b / 16 == 255)
        {
            return old;
        }
        // Coverage times text alpha, 0 to 65025; it is the weight of the new colour against old.
        const uint64 h = static_cast<uint64>(255 - block.b / 16) * c.a;
        const uint32 r = block.r / 16;
        const uint32 g = block.g / 16;
        const auto channel = [&](uint8 oldc, uint8 oc, uint8 fc, uint8 cc) {
            const uint64 s = (g * oc + r * fc) / 255;
            // The divisor is 255 cubed. For a block fully outline and an opaque text colour, old
            // drops out: outline 200 with text 128 gives 200 x 128 / 255 = 100.
            return static_cast<uint8>((oldc * (65025 - h) * 255 + h * s * cc) / 16581375);
        };
        return Color(channel(old.r, o.r, f.r, c.r), channel(old.g, o.g, f.g, c.g), channel(old.b, o.b, f.b, c.b),
                     old.a);
    }

    Color PaintTextColor(const Color& old, const Color& c, uint32 a) noexcept
    {
        // Weight out of 65025: opaque white at coverage 128 over black has h 32640 and gives 128.
        const uint32 h = c.a * a;
        const auto channel = [h](uint8 cc, uint8 oldc) {
            return static_cast<uint8>((cc * h + oldc * (65025 - h)) / 65025);
        };
        return Color(channel(c.r, old.r), channel(c.g, old.g), channel(c.b, old.b), old.a);
    }

    Image OutlineGlyphImage(const std::vector<OutlineBlock>& blocks, uint32 width, uint32 height, const Color& o,
                            const Color& f)
    {
        Image image(static_cast<int32>(width), static_cast<int32>(height));
        // An image that could not be made, or has no pixels, is returned empty without a write.
        // Otherwise blocks must hold width x height entries, row by row.
        for (uint32 j = 0; j < height && !image.isEmpty(); ++j)
        {
            for (uint32 i = 0; i < width; ++i)
            {
                image.at(i, j) = OutlineGlyphColor(blocks[static_cast<std::size_t>(j) * width + i], o, f);
            }
        }
        return image;
    }
}
