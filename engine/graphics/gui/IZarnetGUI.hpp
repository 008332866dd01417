#pragma once
// The GUI component (registry slot 39): every GUI window by 32-bit id. Id 0 is the null window,
// which stands in for ids that are unknown; the operations that change a window ignore it.
// Every frame the system component updates and then draws all windows, in zIndex order, over
// the program's own drawing. Main thread only.

#include <memory>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/font/Font.hpp"
#include "engine/graphics/gui/GUIStyle.hpp"

namespace zarn
{
    class IWidget;

    class IZarnetGUI
    {
    public:
        virtual ~IZarnetGUI() = default;

        // Makes the default font and the null window; false (logged) without the null window.
        virtual bool init() = 0;

        virtual const Font& defaultFont() = 0;

        virtual void update() = 0;
        virtual void draw() = 0;

        // A new window with the default style; 0 (logged) when it cannot be made.
        virtual uint32 create() = 0;
        // Id 0 is ignored.
        virtual void release(uint32 id) = 0;

        // The first widget, in the order added, of the kind and the entry name; null when none.
        virtual std::shared_ptr<IWidget> getWidget(uint32 id, const String& kind, const String& name) = 0;
        // Appends the widget under the name and lays it out at once.
        virtual void addWidget(uint32 id, const String& name, const std::shared_ptr<IWidget>& widget) = 0;

        virtual String title(uint32 id) = 0;
        // Control characters are removed; the title bar is shown, also for an empty text.
        virtual void setTitle(uint32 id, const String& text) = 0;

        virtual Point position(uint32 id) = 0;
        virtual void setPosition(uint32 id, const Point& pos) = 0;

        // The window's outer rectangle; empty while it has no widgets.
        virtual Rect region(uint32 id) = 0;

        // To be changed in place.
        virtual GUIStyle& style(uint32 id) = 0;
    };
}
