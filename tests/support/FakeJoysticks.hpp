/*
 * Serves joystick queries from a list of pads held in memory. A test fills the list, then calls
 * api() for a table of static functions that find the list through one shared pointer. A query's
 * id is an index into the list, and the pad there supplies the answer.
 */
#pragma once
// A made-up set of joysticks behind the input component's joystick table, for driving the
// joystick rules without a joystick: pads the test plugs in, fills and counts the polls of.
#include "engine/runtime/input/InputDevices.hpp"

#include <cwchar>
#include <vector>

namespace zarn::test
{
    inline constexpr uint32 JoyNoError = 0;
    inline constexpr uint32 JoyUnplugged = 167;
    inline constexpr uint32 HasZ = 0x1, HasR = 0x2, HasU = 0x4, HasV = 0x8, HasPov = 0x10;

    // A made-up set of joysticks behind the joystick table.
    struct FakeJoysticks
    {
        struct Pad
        {
            bool plugged = false;
            JoyInfo info{};
            JoyCaps caps{};
            int polls = 0;
        };
        std::vector<Pad> pads;
        // The table's functions carry no object, so they reach the pads through this. Its object
        // must outlive every use of the table.
        inline static FakeJoysticks* current = nullptr;

        // Unplugged pads count too, so pulling one out leaves the other ids unchanged.
        static uint32 __stdcall NumDevs() { return static_cast<uint32>(current->pads.size()); }

        static uint32 __stdcall PosEx(uint32 id, JoyInfo* info)
        {
            Pad& pad = current->pads.at(id);
            // Counted before the checks, so a poll of an unplugged pad counts as well.
            ++pad.polls;
            if (!pad.plugged || info->dwSize != sizeof(JoyInfo))
                return JoyUnplugged;
            // The copy below overwrites the whole struct, so the caller's size and flags are kept
            // aside and put back.
            const uint32 size = info->dwSize, flags = info->dwFlags;
            *info = pad.info;
            info->dwSize = size;
            info->dwFlags = flags;
            return JoyNoError;
        }

        static uint32 __stdcall DevCaps(uintptr_t id, JoyCaps* caps, uint32 size)
        {
            Pad& pad = current->pads.at(id);
            if (!pad.plugged || size != sizeof(JoyCaps))
                return JoyUnplugged;
            *caps = pad.caps;
            return JoyNoError;
        }

        JoystickApi api()
        {
            // The latest call wins: tables handed out earlier by another object now read these
            // pads too.
            current = this;
            JoystickApi table;
            table.getNumDevs = &NumDevs;
            table.getPosEx = &PosEx;
            table.getDevCaps = &DevCaps;
            return table;
        }
    };

    inline FakeJoysticks::Pad PluggedPad(const wchar_t* name, uint32 buttons = 12)
    {
        FakeJoysticks::Pad pad;
        pad.plugged = true;
        wcsncpy(pad.caps.szPname, name, 31);
        pad.caps.wNumButtons = buttons;
        pad.caps.wXmax = pad.caps.wYmax = pad.caps.wZmax = pad.caps.wRmax = 65535;
        pad.caps.wCaps = HasZ | HasR | HasPov;
        // Sticks rest at mid-range: 65535 / 2 = 32767, with the minimums left at zero.
        pad.info.dwXpos = pad.info.dwYpos = pad.info.dwZpos = pad.info.dwRpos = 32767;
        pad.info.dwPOV = 0xFFFF;
        return pad;
    }
}
