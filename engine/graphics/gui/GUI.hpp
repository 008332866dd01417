#pragma once
// GUI windows as handles: a GUI is a shared holder of a window id of the GUI component; copies
// share it, and the last copy releases the window. The null window (id 0) ignores changes.

#include <memory>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/ZarnetHandle.hpp"
#include "engine/graphics/font/Font.hpp"
#include "engine/graphics/gui/GUIStyle.hpp"
#include "engine/graphics/gui/GUIWidgets.hpp"
#include "engine/graphics/gui/IZarnetGUI.hpp"

namespace zarn
{
    class GUI
    {
    public:
        struct Handle
        {
            using Component = IZarnetGUI;
            static constexpr auto Slot = &ZarnetEngine::gui;
            static void Release(Component& component, uint32 id) { component.release(id); }
        };

        // The null window; makes no call to the GUI component.
        GUI();
        // A new window with the style.
        explicit GUI(const GUIStyle& style);

        uint32 id() const noexcept { return m_handle->id(); }
        bool isEmpty() const noexcept { return m_handle->isEmpty(); }

        // Drops this copy's hold on the window; the handle becomes the null window.
        void release();

        GUIStyle& style() const;
        void setTitle(const String& title) const;
        // Centres the window's region on centre (integer halves).
        void setCenter(const Point& centre) const;

        void add(const String& name, const std::shared_ptr<IWidget>& widget) const;
        void add(const std::shared_ptr<IWidget>& widget) const { add(String(), widget); }
        // add, then a line break.
        void addln(const String& name, const std::shared_ptr<IWidget>& widget) const;
        void addln(const std::shared_ptr<IWidget>& widget) const { addln(String(), widget); }

        std::shared_ptr<IWidget> getWidget(const String& kind, const String& name) const;
        // The named button; a detached one, never clicked, when the window has none.
        GUIButtonRef button(const String& name) const;

        // The GUI component's default font; the null font without the component.
        static Font DefaultFont();

    private:
        std::shared_ptr<ZarnetHandle<Handle>> m_handle;
    };
}
