#pragma once
// The widget contract of GUI windows: a widget has a kind name, a size, line-break flags, and is
// updated and drawn by its window once per frame with where it stands.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/gui/GUIStyle.hpp"

namespace zarn
{
    // What a window hands to each widget's update and draw.
    struct WidgetState
    {
        // The top-left corner of the widget's margin box in client coordinates.
        Point offset;
        // The window's inner size: the width widgets have, and the content height.
        Point innerSize;
        bool showBoxModel = false;
        // The window's: widgets ignore input while it is false.
        bool enabled = true;
    };

    class IWidget
    {
    public:
        virtual ~IWidget() = default;

        // The kind's name ("Text", "Button", "NewLine"), one string object per kind.
        virtual const String& name() const = 0;
        // The size of the margin box.
        virtual Point getSize() const = 0;
        virtual bool lineBreakBefore() const = 0;
        virtual bool lineBreakAfter() const = 0;
        virtual void update(const WidgetState& state) = 0;
        virtual void draw(const WidgetState& state) const = 0;

        WidgetStyle style;
    };
}
