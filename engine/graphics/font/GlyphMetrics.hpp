#pragma once
// GDI glyph queries shared by the font component's sources: metrics and bitmap sizes of one
// glyph, their layout records, outline glyphs drawn as paths at four times the size, and the
// memory device context outline fonts are measured and drawn on. Needs the platform's headers.

#include "engine/graphics/font/FontData.hpp"

#include <vector>

#include "engine/graphics/font/GlyphRaster.hpp"

namespace zarn
{
    // Glyph metrics and bitmap size; GLYPHMETRICS stays zero where GDI does not fill it.
    struct GlyphQuery
    {
        GLYPHMETRICS metrics{};
        uint32 size = 0;
    };

    // Metrics and bitmap size of ch (no bitmap fetched); size 0 for GDI_ERROR.
    GlyphQuery QueryGlyph(HDC dc, wchar_t ch, UINT format);

    // The layout record of an ordinary glyph from its GDI metrics.
    LayoutGlyph OrdinaryGlyph(const GlyphQuery& query, int32 ascent);

    // The pen width, in pixels of the four-times font, of an outline thickness.
    int32 OutlinePen(const FontOutlineStyle& style);

    // The layout record of an outline glyph measured on its four-times font, in finished pixels.
    LayoutGlyph OutlineGlyph(const GlyphQuery& query, int32 ascent, int32 pen);

    // One outline glyph drawn as a stroked and filled path at four times the size into a 24-bit
    // raster (blue background, green stroke, red fill) and reduced by 4 x 4 blocks.
    bool RasterizeOutlineGlyph(HDC dc, wchar_t ch, const GLYPHMETRICS& m, int32 ascent, int32 pen,
                               std::vector<OutlineBlock>& blocks);

    // A memory device context compatible with the window's, with font selected; deleted with it.
    class MemoryFontDC
    {
    public:
        MemoryFontDC(HWND window, HFONT font);
        ~MemoryFontDC();

        MemoryFontDC(const MemoryFontDC&) = delete;
        MemoryFontDC& operator=(const MemoryFontDC&) = delete;

        HDC get() const { return m_dc; }

        TEXTMETRICW metrics{};

    private:
        HDC m_dc = nullptr;
        HGDIOBJ m_previous = nullptr;
    };
}
