/*
 * Lets text-drawing code be checked by what it asked for: calls arrive through the font interface,
 * and the test then reads the lists that create and draw append to. Painting into images, glyph
 * lookup and callback drawing do nothing and leave no record. Text size is constant whatever the
 * string, font or spacing, so expected positions can be worked out by hand.
 */
#pragma once
// Fakes for the debug text: the window (a client size the test sets) and a font component that
// hands out id 5 (or refuses) and records every text drawn.

#include <windows.h>

#include <vector>

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/font/IZarnetFont.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "tests/support/FakeWindow.hpp"

namespace zarn::test
{
    // Filled by position in FakeFont::draw, so the field order matters: color comes before
    // lineSpacing, the reverse of draw's parameters.
    struct DrawnText
    {
        uint32 id;
        String text;
        Vec2 pos;
        Color color;
        double lineSpacing;
    };

    class FakeFont final : public IZarnetFont
    {
    public:
        FakeFont()
        {
            made.tmHeight = 20;
            none.tmHeight = 0;
        }

        bool init() override { return true; }
        bool registerFontFromReader(IReader&) override { return true; }
        bool registerFontFromFile(const String&) override { return true; }
        uint32 create(const String& faceName, int32 fontSize, FontStyle style) override
        {
            // Recorded before the refusal is decided, so refused attempts count too.
            created.push_back({ faceName, fontSize, style });
            return refuse ? 0 : 5;
        }
        void release(uint32) override {}
        String name(uint32) override { return L"Meiryo"; }
        int32 size(uint32) override { return 11; }
        FontStyle style(uint32) override { return FontStyle::Regular; }
        // Any id other than 5, including the 0 of a refused create, gets the metrics of height 0.
        const FontMetrics& metrics(uint32 id) override { return id == 5 ? made : none; }
        const FontOutlineStyle& outlineStyle(uint32) override { return outline; }
        void setOutlineStyle(uint32, const FontOutlineStyle&) override {}
        Rect paint(uint32, Image&, const String&, const Point&, double, const Color&) override { return {}; }
        Rect overwrite(uint32, Image&, const String&, const Point&, double, const Color&) override { return {}; }
        // Every text measures 40 x 20 from its origin.
        Rect region(uint32, const String&, double) override { return Rect(0, 0, 40, 20); }
        RectF draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color& color) override
        {
            drawn.push_back({ id, text, pos, color, lineSpacing });
            // The size repeats the one in region and must change with it: drawn at (10, 30), the
            // result is RectF(10, 30, 40, 20).
            return RectF(pos.x, pos.y, 40, 20);
        }
        void drawWithCallback(uint32, const String&, const Vec2&, double, const Color&, const GlyphCallback&) override {}
        TextureRegion glyphRegion(uint32, wchar_t) override { return {}; }
        int32 fitLength(uint32, const String&, double) override { return 0; }

        struct Created
        {
            String face;
            int32 size;
            FontStyle style;
        };
        std::vector<Created> created;
        std::vector<DrawnText> drawn;
        bool refuse = false;
        TEXTMETRICW made{};
        TEXTMETRICW none{};
        FontOutlineStyle outline;
    };
}
