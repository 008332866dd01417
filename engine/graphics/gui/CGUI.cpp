// The GUI component: GUI windows by id, updated and drawn in zIndex order once per frame.
#include "engine/graphics/gui/CGUI.hpp"

#include <algorithm>

#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // C0 and C1 controls and DEL.
        bool IsControl(wchar_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }
    }

    CGUI::CGUI() : m_windows(L"GUI") {}

    // The windows go first, while the default font is still held, because their styles hold fonts
    // too. Left to member order, the font would be dropped before the windows.
    CGUI::~CGUI()
    {
        m_windows.clear();
        m_defaultFont = Font();
    }

    bool CGUI::init()
    {
        // Has to come before the null window: the style inside GUIData takes its font from
        // GUI::DefaultFont, which reads m_defaultFont back through the engine's gui pointer.
        m_defaultFont = Font(11, L"M+ 1p medium", FontStyle::Regular);
        m_windows.setNullData(std::make_shared<GUIData>());
        if (!m_windows[0])
        {
            Log(LogLevel::Fail, L"CGUI: Null GUI の作成に失敗しました。");
            return false;
        }
        return true;
    }

    std::shared_ptr<GUIData> CGUI::lookup(uint32 id) const
    {
        if (auto data = m_windows[id])
            return data;
        // Unknown ids see the null window; the manager's lookup inserts nothing for them.
        return m_windows[0];
    }

    // setTitle, setPosition and addWidget go through here, so a write to id 0 or an unknown id is
    // dropped, while the getters use lookup and read the null window instead.
    std::shared_ptr<GUIData> CGUI::changeable(uint32 id) const
    {
        return id == 0 ? nullptr : m_windows[id];
    }

    // The result holds its own references, so windows created or released while update or draw
    // walks it do not disturb the loop; one released midway still gets its turn in that pass.
    std::vector<std::shared_ptr<GUIData>> CGUI::windowsInOrder() const
    {
        std::vector<std::shared_ptr<GUIData>> windows;
        windows.reserve(m_windows.size());
        for (const auto& [id, data] : m_windows)
        {
            if (data)
                windows.push_back(data);
        }
        // Ascending, so a higher zIndex is drawn later and lands on top: 5, 0, 5 becomes 0, 5, 5,
        // the two fives keeping their map order.
        std::stable_sort(windows.begin(), windows.end(),
                         [](const auto& a, const auto& b) { return a->style.zIndex < b->style.zIndex; });
        return windows;
    }

    void CGUI::update()
    {
        for (const auto& window : windowsInOrder())
            window->update();
    }

    void CGUI::draw()
    {
        for (const auto& window : windowsInOrder())
            window->draw();
    }

    uint32 CGUI::create()
    {
        const uint32 id = m_windows.add(std::make_shared<GUIData>());
        if (id == 0)
            Log(LogLevel::Fail, L"CGUI: GUI の作成に失敗しました。");
        return id;
    }

    void CGUI::release(uint32 id) { m_windows.release(id); }

    std::shared_ptr<IWidget> CGUI::getWidget(uint32 id, const String& kind, const String& name)
    {
        const auto window = lookup(id);
        if (!window)
            return nullptr;
        // Searches in the order added, so the first entry wins when several share both kind and
        // name.
        for (const GUIWidgetEntry& entry : window->widgets)
        {
            if (entry.widget->name() == kind && entry.name == name)
                return entry.widget;
        }
        return nullptr;
    }

    void CGUI::addWidget(uint32 id, const String& name, const std::shared_ptr<IWidget>& widget)
    {
        if (const auto window = changeable(id))
            window->addWidget(name, widget);
    }

    String CGUI::title(uint32 id)
    {
        const auto window = lookup(id);
        return window ? window->title : String();
    }

    void CGUI::setTitle(uint32 id, const String& text)
    {
        if (const auto window = changeable(id))
        {
            // Control characters are removed, not replaced, which keeps the title on one line:
            // "Save", a line feed and "As" become "SaveAs". Even an empty title turns the title
            // bar on, which makes the region taller.
            window->title = text.removed_if(IsControl);
            window->style.showTitle = true;
        }
    }

    Point CGUI::position(uint32 id)
    {
        const auto window = lookup(id);
        return window ? window->position : Point{};
    }

    void CGUI::setPosition(uint32 id, const Point& pos)
    {
        if (const auto window = changeable(id))
            window->position = pos;
    }

    Rect CGUI::region(uint32 id)
    {
        const auto window = lookup(id);
        return window ? window->region() : Rect();
    }

    GUIStyle& CGUI::style(uint32 id)
    {
        // Before init there is no null window to lend a style; this one stands in then.
        static GUIStyle detached;
        const auto window = lookup(id);
        return window ? window->style : detached;
    }
}
