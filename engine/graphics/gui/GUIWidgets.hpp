#pragma once
// The widgets of GUI windows: a text label, a push button and a line break, each with a CSS-like
// box of margin, padding and content; and GUIButtonRef, the accessor to a named button.

#include <memory>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/gui/IWidget.hpp"

namespace zarn
{
    // The three boxes of a widget whose margin box starts at offset, for a content size.
    struct WidgetBoxes
    {
        Rect content;
        Rect border;
        Rect margin;
    };

    // Negative padding counts as 0; negative margins are used as they are.
    WidgetBoxes ComputeWidgetBoxes(const WidgetStyle& style, const Point& offset, const Point& contentSize);

    class GUIText final : public IWidget
    {
    public:
        GUIText(const String& text, const WidgetStyle& style);

        const String& name() const override;
        Point getSize() const override;
        bool lineBreakBefore() const override { return false; }
        bool lineBreakAfter() const override { return false; }
        void update(const WidgetState&) override {}
        void draw(const WidgetState& state) const override;

        String text;

    private:
        Point contentSize() const;
    };

    // What the button's update reads of the input in one frame; over, down and up concern the
    // button's content box.
    struct ButtonInput
    {
        // The window accepts input.
        bool windowEnabled = true;
        // The cursor is over the button.
        bool over = false;
        // The left button went down this frame.
        bool leftDown = false;
        // The left button is held this frame.
        bool leftHeld = false;
        // The left button went up this frame.
        bool leftUp = false;
    };

    class GUIButton final : public IWidget
    {
    public:
        GUIButton() = default;
        GUIButton(const String& label, bool enabled, const WidgetStyle& style);

        const String& name() const override;
        Point getSize() const override;
        bool lineBreakBefore() const override { return false; }
        bool lineBreakAfter() const override { return false; }
        void update(const WidgetState& state) override;
        void draw(const WidgetState& state) const override;

        // One frame of the button's state machine.
        void step(const ButtonInput& input);

        // The content size: FH x 2.5 + label width (or the style's width) by label height x 1.2.
        Point contentSize() const;

        bool& enabledRef() { return enabled; }
        String& labelRef() { return label; }

        // Between 0 and 1; drives the colours.
        double highlight = 0.0;
        // The left button went down on the button and has been held since.
        bool pressed = false;
        bool mouseOver = false;
        // This frame the left button was released over the button after a press on it.
        bool clicked = false;
        bool enabled = true;
        String label;
    };

    class GUINewLine final : public IWidget
    {
    public:
        const String& name() const override;
        // (0, the style font's height), whatever the margins and padding.
        Point getSize() const override;
        bool lineBreakBefore() const override { return false; }
        bool lineBreakAfter() const override { return true; }
        void update(const WidgetState&) override {}
        void draw(const WidgetState&) const override {}
    };

    // A named button of a window, for reading its click and changing it in place. Without such a
    // button it holds a detached button of its own, which never reports a click.
    class GUIButtonRef
    {
    public:
        explicit GUIButtonRef(const std::shared_ptr<GUIButton>& button);

        // The clicked flag as the last GUI update left it.
        bool isClicked() const { return m_button->clicked; }

    private:
        std::shared_ptr<GUIButton> m_button;

    public:
        bool& enabled;
        String& label;
        WidgetStyle& style;
    };
}
