// The platform's XInput library as every started engine loads, uses and frees it. Its device
// thread (Wine's) signals its end to the unload and only then leaves the library's code, so a
// library unloaded under it faults at the end of a run now and then: it has to stay loaded.
#include <windows.h>

#include "engine/runtime/input/InputDevices.hpp"

#include <gtest/gtest.h>

using namespace zarn;

TEST(XInputLibrary, StaysLoadedOnceItsDeviceThreadMayRun)
{
    for (int round = 0; round < 20; ++round)
    {
        XInputBlock block;
        InitXInput(block, 0);
        ASSERT_NE(block.library, nullptr) << "the platform has no XInput library";
        ASSERT_TRUE(block.available);
        UpdateXInput(block, true, 16); // the device thread is running now
        const HMODULE library = reinterpret_cast<HMODULE>(block.library);
        FreeXInput(block);
        constexpr DWORD ByAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
        HMODULE loaded = nullptr;
        ASSERT_TRUE(GetModuleHandleExW(ByAddress, reinterpret_cast<LPCWSTR>(library), &loaded))
            << "unloaded after round " << round;
        EXPECT_EQ(loaded, library);
    }
}
