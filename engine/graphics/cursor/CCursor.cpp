// The cursor component: system cursors for the client area and the engine-drawn cursor image.
#include <windows.h>

#include "engine/graphics/cursor/CCursor.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/input/Input.hpp"
#include "engine/runtime/window/Window.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    bool CCursor::init()
    {
        m_window = GetWindow()->getHandle();
        // A failed load leaves a null handle, which shows no cursor.
        m_arrow = LoadCursorW(nullptr, IDC_ARROW);
        m_hand = LoadCursorW(nullptr, IDC_HAND);
        return true;
    }

    void CCursor::setPos(const Point& clientPos)
    {
        if (!Window::IsForeground())
            return;
        // SetCursorPos expects screen coordinates: with the client area's origin at (100, 200) on
        // the screen, client point (10, 20) becomes (110, 220).
        POINT point{ clientPos.x, clientPos.y };
        ClientToScreen(m_window, &point);
        SetCursorPos(point.x, point.y);
    }

    void CCursor::applyCursor()
    {
        // The style is loaded once, so a change made by the main thread meanwhile cannot split the
        // decision.
        switch (m_state.style.load())
        {
        case CursorStyle::Arrow:
            SetCursor(m_arrow);
            break;
        case CursorStyle::Hand:
            SetCursor(m_hand);
            break;
        // The custom style ends here as well: the system cursor is hidden while drawCustom paints
        // the image in its place.
        default:
            SetCursor(nullptr);
            break;
        }
    }

    void CCursor::drawCustom()
    {
        if (m_state.style.load() != CursorStyle::Custom)
            return;
        // Puts the hotspot pixel under the mouse: mouse (200, 150) with hotspot (8, 4) draws the
        // image from (192, 146).
        const Point pos = Mouse::Pos() - m_state.hotspot;
        m_state.image.draw(Vec2(pos), Color(255, 255, 255, 255));
    }
}
