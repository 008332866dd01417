#pragma once
// An input component fed by the test: in place of the registry's own, it keeps the mouse position
// and the left button the test sets for the next frame, the keys of the frame before, and the
// device records the test fills in.
#include "engine/foundation/Mat3x2.hpp"
#include "engine/foundation/TransformStack.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn::test
{
    class InjectedInput : public IZarnetInput
    {
    public:
        // The state the next update reads: the previous frame's keys move to previous.
        void next(const Point& pos, bool leftDown)
        {
            for (int i = 0; i < 256; ++i)
                m_keyboard.previous[i] = m_keyboard.current[i];
            m_keyboard.current[1] = leftDown ? 1 : 0;
            m_mouse.previousPos = m_mouse.pos;
            m_mouse.clientPos = m_mouse.pos = pos;
            m_mouse.posF = Vec2(pos);
            m_mouse.cursorOverClient = true;
        }

        // The wheel steps the next update reads (positive toward the user).
        void wheel(int32 steps) { m_mouse.wheel = steps; }

        // The records the facades read, as the test fills them.
        KeyboardState& keys() { return m_keyboard; }
        std::vector<GamepadState>& pads() { return m_gamepads; }
        XInputBlock& controllers() { return m_xinputs; }

        void init() override {}
        // Frames keep what the test set.
        void update() override {}
        const MouseState& mouse() const override { return m_mouse; }
        const KeyboardState& keyboard() const override { return m_keyboard; }
        const PenTabletState& penTablet() const override { return m_pen; }
        const std::vector<GamepadState>& gamepads() const override { return m_gamepads; }
        const XInputBlock& xinputs() const override { return m_xinputs; }
        void pushCursorTransform(const Mat3x2&) override {}
        void popCursorTransform() override {}
        void setCursorTransform(const Mat3x2& m) override { m_mouse.transform = m; }
        const TransformStack& getCursorTransformStack() const override { return m_transforms; }
        void setCursorTransformStack(const TransformStack& stack) override { m_transforms = stack; }
        void updateCursorRay() override {}
        void onWheel(int32) override {}
        void onWheelH(int32) override {}
        void onTouch(const tagTOUCHINPUT*, uint32) override {}
        void onDeviceChange() override {}
        void onChar(uint32) override {}
        String getCharacters() const override { return String(); }
        void setVibration(uint32, uint16, uint16) override {}
        void setDeadZone(uint32, uint32, const DeadZone&) override {}
        void onKeyDown(uint8) override {}
        void onKeyUp(uint8) override {}

    private:
        MouseState m_mouse;
        KeyboardState m_keyboard;
        TransformStack m_transforms;
        PenTabletState m_pen;
        std::vector<GamepadState> m_gamepads;
        XInputBlock m_xinputs;
    };

    // Puts an InjectedInput into the registry for its lifetime (on the thread that serves the window).
    class InputInjection
    {
    public:
        InputInjection() : m_original(g_engine->input) { g_engine->input = &input; }
        ~InputInjection() { g_engine->input = m_original; }
        InputInjection(const InputInjection&) = delete;
        InputInjection& operator=(const InputInjection&) = delete;

        InjectedInput input;

    private:
        IZarnetInput* m_original;
    };
}
