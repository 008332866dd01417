#pragma once
// The font component (registry slot 38): every font of the program, by 32-bit id, rasterised
// through GDI. Id 0 is the null font ("Meiryo", size 24), which stands in for fonts that failed.
// Every id passed must be live: 0, or made by create and not yet released. Each font caches the
// glyphs it has drawn in one texture of its own; text is drawn as textured rectangles through
// the 2D renderer.

#include <functional>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/objects/Texture.hpp"

// The platform's text metrics record, declared as wingdi.h declares it.
struct tagTEXTMETRICW;

namespace zarn
{
    class IReader;
    class Image;

    enum class FontStyle : int32
    {
        Regular = 0,
        Bold = 1,
        Italic = 2,
        BoldItalic = 3,
        // 1-bit glyphs.
        Bitmap = 4,
        BoldBitmap = 5,
        ItalicBitmap = 6,
        BoldItalicBitmap = 7,
        // Outlined colour glyphs, rasterised at four times the size.
        Outline = 8,
    };

    // The colours and pen of Outline fonts; 16 bytes.
    struct FontOutlineStyle
    {
        Color outlineColor = Color(0, 0, 0, 255);
        Color fillColor = Color(255, 255, 255, 255);
        // In pixels of the finished glyph.
        double thickness = 1.0;
    };

    static_assert(sizeof(FontOutlineStyle) == 16);

    using FontMetrics = tagTEXTMETRICW;

    // What the per-glyph callback of drawWithCallback sees of the glyph about to be drawn; pos and
    // color may be changed (the pen does not move with them).
    struct GlyphDrawInfo
    {
        // Where the glyph's box will be drawn.
        Vec2 pos;
        // The position the text was drawn at.
        Vec2 origin;
        // Units in the text, and this glyph's index among them.
        int32 length = 0;
        int32 index = 0;
        Color color;
        wchar_t ch = 0;
    };

    using GlyphCallback = std::function<void(GlyphDrawInfo&)>;

    class IZarnetFont
    {
    public:
        // Takes back every typeface registered for the process.
        virtual ~IZarnetFont() = default;

        // UI thread, during start-up: unpacks and registers the built-in typefaces and makes the
        // null font. False only when the null font cannot be made.
        virtual bool init() = 0;

        // Registers a typeface file read from reader for this process.
        virtual bool registerFontFromReader(IReader& reader) = 0;

        // Registers a typeface file (or a resource path) for this process; a file registered
        // before gives a warning and true.
        virtual bool registerFontFromFile(const String& path) = 0;

        // A new font; 0 (logged) on failure.
        virtual uint32 create(const String& faceName, int32 size, FontStyle style) = 0;

        // Id 0 is ignored.
        virtual void release(uint32 id) = 0;

        virtual String name(uint32 id) = 0;
        virtual int32 size(uint32 id) = 0;
        virtual FontStyle style(uint32 id) = 0;

        // The font's GDI text metrics; the reference lives as long as the font.
        virtual const FontMetrics& metrics(uint32 id) = 0;

        virtual const FontOutlineStyle& outlineStyle(uint32 id) = 0;

        // Takes effect only while no glyph of the font has been cached.
        virtual void setOutlineStyle(uint32 id, const FontOutlineStyle& outlineStyle) = 0;

        // Blends text onto image with its first line's top-left at pos; alpha stays as it was.
        // Returns {pos, measured width, lines x line height}.
        virtual Rect paint(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                           const Color& color) = 0;

        // Like paint, but every pixel of each glyph's box is replaced, transparent around the ink.
        virtual Rect overwrite(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                               const Color& color) = 0;

        // {0, 0, measured width, lines x line height}; caches and draws nothing.
        virtual Rect region(uint32 id, const String& text, double lineSpacing) = 0;

        // Draws text with its first line's top-left at pos through the 2D renderer, caching its
        // glyphs first. Returns {pos, measured width, lines x line height}.
        virtual RectF draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color) = 0;

        // Like draw, but callback sees each glyph with a bitmap before it is drawn; measures nothing.
        virtual void drawWithCallback(uint32 id, const String& text, const Vec2& pos, double lineSpacing,
                                      const Color& color, const GlyphCallback& callback) = 0;

        // The glyph of ch in the font's glyph texture (cached first): its texel rectangle; a
        // character without a bitmap gives a region of its advance and no height, a control
        // character an empty region.
        virtual TextureRegion glyphRegion(uint32 id, wchar_t ch) = 0;

        // The number of leading characters of text that fit into width.
        virtual int32 fitLength(uint32 id, const String& text, double width) = 0;
    };
}
