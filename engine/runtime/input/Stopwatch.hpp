#pragma once
// Held time of one key or button, in milliseconds of the 32-bit wrapping timeGetTime clock.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    struct Stopwatch
    {
        int32 startMs = 0;
        int32 accumulatedMs = 0;
        bool started = false;
        bool paused = true;

        // The platform's millisecond clock (timeGetTime).
        static uint32 Now();

        // Starts only when paused.
        void start(uint32 nowMs)
        {
            if (!paused)
                return;
            paused = false;
            started = true;
            startMs = static_cast<int32>(nowMs);
        }

        // 0 when not started; the accumulated time when paused; else the running time. The
        // difference is taken in unsigned arithmetic, so a clock that wrapped still counts on.
        int32 elapsed(uint32 nowMs) const
        {
            if (!started)
                return 0;
            if (paused)
                return accumulatedMs;
            return static_cast<int32>(nowMs + static_cast<uint32>(accumulatedMs) - static_cast<uint32>(startMs));
        }

        void reset()
        {
            accumulatedMs = 0;
            started = false;
            paused = true;
        }

        void start() { start(Now()); }
        int32 elapsed() const { return elapsed(Now()); }
    };
}
