/*
 * Measures glyphs with GDI and draws outlined ones for the glyph cache. QueryGlyph supplies
 * metrics, which OrdinaryGlyph or OutlineGlyph turn into layout records. Outline glyphs are
 * measured and drawn with a font of four times the final size, so their records divide by 4, and
 * RasterizeOutlineGlyph reduces its raster by the same factor. It draws on the memory context of
 * MemoryFontDC, where the font must already be selected.
 */
#include "engine/graphics/font/GlyphMetrics.hpp"

namespace zarn
{
    GlyphQuery QueryGlyph(HDC dc, wchar_t ch, UINT format)
    {
        GlyphQuery query;
        // With no buffer GDI returns the bytes needed and still fills the metrics. GDI_ERROR has
        // all bits set and must not pass for a buffer size.
        const DWORD size = ::GetGlyphOutlineW(dc, ch, format, &query.metrics, 0, nullptr, &IdentityMatrix);
        query.size = size == GDI_ERROR ? 0 : size;
        return query;
    }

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

    int32 OutlinePen(const FontOutlineStyle& style)
    {
        // Truncated: thickness 1.4 gives 5.6, so a pen of 5.
        return static_cast<int32>(4 * style.thickness);
    }

    LayoutGlyph OutlineGlyph(const GlyphQuery& query, int32 ascent, int32 pen)
    {
        const GLYPHMETRICS& m = query.metrics;
        LayoutGlyph glyph;
        glyph.width = OutlineRasterSide(m.gmBlackBoxX, pen) / 4;
        glyph.height = OutlineRasterSide(m.gmBlackBoxY, pen) / 4;
        glyph.offsetX = m.gmptGlyphOrigin.x / 4;
        glyph.offsetY = ascent / 4 - m.gmptGlyphOrigin.y / 4;
        glyph.advance = m.gmCellIncX / 4;
        // The width includes the stroke but the advance does not, so this can be negative: advance
        // 12, width 13 and offset 1 give -2.
        glyph.bearing = glyph.advance - glyph.width - glyph.offsetX;
        glyph.hasBitmap = query.size != 0;
        return glyph;
    }

    bool RasterizeOutlineGlyph(HDC dc, wchar_t ch, const GLYPHMETRICS& m, int32 ascent, int32 pen,
                               std::vector<OutlineBlock>& blocks)
    {
        const int32 width4 = OutlineRasterSide(m.gmBlackBoxX, pen);
        const int32 height4 = OutlineRasterSide(m.gmBlackBoxY, pen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width4;
        // A negative height makes the rows run top-down, the order ReduceOutlineRaster reads.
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
        // Transparent mode keeps the character cell's box out of the path. The text is shifted so
        // that the black box begins pen / 2 from the left and top, leaving room for the outer half
        // of the stroke: ascent 100, origin 80 and pen 8 put the text at y -16 and the glyph's top
        // at 4.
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

        // GDI pads rows to 4 bytes. The flush above has finished the drawing, and bits belongs to
        // raster, so the reduction must come before its deletion.
        const uint32 pitch = (static_cast<uint32>(width4) * 3 + 3) / 4 * 4;
        blocks = ReduceOutlineRaster(static_cast<const uint8*>(bits), pitch, width4, height4);
        ::DeleteObject(raster);
        return true;
    }

    MemoryFontDC::MemoryFontDC(HWND window, HFONT font)
    {
        HDC windowDC = ::GetDC(window);
        m_dc = ::CreateCompatibleDC(windowDC);
        ::ReleaseDC(window, windowDC);
        if (m_dc)
        {
            // The font stays the caller's; the destructor puts the previous object back so that
            // the font is no longer selected anywhere here.
            m_previous = ::SelectObject(m_dc, font);
            ::GetTextMetricsW(m_dc, &metrics);
        }
    }

    MemoryFontDC::~MemoryFontDC()
    {
        if (m_dc)
        {
            ::SelectObject(m_dc, m_previous);
            ::DeleteDC(m_dc);
        }
    }
}
