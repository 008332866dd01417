/*
 * Reads the performance counter and scales its ticks to microseconds or nanoseconds, each clock
 * keeping the tick rate from its first call.
 */
#include <windows.h>

#include "engine/foundation/Time.hpp"

namespace zarn::Time
{
    namespace
    {
        // Ticks per second; Windows keeps this fixed while the system runs, so one query is
        // enough.
        uint64 QueryFrequency()
        {
            LARGE_INTEGER frequency;
            ::QueryPerformanceFrequency(&frequency);
            return static_cast<uint64>(frequency.QuadPart);
        }

        uint64 QueryCounter()
        {
            LARGE_INTEGER counter;
            ::QueryPerformanceCounter(&counter);
            return static_cast<uint64>(counter.QuadPart);
        }
    }

    uint64 CounterMicroseconds()
    {
        // Function-local statics: initialised once, safely under concurrent first calls.
        static const uint64 frequency = QueryFrequency();
        // At 10,000,000 ticks per second, 25,000,003 ticks give 2 * 1,000,000 + 500,000 =
        // 2,500,000; the fraction is cut off.
        return ScaleCounter(QueryCounter(), frequency, 1'000'000);
    }

    uint64 CounterNanoseconds()
    {
        static const uint64 frequency = QueryFrequency();
        return ScaleCounter(QueryCounter(), frequency, 1'000'000'000);
    }
}
