#pragma once
#include "engine/runtime/IZarnetInput.hpp"
#include "engine/foundation/TransformStack.hpp"

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

struct HWND__;

namespace zarn
{
    class CInput final : public IZarnetInput
    {
    public:
        void init() override;
        void update() override;
        const MouseState& mouse() const override { return m_mouse; }
        const KeyboardState& keyboard() const override { return m_keyboard; }
        void pushCursorTransform(const Mat3x2& m) override;
        void popCursorTransform() override;
        void setCursorTransform(const Mat3x2& m) override;
        const TransformStack& getCursorTransformStack() const override { return m_cursorTransforms; }
        void setCursorTransformStack(const TransformStack& stack) override;
        void updateCursorRay() override;
        void onWheel(int32 step) override;
        void onWheelH(int32 step) override;
        void onTouch(const tagTOUCHINPUT* inputs, uint32 count) override;
        void onDeviceChange() override { m_deviceChanges.fetch_add(1); }
        void onChar(uint32 character) override;
        String getCharacters() const override;

        // Tests: the virtual keys held down in each of the coming frames, one list per frame,
        // added to what the platform reports (also while the window is in the background).
        // Main thread only.
        void queueKeyFrames(const std::vector<std::vector<uint8>>& frames);

    private:
        void updateKeyboard();
        void updateMouse();

        HWND__* m_window = nullptr;
        MouseState m_mouse;
        TransformStack m_cursorTransforms;
        KeyboardState m_keyboard;
        std::deque<std::vector<uint8>> m_queuedKeys; // main thread only
        // Appended by the window procedure (UI thread), taken by update() on the main thread.
        String m_typed;
        mutable std::mutex m_typedMutex;
        String m_characters; // main thread only, like everything not marked otherwise
        bool m_threadInputAttached = false;
        // Added to by the window procedure, exchanged with 0 by update().
        std::atomic<int32> m_wheelSteps{ 0 };
        std::atomic<int32> m_wheelHSteps{ 0 };
        std::atomic<int32> m_deviceChanges{ 0 };
    };
}
