#pragma once
// Fakes of the window and the font component for the debug text: a client size the test sets,
// and a font component that hands out id 5 (or refuses) and records every text drawn.

#include <windows.h>

#include <vector>

#include "engine/graphics/Image.hpp"
#include "engine/graphics/font/IZarnetFont.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/runtime/IZarnetWindow.hpp"

namespace zarn::test
{
    class FakeWindow final : public IZarnetWindow
    {
    public:
        bool init() override { return true; }
        void show() override {}
        bool update() override { return true; }
        int32 updateTaskbarRect() override { return 0; }
        const WindowState& getState() const override { return state; }
        void setTitle(const String&) override {}
        bool setIcon(const Image&) override { return false; }
        void setPos(const Point&) override {}
        WindowHandle getHandle() const override { return nullptr; }
        Point screenToClient(const Point& pos) const override { return pos; }
        void minimize() override {}
        void restore() override {}
        void maximize() override {}
        void setStyle(WindowType) override {}
        void resize(const Size& size, bool) override
        {
            state.clientWidth = size.width;
            state.clientHeight = size.height;
        }
        void requestResizeUpdate() override {}
        void requestDisplayUpdate() override {}
        void destroyWindow() override {}
        bool setDisplayMode(const Optional<Size>&) override { return false; }
        void setFullScreenFlag(bool) override {}
        void setBaseSize(const Size&) override {}
        Size getBaseSize() const override { return Size{ state.clientWidth, state.clientHeight }; }

        WindowState state;
    };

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
            created.push_back({ faceName, fontSize, style });
            return refuse ? 0 : 5;
        }
        void release(uint32) override {}
        String name(uint32) override { return L"Meiryo"; }
        int32 size(uint32) override { return 11; }
        FontStyle style(uint32) override { return FontStyle::Regular; }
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
