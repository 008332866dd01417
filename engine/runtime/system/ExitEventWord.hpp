#pragma once
// The exit-event word: bits that any thread sets (the window procedure on the UI thread,
// System::Exit, the UI thread's request after WM_QUIT) and the main thread's exit check takes.
// Every access is one atomic operation, so a bit set while the check runs is never lost.

#include <atomic>

#include "engine/runtime/system/IZarnetSystem.hpp"

namespace zarn
{
    class ExitEventWord
    {
    public:
        // What one exit check saw: the whole word, and its bits that end the application.
        struct Check
        {
            uint32 events = 0;
            uint32 hit = 0;
        };

        // ORs bits in, unless System::Exit was already called.
        void report(uint32 bits)
        {
            if (!(m_word.load() & ExitEvent::ExitCalled))
                m_word.fetch_or(bits);
        }

        // The exit check: takes the whole word at once. Without a bit of mask or the exit bit,
        // the word stays cleared (the other events are dropped every frame); with one, the bits
        // go back in, so that every later check ends the application too.
        Check check(uint32 mask)
        {
            const uint32 events = m_word.exchange(0);
            const uint32 hit = events & (mask | ExitEvent::ExitCalled);
            if (hit != 0)
                m_word.fetch_or(events);
            return Check{ events, hit };
        }

        uint32 peek() const { return m_word.load(); }

    private:
        std::atomic<uint32> m_word{ 0 };
    };
}
