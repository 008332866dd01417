// An XInput runtime for tests: four users whose connection and pad the test sets, and the
// vibration each was last given.
#include <windows.h>

#include "tests/platform/devices/doubles/DoubleControl.hpp"

#include <mutex>

using namespace zarn;
using namespace zarn::doubles;

namespace
{
    // One mutex covers both tables, so a poll racing a control export sees a whole setup, never
    // half of one.
    std::mutex lock;
    XInputUser users[4];
    XInputRecord records[4];
}

extern "C"
{
    __declspec(dllexport) DWORD WINAPI XInputGetState(DWORD user, XInputPad* state)
    {
        std::lock_guard guard(lock);
        if (user >= 4)
            return ERROR_BAD_ARGUMENTS;
        // Counted before the connection check, so polling an unplugged user still counts; an index
        // of 4 or more returns earlier and counts nowhere.
        ++records[user].polls;
        if (!users[user].connected)
            return ERROR_DEVICE_NOT_CONNECTED;
        *state = users[user].state;
        return ERROR_SUCCESS;
    }

    __declspec(dllexport) DWORD WINAPI XInputSetState(DWORD user, const uint16* vibration)
    {
        std::lock_guard guard(lock);
        if (user >= 4)
            return ERROR_BAD_ARGUMENTS;
        // The two words are read in the order of XINPUT_VIBRATION, left motor first. They are
        // recorded even for a disconnected user, so a test can see what was sent although the call
        // reports failure.
        records[user].leftMotor = vibration[0];
        records[user].rightMotor = vibration[1];
        ++records[user].vibrations;
        return users[user].connected ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED;
    }

    __declspec(dllexport) DWORD WINAPI XInputGetCapabilities(DWORD user, DWORD, void*)
    {
        std::lock_guard guard(lock);
        // Unlike the two functions above, an index out of range is reported here as not connected.
        return user < 4 && users[user].connected ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED;
    }

    // Control exports.

    __declspec(dllexport) void ZarnetXInputSetUser(uint32 user, const XInputUser* setup)
    {
        std::lock_guard guard(lock);
        if (user < 4)
            users[user] = *setup;
    }

    __declspec(dllexport) void ZarnetXInputRecord(uint32 user, XInputRecord* out)
    {
        std::lock_guard guard(lock);
        // For an index of 4 or more, *out keeps whatever the caller put there.
        if (user < 4)
            *out = records[user];
    }

    __declspec(dllexport) void ZarnetXInputReset()
    {
        std::lock_guard guard(lock);
        for (int i = 0; i < 4; ++i)
        {
            users[i] = XInputUser{};
            records[i] = XInputRecord{};
        }
    }
}
