#pragma once
#include "engine/graphics/cursor/IZarnetCursor.hpp"

struct HWND__;
struct HICON__;

namespace zarn
{
    class CCursor final : public IZarnetCursor
    {
    public:
        bool init() override;
        void setPos(const Point& clientPos) override;
        CursorState& getState() override { return m_state; }
        void setState(const CursorState& state) override { m_state = state; }
        void applyCursor() override;
        void drawCustom() override;

    private:
        HWND__* m_window = nullptr;
        CursorState m_state;
        // Shared system cursors, never destroyed; written once by init on the UI thread.
        HICON__* m_arrow = nullptr;
        HICON__* m_hand = nullptr;
    };
}
