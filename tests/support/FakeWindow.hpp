#pragma once
// A stand-in for the window component: a client size the test sets, and the handle of a window of
// the test's own (or none) for the components that talk to a real window.

#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"

namespace zarn::test
{
    class FakeWindow final : public IZarnetWindow
    {
    public:
        explicit FakeWindow(WindowHandle handle = nullptr) : m_handle(handle) {}

        bool init() override { return true; }
        void show() override {}
        bool update() override { return true; }
        int32 updateTaskbarRect() override { return 0; }
        const WindowState& getState() const override { return state; }
        void setTitle(const String&) override {}
        bool setIcon(const Image&) override { return false; }
        void setPos(const Point&) override {}
        WindowHandle getHandle() const override { return m_handle; }
        Point screenToClient(const Point& pos) const override { return pos; }
        void minimize() override {}
        void restore() override {}
        void maximize() override {}
        void setStyle(WindowType) override {}
        void resize(const Size& size, bool) override
        {
            state.clientWidth = size.width;
            state.clientHeight = size.height;
        }
        void requestResizeUpdate() override {}
        void requestDisplayUpdate() override {}
        void destroyWindow() override {}
        bool setDisplayMode(const Optional<Size>&) override { return false; }
        void setFullScreenFlag(bool) override {}
        void setBaseSize(const Size&) override {}
        Size getBaseSize() const override { return Size{ state.clientWidth, state.clientHeight }; }

        WindowState state;

    private:
        WindowHandle m_handle;
    };
}
