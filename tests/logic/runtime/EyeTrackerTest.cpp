// The eye tracker's newest-timestamp store, which the client library's threads share.
#include "engine/runtime/devices/CTobiiEyeX.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zarn;

TEST(StoreIfGreater, KeepsTheGreatestValue)
{
    std::atomic<double> target{ 0.0 };
    StoreIfGreater(target, 5.0);
    StoreIfGreater(target, 3.0);
    EXPECT_EQ(target.load(), 5.0);
    StoreIfGreater(target, 5.0);
    StoreIfGreater(target, 7.5);
    EXPECT_EQ(target.load(), 7.5);
}

// One thread stores a large value once while another keeps storing growing smaller ones: a store
// that compared against a stale value must not overwrite the large one.
TEST(StoreIfGreater, AGreaterValueFromAnotherThreadIsNeverLost)
{
    constexpr double Large = 1e9;
    int lost = 0;
    for (int round = 0; round < 200; ++round)
    {
        std::atomic<double> target{ 0.0 };
        std::thread growing([&] {
            for (int v = 1; v <= 20000; ++v)
                StoreIfGreater(target, double(v));
        });
        std::thread large([&] {
            while (target.load() < 100.0)
                std::this_thread::yield();
            StoreIfGreater(target, Large);
        });
        growing.join();
        large.join();
        lost += target.load() != Large;
    }
    EXPECT_EQ(lost, 0);
}
