// GUI windows: row layout, dragging by the title bar, and the drawing of frame, title bar and widgets.
#include "engine/graphics/gui/GUIData.hpp"

#include <algorithm>

#include "engine/graphics/renderer2d/ShapeDrawing.hpp"
#include "engine/runtime/input/Input.hpp"
#include "engine/runtime/window/Window.hpp"

namespace zarn
{
    namespace
    {
        // Lays out one window's widgets in rows, moves the window by its title bar and paints it.
        // LayoutEntry advances a cursor and grows contentSize, from which region and innerSize
        // derive the outer and inner sizes. Each update lays out first, then drags, then updates
        // the widgets, so they see the current position. Drawing reuses that layout and goes from
        // back to front: background, title bar, widgets.
        const Color White(255, 255, 255, 255);
        const Color TitleBarColor(226, 226, 226, 255);
        const Color TitleTextColor(0, 0, 0, 255);
        const Color SeparatorColor(160, 160, 160, 255);
    }

    Optional<BackgroundPlacement> PlaceBackground(int32 fit, const Size& windowSize, const Size& textureSize)
    {
        // The unsigned cast turns a negative code into a huge one, so a single comparison rejects
        // both ends of the range.
        if (static_cast<uint32>(fit) > static_cast<uint32>(BackgroundFit::Repeat))
            return none;
        // Every variant divides by the texture's size.
        if (textureSize.width <= 0 || textureSize.height <= 0)
            return none;
        const double w = windowSize.width, h = windowSize.height;
        const double tw = textureSize.width, th = textureSize.height;
        const double clippedW = std::min(w, tw), clippedH = std::min(h, th);
        auto place = [](double u, double v, double width, double height) {
            return BackgroundPlacement{ static_cast<float32>(u), static_cast<float32>(v), width, height };
        };
        switch (fit)
        {
        case BackgroundFit::Clip:
            // A 300 x 200 window over a 400 x 100 texture gives a 300 x 100 area with u = 0.75 and
            // v = 1, so the image is cut and not scaled.
            return place(clippedW / tw, clippedH / th, clippedW, clippedH);
        case BackgroundFit::StretchX:
            return place(1.0, clippedH / th, w, clippedH);
        case BackgroundFit::StretchY:
            return place(clippedW / tw, 1.0, clippedW, h);
        case BackgroundFit::Stretch:
            return place(1.0, 1.0, w, h);
        case BackgroundFit::RepeatX:
            // Coordinates above 1 stand for repeats: a 300-wide window over a 100-wide texture
            // gives u = 3, three tiles.
            return place(w / tw, clippedH / th, w, clippedH);
        case BackgroundFit::RepeatY:
            return place(clippedW / tw, h / th, clippedW, h);
        default:
            return place(w / tw, h / th, w, h);
        }
    }

    String TitleBarText(const Font& font, const String& title, int32 regionWidth, int32 titleHeight)
    {
        if (font.region(title).w <= regionWidth - titleHeight)
            return title;
        const String ellipsis = L"...";
        // With a 200-wide bar 20 high and a 12-wide ellipsis, 168 remains for the title's leading
        // characters. If none fit, the ellipsis stands alone.
        const int32 room = regionWidth - font.region(ellipsis).w - titleHeight;
        const uint32 n = font.fitLength(title, room);
        return n == 0 ? ellipsis : String(title.substr(0, n)) + ellipsis;
    }

    Point ClampToClient(const Point& pos, int32 windowWidth, int32 titleHeight, const Size& client)
    {
        Point p{ std::min(pos.x, client.width - windowWidth), std::min(pos.y, client.height - titleHeight) };
        // The lower bound is applied last, so it wins when the window is wider than the client
        // area: 1000 in 800 gives -200, then 0, keeping the left edge visible.
        p.x = std::max(p.x, 0);
        p.y = std::max(p.y, 0);
        return p;
    }

    // contentSize.y serves as the top of the next row, so a row is as high as its tallest widget.
    // A 100 x 30 widget followed by a 50 x 20 one puts the second at (100, 0), makes the content
    // 150 x 30 and starts the next row at (0, 30).
    void LayoutEntry(GUIWidgetEntry& entry, Point& cursor, Point& contentSize)
    {
        const IWidget& widget = *entry.widget;
        if (widget.lineBreakBefore())
            cursor = Point{ 0, contentSize.y };
        entry.position = cursor;
        const Point size = widget.getSize();
        contentSize.x = std::max(contentSize.x, cursor.x + size.x);
        contentSize.y = std::max(contentSize.y, cursor.y + size.y);
        cursor.x += size.x;
        if (widget.lineBreakAfter())
            cursor = Point{ 0, contentSize.y };
    }

    int32 GUIData::titleHeight() const
    {
        // The fraction is cut off: a font height of 15 gives 19, not 19.5.
        return style.showTitle ? static_cast<int32>(style.font.height() * 1.3) : 0;
    }

    Rect GUIData::region() const
    {
        if (widgets.empty())
            return Rect(0, 0, 0, 0);
        const BoxSides& p = style.padding;
        // Padding runs top, right, bottom, left. A set style.width is the whole outer width,
        // padding included; otherwise content 150 wide with 10 on both sides gives 170.
        const int32 width = style.width ? *style.width : contentSize.x + p[1] + p[3];
        return Rect(position.x, position.y, width, contentSize.y + p[0] + p[2] + titleHeight());
    }

    Point GUIData::innerSize() const
    {
        if (widgets.empty())
            return Point{ 0, 0 };
        const BoxSides& p = style.padding;
        // Negative side padding counts as 0 here, so it cannot make the inner width larger than
        // the set width.
        const int32 width = style.width ? *style.width - std::max(p[1], 0) - std::max(p[3], 0) : contentSize.x;
        return Point{ width, contentSize.y };
    }

    Point GUIData::widgetOrigin() const
    {
        return Point{ position.x + style.padding[3], position.y + titleHeight() + style.padding[0] };
    }

    void GUIData::addWidget(const String& name, const std::shared_ptr<IWidget>& widget)
    {
        if (!widget)
            return;
        widgets.push_back(GUIWidgetEntry{ name, Point{ 0, 0 }, widget });
        // Laying out the new entry at once keeps region correct before the next update, which
        // setCenter relies on.
        LayoutEntry(widgets.back(), layoutCursor, contentSize);
    }

    // Starts from zero so that widgets whose size has changed since the last frame move their
    // neighbours, and the content can shrink as well as grow.
    void GUIData::relayout()
    {
        layoutCursor = Point{ 0, 0 };
        contentSize = Point{ 0, 0 };
        for (GUIWidgetEntry& entry : widgets)
            LayoutEntry(entry, layoutCursor, contentSize);
    }

    WidgetState GUIData::widgetState(const GUIWidgetEntry& entry) const
    {
        // Layout positions are relative to the widget area; adding the origin turns them into
        // client coordinates.
        return WidgetState{ widgetOrigin() + entry.position, innerSize(), style.showBoxModel, style.enabled };
    }

    void GUIData::update()
    {
        relayout();
        if (style.movable && style.showTitle)
            updateDragging();
        for (const GUIWidgetEntry& entry : widgets)
            entry.widget->update(widgetState(entry));
    }

    // The order matters: a release ends the drag before the window can follow the cursor again,
    // and a new drag starts only after clamping, so its offset matches where the window really is.
    void GUIData::updateDragging()
    {
        if (MouseL.released())
            dragOffset.reset();
        // Keeping the grabbed point under the cursor: grabbed at (120, 45) with the window at
        // (100, 40), the offset is (20, 5), and a cursor at (150, 60) puts the window at (130,
        // 55).
        if (dragOffset)
            position = Mouse::Pos() - *dragOffset;
        const int32 width = region().w;
        const int32 th = titleHeight();
        // Runs without a drag too, so a movable, titled window returns into view after setPosition
        // or a smaller client area.
        position = ClampToClient(position, width, th, Window::Size());
        if (Rect(position.x, position.y, width, th).leftClicked())
            dragOffset = Mouse::Pos() - position;
    }

    void GUIData::draw() const
    {
        if (widgets.empty() || !style.visible)
            return;
        drawBackground();
        for (const GUIWidgetEntry& entry : widgets)
            entry.widget->draw(widgetState(entry));
    }

    void GUIData::drawBackground() const
    {
        const Rect r = region();
        const bool rounded = style.borderRadius > 0.0;
        const RoundRect roundRect(r.x, r.y, r.w, r.h, style.borderRadius);
        if (style.shadowColor)
            Rect(r.x, r.y + 2, r.w + 1, r.h - 1).drawShadow(Vec2(0, 5), 20.0, 2.0, *style.shadowColor);
        if (style.background.color && style.background.color->a != 0)
        {
            if (rounded)
                roundRect.draw(*style.background.color);
            else
                r.draw(*style.background.color);
        }
        if (style.background.texture)
        {
            const Texture& texture = *style.background.texture;
            // A texture without a fit code is tiled in both directions.
            const int32 fit = style.background.fit ? *style.background.fit : BackgroundFit::Repeat;
            // No placement means no image; the colour beneath, border and title bar are still
            // drawn.
            if (const auto placement = PlaceBackground(fit, Size{ r.w, r.h }, texture.size()))
            {
                const TextureRegion image{ texture, 0.0f, 0.0f, placement->uvRight, placement->uvBottom,
                                           placement->width, placement->height };
                image.draw(Vec2(r.x, r.y), White);
            }
        }
        if (style.borderColor)
        {
            if (rounded)
                roundRect.drawFrame(0.0, 1.0, *style.borderColor);
            else
                r.drawFrame(0.0, 1.0, *style.borderColor);
        }
        // Comes after the background and border, so the bar covers them along the top.
        if (style.showTitle)
            drawTitleBar();
    }

    void GUIData::drawTitleBar() const
    {
        const Rect r = region();
        const int32 th = titleHeight();
        if (style.borderRadius > 0.0)
            RoundRect(r.x, r.y, r.w, th, style.borderRadius).drawTopRounded(TitleBarColor);
        else
            Rect(r.x, r.y, r.w, th).draw(TitleBarColor);

        // A faint darkening toward the bottom edge.
        const Color shading[4] = { Color(0, 0, 0, 0), Color(0, 0, 0, 0), Color(0, 0, 0, 16), Color(0, 0, 0, 16) };
        Rect(r.x, r.y + 7, r.w, th - 7).draw(shading);

        const String text = TitleBarText(style.font, title, r.w, th);
        style.font.drawAt(text, Vec2(r.x + r.w / 2, r.y + th / 2), TitleTextColor, 1.0);

        // The half pixel puts the line through the centres of the bar's last pixel row: a top of
        // 40 and a height of 19 give 58.5.
        const double bottom = r.y + th - 1 + 0.5;
        Line(r.x + r.w - 1 + 0.5, bottom, r.x + 0.5, bottom).draw(1.0, SeparatorColor);
    }
}
