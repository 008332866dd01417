// The exit-event word: what a check takes, keeps and drops, and a bit set by another thread while
// the main thread checks is never lost.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/runtime/system/ExitEventWord.hpp"

using namespace zarn;

TEST(ExitEventWord, ChecksDropUnmaskedEventsAndKeepAHit)
{
    ExitEventWord word;
    word.report(ExitEvent::LeftClick | ExitEvent::AnyKey);
    ExitEventWord::Check seen = word.check(ExitEvent::Default);
    EXPECT_EQ(seen.events, ExitEvent::LeftClick | ExitEvent::AnyKey);
    EXPECT_EQ(seen.hit, 0u);
    EXPECT_EQ(word.peek(), 0u) << "events outside the mask are dropped";

    word.report(ExitEvent::EscapeKey | ExitEvent::AnyKey);
    word.report(ExitEvent::RightClick);
    for (int i = 0; i < 3; ++i)
    {
        seen = word.check(ExitEvent::Default);
        EXPECT_EQ(seen.events, ExitEvent::EscapeKey | ExitEvent::AnyKey | ExitEvent::RightClick) << "check " << i;
        EXPECT_EQ(seen.hit, ExitEvent::EscapeKey) << "check " << i;
    }

    // A mask without the event clears the word again.
    EXPECT_EQ(word.check(0).hit, 0u);
    EXPECT_EQ(word.peek(), 0u);

    // System::Exit ends whatever the mask; later reports are refused.
    word.report(ExitEvent::ExitCalled);
    word.report(ExitEvent::CloseButton);
    seen = word.check(0);
    EXPECT_EQ(seen.events, ExitEvent::ExitCalled);
    EXPECT_EQ(seen.hit, ExitEvent::ExitCalled);
    EXPECT_EQ(word.check(0).hit, ExitEvent::ExitCalled) << "the exit bit stays";
}

TEST(ExitEventWord, ABitReportedDuringTheChecksIsNeverLost)
{
    // Each round the main thread checks as fast as it can while a second thread reports the close
    // button once; after the report one more check must still see it.
    constexpr int rounds = 3000;
    ExitEventWord word;
    std::atomic<int> round{ -1 };
    std::atomic<int> reported{ -1 };
    std::thread reporter([&] {
        for (int r = 0; r < rounds; ++r)
        {
            while (round.load() != r)
                std::this_thread::yield();
            // A varying delay, so the report lands at every point of the check.
            for (volatile int spin = 0; spin < (r * 37) % 400; ++spin) {}
            word.report(ExitEvent::CloseButton);
            reported.store(r);
        }
    });

    int lost = 0;
    for (int r = 0; r < rounds; ++r)
    {
        round.store(r);
        for (;;)
        {
            const bool after = reported.load() == r;
            if (word.check(ExitEvent::CloseButton).hit != 0)
                break;
            if (after)
            {
                ++lost;
                break;
            }
        }
        EXPECT_EQ(word.check(0).hit, 0u); // clears the word for the next round
    }
    reporter.join();
    EXPECT_EQ(lost, 0) << "rounds whose close button was erased by the check";
}
