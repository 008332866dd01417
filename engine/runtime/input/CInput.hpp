#pragma once
#include "engine/runtime/input/IZarnetInput.hpp"
#include "engine/runtime/input/InputSampling.hpp"
#include "engine/foundation/TransformStack.hpp"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

struct HWND__;

namespace zarn
{
    // The input of one frame as a replay gives it: the virtual keys held (mouse buttons among
    // them), the cursor in client pixels and the wheel steps.
    struct ReplayFrame
    {
        std::vector<uint8> keysDown;
        Point clientPos;
        int32 wheel = 0;
    };

    // Called once per frame, on the main thread, in place of the platform's keyboard and mouse.
    using InputReplay = std::function<void(ReplayFrame& frame)>;

    class CInput final : public IZarnetInput
    {
    public:
        CInput();
        ~CInput() override;
        void init() override;
        void update() override;
        const MouseState& mouse() const override { return m_mouse; }
        const KeyboardState& keyboard() const override { return m_keyboard; }
        const PenTabletState& penTablet() const override { return m_pen; }
        const std::vector<GamepadState>& gamepads() const override { return m_gamepads; }
        const XInputBlock& xinputs() const override { return m_xinputs; }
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
        void setVibration(uint32 user, uint16 left, uint16 right) override;
        void setDeadZone(uint32 user, uint32 which, const DeadZone& zone) override;
        void onKeyDown(uint8 code) override { m_taps.down(code); }
        void onKeyUp(uint8 code) override { m_taps.up(code); }

        // Tests: the joystick functions the component calls from now on (the platform's by
        // default). Main thread only.
        void setJoystickApi(const JoystickApi& api) { m_joystickApi = api; }

        // Tests: the virtual keys held down in each of the coming frames, one list per frame,
        // added to what the platform reports (also while the window is in the background).
        // Main thread only.
        void queueKeyFrames(const std::vector<std::vector<uint8>>& frames);
        // Tests drive the program with a replay: from the next update on, every frame's keys,
        // buttons, cursor and wheel come from it, whatever the platform reports (the window need
        // not have the focus). An empty replay gives the platform back. Main thread only.
        void setReplay(InputReplay replay) { m_replay = std::move(replay); }

    private:
        void updateKeyboard();
        void updateMouse();

        HWND__* m_window = nullptr;
        MouseState m_mouse;
        TransformStack m_cursorTransforms;
        KeyboardState m_keyboard;
        PenTabletState m_pen;
        std::vector<GamepadState> m_gamepads;
        XInputBlock m_xinputs;
        JoystickApi m_joystickApi;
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
        // Noted by the window procedure, taken by the keyboard update (a lock of its own).
        KeyTaps m_taps;
        KeyTapCarry m_tapCarry; // main thread only: what the last sample left to the next
        InputReplay m_replay;     // main thread only
        ReplayFrame m_replayFrame; // the frame the replay gave last
    };
}
