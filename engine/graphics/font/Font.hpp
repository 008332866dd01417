#pragma once
// Font handles and drawable text. A Font is a shared holder of a font id of the font component:
// copies share the id, and the last copy releases it. Every operation is one call on the font
// component, which owns the GDI font, its glyph cache and the drawing.

#include <memory>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/foundation/ZarnetHandle.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/font/IZarnetFont.hpp"

namespace zarn
{
    class Image;
    class DrawableText;

    class Font
    {
    public:
        struct Handle
        {
            using Component = IZarnetFont;
            static constexpr auto Slot = &ZarnetEngine::font;
            static void Release(Component& component, uint32 id) { component.release(id); }
        };

        // The null font (id 0); makes no call to the font component.
        Font();

        // A font of the face, 1 to 128; the null font (logged by the component) when refused.
        Font(int32 size, const String& name, FontStyle style = FontStyle::Regular);

        uint32 id() const noexcept { return m_handle->id(); }
        bool isEmpty() const noexcept { return m_handle->isEmpty(); }

        int32 size() const;
        // The GDI cell height (tmHeight) of the font.
        int32 height() const;

        // The text with this font, for drawing later; holds a copy of the handle.
        DrawableText operator()(const String& text) const;

        // Text with its first line's top-left at pos; the drawn rectangle.
        RectF draw(const String& text, const Vec2& pos = Vec2(0, 0), const Color& color = Color(255, 255, 255, 255),
                   double lineSpacing = 1.0) const;
        // Text centred on centre (integer halves of its region).
        RectF drawAt(const String& text, const Vec2& centre, const Color& color = Color(255, 255, 255, 255),
                     double lineSpacing = 1.0) const;
        // The rectangle text covers when drawn at pos.
        Rect region(const String& text, const Point& pos = Point{0, 0}, double lineSpacing = 1.0) const;
        // The number of leading characters of text that fit into width.
        uint32 fitLength(const String& text, double width) const;

    private:
        std::shared_ptr<ZarnetHandle<Handle>> m_handle;
    };

    // A text and the font it is drawn with. The font is a copy of the handle, so the text stays
    // drawable however long it outlives the Font it was made from.
    class DrawableText
    {
    public:
        DrawableText() = default;
        DrawableText(const Font& font, const String& text) : font(font), text(text) {}

        RectF draw(const Vec2& pos = Vec2(0, 0), const Color& color = Color(255, 255, 255, 255),
                   double lineSpacing = 1.0) const;
        RectF draw(double x, double y, const Color& color = Color(255, 255, 255, 255), double lineSpacing = 1.0) const;
        RectF drawAt(const Vec2& centre, const Color& color = Color(255, 255, 255, 255), double lineSpacing = 1.0) const;
        RectF drawAt(double x, double y, const Color& color = Color(255, 255, 255, 255), double lineSpacing = 1.0) const;
        Rect region(const Point& pos = Point{0, 0}, double lineSpacing = 1.0) const;
        // The region centred on centre, halving its size exactly.
        RectF regionAt(const Vec2& centre, double lineSpacing = 1.0) const;
        // Writes the text into the image, replacing the pixels under each glyph's box.
        Rect overwrite(Image& image, const Point& pos = Point{0, 0}, const Color& color = Color(255, 255, 255, 255),
                       double lineSpacing = 1.0) const;

        Font font;
        String text;
    };
}
