// The optional input devices: pen tablet, joystick gamepads and XInput controllers.
#include <windows.h>
#include <mmsystem.h>
#include <xinput.h>

#include "engine/runtime/input/InputDevices.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zarn
{
    // The wrappers below cast JoyInfo and JoyCaps pointers to the platform's structures, so size
    // and member offsets must agree or the driver would write into the wrong fields.
    static_assert(sizeof(JoyInfo) == sizeof(JOYINFOEX) && offsetof(JoyInfo, dwPOV) == offsetof(JOYINFOEX, dwPOV));
    static_assert(sizeof(JoyCaps) == sizeof(JOYCAPSW) && offsetof(JoyCaps, wCaps) == offsetof(JOYCAPSW, wCaps)
                  && offsetof(JoyCaps, szRegKey) == offsetof(JOYCAPSW, szRegKey));
    // XInputGetState fills an XInputPad directly, so its layout must match XINPUT_STATE down to
    // the last thumb axis.
    static_assert(sizeof(XInputPad) == sizeof(XINPUT_STATE)
                  && offsetof(XInputPad, sThumbRY) == offsetof(XINPUT_STATE, Gamepad.sThumbRY));

    namespace
    {
        // Catalogue messages.
        constexpr uint32 PenNoLibrary = 96;
        constexpr uint32 PenNoContext = 97;
        constexpr uint32 PenNoPressure = 98;
        constexpr uint32 PenNoOrientation = 99;
        constexpr uint32 PenReady = 100;
        constexpr uint32 PenPressureLevels = 101;
        constexpr uint32 XInputNoLibrary = 103;
        constexpr uint32 XInputAvailable = 106;
        constexpr uint32 XInputNoFunctions = 107;
        constexpr uint32 XInputConnected = 108;
        constexpr uint32 XInputDisconnected = 109;
        constexpr uint32 GamepadNone = 111;
        constexpr uint32 GamepadAvailable = 112;
        constexpr uint32 GamepadConnected = 113;
        constexpr uint32 GamepadDisconnected = 114;

        template <class F>
        F Entry(HMODULE module, const char* name)
        {
            // GetProcAddress gives null for a name the library does not export. The null passes
            // through the cast, so callers test the pointer before relying on it.
            return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        }

        String Number(uint64 value) { return Format(value); }
    }

    // Dead zones and value mapping.

    double ApplyDeadZone(double v, const DeadZone& zone)
    {
        if (zone.type == DeadZoneType::None)
            return v;
        double shifted = 0.0;
        if (v < -zone.inner)
            shifted = v + zone.inner;
        else if (v > zone.inner)
            shifted = v - zone.inner;
        else
            return 0.0;
        // Rescales what lies beyond the inner edge so that the value starts at 0 there instead of
        // jumping. With inner 0.2 and outer 1.0, 0.6 gives 0.4 / 0.8 = 0.5, and -0.1 has already
        // returned 0. The divisor must be positive, which IsUsableDeadZone tests.
        return std::clamp(shifted / (zone.outer - zone.inner), -1.0, 1.0);
    }

    // Changes x and y in place. IndependentAxes cuts each axis by itself, which can pull a slanted
    // push onto one axis; the default case scales both by one factor and so keeps the direction
    // until the clamp.
    void ApplyStickDeadZone(double& x, double& y, const DeadZone& zone)
    {
        switch (zone.type)
        {
        case DeadZoneType::None:
            return;
        case DeadZoneType::IndependentAxes:
            x = ApplyDeadZone(x, zone);
            y = ApplyDeadZone(y, zone);
            return;
        default:
        {
            // The zone is measured on the squared length, not on the length.
            const double s = x * x + y * y;
            // Because s is a square, an inner edge of 0.2 is passed at a deflection of about
            // 0.447, not 0.2.
            const double e = ApplyDeadZone(s, zone);
            // With inner 0.2 and outer 1.0, x = 0.6 and y = 0 give s = 0.36, e = 0.2 and f of
            // about 0.556, so x becomes about 0.334. Testing e first also avoids 0 / 0 for a
            // centred stick. The factor 1.001 lifts the result slightly, and the clamps below take
            // off any excess.
            const double f = e > 0.0 ? e / s * 1.001 : 0.0;
            x = std::clamp(x * f, -1.0, 1.0);
            y = std::clamp(y * f, -1.0, 1.0);
            return;
        }
        }
    }

    bool IsUsableDeadZone(const DeadZone& zone)
    {
        // The strict comparison keeps the divisor in ApplyDeadZone above zero. NaN and infinity
        // are refused separately, as an infinite outer edge would pass the comparison.
        return std::isfinite(zone.inner) && std::isfinite(zone.outer) && zone.outer > zone.inner;
    }

    double NormalizeAxis(uint32 pos, uint32 min, uint32 max)
    {
        // An axis without a range reads as centred; the division below would otherwise be by zero.
        if (max == min)
            return 0.0;
        // In double: min + max of two UINTs can overflow.
        const double lo = min, hi = max;
        // Maps min to -1, the middle to 0 and max to 1: for 0 to 65535, position 65535 gives
        // 32767.5 * 2 / 65535 = 1. The result is not clamped, so a position outside the reported
        // range goes beyond 1 or -1.
        return (static_cast<double>(pos) - (lo + hi) * 0.5) * 2.0 / (hi - lo);
    }

    // The half step makes the uneven int16 range symmetric: -32768 gives -1 and 32767 gives 1. A
    // raw 0 therefore becomes about 0.000015 and not exactly 0, which a dead zone removes.
    double NormalizeThumb(int16 value) { return (value + 0.5) * 2.0 / 65535.0; }

    // The angle is in hundredths of a degree, clockwise from up; the directions are up, right,
    // down, left. The ranges overlap so that diagonals set two flags: 4500 is up and right, 9000
    // right alone, 31500 up and left. The centred value 65535 lies outside them all and sets none.
    void DecodePov(uint32 p, bool directions[4])
    {
        directions[0] = p < 9000 || (27000 < p && p <= 36000);
        directions[1] = 1 <= p && p <= 17999;
        directions[2] = 9001 <= p && p <= 26999;
        directions[3] = 18001 <= p && p <= 35999;
    }

    // Called once per frame and button with this frame's and the last frame's state. While the
    // button is up in both frames nothing changes, so the last duration stays readable.
    void TimeButton(bool now, bool before, Stopwatch& watch, int32& duration, uint32 nowMs)
    {
        if (now && before)
        {
            duration = watch.elapsed(nowMs);
        }
        else if (now)
        {
            // The first frame of a press counts as 0 ms; time accumulates from the next held frame
            // on.
            watch.start(nowMs);
            duration = 0;
        }
        else if (before)
        {
            watch.reset(); // the duration keeps the length of the press
        }
    }

    // Joysticks.

    namespace
    {
        uint32 __stdcall PlatformNumDevs() { return static_cast<uint32>(joyGetNumDevs()); }

        uint32 __stdcall PlatformPosEx(uint32 id, JoyInfo* info)
        {
            // The cast relies on the layout checks at the top. The caller must have set dwSize and
            // dwFlags, which joyGetPosEx reads as input.
            return static_cast<uint32>(joyGetPosEx(id, reinterpret_cast<JOYINFOEX*>(info)));
        }

        uint32 __stdcall PlatformDevCaps(uintptr_t id, JoyCaps* caps, uint32 size)
        {
            return static_cast<uint32>(joyGetDevCapsW(id, reinterpret_cast<JOYCAPSW*>(caps), size));
        }
    }

    JoystickApi JoystickApi::Platform()
    {
        JoystickApi api;
        api.getNumDevs = &PlatformNumDevs;
        api.getPosEx = &PlatformPosEx;
        api.getDevCaps = &PlatformDevCaps;
        return api;
    }

    void InitJoysticks(std::vector<GamepadState>& pads, const JoystickApi& api, uint32 nowMs)
    {
        pads.clear();
        // joyGetNumDevs counts the slots the driver supports, not the pads plugged in. Each slot
        // gets an entry, and its index in the vector is the joystick id.
        const uint32 n = api.getNumDevs ? api.getNumDevs() : 0;
        if (n == 0)
        {
            LogByIndex(LogLevel::Info, GamepadNone);
            return;
        }
        LogByIndex(LogLevel::Info, GamepadAvailable, Number(n));
        pads.resize(n);
        // Passing true for the device change makes the fresh entries, none of them connected yet,
        // be polled at once.
        UpdateJoysticks(pads, api, true, nowMs);
    }

    namespace
    {
        void ResetPadWatches(GamepadState& pad)
        {
            for (Stopwatch& watch : pad.buttonWatches)
                watch.reset();
            for (Stopwatch& watch : pad.povWatches)
                watch.reset();
        }

        // Needs info and caps freshly filled for this id, and the previous buttons and directions
        // already saved; UpdateJoysticks sees to both.
        void ReadPad(GamepadState& pad, uint32 id, uint32 nowMs)
        {
            if (!pad.connected)
            {
                // The search is bounded by the array, so a name that fills it without a terminator
                // still ends at its last element.
                String name(pad.caps.szPname, std::find(std::begin(pad.caps.szPname), std::end(pad.caps.szPname), L'\0'));
                LogByIndex(LogLevel::Info, GamepadConnected, Number(id), name, Number(pad.caps.wNumButtons));
                pad.connected = true;
            }
            const JoyCaps& c = pad.caps;
            const JoyInfo& i = pad.info;
            pad.axes[0] = NormalizeAxis(i.dwXpos, c.wXmin, c.wXmax);
            pad.axes[1] = NormalizeAxis(i.dwYpos, c.wYmin, c.wYmax);
            // The axes from here on are optional. One the device does not report as present reads
            // 0, whatever its position field holds.
            pad.axes[2] = (c.wCaps & JOYCAPS_HASZ) ? NormalizeAxis(i.dwZpos, c.wZmin, c.wZmax) : 0.0;
            pad.axes[3] = (c.wCaps & JOYCAPS_HASR) ? NormalizeAxis(i.dwRpos, c.wRmin, c.wRmax) : 0.0;
            pad.axes[4] = (c.wCaps & JOYCAPS_HASU) ? NormalizeAxis(i.dwUpos, c.wUmin, c.wUmax) : 0.0;
            pad.axes[5] = (c.wCaps & JOYCAPS_HASV) ? NormalizeAxis(i.dwVpos, c.wVmin, c.wVmax) : 0.0;
            // Only the lowest 16 bits of dwButtons are timed, though the field has room for 32.
            for (int b = 0; b < 16; ++b)
            {
                const uint32 mask = 1u << b;
                TimeButton((i.dwButtons & mask) != 0, (pad.previousButtons & mask) != 0, pad.buttonWatches[b],
                           pad.buttonDurations[b], nowMs);
            }
            // Without a hat the field must not be decoded: a cleared dwPOV of 0 would read as up
            // held.
            if (c.wCaps & JOYCAPS_HASPOV)
                DecodePov(i.dwPOV, pad.pov);
            else
                std::fill(std::begin(pad.pov), std::end(pad.pov), false);
            for (int d = 0; d < 4; ++d)
                TimeButton(pad.pov[d], pad.previousPov[d], pad.povWatches[d], pad.povDurations[d], nowMs);
        }
    }

    void UpdateJoysticks(std::vector<GamepadState>& pads, const JoystickApi& api, bool deviceChanged, uint32 nowMs)
    {
        for (size_t index = 0; index < pads.size(); ++index)
        {
            GamepadState& pad = pads[index];
            const uint32 id = static_cast<uint32>(index);
            // The last frame's state must be saved before info is cleared and pov is overwritten,
            // as presses and releases are found by comparing the two.
            std::copy(std::begin(pad.pov), std::end(pad.pov), std::begin(pad.previousPov));
            pad.previousButtons = pad.info.dwButtons;
            pad.info = JoyInfo{};
            pad.caps = JoyCaps{};
            // joyGetPosEx needs the structure size and the wanted fields set before the call, so
            // both follow the clearing.
            pad.info.dwSize = sizeof(JoyInfo);
            pad.info.dwFlags = JOY_RETURNALL;
            // An empty slot is asked again only after a device change, while a connected pad is
            // polled on every call.
            const bool poll = pad.connected || deviceChanged;
            // A pad counts as present only if both calls succeed, since the axes cannot be scaled
            // without the ranges in caps.
            if (poll && api.getPosEx(id, &pad.info) == JOYERR_NOERROR
                && api.getDevCaps(id, &pad.caps, sizeof(JoyCaps)) == JOYERR_NOERROR)
            {
                ReadPad(pad, id, nowMs);
            }
            else if (pad.connected)
            {
                // Logged once per loss, because connected turns false below and this branch is
                // then skipped.
                LogByIndex(LogLevel::Info, GamepadDisconnected, Number(id));
                ResetPadWatches(pad);
                // An unplugged pad must not keep steering or holding.
                std::fill(std::begin(pad.axes), std::end(pad.axes), 0.0);
                std::fill(std::begin(pad.pov), std::end(pad.pov), false);
                pad.connected = false;
            }
        }
    }

    // XInput.

    void InitXInput(XInputBlock& block, uint32 nowMs)
    {
        // The newer library is tried first, and xinput9_1_0.dll serves where it cannot be loaded.
        block.library = LoadDeviceLibrary(L"xinput1_4.dll");
        if (!block.library)
            block.library = LoadDeviceLibrary(L"xinput9_1_0.dll");
        if (!block.library)
        {
            LogByIndex(LogLevel::Info, XInputNoLibrary);
            return;
        }
        // The library answers from a device thread of its own, which Wine's signals its end and
        // only then leaves the library's code: an unload right after that signal pulls the code
        // from under it (a page fault at the end of a run, on a loaded machine). Pinned, the
        // library stays until the process ends, and FreeXInput only drops this reference. Should
        // the pin fail, the library unloads as before.
        HMODULE pinned = nullptr;
        // With the from-address flag the second argument is an address inside the module instead
        // of a name. A module handle is the module's base address, so this pins the very library
        // just loaded.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(block.library), &pinned);
        block.XInputGetState = Entry<XInputGetStateFn>(block.library, "XInputGetState");
        block.XInputSetState = Entry<XInputSetStateFn>(block.library, "XInputSetState");
        block.XInputGetCapabilities = Entry<XInputGetCapabilitiesFn>(block.library, "XInputGetCapabilities");
        // All three functions are required. On this return available stays unset while the library
        // remains held until FreeXInput.
        if (!block.XInputGetState || !block.XInputSetState || !block.XInputGetCapabilities)
        {
            LogByIndex(LogLevel::Info, XInputNoFunctions);
            return;
        }
        // Must be set before the first update, which returns at once for an unavailable block.
        block.available = true;
        LogByIndex(LogLevel::Info, XInputAvailable);
        UpdateXInput(block, true, nowMs);
    }

    void UpdateXInput(XInputBlock& block, bool deviceChanged, uint32 nowMs)
    {
        if (!block.available)
            return;
        for (uint32 user = 0; user < 4; ++user)
        {
            XInputState& pad = block.controllers[user];
            // Every frame, so that a controller gone since does not keep its last buttons there.
            pad.previousButtons = pad.state.wButtons;
            if (!pad.connected && !deviceChanged)
                continue;
            // Read into a local, so the stored state is replaced only after the result is known.
            XInputPad read{};
            const uint32 result = block.XInputGetState(user, &read);
            if (result != ERROR_SUCCESS)
            {
                if (pad.connected)
                    LogByIndex(LogLevel::Info, XInputDisconnected, Number(user));
                pad.connected = false;
                for (Stopwatch& watch : pad.buttonWatches)
                    watch.reset();
                // Clearing the state while previousButtons still holds the old bits makes held
                // buttons read as released in this frame; the next frame copies the zeros.
                pad.state = XInputPad{};
                pad.leftTrigger = pad.rightTrigger = 0.0;
                pad.leftThumbX = pad.leftThumbY = pad.rightThumbX = pad.rightThumbY = 0.0;
                continue;
            }
            if (!pad.connected)
                LogByIndex(LogLevel::Info, XInputConnected, Number(user));
            pad.connected = true;
            pad.state = read;
            for (int b = 0; b < 16; ++b)
            {
                const uint32 mask = 1u << b;
                TimeButton((read.wButtons & mask) != 0, (pad.previousButtons & mask) != 0, pad.buttonWatches[b],
                           pad.buttonDurations[b], nowMs);
            }
            // The byte becomes 0 to 1 before the zone applies, as zones are given in that scale.
            // With inner 0.1 and outer 1.0, 128 gives 0.502 and then about 0.447.
            pad.leftTrigger = ApplyDeadZone(read.bLeftTrigger / 255.0, pad.leftTriggerZone);
            pad.rightTrigger = ApplyDeadZone(read.bRightTrigger / 255.0, pad.rightTriggerZone);
            pad.leftThumbX = NormalizeThumb(read.sThumbLX);
            pad.leftThumbY = NormalizeThumb(read.sThumbLY);
            pad.rightThumbX = NormalizeThumb(read.sThumbRX);
            pad.rightThumbY = NormalizeThumb(read.sThumbRY);
            // Both axes must be normalized by now, since the zone may need them together for the
            // squared length.
            ApplyStickDeadZone(pad.leftThumbX, pad.leftThumbY, pad.leftThumbZone);
            ApplyStickDeadZone(pad.rightThumbX, pad.rightThumbY, pad.rightThumbZone);
        }
    }

    DeadZone* FindDeadZone(XInputBlock& block, uint32 user, uint32 which)
    {
        if (user >= 4 || which >= 4)
            return nullptr;
        XInputState& pad = block.controllers[user];
        // The order of this table defines the meaning of which: left trigger, right trigger, left
        // thumb, right thumb.
        DeadZone* zones[4] = { &pad.leftTriggerZone, &pad.rightTriggerZone, &pad.leftThumbZone, &pad.rightThumbZone };
        // Points into the block itself, so a write through it takes effect at the next update. The
        // caller must check for null and validate the new zone.
        return zones[which];
    }

    void FreeXInput(XInputBlock& block)
    {
        if (block.library)
            FreeLibrary(block.library);
        // Clearing the handle makes a second call harmless. The function pointers keep their
        // values, but UpdateXInput no longer reaches them once available is false.
        block.library = nullptr;
        block.available = false;
    }

    // Pen tablet.

    double PenPressure(uint32 packetPressure, int32 maxPressure)
    {
        // Without a known maximum the pressure is reduced to touching or not, which also avoids a
        // division by zero.
        if (maxPressure <= 0)
            return packetPressure > 0 ? 1.0 : 0.0;
        return std::clamp(static_cast<double>(packetPressure) / maxPressure, 0.0, 1.0);
    }

    void InitPenTablet(PenTabletState& pen, HWND window)
    {
        if (!pen.loadTried)
        {
            // Set before the attempt, so a failed load is not repeated when a device change calls
            // this function again.
            pen.loadTried = true;
            pen.library = LoadDeviceLibrary(L"Wintab32.dll");
            if (pen.library)
            {
                pen.WTInfoW = Entry<wintab::WTInfoWFn>(pen.library, "WTInfoW");
                pen.WTClose = Entry<wintab::WTCloseFn>(pen.library, "WTClose");
                pen.WTOpenW = Entry<wintab::WTOpenWFn>(pen.library, "WTOpenW");
                pen.WTQueueSizeSet = Entry<wintab::WTQueueSizeSetFn>(pen.library, "WTQueueSizeSet");
                pen.WTPacketsGet = Entry<wintab::WTPacketsGetFn>(pen.library, "WTPacketsGet");
                // One missing function makes the whole library count as not loaded, so the code
                // below can call all five without testing each.
                pen.libraryLoaded = pen.WTInfoW && pen.WTClose && pen.WTOpenW && pen.WTQueueSizeSet && pen.WTPacketsGet;
            }
        }
        if (!pen.libraryLoaded)
        {
            LogByIndex(LogLevel::Info, PenNoLibrary);
            return;
        }
        // A context left open by an earlier attempt (its queue could not be set) is closed first.
        ClosePenTablet(pen);

        wintab::LOGCONTEXTW context{};
        if (pen.WTInfoW(wintab::WTI_DEFSYSCTX, 0, &context) == 0)
        {
            LogByIndex(LogLevel::Info, PenNoContext);
            return;
        }
        wsprintfW(context.lcName, L"Zarnet Wintab %x", reinterpret_cast<UINT_PTR>(GetModuleHandleW(nullptr)));
        // Wintab packs just the requested fields into a packet, so this mask must match the
        // members of wintab::Packet. Changing one without the other would misread pressure and
        // orientation.
        context.lcPktData = wintab::PK_NORMAL_PRESSURE | wintab::PK_ORIENTATION;
        context.lcPktMode = wintab::PK_BUTTONS;
        context.lcMoveMask = wintab::PK_NORMAL_PRESSURE | wintab::PK_ORIENTATION;
        context.lcBtnUpMask = context.lcBtnDnMask;
        pen.context = pen.WTOpenW(window, &context, TRUE);
        if (!pen.context)
        {
            LogByIndex(LogLevel::Info, PenNoContext);
            return;
        }

        wintab::AXIS pressure{};
        // A tablet that reports no pressure axis is still used; hasPressure then keeps
        // UpdatePenTablet from touching the pressure while packets arrive.
        if (pen.WTInfoW(wintab::WTI_DEVICES, wintab::DVC_NPRESSURE, &pressure) != 0)
        {
            pen.hasPressure = true;
            pen.maxPressure = pressure.axMax;
        }
        else
        {
            LogByIndex(LogLevel::Info, PenNoPressure);
        }
        // Wintab writes three axes for orientation: azimuth, altitude and twist. The array needs
        // room for all, though twist is not used.
        wintab::AXIS orientation[3] = {};
        if (pen.WTInfoW(wintab::WTI_DEVICES, wintab::DVC_ORIENTATION, orientation) != 0)
        {
            pen.maxAzimuth = orientation[0].axMax;
            pen.maxAltitude = orientation[1].axMax;
        }
        else
        {
            LogByIndex(LogLevel::Info, PenNoOrientation);
        }
        // On failure the context stays open but ready stays false, so the next device change runs
        // this function again and closes it first.
        if (!pen.WTQueueSizeSet(pen.context, 1))
            return;
        LogByIndex(LogLevel::Info, PenReady);
        // Levels count from 0, so a maximum of 1023 means 1024 levels. Widening before the
        // addition keeps the largest int32 from overflowing.
        if (pen.hasPressure)
            LogByIndex(LogLevel::Info, PenPressureLevels, Number(static_cast<uint64>(static_cast<int64>(pen.maxPressure) + 1)));
        pen.ready = true;
    }

    void UpdatePenTablet(PenTabletState& pen, HWND window, bool deviceChanged)
    {
        // A tablet that was not ready at start-up gets another chance with each device change,
        // provided the library itself was loaded.
        if (deviceChanged && pen.libraryLoaded && !pen.ready)
            InitPenTablet(pen, window);
        if (!pen.ready)
            return;
        wintab::Packet packet{};
        // At most one packet is taken per call. A frame in which none is waiting reads as no
        // pressure and zero angles.
        if (pen.WTPacketsGet(pen.context, 1, &packet) > 0)
        {
            if (pen.hasPressure)
                pen.pressure = PenPressure(packet.pkNormalPressure, pen.maxPressure);
            pen.azimuth = packet.pkOrientation.orAzimuth;
            pen.altitude = packet.pkOrientation.orAltitude;
        }
        else
        {
            pen.pressure = 0.0;
            pen.azimuth = 0;
            pen.altitude = 0;
        }
    }

    void ClosePenTablet(PenTabletState& pen)
    {
        // Does nothing without an open context, so it can be called at any time, as InitPenTablet
        // does. The library stays loaded, which lets a later InitPenTablet open a new context.
        if (pen.context && pen.WTClose)
            pen.WTClose(pen.context);
        pen.context = nullptr;
        pen.ready = false;
    }
}
