// Measuring text, fitting it into a width, and painting it into images.
#include "engine/graphics/font/FontData.hpp"

#include "engine/graphics/font/CFont.hpp"

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/font/GlyphMetrics.hpp"
#include "engine/graphics/font/GlyphRaster.hpp"

namespace zarn
{
    namespace
    {
        // Calls write(x, y, column, row) for each pixel of a glyph box at (gx, gy) inside the image.
        template <class Write>
        void ForEachClippedPixel(const Image& image, int32 gx, int32 gy, int32 width, int32 height, Write&& write)
        {
            // The image size is made signed so that it compares correctly with boxes that start
            // left of or above the image. Starting at -gx skips the hidden part: with gx -3, width
            // 10 and an image 5 wide, columns 3 to 7 are visited and land on x 0 to 4. Hence gx +
            // column is never negative when it is cast, and a box wholly outside makes no call.
            const int32 imageWidth = static_cast<int32>(image.width());
            const int32 imageHeight = static_cast<int32>(image.height());
            for (int32 row = std::max(0, -gy); row < height && gy + row < imageHeight; ++row)
            {
                for (int32 column = std::max(0, -gx); column < width && gx + column < imageWidth; ++column)
                {
                    write(static_cast<uint32>(gx + column), static_cast<uint32>(gy + row), column, row);
                }
            }
        }
    }

    Rect CFont::paint(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                      const Color& color)
    {
        return paintText(id, image, text, pos, lineSpacing, color, false);
    }

    Rect CFont::overwrite(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                          const Color& color)
    {
        return paintText(id, image, text, pos, lineSpacing, color, true);
    }

    Rect CFont::paintText(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                          const Color& color, bool replace)
    {
        // The shared pointer keeps the record alive for the whole call. It is null only when
        // neither id nor id 0 has a record.
        const auto data = lookup(id);
        if (!data)
        {
            return Rect(pos.x, pos.y, 0, 0);
        }
        // Outline fonts are created at four times the scale of the others and need their own
        // rasterizer, so they leave here.
        if (data->outline)
        {
            return paintOutlineText(*data, image, text, pos, lineSpacing, color, replace);
        }
        const HDC dc = data->dc;
        const UINT format = GlyphFormatOf(*data);
        const uint32 rasterFormat = data->bitmap ? GlyphFormat::Bitmap : GlyphFormat::Gray8;
        const int32 ascent = data->metrics.tmAscent;
        const int32 lineHeight = LineHeight(data->metrics.tmHeight, lineSpacing);
        const int32 tabWidth = TabWidth([&](wchar_t ch) { return OrdinaryGlyph(QueryGlyph(dc, ch, format), ascent); });

        // bits and pitch carry the bitmap from glyphOf to place. They describe the latest glyph
        // fetched, so a glyph has to be placed before the next one is queried.
        const uint8* bits = nullptr;
        uint32 pitch = 0;
        const auto glyphOf = [&](wchar_t ch) {
            GlyphQuery query = QueryGlyph(dc, ch, format);
            // The first query gives the size and metrics, the second call fetches the pixels into
            // the shared buffer. If that fails, the size is set to 0 so that the glyph is handed
            // on as one without a bitmap.
            if (query.size != 0)
            {
                uint8* buffer = glyphBuffer(query.size);
                if (::GetGlyphOutlineW(dc, ch, format, &query.metrics, query.size, buffer, &IdentityMatrix) == GDI_ERROR)
                {
                    query.size = 0;
                }
                bits = buffer;
                pitch = GlyphBitmapPitch(rasterFormat, query.metrics.gmBlackBoxX);
            }
            return OrdinaryGlyph(query, ascent);
        };
        const auto place = [&](uint32, wchar_t, const LayoutGlyph& glyph, int32 pen, int32 lineTop) {
            // The box is the text origin plus the pen distance plus the glyph's own offset: pos.x
            // 10, pen 20 and offsetX 2 put its left edge at 32.
            const int32 gx = pos.x + pen + glyph.offsetX;
            const int32 gy = pos.y + lineTop + glyph.offsetY;
            ForEachClippedPixel(image, gx, gy, glyph.width, glyph.height, [&](uint32 x, uint32 y, int32 column, int32 row) {
                const uint32 a = GlyphTexel(rasterFormat, bits, pitch, column, row);
                Color& pixel = image.at(x, y);
                // Overwriting writes each visible pixel of the box, even where the coverage is 0,
                // so the old background there is lost. Painting leaves pixels of zero coverage
                // untouched.
                if (replace)
                {
                    pixel = OverwriteTextColor(color, a);
                }
                else if (a != 0)
                {
                    pixel = PaintTextColor(pixel, color, a);
                }
            });
        };
        const TextExtent extent = LayOutText(text, lineHeight, tabWidth, glyphOf, place);
        // The rectangle describes the laid-out text and is not clipped to the image: 3 lines of
        // height 30 give 90 even if the image ends sooner.
        return Rect(pos.x, pos.y, extent.width, extent.lines * lineHeight);
    }

    Rect CFont::paintOutlineText(FontData& data, Image& image, const String& text, const Point& pos, double lineSpacing,
                                 const Color& color, bool replace)
    {
        // This path takes its metrics and glyphs from a device context of its own, made for this
        // call, not from data.dc.
        MemoryFontDC dc(reinterpret_cast<HWND>(m_windowHandle), data.font);
        if (!dc.get())
        {
            return Rect(pos.x, pos.y, 0, 0);
        }
        const FontOutlineStyle& style = data.outlineStyle;
        const int32 pen = OutlinePen(style);
        const int32 ascent = dc.metrics.tmAscent;
        // The font is four times as large as its nominal scale, so a tmHeight of 192 counts as 48
        // here. The ascent stays undivided, in the units of the glyph metrics it is combined with.
        const int32 lineHeight = LineHeight(dc.metrics.tmHeight / 4, lineSpacing);
        const int32 tabWidth =
            TabWidth([&](wchar_t ch) { return OutlineGlyph(QueryGlyph(dc.get(), ch, GGO_GRAY8_BITMAP), ascent, pen); });

        // Reused from glyph to glyph and read by place, so it holds the latest rasterized glyph
        // only.
        std::vector<OutlineBlock> blocks;
        const auto glyphOf = [&](wchar_t ch) {
            GlyphQuery query = QueryGlyph(dc.get(), ch, GGO_GRAY8_BITMAP);
            if (query.size != 0 && !RasterizeOutlineGlyph(dc.get(), ch, query.metrics, ascent, pen, blocks))
            {
                query.size = 0;
            }
            LayoutGlyph glyph = OutlineGlyph(query, ascent, pen);
            // Glyphs with ink replace the advance and bearing from OutlineGlyph: gmCellIncX 41
            // gives an advance of 11, and a pen of 10 gives a bearing of -2 by integer division.
            // Blank glyphs and those that failed to rasterize keep what OutlineGlyph returned, as
            // does layoutGlyph.
            if (glyph.hasBitmap)
            {
                // Painted glyphs round their advance up; the ink is measured with the whole pen.
                glyph.advance = (query.metrics.gmCellIncX + 3) / 4;
                glyph.bearing = -(pen / 4);
            }
            return glyph;
        };
        const auto place = [&](uint32, wchar_t, const LayoutGlyph& glyph, int32 penDistance, int32 lineTop) {
            const int32 gx = pos.x + penDistance + glyph.offsetX;
            const int32 gy = pos.y + lineTop + glyph.offsetY;
            ForEachClippedPixel(image, gx, gy, glyph.width, glyph.height, [&](uint32 x, uint32 y, int32 i, int32 j) {
                // The blocks are stored row by row, glyph.width to a row: with width 20, row 2 and
                // column 5 is block 45. glyph.width must therefore match the row length the
                // rasterizer wrote.
                const OutlineBlock& block = blocks[static_cast<std::size_t>(j) * glyph.width + i];
                Color& pixel = image.at(x, y);
                // Painting passes the old pixel in for blending; overwriting does not look at it.
                pixel = replace ? OutlineOverwriteColor(block, style.outlineColor, style.fillColor, color)
                                : OutlinePaintColor(pixel, block, style.outlineColor, style.fillColor, color);
            });
        };
        const TextExtent extent = LayOutText(text, lineHeight, tabWidth, glyphOf, place);
        return Rect(pos.x, pos.y, extent.width, extent.lines * lineHeight);
    }

    LayoutGlyph CFont::layoutGlyph(const FontData& data, wchar_t ch) const
    {
        // Cached glyphs avoid a GDI query. A miss is measured but not stored, so measuring text
        // never changes the cache or its texture.
        if (const auto cached = data.glyphs.find(ch); cached != data.glyphs.end())
        {
            return ToLayoutGlyph(cached->second);
        }
        const int32 ascent = data.metrics.tmAscent;
        if (data.outline)
        {
            return OutlineGlyph(QueryGlyph(data.dc, ch, GGO_GRAY8_BITMAP), ascent, OutlinePen(data.outlineStyle));
        }
        return OrdinaryGlyph(QueryGlyph(data.dc, ch, GlyphFormatOf(data)), ascent);
    }

    int32 CFont::lineHeightOf(const FontData& data, double lineSpacing)
    {
        // Outline metrics are in quadruple scale, so 192 becomes 48 before the line spacing is
        // applied.
        return LineHeight(data.outline ? data.metrics.tmHeight / 4 : data.metrics.tmHeight, lineSpacing);
    }

    Rect CFont::region(uint32 id, const String& text, double lineSpacing)
    {
        const auto data = lookup(id);
        if (!data)
        {
            return Rect();
        }
        const auto glyphOf = [&](wchar_t ch) { return layoutGlyph(*data, ch); };
        const int32 lineHeight = lineHeightOf(*data, lineSpacing);
        const TextExtent extent = MeasureText(text, lineHeight, TabWidth(glyphOf), glyphOf);
        // The rectangle starts at the origin; Font::region adds the caller's position.
        return Rect(0, 0, extent.width, extent.lines * lineHeight);
    }

    int32 CFont::fitLength(uint32 id, const String& text, double width)
    {
        const auto data = lookup(id);
        if (!data)
        {
            return 0;
        }
        const auto glyphOf = [&](wchar_t ch) { return layoutGlyph(*data, ch); };
        // Glyphs and tab width come from layoutGlyph, as in region, so both measure with the same
        // records.
        return FitLength(text, width, TabWidth(glyphOf), glyphOf);
    }
}
