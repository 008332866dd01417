#pragma once
#include "engine/foundation/HandleManager.hpp"
#include "engine/graphics/gui/GUIData.hpp"
#include "engine/graphics/gui/IZarnetGUI.hpp"

namespace zarn
{
    class CGUI final : public IZarnetGUI
    {
    public:
        CGUI();
        ~CGUI() override;

        bool init() override;
        const Font& defaultFont() override { return m_defaultFont; }
        void update() override;
        void draw() override;
        uint32 create() override;
        void release(uint32 id) override;
        std::shared_ptr<IWidget> getWidget(uint32 id, const String& kind, const String& name) override;
        void addWidget(uint32 id, const String& name, const std::shared_ptr<IWidget>& widget) override;
        String title(uint32 id) override;
        void setTitle(uint32 id, const String& text) override;
        Point position(uint32 id) override;
        void setPosition(uint32 id, const Point& pos) override;
        Rect region(uint32 id) override;
        GUIStyle& style(uint32 id) override;

        // How many windows there are, the null window included.
        std::size_t windowCount() const { return m_windows.size(); }

    private:
        // The window of id; the null window for 0 and for ids without a window.
        std::shared_ptr<GUIData> lookup(uint32 id) const;
        // The window of id when it is one that may be changed: null for 0 and unknown ids.
        std::shared_ptr<GUIData> changeable(uint32 id) const;
        // Every window, null window included, in zIndex order (stable over the map's order).
        std::vector<std::shared_ptr<GUIData>> windowsInOrder() const;

        HandleManager<GUIData> m_windows;
        Font m_defaultFont;
    };
}
