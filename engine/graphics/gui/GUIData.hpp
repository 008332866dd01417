#pragma once
// One GUI window: its style, its widgets laid out in rows, its title bar, dragging, and drawing.
// Shared between the GUI component's handle manager and whoever works on it. Main thread only.

#include <memory>
#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/gui/GUIStyle.hpp"
#include "engine/graphics/gui/IWidget.hpp"

namespace zarn
{
    struct GUIWidgetEntry
    {
        // May be empty; several entries may share a name.
        String name;
        // The top-left corner of the widget's margin box within the widget area, set by layout.
        Point position;
        std::shared_ptr<IWidget> widget;
    };

    // The part of a background texture drawn from the window's top-left corner: texture
    // coordinates from (0, 0) to (uvRight, uvBottom) drawn at width x height.
    struct BackgroundPlacement
    {
        float32 uvRight = 0.0f;
        float32 uvBottom = 0.0f;
        double width = 0.0;
        double height = 0.0;
    };

    // Where a BackgroundFit code puts a texture of textureSize over a window of windowSize;
    // nothing for a code above Repeat (or negative) and for a texture without pixels.
    Optional<BackgroundPlacement> PlaceBackground(int32 fit, const Size& windowSize, const Size& textureSize);

    // The text of a title bar region.w wide: the title, or as many of its leading characters as fit
    // beside the title bar's height and "..." followed by "...".
    String TitleBarText(const Font& font, const String& title, int32 regionWidth, int32 titleHeight);

    // Keeps the title bar inside the client area: x at most client width - window width, y at
    // most client height - title height, then both at least 0.
    Point ClampToClient(const Point& pos, int32 windowWidth, int32 titleHeight, const Size& client);

    // Places the entry at the layout cursor and grows the content size by its margin box.
    void LayoutEntry(GUIWidgetEntry& entry, Point& cursor, Point& contentSize);

    struct GUIData
    {
        GUIStyle style;
        // In the order added.
        std::vector<GUIWidgetEntry> widgets;
        String title;
        // While dragged: the cursor's offset from the window's top-left corner when the drag began.
        Optional<Point> dragOffset;
        // The top-left corner in client coordinates.
        Point position;
        Point layoutCursor;
        // Width and height of the laid-out widgets.
        Point contentSize;

        // The title font's height x 1.3 while the title is shown, else 0.
        int32 titleHeight() const;
        // The outer rectangle, title bar included; (0, 0, 0, 0) without widgets.
        Rect region() const;
        // The size handed to widgets; (0, 0) without widgets.
        Point innerSize() const;
        // The top-left corner of the widget area.
        Point widgetOrigin() const;

        // Appends an entry and lays it out after the others.
        void addWidget(const String& name, const std::shared_ptr<IWidget>& widget);
        // Lays out every entry again from the start.
        void relayout();

        // Every frame, visible or not: layout, dragging by the title bar, then the widgets.
        void update();
        void draw() const;

    private:
        WidgetState widgetState(const GUIWidgetEntry& entry) const;
        void updateDragging();
        void drawBackground() const;
        void drawTitleBar() const;
    };
}
