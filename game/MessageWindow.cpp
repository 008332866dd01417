/*
 * Reveals a text gradually over successive draws, holding at line breaks. The counter typed drives
 * it all: advanceTyping raises it, finishTyping jumps it to just before the end, and isComplete
 * derives from it whether setText accepts a new text and whether the next mark is drawn. Time
 * passes only through these calls, so draw is meant to run once a frame.
 */
#include "game/MessageWindow.hpp"

#include <cstdlib>

#include "engine/graphics/font/Font.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"
#include "game/Game.hpp"

namespace zarn
{
    namespace
    {
        int32 Length(const String& text) { return static_cast<int32>(text.size()); }
    }

    // Testing speed first keeps the division from meeting a zero. Five characters at speed 3 are
    // complete from typed = 15.
    bool MessageWindow::isComplete() const { return speed <= 0 || typed / speed >= Length(text); }

    bool MessageWindow::setText(const String& t)
    {
        if (!isComplete())
            return false;
        text = t;
        typed = 0;
        return true;
    }

    void MessageWindow::clear()
    {
        text.clear();
        typed = 0;
    }

    String MessageWindow::advanceTyping()
    {
        if (speed <= 0)
            return text;
        if (typed / speed < Length(text))
            ++typed;
        const String shown = text.substr(0, static_cast<std::size_t>(typed / speed));
        // With speed 3 and a break as third character, typed = 9, 10 and 11 all show it; each
        // takes 12 held frames plus one that moves on, 39 in all. A break ending the text does not
        // hold.
        if (!shown.empty() && shown.back() == L'\n' && shown.size() != text.size() && pauseCounter <= pauseFrames)
        {
            // Holds each sub-step that shows a line break for pauseFrames frames.
            if (pauseCounter < pauseFrames)
            {
                --typed;
                ++pauseCounter;
            }
            else
            {
                pauseCounter = 0;
            }
        }
        return shown;
    }

    void MessageWindow::finishTyping()
    {
        // One sub-step short of the end: 3 characters at speed 3 give 8, and the next
        // advanceTyping makes it 9.
        const int32 last = Length(text) * speed - 1;
        if (!text.empty() && typed < last)
            typed = last;
    }

    void MessageWindow::draw(const Font& font, int32 x, int32 y, const Color& colour, bool centred)
    {
        const String shown = advanceTyping();
        Vec2 pos(x, y);
        if (centred)
        {
            const RectF whole = font(text).regionAt(Vec2(x, y), 1.0);
            pos = Vec2(static_cast<int32>(whole.x), static_cast<int32>(whole.y));
        }
        font.draw(shown, pos, colour, 1.0);
        if (game::FrameListener* listener = game::CurrentFrameListener())
            listener->messageDrawn(shown, Point{ static_cast<int32>(pos.x), static_cast<int32>(pos.y) });
        if (MouseL.clicked())
            finishTyping();
    }

    void MessageWindow::drawNextMark(const Point& pos, const Color& colour)
    {
        if (!isComplete())
            return;
        // The offset is 3 at frame 0, falls to 0 for frames 21 to 39 and is back at 2 by frame 59.
        mark.draw(Vec2(pos.x, pos.y + std::abs(markFrame - 30) / 10), colour);
        markFrame = (markFrame + 1) % 60;
    }
}
