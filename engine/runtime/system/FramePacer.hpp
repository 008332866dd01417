#pragma once
// Holds presented frames to the display's refresh rate where Present returns without waiting for
// a vertical blank (a display without vertical sync, a virtual frame buffer). Where Present does
// wait, the frames already arrive an interval apart and the pacer waits for nothing.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class FramePacer
    {
    public:
        // Nanosecond clock and a wait until a clock reading; both are the platform's by default.
        using Clock = uint64 (*)();
        using WaitUntil = void (*)(uint64 deadlineNs);

        explicit FramePacer(uint64 intervalNs, Clock clock = nullptr, WaitUntil waitUntil = nullptr);

        // Called after each present: waits out what is left of the refresh interval since the
        // previous frame's slot. A frame late by a whole interval or more starts a new schedule,
        // so frames lost to a slow frame are not made up by running fast afterwards.
        void afterPresent();

        uint64 interval() const { return m_intervalNs; }

        // The refresh interval of the primary display's current mode; 60 Hz when unknown.
        static uint64 DisplayRefreshInterval();

    private:
        uint64 m_intervalNs;
        Clock m_clock;
        WaitUntil m_waitUntil;
        uint64 m_lastSlot = 0;
        bool m_started = false;
    };
}
