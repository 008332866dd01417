#pragma once
// The line layout every text operation of the fonts shares: drawing, measuring, fitting into a
// width and painting into images. Distances are integers counted from the start position: the
// pen's distance from the line's start x and the current line's distance from the first line's top.

#include <algorithm>

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // One cached glyph of a font: its rectangle in the glyph texture and its metrics.
    struct GlyphInfo
    {
        int32 x = 0;
        int32 y = 0;
        int32 width = 0;
        int32 height = 0;
        // From the top of the line to the top of the glyph: ascent - origin y.
        int32 offsetY = 0;
        // Bytes of the glyph's GDI bitmap; 0 when there is nothing to draw.
        uint32 bitmapSize = 0;
        // How far the pen moves after the glyph (gmCellIncX).
        int32 advance = 0;
        // From the pen to the glyph's left edge (origin x).
        int32 offsetX = 0;
    };

    // What the layout needs of one glyph.
    struct LayoutGlyph
    {
        int32 width = 0;
        int32 height = 0;
        int32 offsetX = 0;
        int32 offsetY = 0;
        int32 advance = 0;
        // Taken off the pen distance when the line's width is measured after this glyph; for ordinary
        // glyphs the right-side bearing, advance - width - offsetX.
        int32 bearing = 0;
        bool hasBitmap = false;
    };

    // The measured size of a laid-out text: its widest line and its number of lines.
    struct TextExtent
    {
        int32 width = 0;
        int32 lines = 1;
    };

    // Every UTF-16 unit except the C0 controls (0-31), DEL and the C1 controls (127-159).
    constexpr bool IsPrintableUnit(wchar_t unit) noexcept
    {
        return !(unit < 32 || (127 <= unit && unit <= 159));
    }

    // The layout record of a cached glyph.
    constexpr LayoutGlyph ToLayoutGlyph(const GlyphInfo& glyph) noexcept
    {
        return {glyph.width,   glyph.height, glyph.offsetX, glyph.offsetY, glyph.advance,
                glyph.advance - glyph.width - glyph.offsetX, glyph.bitmapSize != 0};
    }

    // int(lineHeight x spacing), truncating.
    constexpr int32 LineHeight(int32 fontHeight, double spacing) noexcept
    {
        return static_cast<int32>(fontHeight * spacing);
    }

    // The next tab stop strictly beyond distance d: stops every tabWidth from the line's start.
    // A font whose space has no width has no tab stops: the pen stays.
    constexpr int32 NextTabStop(int32 d, int32 tabWidth) noexcept
    {
        return tabWidth > 0 ? d - (d % tabWidth) + tabWidth : d;
    }

    // Lays text out. glyphOf(ch) gives the LayoutGlyph of a printable unit; place(index, ch, glyph,
    // penDistance, lineTop) is called for each glyph with a bitmap, whose box then starts at
    // (start x + penDistance + offsetX, start y + lineTop + offsetY). Rules:
    // - the first glyph with a bitmap of a line moves the pen left by its offsetX, so its ink starts
    //   at the start x;
    // - "\n" returns the pen and moves the line down by lineHeight; it adds a line only when a
    //   further unit follows; "\t" goes to the next tab stop; other control units are skipped;
    // - a line's width after each unit is the pen distance less the bearing of the last glyph with a
    //   bitmap on the way (0 after a tab); the text's width is the largest of them.
    template <class GlyphOf, class Place>
    TextExtent LayOutText(StringView text, int32 lineHeight, int32 tabWidth, GlyphOf&& glyphOf, Place&& place)
    {
        TextExtent extent;
        int32 pen = 0;
        int32 lineTop = 0;
        int32 bearing = 0;
        for (uint32 i = 0; i < text.length(); ++i)
        {
            const wchar_t ch = text[i];
            if (ch == L'\n')
            {
                pen = 0;
                bearing = 0;
                lineTop += lineHeight;
                if (i + 1 < text.length())
                {
                    ++extent.lines;
                }
                continue;
            }
            if (ch == L'\t')
            {
                pen = NextTabStop(pen, tabWidth);
                bearing = 0;
                extent.width = std::max(extent.width, pen);
                continue;
            }
            if (!IsPrintableUnit(ch))
            {
                continue;
            }
            const LayoutGlyph glyph = glyphOf(ch);
            if (glyph.hasBitmap)
            {
                if (pen == 0)
                {
                    pen = -glyph.offsetX;
                }
                place(i, ch, glyph, pen, lineTop);
                bearing = glyph.bearing;
            }
            pen += glyph.advance;
            extent.width = std::max(extent.width, pen - bearing);
        }
        return extent;
    }

    // LayOutText without drawing.
    template <class GlyphOf>
    TextExtent MeasureText(StringView text, int32 lineHeight, int32 tabWidth, GlyphOf&& glyphOf)
    {
        return LayOutText(text, lineHeight, tabWidth, glyphOf, [](uint32, wchar_t, const LayoutGlyph&, int32, int32) {});
    }

    // The tab width of a font: 8 x the measured width of a single space.
    template <class GlyphOf>
    int32 TabWidth(GlyphOf&& glyphOf)
    {
        return 8 * MeasureText(StringView(L" "), 0, 0, glyphOf).width;
    }

    // The number of leading units of text that fit into width. Each unit is counted before its own
    // advance is added; the walk stops before a unit when the distance already exceeds the width,
    // and after a "\n" (counted). Other control units are counted and do not advance. When the
    // distance at the end exceeds the width, the last counted unit is taken back.
    template <class GlyphOf>
    int32 FitLength(StringView text, double width, int32 tabWidth, GlyphOf&& glyphOf)
    {
        int32 pen = 0;
        int32 count = 0;
        for (uint32 i = 0; i < text.length(); ++i)
        {
            if (pen > width)
            {
                break;
            }
            const wchar_t ch = text[i];
            ++count;
            if (ch == L'\n')
            {
                break;
            }
            if (ch == L'\t')
            {
                pen = NextTabStop(pen, tabWidth);
                continue;
            }
            if (!IsPrintableUnit(ch))
            {
                continue;
            }
            const LayoutGlyph glyph = glyphOf(ch);
            if (glyph.hasBitmap && pen == 0)
            {
                pen = -glyph.offsetX;
            }
            pen += glyph.advance;
        }
        if (pen > width && count > 0)
        {
            --count;
        }
        return count;
    }
}
