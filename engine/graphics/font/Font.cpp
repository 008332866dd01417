/*
 * Forwards the operations of Font and DrawableText to the engine's font component, passing the id
 * held by the shared handle. Each call looks the component up afresh and, when there is none,
 * returns zero or an empty rectangle at the requested place. DrawableText goes through its Font,
 * except for overwrite, which calls the component directly.
 */
#include <windows.h>

#include "engine/graphics/font/Font.hpp"

#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn
{
    namespace
    {
        // Handles can outlive the registry (statics); then they make and draw nothing.
        IZarnetFont* Component() { return g_engine ? g_engine->font : nullptr; }

        uint32 Create(int32 size, const String& name, FontStyle style)
        {
            IZarnetFont* fonts = Component();
            const uint32 id = fonts ? fonts->create(name, size, style) : 0;
            // The creation is reported whatever the outcome, so a refused font that got id 0 is
            // counted too.
            if (g_engine && g_engine->profiler)
            {
                g_engine->profiler->reportAssetCreation();
            }
            return id;
        }

        // Top-left at which text of region r is centred on centre: integer halves of the size.
        Vec2 CentredPosition(const Rect& r, const Vec2& centre)
        {
            // Integer division drops the odd half: a region of 101 by 40 at the origin, centred on
            // (200, 100), gives (150, 80). Whole-number centres thus yield whole-number positions.
            const int32 cx = r.x + r.w / 2;
            const int32 cy = r.y + r.h / 2;
            return Vec2(centre.x - cx, centre.y - cy);
        }
    }

    Font::Font() : m_handle(MakeHandle<Handle>(0)) {}

    // When creation is refused or there is no component, the handle holds id 0, the null font.
    Font::Font(int32 size, const String& name, FontStyle style) : m_handle(MakeHandle<Handle>(Create(size, name, style)))
    {
    }

    int32 Font::size() const
    {
        IZarnetFont* fonts = Component();
        return fonts ? fonts->size(id()) : 0;
    }

    int32 Font::height() const
    {
        IZarnetFont* fonts = Component();
        return fonts ? fonts->metrics(id()).tmHeight : 0;
    }

    DrawableText Font::operator()(const String& text) const { return DrawableText(*this, text); }

    RectF Font::draw(const String& text, const Vec2& pos, const Color& color, double lineSpacing) const
    {
        IZarnetFont* fonts = Component();
        return fonts ? fonts->draw(id(), text, pos, lineSpacing, color) : RectF(pos.x, pos.y, 0, 0);
    }

    RectF Font::drawAt(const String& text, const Vec2& centre, const Color& color, double lineSpacing) const
    {
        IZarnetFont* fonts = Component();
        if (!fonts)
        {
            return RectF(centre.x, centre.y, 0, 0);
        }
        // Measuring and drawing must use the same line spacing, or text of several lines ends up
        // off centre.
        const Vec2 pos = CentredPosition(fonts->region(id(), text, lineSpacing), centre);
        return fonts->draw(id(), text, pos, lineSpacing, color);
    }

    Rect Font::region(const String& text, const Point& pos, double lineSpacing) const
    {
        IZarnetFont* fonts = Component();
        Rect r = fonts ? fonts->region(id(), text, lineSpacing) : Rect();
        // The component measures from the origin, so the position is added afterwards. Without a
        // component this still gives an empty rectangle at pos.
        r.x += pos.x;
        r.y += pos.y;
        return r;
    }

    uint32 Font::fitLength(const String& text, double width) const
    {
        IZarnetFont* fonts = Component();
        return fonts ? static_cast<uint32>(fonts->fitLength(id(), text, width)) : 0;
    }

    RectF DrawableText::draw(const Vec2& pos, const Color& color, double lineSpacing) const
    {
        return font.draw(text, pos, color, lineSpacing);
    }

    RectF DrawableText::draw(double x, double y, const Color& color, double lineSpacing) const
    {
        return font.draw(text, Vec2(x, y), color, lineSpacing);
    }

    RectF DrawableText::drawAt(const Vec2& centre, const Color& color, double lineSpacing) const
    {
        return font.drawAt(text, centre, color, lineSpacing);
    }

    RectF DrawableText::drawAt(double x, double y, const Color& color, double lineSpacing) const
    {
        return font.drawAt(text, Vec2(x, y), color, lineSpacing);
    }

    Rect DrawableText::region(const Point& pos, double lineSpacing) const
    {
        return font.region(text, pos, lineSpacing);
    }

    RectF DrawableText::regionAt(const Vec2& centre, double lineSpacing) const
    {
        const Rect r = font.region(text, Point{0, 0}, lineSpacing);
        // Halves are kept here, unlike in drawAt: a width of 101 centred on x 200 starts at 149.5,
        // while drawAt draws from 150. r.x and r.y are subtracted and added again, so they cancel
        // out and only the size matters.
        return RectF(centre.x - (r.w * 0.5 + r.x) + r.x, centre.y - (r.h * 0.5 + r.y) + r.y, r.w, r.h);
    }

    Rect DrawableText::overwrite(Image& image, const Point& pos, const Color& color, double lineSpacing) const
    {
        IZarnetFont* fonts = Component();
        return fonts ? fonts->overwrite(font.id(), image, text, pos, lineSpacing, color) : Rect(pos.x, pos.y, 0, 0);
    }
}
