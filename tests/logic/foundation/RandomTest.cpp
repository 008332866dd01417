/*
 * Fixes the exact mapping from raw 32-bit generator outputs to integers and doubles, then checks
 * the public functions statistically. The mapping tests feed a scripted generator to the detail
 * functions and compare both the result and the number of outputs drawn, since an extra or missing
 * draw would shift every later value of a sequence. The last test covers the per-thread engines.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <initializer_list>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/foundation/Random.hpp"

using namespace zarn;

namespace
{
    // Hands out a fixed list of 32-bit outputs and counts the draws.
    class ScriptedGenerator
    {
    public:
        ScriptedGenerator(std::initializer_list<uint32> outputs) : m_outputs(outputs) {}

        uint32 operator()()
        {
            // Running out is reported as a test failure; the zero returned only lets the caller
            // carry on.
            if (m_next >= m_outputs.size())
            {
                ADD_FAILURE() << "drew more outputs than scripted";
                return 0;
            }
            return m_outputs[m_next++];
        }

        std::size_t draws() const { return m_next; }

    private:
        std::vector<uint32> m_outputs;
        std::size_t m_next = 0;
    };

    TEST(Random, EngineIsMt11213b)
    {
        static_assert(std::is_base_of_v<MT11213B, RandomEngine>);
        // Published check value: the 10000th output of the default-seeded engine.
        MT11213B engine;
        // Skips 9999 outputs so that the next call yields the 10000th.
        engine.discard(9999);
        EXPECT_EQ(engine(), 3809585648u);
    }

    struct IntCase
    {
        int32 min;
        int32 max;
        std::initializer_list<uint32> outputs;
        int32 expected;
        std::size_t draws;
    };

    TEST(Random, IntegerRejectionRule)
    {
        // An accepted output x gives min + x % r, where r is the number of values in the range.
        // For 1 to 6, 4294967291 / 6 is 715827881, just under the limit, and the remainder 5 gives
        // 6; 4294967292 reaches the limit and is redrawn. For -3 to -1, the output 7 leaves 1 and
        // gives -2.
        const IntCase cases[] = {
            // r = 6: floor(0xFFFFFFFF / 6) = 715827882; outputs with x / 6 >= that are redrawn.
            {1, 6, {0xFFFFFFFFu, 5}, 6, 2},
            {1, 6, {4294967292u, 0}, 1, 2},
            {1, 6, {4294967291u}, 6, 1}, // the largest accepted output
            {-3, -1, {0xFFFFFFFFu, 7}, -2, 2},
            // Powers of two take the first output whatever it is.
            {0, 3, {0xFFFFFFFFu}, 3, 1},
            {-8, 7, {0xFFFFFFFFu}, 7, 1},
            // The full range adds the raw output to min.
            {INT_MIN, INT_MAX, {0}, INT_MIN, 1},
            {INT_MIN, INT_MAX, {0xFFFFFFFFu}, INT_MAX, 1},
            {INT_MIN, INT_MAX, {0x80000000u}, 0, 1},
            // min == max draws nothing.
            {5, 5, {}, 5, 0},
        };
        for (const IntCase& c : cases)
        {
            ScriptedGenerator generator(c.outputs);
            EXPECT_EQ(detail::RandomInt32(generator, c.min, c.max), c.expected) << c.min << ".." << c.max;
            EXPECT_EQ(generator.draws(), c.draws) << c.min << ".." << c.max;
        }
    }

    TEST(Random, DoubleFromTwoOutputs)
    {
        ScriptedGenerator zero{0, 0};
        EXPECT_EQ(detail::RandomDouble(zero, 2.0, 4.0), 2.0);

        // A high word of 0x80000000 is half of the 64-bit range, so the result is 2 + 0.5 * (4 -
        // 2) = 3.
        ScriptedGenerator half{0, 0x80000000u}; // the second output is the high word
        EXPECT_EQ(detail::RandomDouble(half, 2.0, 4.0), 3.0);

        // The same bits in the low word are worth 2^31 / 2^64 = 2^-33, which is 1 / 8589934592.
        ScriptedGenerator low{0x80000000u, 0};
        EXPECT_EQ(detail::RandomDouble(low, 0.0, 1.0), 1.0 / 8589934592.0);

        // Unlike the integer version, an empty span still uses up two outputs.
        ScriptedGenerator same{123, 456};
        EXPECT_EQ(detail::RandomDouble(same, 7.5, 7.5), 7.5);
        EXPECT_EQ(same.draws(), 2u);
    }

    TEST(Random, DieRollsAreUniform)
    {
        std::array<int, 6> counts{};
        const int draws = 60000;
        for (int i = 0; i < draws; ++i)
        {
            const int32 value = Random(1, 6);
            // These must be fatal, because the value is used as an array index next.
            ASSERT_GE(value, 1);
            ASSERT_LE(value, 6);
            ++counts[value - 1];
        }
        // Expected 10000 each with a standard deviation of about 91.
        for (int count : counts)
        {
            // 600 is more than six standard deviations, so a uniform generator practically never
            // fails here.
            EXPECT_NEAR(count, draws / 6, 600);
        }
    }

    TEST(Random, FullRangeAndDoubleRange)
    {
        bool low = false;
        bool high = false;
        for (int i = 0; i < 200; ++i)
        {
            const int32 value = Random(INT_MIN, INT_MAX);
            // Each outer quarter of the range is hit with a chance of about 1/4 per draw, so
            // missing one in 200 draws is practically impossible.
            low = low || value < -(1 << 30);
            high = high || value > (1 << 30);

            const double d = Random(-1.5, 2.5);
            ASSERT_GE(d, -1.5);
            ASSERT_LE(d, 2.5);
        }
        EXPECT_TRUE(low);
        EXPECT_TRUE(high);
        EXPECT_EQ(Random(3, 3), 3);
        EXPECT_EQ(Random(0.25, 0.25), 0.25);
    }

    TEST(Random, EachThreadHasItsOwnIndependentlySeededEngine)
    {
        struct Result
        {
            const RandomEngine* engine = nullptr;
            const RandomEngine* again = nullptr;
            std::array<uint32, 8> outputs{};
        };
        Result a;
        Result b;
        const auto run = [](Result& result) {
            result.engine = &GetThreadRandomEngine();
            for (uint32& output : result.outputs)
            {
                output = GetThreadRandomEngine()();
            }
            result.again = &GetThreadRandomEngine();
        };
        // std::thread copies its arguments, so std::ref is needed for the results to reach a and
        // b; they are read only after both joins.
        std::thread first(run, std::ref(a));
        std::thread second(run, std::ref(b));
        first.join();
        second.join();

        EXPECT_EQ(a.engine, a.again);
        // Eight equal 32-bit outputs by chance are out of the question, so equality would mean a
        // shared seed. The engine addresses are not compared, as a finished thread's storage may
        // be reused.
        EXPECT_NE(a.outputs, b.outputs);
    }
}
