// Measuring text, fitting it into a width, and painting it into images.
#include "engine/graphics/font/FontData.hpp"

#include "engine/graphics/font/CFont.hpp"

#include "engine/graphics/Image.hpp"
#include "engine/graphics/font/GlyphRaster.hpp"

namespace zarn
{
    namespace
    {
        // Glyph metrics and bitmap size; GLYPHMETRICS stays zero where GDI does not fill it.
        struct GlyphQuery
        {
            GLYPHMETRICS metrics{};
            uint32 size = 0;
        };

        GlyphQuery QueryGlyph(HDC dc, wchar_t ch, UINT format)
        {
            GlyphQuery query;
            const DWORD size = ::GetGlyphOutlineW(dc, ch, format, &query.metrics, 0, nullptr, &IdentityMatrix);
            query.size = size == GDI_ERROR ? 0 : size;
            return query;
        }

        // The layout record of an ordinary glyph from its GDI metrics.
        LayoutGlyph OrdinaryGlyph(const GlyphQuery& query, int32 ascent)
        {
            const GLYPHMETRICS& m = query.metrics;
            const int32 width = static_cast<int32>(m.gmBlackBoxX);
            return {width,
                    static_cast<int32>(m.gmBlackBoxY),
                    m.gmptGlyphOrigin.x,
                    ascent - m.gmptGlyphOrigin.y,
                    m.gmCellIncX,
                    m.gmCellIncX - width - m.gmptGlyphOrigin.x,
                    query.size != 0};
        }

        // The pen width, in pixels of the four-times font, of an outline thickness.
        int32 OutlinePen(const FontOutlineStyle& style)
        {
            return static_cast<int32>(4 * style.thickness);
        }

        // The layout record of an outline glyph measured on its four-times font, in finished pixels.
        LayoutGlyph OutlineGlyph(const GlyphQuery& query, int32 ascent, int32 pen)
        {
            const GLYPHMETRICS& m = query.metrics;
            LayoutGlyph glyph;
            glyph.width = OutlineRasterSide(m.gmBlackBoxX, pen) / 4;
            glyph.height = OutlineRasterSide(m.gmBlackBoxY, pen) / 4;
            glyph.offsetX = m.gmptGlyphOrigin.x / 4;
            glyph.offsetY = ascent / 4 - m.gmptGlyphOrigin.y / 4;
            glyph.advance = m.gmCellIncX / 4;
            glyph.bearing = glyph.advance - glyph.width - glyph.offsetX;
            glyph.hasBitmap = query.size != 0;
            return glyph;
        }

        // One outline glyph drawn as a stroked and filled path at four times the size into a 24-bit
        // raster (blue background, green stroke, red fill) and reduced by 4 x 4 blocks.
        bool RasterizeOutlineGlyph(HDC dc, wchar_t ch, const GLYPHMETRICS& m, int32 ascent, int32 pen,
                                   std::vector<OutlineBlock>& blocks)
        {
            const int32 width4 = OutlineRasterSide(m.gmBlackBoxX, pen);
            const int32 height4 = OutlineRasterSide(m.gmBlackBoxY, pen);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = width4;
            info.bmiHeader.biHeight = -height4;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 24;
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            HBITMAP raster = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (!raster || !bits)
            {
                if (raster)
                {
                    ::DeleteObject(raster);
                }
                return false;
            }
            const HGDIOBJ previousBitmap = ::SelectObject(dc, raster);
            const RECT all = {0, 0, width4, height4};
            HBRUSH background = ::CreateSolidBrush(RGB(0, 0, 255));
            ::FillRect(dc, &all, background);
            ::DeleteObject(background);

            HPEN stroke = ::CreatePen(PS_SOLID, pen, RGB(0, 255, 0));
            HBRUSH fill = ::CreateSolidBrush(RGB(255, 0, 0));
            const HGDIOBJ previousPen = ::SelectObject(dc, stroke);
            const HGDIOBJ previousBrush = ::SelectObject(dc, fill);
            ::SetBkMode(dc, TRANSPARENT);
            ::BeginPath(dc);
            ::TextOutW(dc, -(m.gmptGlyphOrigin.x - pen / 2), -(ascent - pen / 2 - m.gmptGlyphOrigin.y), &ch, 1);
            ::EndPath(dc);
            ::StrokeAndFillPath(dc);
            ::SelectObject(dc, previousPen);
            ::SelectObject(dc, previousBrush);
            ::SelectObject(dc, previousBitmap);
            ::DeleteObject(stroke);
            ::DeleteObject(fill);
            ::GdiFlush();

            const uint32 pitch = (static_cast<uint32>(width4) * 3 + 3) / 4 * 4;
            blocks = ReduceOutlineRaster(static_cast<const uint8*>(bits), pitch, width4, height4);
            ::DeleteObject(raster);
            return true;
        }

        // Calls write(x, y, column, row) for each pixel of a glyph box at (gx, gy) inside the image.
        template <class Write>
        void ForEachClippedPixel(const Image& image, int32 gx, int32 gy, int32 width, int32 height, Write&& write)
        {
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

        // A memory device context compatible with the window's, with font selected; deleted with it.
        class MemoryFontDC
        {
        public:
            MemoryFontDC(HWND window, HFONT font)
            {
                HDC windowDC = ::GetDC(window);
                m_dc = ::CreateCompatibleDC(windowDC);
                ::ReleaseDC(window, windowDC);
                if (m_dc)
                {
                    m_previous = ::SelectObject(m_dc, font);
                    ::GetTextMetricsW(m_dc, &metrics);
                }
            }

            ~MemoryFontDC()
            {
                if (m_dc)
                {
                    ::SelectObject(m_dc, m_previous);
                    ::DeleteDC(m_dc);
                }
            }

            MemoryFontDC(const MemoryFontDC&) = delete;
            MemoryFontDC& operator=(const MemoryFontDC&) = delete;

            HDC get() const { return m_dc; }

            TEXTMETRICW metrics{};

        private:
            HDC m_dc = nullptr;
            HGDIOBJ m_previous = nullptr;
        };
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
        const auto data = lookup(id);
        if (!data)
        {
            return Rect(pos.x, pos.y, 0, 0);
        }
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

        const uint8* bits = nullptr;
        uint32 pitch = 0;
        const auto glyphOf = [&](wchar_t ch) {
            GlyphQuery query = QueryGlyph(dc, ch, format);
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
            const int32 gx = pos.x + pen + glyph.offsetX;
            const int32 gy = pos.y + lineTop + glyph.offsetY;
            ForEachClippedPixel(image, gx, gy, glyph.width, glyph.height, [&](uint32 x, uint32 y, int32 column, int32 row) {
                const uint32 a = GlyphTexel(rasterFormat, bits, pitch, column, row);
                Color& pixel = image.at(x, y);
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
        return Rect(pos.x, pos.y, extent.width, extent.lines * lineHeight);
    }

    Rect CFont::paintOutlineText(FontData& data, Image& image, const String& text, const Point& pos, double lineSpacing,
                                 const Color& color, bool replace)
    {
        MemoryFontDC dc(reinterpret_cast<HWND>(m_windowHandle), data.font);
        if (!dc.get())
        {
            return Rect(pos.x, pos.y, 0, 0);
        }
        const FontOutlineStyle& style = data.outlineStyle;
        const int32 pen = OutlinePen(style);
        const int32 ascent = dc.metrics.tmAscent;
        const int32 lineHeight = LineHeight(dc.metrics.tmHeight / 4, lineSpacing);
        const int32 tabWidth =
            TabWidth([&](wchar_t ch) { return OutlineGlyph(QueryGlyph(dc.get(), ch, GGO_GRAY8_BITMAP), ascent, pen); });

        std::vector<OutlineBlock> blocks;
        const auto glyphOf = [&](wchar_t ch) {
            GlyphQuery query = QueryGlyph(dc.get(), ch, GGO_GRAY8_BITMAP);
            if (query.size != 0 && !RasterizeOutlineGlyph(dc.get(), ch, query.metrics, ascent, pen, blocks))
            {
                query.size = 0;
            }
            LayoutGlyph glyph = OutlineGlyph(query, ascent, pen);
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
                const OutlineBlock& block = blocks[static_cast<std::size_t>(j) * glyph.width + i];
                Color& pixel = image.at(x, y);
                pixel = replace ? OutlineOverwriteColor(block, style.outlineColor, style.fillColor, color)
                                : OutlinePaintColor(pixel, block, style.outlineColor, style.fillColor, color);
            });
        };
        const TextExtent extent = LayOutText(text, lineHeight, tabWidth, glyphOf, place);
        return Rect(pos.x, pos.y, extent.width, extent.lines * lineHeight);
    }

    Rect CFont::region(uint32 id, const String& text, double lineSpacing)
    {
        const auto data = lookup(id);
        if (!data)
        {
            return Rect();
        }
        const int32 ascent = data->metrics.tmAscent;
        const int32 pen = OutlinePen(data->outlineStyle);
        const UINT format = data->outline ? GGO_GRAY8_BITMAP : GlyphFormatOf(*data);
        const auto glyphOf = [&](wchar_t ch) {
            if (const auto cached = data->glyphs.find(ch); cached != data->glyphs.end())
            {
                return ToLayoutGlyph(cached->second);
            }
            const GlyphQuery query = QueryGlyph(data->dc, ch, format);
            return data->outline ? OutlineGlyph(query, ascent, pen) : OrdinaryGlyph(query, ascent);
        };
        const int32 height = data->outline ? data->metrics.tmHeight / 4 : data->metrics.tmHeight;
        const int32 lineHeight = LineHeight(height, lineSpacing);
        const TextExtent extent = MeasureText(text, lineHeight, TabWidth(glyphOf), glyphOf);
        return Rect(0, 0, extent.width, extent.lines * lineHeight);
    }

    int32 CFont::fitLength(uint32 id, const String& text, double width)
    {
        const auto data = lookup(id);
        if (!data)
        {
            return 0;
        }
        const int32 ascent = data->metrics.tmAscent;
        const int32 pen = OutlinePen(data->outlineStyle);
        const UINT format = data->outline ? GGO_GRAY8_BITMAP : GlyphFormatOf(*data);
        const auto glyphOf = [&](wchar_t ch) {
            if (const auto cached = data->glyphs.find(ch); cached != data->glyphs.end())
            {
                return ToLayoutGlyph(cached->second);
            }
            const GlyphQuery query = QueryGlyph(data->dc, ch, format);
            return data->outline ? OutlineGlyph(query, ascent, pen) : OrdinaryGlyph(query, ascent);
        };
        return FitLength(text, width, TabWidth(glyphOf), glyphOf);
    }
}
