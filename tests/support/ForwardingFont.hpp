/*
 * Implements the font interface as a layer over one stored pointer, passing arguments and results
 * through unaltered. The ids that create returns are therefore the inner component's own, and the
 * same id works on either object. A derived class watches a call by overriding its method and then
 * calling the base version, or m_inner directly, to get the real effect. No font state is kept at
 * this level.
 */
#pragma once
// A font component that hands every call on to another one: the tests' observers derive from it
// and override only what they watch.

#include "engine/graphics/font/IZarnetFont.hpp"

namespace zarn::test
{
    class ForwardingFont : public IZarnetFont
    {
    public:
        // The pointer is stored unchecked and every forwarded call dereferences it, so inner must
        // be non-null and must outlive this object.
        explicit ForwardingFont(IZarnetFont* inner) : m_inner(inner) {}
        ForwardingFont(const ForwardingFont&) = delete;
        ForwardingFont& operator=(const ForwardingFont&) = delete;

        bool init() override { return m_inner->init(); }
        bool registerFontFromReader(IReader& reader) override { return m_inner->registerFontFromReader(reader); }
        bool registerFontFromFile(const String& path) override { return m_inner->registerFontFromFile(path); }
        uint32 create(const String& face, int32 size, FontStyle style) override { return m_inner->create(face, size, style); }
        void release(uint32 id) override { m_inner->release(id); }
        String name(uint32 id) override { return m_inner->name(id); }
        int32 size(uint32 id) override { return m_inner->size(id); }
        FontStyle style(uint32 id) override { return m_inner->style(id); }
        // The reference comes straight from inner, so it stays valid only as long as inner keeps
        // the object behind it.
        const FontMetrics& metrics(uint32 id) override { return m_inner->metrics(id); }
        const FontOutlineStyle& outlineStyle(uint32 id) override { return m_inner->outlineStyle(id); }
        void setOutlineStyle(uint32 id, const FontOutlineStyle& style) override { m_inner->setOutlineStyle(id, style); }
        Rect paint(uint32 id, Image& image, const String& text, const Point& pos, double spacing, const Color& c) override
        {
            return m_inner->paint(id, image, text, pos, spacing, c);
        }
        Rect overwrite(uint32 id, Image& image, const String& text, const Point& pos, double spacing,
                       const Color& c) override
        {
            return m_inner->overwrite(id, image, text, pos, spacing, c);
        }
        Rect region(uint32 id, const String& text, double spacing) override { return m_inner->region(id, text, spacing); }
        RectF draw(uint32 id, const String& text, const Vec2& pos, double spacing, const Color& c) override
        {
            return m_inner->draw(id, text, pos, spacing, c);
        }
        // Goes to inner's drawWithCallback and not through draw above, so an observer that
        // overrides only draw does not see these calls.
        void drawWithCallback(uint32 id, const String& text, const Vec2& pos, double spacing, const Color& c,
                              const GlyphCallback& callback) override
        {
            m_inner->drawWithCallback(id, text, pos, spacing, c, callback);
        }
        TextureRegion glyphRegion(uint32 id, wchar_t ch) override { return m_inner->glyphRegion(id, ch); }
        int32 fitLength(uint32 id, const String& text, double width) override { return m_inner->fitLength(id, text, width); }

    protected:
        // Borrowed, since nothing here deletes it. Derived classes can call through it to skip
        // their own overrides.
        IZarnetFont* m_inner;
    };
}
