#pragma once
// On-screen debug text: texts placed at points for one frame, and a scrolling history of printed
// lines in the top-left corner, white over a one-pixel black shadow.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"

namespace zarn
{
    // Main thread only.
    class IZarnetApplicationUtility
    {
    public:
        virtual ~IZarnetApplicationUtility() = default;
        // Places text for the current frame; centred on pos, or with its top-left corner there.
        virtual void addText(const String& text, const Vec2& pos, bool centred) = 0;
        // Prints text into the history; a line feed or the wrap width ends a line.
        virtual void addLine(const String& text) = 0;
        // Once per frame: draws and drops the placed texts, then draws the history.
        virtual void draw() = 0;
        // Empties the history (placed texts stay).
        virtual void clear() = 0;
    };
}
