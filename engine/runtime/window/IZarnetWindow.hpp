#pragma once
// The application's one top-level window: its record of geometry and state, and the operations
// the other components and the Window facade call.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

// The platform's window handle type, declared as windows.h declares it.
struct HWND__;

namespace zarn
{
    class Image;

    using WindowHandle = HWND__*;

    // Bit 0 always set; bit 1 caption and border; bit 2 a sizeable frame.
    enum class WindowType : int32
    {
        NoFrame = 1,
        Fixed = 3,
        Sizeable = 7,
    };

    namespace WindowStyle
    {
        constexpr uint32 NoFrame = 0x96020000;  // popup, visible, clip siblings/children, minimise box
        constexpr uint32 Fixed = 0x16CA0000;    // visible, clip siblings/children, caption, system menu, minimise box
        constexpr uint32 Sizeable = 0x16CF0000; // Fixed plus a thick frame and a maximise box
        constexpr uint32 Initial = 0x06CA0000;  // Fixed without WS_VISIBLE: hidden until the first frame
    }

    // The window's geometry and state as the last update saw it.
    struct WindowState
    {
        int32 clientWidth = 640;
        int32 clientHeight = 480;
        int32 frameWidth = 0; // outer size of the window
        int32 frameHeight = 0;
        int32 screenWidth = 0; // SM_CXSCREEN, SM_CYSCREEN
        int32 screenHeight = 0;
        double dpiScale = 1.0; // the desktop's applied DPI / 96
        int32 windowX = 0;     // outer top-left corner in screen coordinates
        int32 windowY = 0;
        int32 borderWidth = 0;
        int32 borderHeight = 0;
        int32 titleBarHeight = 0; // caption height plus borderHeight
        int32 taskbarLeft = 0;
        int32 taskbarTop = 0;
        int32 taskbarWidth = 0;
        int32 taskbarHeight = 0;
        int32 taskbarEdge = 0; // 0 bottom, 1 left, 2 top, 3 right
        int32 windowType = static_cast<int32>(WindowType::Fixed);
        bool fullScreen = false;
        bool displayChanged = false; // a display change was reported before the last update
        bool cursorOverClient = false;
        bool cursorOverWindow = false;
        bool minimized = false;
        bool maximized = false;
        bool foreground = false;
        bool resizePending = false; // working flag of update(), never true outside it
        String title = L"Zarnet App";
    };

    class IZarnetWindow
    {
    public:
        virtual ~IZarnetWindow() = default;
        // UI thread, during start-up: registers the class and creates the hidden window.
        virtual bool init() = 0;
        virtual void show() = 0;
        // Main thread, once per frame: refreshes the record and follows a resize; false ends the frame.
        virtual bool update() = 0;
        // Refreshes the taskbar fields; returns taskbarEdge.
        virtual int32 updateTaskbarRect() = 0;
        virtual const WindowState& getState() const = 0;
        virtual void setTitle(const String& title) = 0;
        virtual bool setIcon(const Image& image) = 0;
        virtual void setPos(const Point& pos) = 0;
        virtual WindowHandle getHandle() const = 0;
        virtual Point screenToClient(const Point& pos) const = 0;
        virtual void minimize() = 0;
        virtual void restore() = 0;
        virtual void maximize() = 0;
        virtual void setStyle(WindowType type) = 0;
        virtual void resize(const Size& size, bool centre) = 0;
        // Called by the window procedure (UI thread); taken by update() on the main thread.
        virtual void requestResizeUpdate() = 0;
        virtual void requestDisplayUpdate() = 0;
        virtual void destroyWindow() = 0;
        virtual bool setDisplayMode(const Optional<Size>& size) = 0;
        virtual void setFullScreenFlag(bool fullScreen) = 0;
        virtual void setBaseSize(const Size& size) = 0;
        virtual Size getBaseSize() const = 0;
    };
}
