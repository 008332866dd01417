#pragma once
// A text shown with a typing effect: speed frames per character, a pause at every line break, a
// click finishing the typing at once, and a bobbing "next" mark once the text is complete.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/geometry/Polygon.hpp"
#include "engine/graphics/Color.hpp"

namespace zarn
{
    class Font;

    class MessageWindow
    {
    public:
        // Takes the text only when the current one is completely shown; true when taken.
        bool setText(const String& t);

        // No text; complete.
        void clear();

        // One frame: types on, draws the part shown (centred: where the whole text will stand)
        // and lets a click of the left button finish the typing.
        void draw(const Font& font, int32 x, int32 y, const Color& colour, bool centred);

        // The mark below pos, bobbing over 60 frames; only while the text is complete.
        void drawNextMark(const Point& pos, const Color& colour);

        // The typing of one frame (with the line-break pause); the part of the text shown.
        String advanceTyping();

        // What a click does: the next frame shows the whole text.
        void finishTyping();

        // The whole text is shown.
        bool isComplete() const;

        String text;
        int32 typed = 0; // sub-steps; characters shown = typed / speed
        int32 speed = 3; // frames per character
        int32 markFrame = 0;
        Polygon mark;
        int32 pauseCounter = 0;
        int32 pauseFrames = 12;
    };
}
