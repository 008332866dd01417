// The per-font glyph cache (one texture per font, glyphs packed in rows) and drawing text from it
// through the 2D renderer.
#include "engine/graphics/font/GlyphMetrics.hpp"

#include "engine/graphics/font/CFont.hpp"

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/graphics/renderer2d/IZarnetRenderer2D.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // Null when there is no engine or it has no texture component; both cache passes then
        // report Failed before they touch the cache.
        IZarnetTexture* TextureComponent() { return g_engine ? g_engine->texture : nullptr; }

        // Without a renderer drawText still lays the text out and returns its extent, but places
        // no quads.
        IZarnetRenderer2D* Renderer() { return g_engine ? g_engine->renderer2D : nullptr; }

        // Tests a single texel, which the cache passes choose as the glyph's top-left corner.
        bool InsideTexture(const FontData& data, int32 x, int32 y) noexcept
        {
            return 0 <= x && x < data.textureWidth && 0 <= y && y < data.textureHeight;
        }

        // A rectangle of texels of the font's glyph texture, drawn at its own size.
        TextureRegion GlyphTextureRegion(const FontData& data, int32 x, int32 y, int32 w, int32 h)
        {
            // Texel positions become fractions of the current texture size: x 13 and w 8 in a
            // 1024-wide texture give u from 13/1024 to 21/1024. The result goes stale when the
            // texture grows, because the same texels then have other fractions.
            const double width = data.textureWidth;
            const double height = data.textureHeight;
            return {data.texture,
                    float32(x / width),
                    float32(y / height),
                    float32((x + w) / width),
                    float32((y + h) / height),
                    double(w),
                    double(h)};
        }
    }

    // Repeats passes over text until one ends in Done or Failed. True means that each character of
    // text has an entry, blank ones included; after false, the entries made before the failure
    // stay usable.
    bool CFont::cacheText(FontData& data, StringView text)
    {
        for (;;)
        {
            if (data.texture.isEmpty())
            {
                // A failed creation leaves it empty; the next pass tries again.
                data.texture = DynamicTexture(static_cast<uint32>(data.textureWidth),
                                              static_cast<uint32>(data.textureHeight), GlyphTextureFormatOf(data));
                // Still empty right after the attempt, so the creation failed; returning here
                // keeps the loop from retrying forever.
                if (data.texture.isEmpty())
                {
                    return false;
                }
            }
            const CachePass pass = data.outline ? cacheOutlinePass(data, text) : cacheOrdinaryPass(data, text);
            if (pass != CachePass::Grow)
            {
                return pass == CachePass::Done;
            }
            // The whole text again, from the start, into the taller texture.
            growGlyphTexture(data);
        }
    }

    void CFont::growGlyphTexture(FontData& data)
    {
        // Entries hold texel positions in the old texture, so they must go together with it.
        // Characters cached for earlier texts are dropped too and come back when a later text
        // needs them.
        data.glyphs.clear();
        // Grows by half: 256 becomes 384, then 576. The width stays fixed.
        data.textureHeight += data.textureHeight / 2;
        data.penX = 0;
        data.penY = 0;
        data.texture = DynamicTexture(static_cast<uint32>(data.textureWidth), static_cast<uint32>(data.textureHeight),
                                      GlyphTextureFormatOf(data));
    }

    // Adds the characters of text that have no entry yet, packing them left to right in rows that
    // are tmHeight apart. Grow asks the caller to enlarge the texture and start over; Failed keeps
    // what was entered so far.
    CFont::CachePass CFont::cacheOrdinaryPass(FontData& data, StringView text)
    {
        IZarnetTexture* textures = TextureComponent();
        if (!textures)
        {
            return CachePass::Failed;
        }
        const HDC dc = data.dc;
        // The same choice in two forms, one for GDI and one for the texture upload. They must
        // agree, or the upload would read the rows with the wrong pixel size and pitch.
        const UINT format = GlyphFormatOf(data);
        const uint32 rasterFormat = data.bitmap ? GlyphFormat::Bitmap : GlyphFormat::Gray8;
        const int32 ascent = data.metrics.tmAscent;
        for (const wchar_t ch : text)
        {
            // Covers characters of earlier texts as well as repeats within this one.
            if (data.glyphs.contains(ch))
            {
                continue;
            }
            GlyphQuery query = QueryGlyph(dc, ch, format);
            const GLYPHMETRICS& m = query.metrics;
            const int32 originX = m.gmptGlyphOrigin.x;
            const int32 originY = m.gmptGlyphOrigin.y;
            const int32 width = static_cast<int32>(m.gmBlackBoxX);
            const int32 height = static_cast<int32>(m.gmBlackBoxY);
            // Size 0 also stands for a GDI query that failed, so such a character is entered here
            // as a blank. The stored bitmap size of 0 is what later tells drawText to skip it.
            if (!IsPrintableUnit(ch) || query.size == 0)
            {
                // Nothing to draw; only its advance counts. The cursor stays.
                data.glyphs[ch] = {data.penX + originX, data.penY + ascent - originY, width, height, ascent - originY,
                                   0, m.gmCellIncX, originX};
                continue;
            }
            uint8* bits = glyphBuffer(query.size);
            if (::GetGlyphOutlineW(dc, ch, format, &query.metrics, query.size, bits, &IdentityMatrix) == GDI_ERROR)
            {
                return CachePass::Failed;
            }
            // Subtracting originX cancels the origin added for gx, so a row starts at texel 0 even
            // if the origin is negative. With origin 1 and width 10, the first glyph takes texels
            // 0 to 9 and leaves the pen at 11; a second with origin 2 then starts at 11 - 2 + 2 +
            // 2 = 13.
            data.penX = data.penX != 0 ? data.penX - originX + 2 : -originX;
            // The right edge would pass the texture, so the glyph opens a new row at texel 0.
            if (data.textureWidth < data.penX + originX + width)
            {
                data.penX = -originX;
                data.penY += data.metrics.tmHeight;
            }
            const int32 gx = data.penX + originX;
            const int32 gy = data.penY + ascent - originY;
            // Tested before the upload, so nothing is written past the bottom. The pen has already
            // moved, which does no harm because growing resets it.
            if (data.textureHeight < gy + height)
            {
                return CachePass::Grow;
            }
            // Leaves the pen one texel past the glyph's right edge; with the 2 added for the next
            // glyph, neighbours in a row stay three texels apart.
            data.penX += width + originX + 1;
            // The wrap and the height test come first, so what remains to be caught is a negative
            // gy, from a glyph that rises above the ascent in the first row. A taller texture
            // would not cure that, hence Failed and not Grow.
            if (!InsideTexture(data, gx, gy))
            {
                return CachePass::Failed;
            }
            // The pitch must follow GDI's row padding: a grey glyph 10 pixels wide has rows of 12
            // bytes, a 1-bit one rows of 4.
            if (!textures->mapFont(data.texture, Rect(gx, gy, width, height), bits,
                                   GlyphBitmapPitch(rasterFormat, static_cast<uint32>(width)), rasterFormat))
            {
                return CachePass::Failed;
            }
            // Entered only once its texels are in the texture, so that a failed pass leaves the
            // character to be tried again rather than an empty glyph for good.
            data.glyphs[ch] = {gx, gy, width, height, ascent - originY, query.size, m.gmCellIncX, originX};
        }
        return CachePass::Done;
    }

    // Same packing as the ordinary pass, but the font here is four times the final size: GDI's
    // measures are divided by 4 before they reach the texture or an entry. The glyphs are drawn as
    // paths, so GDI's own bitmap is never fetched and its size just tells blanks from visible
    // glyphs.
    CFont::CachePass CFont::cacheOutlinePass(FontData& data, StringView text)
    {
        IZarnetTexture* textures = TextureComponent();
        if (!textures)
        {
            return CachePass::Failed;
        }
        // Deleted at the end of the pass, whatever its outcome.
        MemoryFontDC dc(reinterpret_cast<HWND>(m_windowHandle), data.font);
        if (!dc.get())
        {
            return CachePass::Failed;
        }
        const FontOutlineStyle& style = data.outlineStyle;
        // Pen and ascent stay in four-times pixels, as RasterizeOutlineGlyph expects them.
        const int32 pen = OutlinePen(style);
        const int32 ascent = dc.metrics.tmAscent;
        std::vector<OutlineBlock> blocks;
        for (const wchar_t ch : text)
        {
            if (data.glyphs.contains(ch))
            {
                continue;
            }
            const GlyphQuery query = QueryGlyph(dc.get(), ch, GGO_GRAY8_BITMAP);
            const GLYPHMETRICS& m = query.metrics;
            const int32 originX = m.gmptGlyphOrigin.x / 4;
            // Both terms are divided separately, as in OutlineGlyph, so that the cached offset
            // equals the one used for layout; dividing the difference could round to another
            // pixel.
            const int32 offsetY = ascent / 4 - m.gmptGlyphOrigin.y / 4;
            if (!IsPrintableUnit(ch) || query.size == 0)
            {
                data.glyphs[ch] = {data.penX + originX,
                                   data.penY + offsetY,
                                   static_cast<int32>(m.gmBlackBoxX / 4),
                                   static_cast<int32>(m.gmBlackBoxY / 4),
                                   offsetY,
                                   0,
                                   m.gmCellIncX / 4,
                                   originX};
                continue;
            }
            // The stroke widens the glyph: a black box of 41 with a pen of 8 gives a raster side
            // of 52, so 13 texels. RasterizeOutlineGlyph derives its raster from the same
            // function, which keeps the block count equal to width x height.
            const int32 width = OutlineRasterSide(m.gmBlackBoxX, pen) / 4;
            const int32 height = OutlineRasterSide(m.gmBlackBoxY, pen) / 4;
            data.penX = (data.penX != 0 ? data.penX + 2 : 0) - originX;
            if (data.textureWidth < data.penX + originX + width)
            {
                data.penX = -originX;
                data.penY += dc.metrics.tmHeight / 4;
            }
            const int32 gx = originX + data.penX;
            const int32 gy = data.penY + offsetY;
            if (data.textureHeight < gy + height)
            {
                return CachePass::Grow;
            }
            data.penX += originX + width + 1;
            if (!InsideTexture(data, gx, gy))
            {
                return CachePass::Failed;
            }
            // Replaces the contents of blocks, so one vector serves the whole pass.
            if (!RasterizeOutlineGlyph(dc.get(), ch, m, ascent, pen, blocks))
            {
                return CachePass::Failed;
            }
            const Image glyph = OutlineGlyphImage(blocks, static_cast<uint32>(width), static_cast<uint32>(height),
                                                  style.outlineColor, style.fillColor);
            if (!textures->mapOutlineFont(data.texture, Rect(gx, gy, width, height), glyph))
            {
                return CachePass::Failed;
            }
            data.glyphs[ch] = {gx, gy, width, height, offsetY, query.size, m.gmCellIncX / 4, originX};
        }
        return CachePass::Done;
    }

    // Caches the text first, then lets LayOutText call place for the glyphs. The returned
    // rectangle starts at pos and covers the laid-out text, whether or not its glyphs could be
    // drawn; an unknown id gives an empty one.
    RectF CFont::drawText(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color,
                          const GlyphCallback* callback)
    {
        const auto data = lookup(id);
        if (!data)
        {
            return RectF(pos.x, pos.y, 0, 0);
        }
        // A pass that failed leaves characters uncached: they are measured from GDI, draw nothing
        // this time and are cached by a later pass.
        cacheText(*data, text);
        IZarnetRenderer2D* renderer = Renderer();
        // Read after cacheText, which may have made the texture taller; an earlier height would
        // give wrong v coordinates.
        const double textureWidth = data->textureWidth;
        const double textureHeight = data->textureHeight;
        const auto glyphOf = [&](wchar_t ch) { return layoutGlyph(*data, ch); };
        const auto place = [&](uint32 index, wchar_t ch, const LayoutGlyph& glyph, int32 pen, int32 lineTop) {
            const auto cached = data->glyphs.find(ch);
            // Blanks and characters that failed to cache have no texels to draw, and the callback
            // is not called for them either.
            if (!renderer || cached == data->glyphs.end() || cached->second.bitmapSize == 0)
            {
                return;
            }
            const GlyphInfo& g = cached->second;
            GlyphDrawInfo info{Vec2(pos.x + pen + glyph.offsetX, pos.y + lineTop + glyph.offsetY),
                               pos,
                               static_cast<int32>(text.size()),
                               static_cast<int32>(index),
                               color,
                               ch};
            if (callback)
            {
                (*callback)(info);
            }
            // Built from info after the callback has run, so that a position it changes there is
            // the one drawn. The size comes from the cache entry and matches the texel area one to
            // one.
            const FloatRect rect{float32(info.pos.x), float32(info.pos.y), float32(info.pos.x + g.width),
                                 float32(info.pos.y + g.height)};
            const FloatRect uv{float32(g.x / textureWidth), float32(g.y / textureHeight),
                               float32((g.x + g.width) / textureWidth), float32((g.y + g.height) / textureHeight)};
            renderer->addTexturedRect(data->texture, rect, uv, info.color);
        };
        const int32 lineHeight = lineHeightOf(*data, lineSpacing);
        // The tab width is measured with the same glyphOf as the text, so tabs follow this font.
        const TextExtent extent = LayOutText(text, lineHeight, TabWidth(glyphOf), glyphOf, place);
        return RectF(pos.x, pos.y, extent.width, extent.lines * lineHeight);
    }

    RectF CFont::draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color)
    {
        return drawText(id, text, pos, lineSpacing, color, nullptr);
    }

    void CFont::drawWithCallback(uint32 id, const String& text, const Vec2& pos, double lineSpacing,
                                 const Color& color, const GlyphCallback& callback)
    {
        drawText(id, text, pos, lineSpacing, color, &callback);
    }

    // Caches ch on demand. An unknown id gives an empty texture; a character that is not printable
    // or could not be cached gives the font's texture with a zero-sized region.
    TextureRegion CFont::glyphRegion(uint32 id, wchar_t ch)
    {
        const auto data = lookup(id);
        if (!data)
        {
            return {Texture(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0, 0.0};
        }
        cacheText(*data, StringView(&ch, 1));
        const auto cached = data->glyphs.find(ch);
        if (!IsPrintableUnit(ch) || cached == data->glyphs.end())
        {
            return {data->texture, 0.0f, 0.0f, 0.0f, 0.0f, 0.0, 0.0};
        }
        const GlyphInfo& g = cached->second;
        // A printable character without a bitmap, such as a space, keeps its advance as width with
        // height 0, so regions set side by side still leave the gap.
        return g.bitmapSize != 0 ? GlyphTextureRegion(*data, g.x, g.y, g.width, g.height)
                                 : GlyphTextureRegion(*data, g.x, g.y, g.advance, 0);
    }
}
