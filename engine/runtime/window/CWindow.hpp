#pragma once
#include "engine/runtime/window/IZarnetWindow.hpp"

#include <atomic>

struct HICON__;

namespace zarn
{
    // The window's class name: the module path, which identifies a second running instance, unless
    // it would exceed the platform's 256-unit limit (255 units and the terminator); a longer path
    // gives "Zarnet App " followed by the MD5 of the lower-cased path, still one name per executable.
    String WindowClassNameFor(const String& modulePath);

    class CWindow final : public IZarnetWindow
    {
    public:
        ~CWindow() override;
        bool init() override;
        void show() override;
        bool update() override;
        int32 updateTaskbarRect() override;
        const WindowState& getState() const override { return m_state; }
        void setTitle(const String& title) override;
        bool setIcon(const Image& image) override;
        void setPos(const Point& pos) override;
        WindowHandle getHandle() const override { return m_window; }
        Point screenToClient(const Point& pos) const override;
        void minimize() override;
        void restore() override;
        void maximize() override;
        void setStyle(WindowType type) override;
        void resize(const Size& size, bool centre) override;
        void requestResizeUpdate() override { m_resizeRequested.store(true); }
        void requestDisplayUpdate() override { m_displayChangeRequested.store(true); }
        void destroyWindow() override;
        bool setDisplayMode(const Optional<Size>& size) override;
        void setFullScreenFlag(bool fullScreen) override { m_state.fullScreen = fullScreen; }
        void setBaseSize(const Size& size) override { m_baseSize = size; }
        Size getBaseSize() const override { return m_baseSize; }

    private:
        void updateBorder(bool sizeable);
        bool updateBounds();

        WindowHandle m_window = nullptr;
        HICON__* m_icon = nullptr;
        String m_className;
        // Written by the main thread (update, setStyle, resize, setPos) and by init() before it starts.
        WindowState m_state;
        Size m_baseSize{ 640, 480 };
        // Set by the window procedure on the UI thread, taken by update() on the main thread.
        std::atomic<bool> m_resizeRequested{ false };
        std::atomic<bool> m_displayChangeRequested{ false };
        bool m_displayModeChanged = false;
        // Updates left in which a window shown with no foreground window on the desktop claims it;
        // 0 for good once another window took the foreground from it.
        int m_foregroundClaims = 0;
        uint32 m_style = WindowStyle::Initial;
    };
}
