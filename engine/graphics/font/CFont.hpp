#pragma once
// The font component: GDI fonts by id, typefaces registered for the process, the built-in
// typefaces unpacked from their ZIP resources into the engine's cache folder, the per-font glyph
// cache drawn through the 2D renderer, and text painted into images.

#include <array>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/foundation/HandleManager.hpp"
#include "engine/graphics/font/IZarnetFont.hpp"

struct HWND__;

namespace zarn
{
    struct FontData;
    struct LayoutGlyph;

    // A built-in typeface: FILE resource number, file stem (the file is stem + ".ttf") and family name.
    struct BuiltInTypeface
    {
        uint32 resource;
        const wchar_t* stem;
        const wchar_t* family;
    };

    inline constexpr std::array<BuiltInTypeface, 8> BuiltInTypefaces = {{
        {64600, L"umeplus-p-gothic", L"UmePlus P Gothic"},
        {64601, L"mplus-1p-thin", L"M+ 1p thin"},
        {64602, L"mplus-1p-light", L"M+ 1p light"},
        {64603, L"mplus-1p-regular", L"M+ 1p"},
        {64604, L"mplus-1p-medium", L"M+ 1p medium"},
        {64605, L"mplus-1p-bold", L"M+ 1p bold"},
        {64606, L"mplus-1p-heavy", L"M+ 1p heavy"},
        {64607, L"mplus-1p-black", L"M+ 1p black"},
    }};

    class CFont final : public IZarnetFont
    {
    public:
        CFont();
        ~CFont() override;

        bool init() override;
        bool registerFontFromReader(IReader& reader) override;
        bool registerFontFromFile(const String& path) override;
        uint32 create(const String& faceName, int32 size, FontStyle style) override;
        void release(uint32 id) override;
        String name(uint32 id) override;
        int32 size(uint32 id) override;
        FontStyle style(uint32 id) override;
        const FontMetrics& metrics(uint32 id) override;
        const FontOutlineStyle& outlineStyle(uint32 id) override;
        void setOutlineStyle(uint32 id, const FontOutlineStyle& outlineStyle) override;
        Rect paint(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                   const Color& color) override;
        Rect overwrite(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                       const Color& color) override;
        Rect region(uint32 id, const String& text, double lineSpacing) override;
        RectF draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color) override;
        void drawWithCallback(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color,
                              const GlyphCallback& callback) override;
        TextureRegion glyphRegion(uint32 id, wchar_t ch) override;
        int32 fitLength(uint32 id, const String& text, double width) override;

        // Registers each built-in typeface the program carries from memory (private to the
        // process). Returns how many were registered. init calls it.
        int32 registerBuiltInTypefaces();

        // The record of id (the null font's for id 0), for looking at its glyph cache.
        std::shared_ptr<FontData> fontData(uint32 id) const { return lookup(id); }

        // The paths registered with registerFontFromFile.
        const std::unordered_set<String>& registeredFiles() const { return m_registeredFiles; }

    private:
        // The record of id; the null font for an id without one.
        std::shared_ptr<FontData> lookup(uint32 id) const;

        // paint and overwrite.
        Rect paintText(uint32 id, Image& image, const String& text, const Point& pos, double lineSpacing,
                       const Color& color, bool replace);
        Rect paintOutlineText(FontData& data, Image& image, const String& text, const Point& pos, double lineSpacing,
                              const Color& color, bool replace);

        // The layout record of ch: its cached glyph, else GDI's metrics (nothing is cached).
        LayoutGlyph layoutGlyph(const FontData& data, wchar_t ch) const;
        static int32 lineHeightOf(const FontData& data, double lineSpacing);

        // Makes sure every character of text is in the font's glyph cache, growing the texture
        // as needed; false when a pass failed (the characters not reached stay uncached).
        bool cacheText(FontData& data, StringView text);
        // One caching pass: the outcome, and for Grow the texture is full below the last row.
        enum class CachePass
        {
            Done,
            Failed,
            Grow,
        };
        CachePass cacheOrdinaryPass(FontData& data, StringView text);
        CachePass cacheOutlinePass(FontData& data, StringView text);
        // Empties the cache and replaces the texture by one half as tall again.
        static void growGlyphTexture(FontData& data);

        // draw and drawWithCallback.
        RectF drawText(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color,
                       const GlyphCallback* callback);

        // Makes the glyph buffer hold at least size bytes (growing to size + size / 2).
        uint8* glyphBuffer(uint32 size);

        HWND__* m_windowHandle = nullptr;
        std::unordered_set<String> m_registeredFiles;
        std::vector<void*> m_memoryFontHandles;
        HandleManager<FontData> m_fonts;
        // Shared by every glyph operation; only grows. Main thread only.
        std::vector<uint8> m_glyphBitmapBuffer;
    };
}
