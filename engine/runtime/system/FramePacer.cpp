// Frame pacing on the performance counter, with a high-resolution waitable timer where the
// platform has one and a short spin for the last fraction of a millisecond.
#include <windows.h>

#include "engine/runtime/system/FramePacer.hpp"

#include "engine/foundation/Time.hpp"

namespace zarn
{
    namespace
    {
        constexpr uint64 NanosecondsPerSecond = 1'000'000'000;
        constexpr uint64 DefaultRefreshHz = 60;
        // Below this the timer's granularity is coarser than what is left; the rest is spun.
        constexpr uint64 SpinNs = 1'500'000;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
        constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

        // One waitable timer per thread: the pacer runs on the main thread only, but nothing
        // here depends on that.
        HANDLE ThreadTimer()
        {
            struct Timer
            {
                HANDLE handle = nullptr;
                Timer()
                {
                    handle = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                                      TIMER_ALL_ACCESS);
                    if (!handle)
                        handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
                }
                ~Timer()
                {
                    if (handle)
                        ::CloseHandle(handle);
                }
            };
            thread_local Timer timer;
            return timer.handle;
        }

        void PlatformWaitUntil(uint64 deadlineNs)
        {
            uint64 now = Time::CounterNanoseconds();
            if (now + SpinNs < deadlineNs)
            {
                const uint64 sleepNs = deadlineNs - now - SpinNs;
                HANDLE timer = ThreadTimer();
                LARGE_INTEGER due;
                due.QuadPart = -static_cast<LONGLONG>(sleepNs / 100); // relative, in 100 ns units
                if (timer && ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
                    ::WaitForSingleObject(timer, static_cast<DWORD>(sleepNs / 1'000'000 + 50));
                else
                    ::Sleep(static_cast<DWORD>(sleepNs / 1'000'000));
            }
            while (Time::CounterNanoseconds() < deadlineNs)
                ::SwitchToThread();
        }
    }

    FramePacer::FramePacer(uint64 intervalNs, Clock clock, WaitUntil waitUntil)
        : m_intervalNs(intervalNs)
        , m_clock(clock ? clock : &Time::CounterNanoseconds)
        , m_waitUntil(waitUntil ? waitUntil : &PlatformWaitUntil)
    {
    }

    void FramePacer::afterPresent()
    {
        const uint64 now = m_clock();
        if (!m_started || m_intervalNs == 0)
        {
            m_started = true;
            m_lastSlot = now;
            return;
        }
        const uint64 slot = m_lastSlot + m_intervalNs;
        if (now < slot)
        {
            m_waitUntil(slot);
            m_lastSlot = slot;
        }
        else if (now - slot < m_intervalNs)
        {
            m_lastSlot = slot; // a little late: keep the schedule, the next frame catches up
        }
        else
        {
            m_lastSlot = now;
        }
    }

    uint64 FramePacer::DisplayRefreshInterval()
    {
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        uint64 hz = DefaultRefreshHz;
        // 0 and 1 stand for the hardware's default rate.
        if (::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
            hz = mode.dmDisplayFrequency;
        return NanosecondsPerSecond / hz;
    }
}
