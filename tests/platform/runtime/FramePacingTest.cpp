// Frames follow the display's refresh rate even where Present does not wait for a vertical blank
// (the virtual frame buffer the tests run on presents several hundred frames a second).
#include "StartedEngine.hpp"

#include "engine/foundation/Time.hpp"
#include "engine/runtime/system/FramePacer.hpp"
#include "engine/runtime/system/System.hpp"

using namespace zarn;
using namespace zarn::test;

TEST_F(StartedEngineTest, UpdatesArePacedToTheDisplayRefreshRate)
{
    const uint64 interval = FramePacer::DisplayRefreshInterval();
    constexpr int Frames = 120;
    uint64 elapsed = 0;
    runAsMainThread([&] {
        ASSERT_TRUE(System::Update()); // shows the window
        ASSERT_TRUE(System::Update()); // the first presented frame starts the schedule
        const uint64 start = Time::CounterNanoseconds();
        for (int i = 0; i < Frames; ++i)
            ASSERT_TRUE(System::Update());
        elapsed = Time::CounterNanoseconds() - start;
    });
    // About 2 s at 60 Hz. Never faster than the schedule allows (one interval may already have
    // passed at the first reading); the upper bound only guards against a hang on a loaded machine.
    EXPECT_GE(elapsed, (Frames - 1) * interval) << "frames ran faster than the display refreshes";
    EXPECT_LE(elapsed, 10 * Frames * interval);
    RecordProperty("frames_per_second", static_cast<int>(Frames * 1e9 / double(elapsed)));
}
