#pragma once
// The records of the optional input devices the input component owns: the pen tablet (Wintab),
// joystick gamepads (the WinMM joystick functions) and XInput controllers. The platform records
// are declared here with the platform's layouts, so that this header needs no windows.h; the
// implementation checks them against the toolchain's own declarations.

#include "engine/foundation/Types.hpp"
#include "engine/runtime/input/Stopwatch.hpp"
#include "engine/runtime/devices/WintabApi.hpp"

#include <vector>

struct HINSTANCE__;

namespace zarn
{
    // JOYINFOEX: the last joyGetPosEx result.
    struct JoyInfo
    {
        uint32 dwSize;
        uint32 dwFlags;
        uint32 dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;
        uint32 dwButtons;
        uint32 dwButtonNumber;
        uint32 dwPOV;
        uint32 dwReserved1, dwReserved2;
    };
    static_assert(sizeof(JoyInfo) == 52, "JOYINFOEX");

    // JOYCAPSW: the last joyGetDevCapsW result.
    struct JoyCaps
    {
        uint16 wMid, wPid;
        wchar_t szPname[32];
        uint32 wXmin, wXmax, wYmin, wYmax, wZmin, wZmax;
        uint32 wNumButtons, wPeriodMin, wPeriodMax;
        uint32 wRmin, wRmax, wUmin, wUmax, wVmin, wVmax;
        uint32 wCaps, wMaxAxes, wNumAxes, wMaxButtons;
        wchar_t szRegKey[32];
        wchar_t szOEMVxD[260];
    };
    static_assert(sizeof(JoyCaps) == 728, "JOYCAPSW");

    // XINPUT_STATE: packet number and the gamepad's buttons, triggers and thumb sticks.
    struct XInputPad
    {
        uint32 dwPacketNumber;
        uint16 wButtons;
        uint8 bLeftTrigger, bRightTrigger;
        int16 sThumbLX, sThumbLY, sThumbRX, sThumbRY;
    };
    static_assert(sizeof(XInputPad) == 16, "XINPUT_STATE");

    enum class DeadZoneType : int32
    {
        None = 0,
        IndependentAxes = 1,
        Circular = 2,
    };

    struct DeadZone
    {
        double inner = 0.0;
        double outer = 1.0;
        DeadZoneType type = DeadZoneType::None; // the trigger zones treat every type but None alike
    };

    struct PenTabletState
    {
        HINSTANCE__* library = nullptr; // "Wintab32.dll"
        wintab::HCTX context = nullptr; // null until opened
        wintab::WTInfoWFn WTInfoW = nullptr;
        wintab::WTCloseFn WTClose = nullptr;
        wintab::WTOpenWFn WTOpenW = nullptr;
        wintab::WTQueueSizeSetFn WTQueueSizeSet = nullptr;
        wintab::WTPacketsGetFn WTPacketsGet = nullptr;
        int32 maxPressure = 0;
        int32 maxAzimuth = 0;
        int32 maxAltitude = 0;
        double pressure = 0.0; // 0 to 1
        int32 azimuth = 0;     // as the tablet reports them
        int32 altitude = 0;
        bool libraryLoaded = false; // all five entry points found
        bool hasPressure = false;
        bool ready = false; // context open and queue set
        bool loadTried = false;
    };

    struct GamepadState
    {
        JoyInfo info{};
        int32 buttonDurations[16] = {};
        Stopwatch buttonWatches[16];
        JoyCaps caps{};
        double axes[6] = {}; // X, Y, Z, R, U, V in -1 to 1
        bool previousPov[4] = {}; // up, right, down, left
        bool pov[4] = {};
        int32 povDurations[4] = {};
        Stopwatch povWatches[4];
        uint32 previousButtons = 0;
        bool connected = false;
    };

    struct XInputState
    {
        XInputPad state{};
        int32 buttonDurations[16] = {};
        Stopwatch buttonWatches[16];
        double leftTrigger = 0.0, rightTrigger = 0.0; // 0 to 1
        double leftThumbX = 0.0, leftThumbY = 0.0, rightThumbX = 0.0, rightThumbY = 0.0; // -1 to 1
        DeadZone leftTriggerZone, rightTriggerZone, leftThumbZone, rightThumbZone;
        uint32 previousButtons = 0;
        bool connected = false;
    };

    using XInputGetStateFn = uint32(__stdcall*)(uint32 user, XInputPad* state);
    using XInputSetStateFn = uint32(__stdcall*)(uint32 user, void* vibration);
    using XInputGetCapabilitiesFn = uint32(__stdcall*)(uint32 user, uint32 flags, void* capabilities);

    struct XInputBlock
    {
        HINSTANCE__* library = nullptr;
        XInputGetStateFn XInputGetState = nullptr;
        XInputSetStateFn XInputSetState = nullptr;
        XInputGetCapabilitiesFn XInputGetCapabilities = nullptr;
        XInputState controllers[4];
        bool available = false;
    };

    // The WinMM joystick functions, a table so that the joystick rules can be driven without a
    // joystick (the platform's own functions by default).
    struct JoystickApi
    {
        uint32(__stdcall* getNumDevs)() = nullptr;
        uint32(__stdcall* getPosEx)(uint32 id, JoyInfo* info) = nullptr;
        uint32(__stdcall* getDevCaps)(uintptr_t id, JoyCaps* caps, uint32 size) = nullptr;

        static JoystickApi Platform();
    };

    // The one-value dead zone: the value moved toward 0 by inner, scaled by 1 / (outer - inner) and
    // clamped to -1..1; 0 inside the zone; type None leaves it.
    double ApplyDeadZone(double v, const DeadZone& zone);
    // The stick's zone on its pair: per axis, or (any other type) on the squared length.
    void ApplyStickDeadZone(double& x, double& y, const DeadZone& zone);
    // A zone the component accepts: finite bounds with outer above inner.
    bool IsUsableDeadZone(const DeadZone& zone);

    // A raw axis position in -1..1 for the range min..max; 0 when min = max.
    double NormalizeAxis(uint32 pos, uint32 min, uint32 max);
    // A thumb value in -1..1: -32768 gives -1, 32767 gives 1.
    double NormalizeThumb(int16 value);
    // The hat directions up, right, down, left of a POV value (hundredths of a degree).
    void DecodePov(uint32 pov, bool directions[4]);

    // One frame of a button or hat direction: runs its stopwatch and fills its duration.
    void TimeButton(bool now, bool before, Stopwatch& watch, int32& duration, uint32 nowMs);

    // The joysticks: init finds the pads and polls them once; update polls the connected ones,
    // and all of them on a frame with a device change.
    void InitJoysticks(std::vector<GamepadState>& pads, const JoystickApi& api, uint32 nowMs);
    void UpdateJoysticks(std::vector<GamepadState>& pads, const JoystickApi& api, bool deviceChanged, uint32 nowMs);

    // XInput: loads the library and polls once; update polls connected controllers, and all of
    // them on a frame with a device change.
    void InitXInput(XInputBlock& block, uint32 nowMs);
    void UpdateXInput(XInputBlock& block, bool deviceChanged, uint32 nowMs);
    void FreeXInput(XInputBlock& block);
    // The zone setDeadZone stores into: which 0 left trigger, 1 right trigger, 2 left thumb,
    // 3 right thumb of user 0-3; null for any other user or which.
    DeadZone* FindDeadZone(XInputBlock& block, uint32 user, uint32 which);

    // The pen tablet: loads Wintab once and opens a context on the window; update reads one packet.
    void InitPenTablet(PenTabletState& pen, struct HWND__* window);
    void UpdatePenTablet(PenTabletState& pen, struct HWND__* window, bool deviceChanged);
    void ClosePenTablet(PenTabletState& pen);
    // The packet's pressure over the axis maximum, clamped to 0..1.
    double PenPressure(uint32 packetPressure, int32 maxPressure);
}
