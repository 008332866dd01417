/*
 * Checks the scaling of raw counter values with exact integers, then compares the two live
 * counters with a real sleep of 50 ms.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/foundation/Time.hpp"

using namespace zarn;

namespace
{
    struct ScaleCase
    {
        uint64 counter;
        uint64 frequency;
        uint64 scale;
        uint64 expected;
    };

    TEST(Time, ScalesCountersWithoutOverflow)
    {
        // The result is counter * scale / frequency, cut off and not rounded: the last row comes
        // to a fraction of .904, which is dropped. In the 2^40 row the frequency does not divide
        // the scale, so the remainder has to be carried through.
        const ScaleCase cases[] = {
            {0, 10'000'000, 1'000'000'000, 0},
            {10'000'000, 10'000'000, 1'000'000, 1'000'000},
            // Just above 2^64 / 10^9: counter * 10^9 alone would overflow.
            {18'446'744'074ull, 10'000'000, 1'000'000'000, 1'844'674'407'400ull},
            {100'000'000'000'012'345ull, 10'000'000, 1'000'000'000, 10'000'000'000'001'234'500ull},
            {(1ull << 40) + 7, 3'579'545, 1'000'000'000, 307'165'192'163'529ull},
            {(1ull << 62), 1'000'000'000, 1'000'000, (1ull << 62) / 1000},
        };
        for (const ScaleCase& c : cases)
        {
            EXPECT_EQ(Time::ScaleCounter(c.counter, c.frequency, c.scale), c.expected) << c.counter;
        }
    }

    TEST(Time, CountersAdvanceWithRealTime)
    {
        const uint64 micro0 = Time::CounterMicroseconds();
        const uint64 nano0 = Time::CounterNanoseconds();
        ::Sleep(50);
        const uint64 micro1 = Time::CounterMicroseconds();
        const uint64 nano1 = Time::CounterNanoseconds();

        // Loose bounds: only the units are checked, not the scheduler.
        EXPECT_GE(micro1 - micro0, 40'000u);
        // A wrong unit would break a bound: 50 ms counted in nanoseconds is 50,000,000, well above
        // this limit, and counted in milliseconds only 50, far below the lower one.
        EXPECT_LT(micro1 - micro0, 10'000'000u);
        EXPECT_GE(nano1 - nano0, 40'000'000u);
        EXPECT_LT(nano1 - nano0, 10'000'000'000u);
    }
}
