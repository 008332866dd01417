#pragma once
// The input component: one snapshot per frame of the keyboard, the mouse and touch, fed between
// frames by the window procedure (wheel, characters, touch points, device changes).

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Mat3x2.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/TransformStack.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/runtime/input/InputDevices.hpp"
#include "engine/runtime/input/Stopwatch.hpp"
#include "engine/runtime/system/Vec3.hpp"

#include <mutex>
#include <vector>

// The platform's touch record, declared as windows.h declares it.
struct tagTOUCHINPUT;

namespace zarn
{
    // A key or button of a device: 0 keyboard and mouse buttons by virtual-key code,
    // 1 joystick gamepad, 2 XInput controller. Index 255 means no device.
    struct Key
    {
        uint8 device = 0;
        uint8 index = 0;
        uint8 code = 0;

        // Down in this frame.
        bool pressed() const;
        // Down in this frame and not in the previous one.
        bool clicked() const;
        // Down in the previous frame and not in this one.
        bool released() const;

        friend constexpr bool operator==(const Key&, const Key&) = default;
    };

    static_assert(sizeof(Key) == 3, "Key is passed as three bytes");

    // The left mouse button.
    inline constexpr Key MouseL{ 0, 0, 1 };

    struct KeyboardState
    {
        uint8 current[256] = {};  // 1 while the virtual key is down in this frame
        uint8 previous[256] = {}; // the same for the previous frame
        int32 durations[256] = {}; // held time in milliseconds
        Stopwatch watches[256];
        std::vector<uint8> downKeys; // codes of the any-key list down now or in the previous frame
        bool anyClicked = false;
        bool anyPressed = false;
        bool anyReleased = false;
    };

    // A touch point as the last WM_TOUCH delivered it.
    struct RawTouch
    {
        int32 clientX = 0;
        int32 clientY = 0;
        int32 screenX = 0;
        int32 screenY = 0;
        int32 id = 0;
    };

    // A touch point of this frame; the previous positions are those of the same id a frame ago.
    struct TouchPoint
    {
        Point client;
        Point screen;
        Optional<Point> previousClient;
        Optional<Point> previousScreen;
        int32 id = 0;
    };

    struct MouseState
    {
        Mat3x2 transform; // the cursor transform: the game's coordinates to client pixels
        Mat3x2 inverse;
        Point clientPos;
        Point screenPos;
        Point previousClientPos;
        Point previousScreenPos;
        Point midClientPos; // between the previous and the current position
        Point pos;          // clientPos through the inverse transform
        Vec2 posF;
        Point previousPos;
        Vec2 previousPosF;
        Point midPos;
        Vec2 midPosF;
        int32 wheel = 0; // steps of this frame; positive toward the user
        int32 wheelH = 0;
        Optional<int32> followedTouch; // the touch that drives the cursor
        std::vector<RawTouch> rawTouches;
        std::vector<TouchPoint> touches;
        // Guards rawTouches and followedTouch: written by the window procedure (UI thread).
        mutable std::mutex touchMutex;
        Ray cursorRay{ { 0.0, 4.0, -16.0 }, { 0.0, 0.0, 1.0 } };
        bool cursorOverClient = false;
        bool touchSupported = false;
    };

    class IZarnetInput
    {
    public:
        virtual ~IZarnetInput() = default;
        // UI thread, during start-up.
        virtual void init() = 0;
        // Main thread, once per frame: takes the new snapshot.
        virtual void update() = 0;
        virtual const MouseState& mouse() const = 0;
        virtual const KeyboardState& keyboard() const = 0;
        virtual const PenTabletState& penTablet() const = 0;
        virtual const std::vector<GamepadState>& gamepads() const = 0;
        virtual const XInputBlock& xinputs() const = 0;
        virtual void pushCursorTransform(const Mat3x2& m) = 0;
        virtual void popCursorTransform() = 0;
        virtual void setCursorTransform(const Mat3x2& m) = 0;
        // The whole cursor-transform stack, for the frame's overlays to put back as they found it.
        virtual const TransformStack& getCursorTransformStack() const = 0;
        virtual void setCursorTransformStack(const TransformStack& stack) = 0;
        virtual void updateCursorRay() = 0;
        // UI thread (window procedure): +1 or -1 per wheel message.
        virtual void onWheel(int32 step) = 0;
        virtual void onWheelH(int32 step) = 0;
        virtual void onTouch(const tagTOUCHINPUT* inputs, uint32 count) = 0;
        virtual void onDeviceChange() = 0;
        virtual void onChar(uint32 character) = 0;
        // The characters typed during the last frame.
        virtual String getCharacters() const = 0;
        // XInput motor speeds of a user (0-3); nothing without XInput.
        virtual void setVibration(uint32 user, uint16 left, uint16 right) = 0;
        // The dead zone of a user (0-3): which 0 left trigger, 1 right trigger, 2 left thumb,
        // 3 right thumb. Indices beyond those and zones with outer <= inner are refused.
        virtual void setDeadZone(uint32 user, uint32 which, const DeadZone& zone) = 0;
        // UI thread (window procedure): a key or mouse button went down or up (virtual-key code),
        // so that a press and release both between two updates still read as one click.
        virtual void onKeyDown(uint8 code) = 0;
        virtual void onKeyUp(uint8 code) = 0;
    };
}
