// The frame pacer on a fake clock: what it waits for, and how late frames move its schedule.
#include <gtest/gtest.h>

#include "engine/runtime/system/FramePacer.hpp"

#include <vector>

namespace zarn::test
{
    namespace
    {
        constexpr uint64 Interval = 16'666'666;

        // The fake clock: a wait jumps to its deadline and is recorded.
        uint64 g_now = 0;
        std::vector<uint64> g_waits;
        uint64 FakeClock() { return g_now; }
        void FakeWaitUntil(uint64 deadline)
        {
            g_waits.push_back(deadline);
            if (deadline > g_now)
                g_now = deadline;
        }

        class FramePacerTest : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                g_now = 1'000'000'000;
                g_waits.clear();
            }
            FramePacer pacer{ Interval, &FakeClock, &FakeWaitUntil };
        };
    }

    TEST_F(FramePacerTest, PresentsThatDoNotWaitAreHeldOneIntervalApart)
    {
        const uint64 start = g_now;
        pacer.afterPresent();
        EXPECT_TRUE(g_waits.empty()) << "the first frame has nothing to wait for";
        for (int frame = 1; frame <= 120; ++frame)
        {
            g_now += 1'000'000; // the frame itself took 1 ms
            pacer.afterPresent();
        }
        ASSERT_EQ(g_waits.size(), 120u);
        EXPECT_EQ(g_now - start, 120 * Interval);
        for (size_t i = 0; i < g_waits.size(); ++i)
            EXPECT_EQ(g_waits[i], start + (i + 1) * Interval) << "frame " << i + 1;
    }

    TEST_F(FramePacerTest, LateFramesKeepOrRestartTheSchedule)
    {
        struct Case
        {
            const char* what;
            uint64 lateBy;          // how long after its slot frame 1 was presented
            uint64 expectedWaitFor; // the deadline frame 2 waits for, from the start
        };
        const Case cases[] = {
            { "a frame that took a little longer keeps the schedule", Interval / 2, 2 * Interval },
            { "just under an interval late still keeps it", Interval - 1, 2 * Interval },
            { "an interval late starts a new schedule", Interval, 3 * Interval },
            { "three intervals late starts a new schedule", 3 * Interval, 5 * Interval },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            SetUp();
            FramePacer fresh{ Interval, &FakeClock, &FakeWaitUntil };
            const uint64 start = g_now;
            fresh.afterPresent();
            g_now = start + Interval + c.lateBy;
            fresh.afterPresent();
            EXPECT_TRUE(g_waits.empty()) << "a late frame waits for nothing";
            fresh.afterPresent(); // the next frame is presented at once

            ASSERT_EQ(g_waits.size(), 1u);
            EXPECT_EQ(g_waits[0], start + c.expectedWaitFor);
        }
    }

    TEST_F(FramePacerTest, ZeroIntervalNeverWaits)
    {
        FramePacer unpaced{ 0, &FakeClock, &FakeWaitUntil };
        for (int i = 0; i < 5; ++i)
            unpaced.afterPresent();
        EXPECT_TRUE(g_waits.empty());
    }

    TEST(FramePacerDisplay, RefreshIntervalIsThatOfARealRate)
    {
        // Between 24 Hz and 500 Hz whatever the display says; 60 Hz when it says nothing.
        const uint64 interval = FramePacer::DisplayRefreshInterval();
        EXPECT_GE(interval, 2'000'000u);
        EXPECT_LE(interval, 41'666'667u);
    }
}
