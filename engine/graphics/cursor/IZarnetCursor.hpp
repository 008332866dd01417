#pragma once
// The cursor component (registry slot 40): what the mouse cursor looks like over the client area
// (the system arrow, the system hand, or an image the engine draws itself), and moving it.
// Every call is made on the main thread, except applyCursor, which the window procedure makes
// on the UI thread and which only reads the style.

#include <atomic>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/objects/Texture.hpp"

namespace zarn
{
    // 0 the system arrow, 1 the system hand, 2 the image drawn by the engine; any other value
    // hides the system cursor and draws nothing.
    enum CursorStyle : int32
    {
        Arrow = 0,
        Hand = 1,
        Custom = 2,
    };

    struct CursorState
    {
        CursorState() = default;
        CursorState(const CursorState& other) : style(other.style.load()), image(other.image), hotspot(other.hotspot) {}
        CursorState& operator=(const CursorState& other)
        {
            style.store(other.style.load());
            image = other.image;
            hotspot = other.hotspot;
            return *this;
        }

        // Written on the main thread, read by the window procedure on the UI thread.
        std::atomic<int32> style{ CursorStyle::Arrow };
        // Drawn for the custom style; the null texture with an empty uv rectangle and no size at first.
        TextureRegion image{ Texture(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0, 0.0 };
        // The pixel of the image that sits at the mouse position.
        Point hotspot;
    };

    class IZarnetCursor
    {
    public:
        virtual ~IZarnetCursor() = default;

        // UI thread, during start-up, once the window exists: takes the window and loads the
        // system arrow and hand. The result is not used.
        virtual bool init() = 0;

        // Moves the cursor to a client point, only while the window is in the foreground.
        virtual void setPos(const Point& clientPos) = 0;

        virtual CursorState& getState() = 0;

        // Copies style, image (sharing the texture) and hotspot.
        virtual void setState(const CursorState& state) = 0;

        // UI thread, for WM_SETCURSOR over the client area: sets the arrow, the hand or no cursor.
        virtual void applyCursor() = 0;

        // Once per frame, after the GUI: the custom image at the mouse position minus the hotspot.
        virtual void drawCustom() = 0;
    };
}
