#pragma once
// How far the process's peak working set rises while a piece of code runs: a parser that
// allocates what a damaged header claims shows up here even when it frees it again. Each test
// runs in a process of its own, so the peak before is that test's own.

#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <utility>

namespace zarn::test
{
    // The peak working set of this process in bytes; 0 when the platform does not say.
    inline uint64_t PeakWorkingSet()
    {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof(counters);
        if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters)))
        {
            return 0;
        }
        return counters.PeakWorkingSetSize;
    }

    // Runs f and returns how many bytes the peak working set rose meanwhile.
    template <class F>
    uint64_t PeakGrowth(F&& f)
    {
        const uint64_t before = PeakWorkingSet();
        std::forward<F>(f)();
        const uint64_t after = PeakWorkingSet();
        return after > before ? after - before : 0;
    }

    constexpr uint64_t MiB = uint64_t{1} << 20;
}
