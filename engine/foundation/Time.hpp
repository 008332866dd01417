#pragma once
// Monotonic clocks on the high-resolution performance counter. Callers take
// differences of readings; the absolute values mean nothing.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    namespace Time
    {
        // The performance counter in microseconds.
        uint64 CounterMicroseconds();

        // The performance counter in nanoseconds.
        uint64 CounterNanoseconds();

        // counter * scale / frequency without overflow for any counter below 2^63
        // (as long as frequency * scale fits in 64 bits).
        constexpr uint64 ScaleCounter(uint64 counter, uint64 frequency, uint64 scale) noexcept
        {
            return (counter / frequency) * scale + (counter % frequency) * scale / frequency;
        }
    }
}
