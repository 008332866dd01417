// GUI handles and the default styles, each one call on the GUI component.
#include "engine/graphics/gui/GUI.hpp"

#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // Gives styles and window handles access to the GUI component through the global engine
        // pointer. A GUI holds only a shared id; the window itself lives in the component, which
        // each call looks up afresh. Creating a window asks the component for an id and then
        // copies the style into it, and the widget calls pass that id on.
        IZarnetGUI* Component() { return g_engine ? g_engine->gui : nullptr; }
    }

    GUIStyle::GUIStyle() : font(GUI::DefaultFont()) {}

    WidgetStyle::WidgetStyle() : font(GUI::DefaultFont()) {}

    Font GUI::DefaultFont()
    {
        IZarnetGUI* gui = Component();
        return gui ? gui->defaultFont() : Font();
    }

    GUI::GUI() : m_handle(MakeHandle<Handle>(0)) {}

    // GUIs copied from this one share m_handle and so refer to the same window; without a
    // component the id is 0.
    GUI::GUI(const GUIStyle& style)
    {
        IZarnetGUI* gui = Component();
        m_handle = MakeHandle<Handle>(gui ? gui->create() : 0);
        // A failed creation must not restyle the null window.
        if (!isEmpty())
            gui->style(id()) = style;
    }

    void GUI::release() { m_handle = MakeHandle<Handle>(0); }

    GUIStyle& GUI::style() const { return Component()->style(id()); }

    void GUI::setTitle(const String& title) const
    {
        if (IZarnetGUI* gui = Component())
            gui->setTitle(id(), title);
    }

    // Uses the size at the time of the call, so add widgets and set the title first. A 201 x 101
    // region centred on (400, 300) is put at (300, 250).
    void GUI::setCenter(const Point& centre) const
    {
        if (IZarnetGUI* gui = Component())
        {
            const Rect r = gui->region(id());
            gui->setPosition(id(), Point{ centre.x - r.w / 2, centre.y - r.h / 2 });
        }
    }

    void GUI::add(const String& name, const std::shared_ptr<IWidget>& widget) const
    {
        if (IZarnetGUI* gui = Component())
            gui->addWidget(id(), name, widget);
    }

    void GUI::addln(const String& name, const std::shared_ptr<IWidget>& widget) const
    {
        if (IZarnetGUI* gui = Component())
        {
            gui->addWidget(id(), name, widget);
            // The break is an unnamed entry of its own, so relayout meets it again each frame.
            gui->addWidget(id(), String(), std::make_shared<GUINewLine>());
        }
    }

    std::shared_ptr<IWidget> GUI::getWidget(const String& kind, const String& name) const
    {
        IZarnetGUI* gui = Component();
        return gui ? gui->getWidget(id(), kind, name) : nullptr;
    }

    GUIButtonRef GUI::button(const String& name) const
    {
        return GUIButtonRef(std::dynamic_pointer_cast<GUIButton>(getWidget(L"Button", name)));
    }
}
