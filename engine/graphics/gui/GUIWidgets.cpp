// GUI widgets: boxes, text labels, buttons with their press-and-release state machine, line breaks.
#include "engine/graphics/gui/GUIWidgets.hpp"

#include <algorithm>

#include "engine/graphics/renderer2d/ShapeDrawing.hpp"
#include "engine/runtime/input/Input.hpp"

namespace zarn
{
    namespace
    {
        // Used by TextColor when the style names no colour, so a label without a colour is drawn
        // opaque.
        const Color Black(0, 0, 0, 255);
        constexpr double ButtonRadius = 7.0;

        // The text's region with the style's font at (0, 0), line spacing 1.
        Point TextSize(const WidgetStyle& style, const String& text)
        {
            // Both contentSize methods and both draw methods measure through this function, so a
            // text takes the same room in the layout as it is aligned by when drawn.
            const Rect region = style.font.region(text, Point{ 0, 0 }, 1.0);
            return Point{ region.w, region.h };
        }

        Color TextColor(const WidgetStyle& style) { return style.color ? *style.color : Black; }

        // Margin red, border green, content blue. The callers draw this last, so the outlines lie
        // over the widget's own fill and text.
        void DrawBoxModel(const WidgetBoxes& boxes)
        {
            boxes.margin.drawFrame(1.0, 0.0, Color(255, 0, 0, 255));
            boxes.border.drawFrame(1.0, 0.0, Color(0, 127, 0, 255));
            boxes.content.drawFrame(1.0, 0.0, Color(0, 0, 127, 255));
        }
    }

    // Works outwards from the content: padding makes the border box, margins make the margin box.
    // With offset (100, 50), content 80 x 20, padding 3 and margin 5 on all sides, the content
    // starts at (108, 58), the border box is 86 x 26 at (105, 55) and the margin box is 96 x 36 at
    // (100, 50).
    WidgetBoxes ComputeWidgetBoxes(const WidgetStyle& style, const Point& offset, const Point& contentSize)
    {
        const int32 pTop = std::max(style.padding[0], 0), pRight = std::max(style.padding[1], 0);
        const int32 pBottom = std::max(style.padding[2], 0), pLeft = std::max(style.padding[3], 0);
        const BoxSides& m = style.margin;
        WidgetBoxes boxes;
        boxes.content = Rect(offset.x + m[3] + pLeft, offset.y + m[0] + pTop, contentSize.x, contentSize.y);
        boxes.border = Rect(offset.x + m[3], offset.y + m[0], pLeft + pRight + contentSize.x,
                            pTop + pBottom + contentSize.y);
        boxes.margin = Rect(offset.x, offset.y, m[3] + m[1] + boxes.border.w, m[0] + m[2] + boxes.border.h);
        return boxes;
    }

    // Text.

    GUIText::GUIText(const String& text_, const WidgetStyle& style_) : text(text_) { style = style_; }

    const String& GUIText::name() const
    {
        static const String kind = L"Text";
        return kind;
    }

    Point GUIText::contentSize() const
    {
        // A fixed width replaces the measured one even when the text is wider; the height always
        // follows the text.
        const Point size = TextSize(style, text);
        return Point{ style.width ? *style.width : size.x, size.y };
    }

    Point GUIText::getSize() const
    {
        // The box sizes do not depend on the offset, so (0, 0) serves for measuring.
        const Rect margin = ComputeWidgetBoxes(style, Point{ 0, 0 }, contentSize()).margin;
        return Point{ margin.w, margin.h };
    }

    void GUIText::draw(const WidgetState& state) const
    {
        const WidgetBoxes boxes = ComputeWidgetBoxes(style, state.offset, contentSize());
        const Rect& c = boxes.content;
        const int32 textWidth = TextSize(style, text).x;
        const int32 align = style.align ? *style.align : 0;
        // In a content box 100 wide, a text of 61 shifts by 19 when centred and by 39 when
        // right-aligned; other codes leave it at the left. A text wider than a fixed width gives a
        // negative shift and starts left of the box. Without a fixed width the shift is 0.
        const int32 dx = align == 2 ? (c.w - textWidth) / 2 : align == 1 ? c.w - textWidth : 0;
        // Fills the content box alone, not the padding, and comes before the text so as not to
        // cover it.
        if (style.background.color)
            c.draw(*style.background.color);
        style.font.draw(text, Vec2(c.x + dx, c.y), TextColor(style), 1.0);
        if (state.showBoxModel)
            DrawBoxModel(boxes);
    }

    // Button.

    GUIButton::GUIButton(const String& label_, bool enabled_, const WidgetStyle& style_)
        : enabled(enabled_), label(label_)
    {
        // The style belongs to the base class, so it is assigned here and not in the initialiser
        // list.
        style = style_;
    }

    const String& GUIButton::name() const
    {
        static const String kind = L"Button";
        return kind;
    }

    Point GUIButton::contentSize() const
    {
        const Point size = TextSize(style, label);
        // With a font height of 20 and a label 61 wide the button is 111 wide, which leaves 25 on
        // either side. Fractions are cut: a label 24 high gives a height of 28.
        const int32 width = style.width ? *style.width : static_cast<int32>(style.font.height() * 2.5 + size.x);
        return Point{ width, static_cast<int32>(size.y * 1.2) };
    }

    Point GUIButton::getSize() const
    {
        const Rect margin = ComputeWidgetBoxes(style, Point{ 0, 0 }, contentSize()).margin;
        return Point{ margin.w, margin.h };
    }

    void GUIButton::update(const WidgetState& state)
    {
        // The hit test uses the content box, which is also the shape draw fills; padding and
        // margin do not react to the cursor. The box is computed anew on each update, so changes
        // of label or style count at once.
        const Rect content = ComputeWidgetBoxes(style, state.offset, contentSize()).content;
        ButtonInput input;
        input.windowEnabled = state.enabled;
        input.over = content.mouseOver();
        input.leftDown = MouseL.clicked();
        input.leftHeld = MouseL.pressed();
        input.leftUp = MouseL.released();
        // The device state is read above and handed over as plain values, so step depends on its
        // argument and the button's own fields alone.
        step(input);
    }

    void GUIButton::step(const ButtonInput& in)
    {
        const bool accepts = in.windowEnabled && enabled;
        mouseOver = accepts && in.over;
        // Reads pressed as the previous frame left it. This must come before pressed is updated,
        // because the update drops it once leftHeld is false, which would lose the click on the
        // frame of the release.
        clicked = accepts && pressed && in.leftUp && in.over;
        if (enabled && in.leftDown && in.over)
            pressed = true;
        else
            pressed = pressed && accepts && in.leftHeld;

        // The order of the cases matters, as a held button is also hovered. Holding over the
        // button goes from 0 to 1 in four frames; hovering climbs by 0.04 to 0.2, and a release
        // over the button falls from 1 to 0.2 in one frame. A press dragged off the button settles
        // at 0.4, and an idle button fades to 0.
        if (!accepts)
            highlight = 0.0;
        else if (pressed && in.leftHeld && in.over)
            highlight = std::min(highlight + 0.25, 1.0);
        else if (mouseOver)
            highlight = std::min(highlight + 0.04, 0.2);
        else if (pressed)
            highlight = std::max(highlight - 0.1, 0.4);
        else
            highlight = std::max(highlight - 0.08, 0.0);
    }

    void GUIButton::draw(const WidgetState& state) const
    {
        const WidgetBoxes boxes = ComputeWidgetBoxes(style, state.offset, contentSize());
        const Rect& c = boxes.content;
        const Point textSize = TextSize(style, label);
        // Half of the spare room goes to either side, in whole pixels.
        const Vec2 labelPos(c.x + (c.w - textSize.x) / 2, c.y + (c.h - textSize.y) / 2);
        const RoundRect shape(c.x, c.y, c.w, c.h, ButtonRadius);
        if (enabled)
        {
            const double g = highlight;
            // At highlight 0 the fill is white with a grey edge; at 1 the fill is (0.4, 0.7, 0.95)
            // and the edge (0.51, 0.81, 0.96), a light blue.
            const Color fill = ColorF(1.0 - 0.6 * g, 1.0 - 0.3 * g, 1.0 - 0.05 * g, 1.0).toColor();
            const Color edge = ColorF(0.66 - 0.15 * g, 0.66 + 0.15 * g, 0.66 + 0.3 * g, 1.0).toColor();
            // A pressed button has no shadow, so it looks sunk.
            if (!pressed)
                Rect(c.x + 1, c.y, c.w - 2, c.h).drawShadow(Vec2(0, 3.2), 7.0, -2.0, ColorF(0.0, 0.0, 0.0, 0.5));
            // Comes after the shadow, so that the shape covers the part of it beneath the button.
            shape.draw(fill);
            shape.drawFrame(0.5, 0.5, edge);
            style.font.draw(label, labelPos, TextColor(style), 1.0);
        }
        else
        {
            // A disabled button has fixed greys and no shadow; the style's text colour and the
            // highlight have no effect here.
            shape.draw(Color(255, 255, 255, 255));
            shape.drawFrame(0.5, 0.5, Color(192, 192, 192, 255));
            style.font.draw(label, labelPos, Color(216, 216, 216, 255), 1.0);
        }
        if (state.showBoxModel)
            DrawBoxModel(boxes);
    }

    // Line break.

    const String& GUINewLine::name() const
    {
        static const String kind = L"NewLine";
        return kind;
    }

    Point GUINewLine::getSize() const { return Point{ 0, style.font.height() }; }

    // Accessor.

    GUIButtonRef::GUIButtonRef(const std::shared_ptr<GUIButton>& button)
        : m_button(button ? button : std::make_shared<GUIButton>()), enabled(m_button->enabled),
          label(m_button->label), style(m_button->style)
    {
    }
}
