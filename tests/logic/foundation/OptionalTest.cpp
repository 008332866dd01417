/*
 * Checks the engine's optional value: when the held object is constructed and destroyed, how
 * copies and assignments carry emptiness over, and what reading an empty one does. The lifetime
 * tests count events through a tracked type with static counters, which the fixture resets before
 * each test. The remaining tests use plain values and strings, and also fix the memory layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;

namespace
{
    // Counts constructions and destructions; destroyed through a virtual destructor.
    struct Tracked
    {
        static inline int constructed = 0;
        static inline int destroyed = 0;

        int id;
        explicit Tracked(int i) : id(i) { ++constructed; }
        // Declaring the copy constructor suppresses the implicit move constructor, so moves from a
        // Tracked land here and are counted too.
        Tracked(const Tracked& other) : id(other.id) { ++constructed; }
        // Assignment creates no object and leaves both counters alone.
        Tracked& operator=(const Tracked&) = default;
        virtual ~Tracked() { ++destroyed; }
    };

    class OptionalTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The counters are static and outlive a test, so without this reset the absolute
            // counts would depend on which tests ran before.
            Tracked::constructed = 0;
            Tracked::destroyed = 0;
        }
    };

    TEST_F(OptionalTest, EmptyConstructsNothingAndResetDestroysNothing)
    {
        Optional<Tracked> empty;
        EXPECT_FALSE(empty.hasValue());
        empty.reset();
        EXPECT_FALSE(empty.hasValue());
        EXPECT_EQ(Tracked::constructed, 0);
        EXPECT_EQ(Tracked::destroyed, 0);
    }

    TEST_F(OptionalTest, ResetAndDestructorDestroyTheValueOnce)
    {
        {
            Optional<Tracked> held(Tracked(1));
            // The temporary may add a construction, but it is destroyed by the end of its
            // statement, so the difference counts just the held value.
            EXPECT_EQ(Tracked::constructed - Tracked::destroyed, 1);
            held.reset();
            EXPECT_FALSE(held.hasValue());
            EXPECT_EQ(Tracked::constructed, Tracked::destroyed);
            // After the reset there is no live object to assign to, so this has to construct one,
            // which the end of the scope then destroys.
            held = Tracked(2);
        }
        EXPECT_EQ(Tracked::constructed, Tracked::destroyed);
    }

    TEST_F(OptionalTest, CopyFollowsTheSource)
    {
        const Optional<Tracked> held(Tracked(7));
        const Optional<Tracked> copy(held);
        ASSERT_TRUE(copy.hasValue());
        EXPECT_EQ(copy.value().id, 7);

        const Optional<Tracked> empty;
        const Optional<Tracked> emptyCopy(empty);
        EXPECT_FALSE(emptyCopy.hasValue());

        Optional<Tracked> target(Tracked(9));
        // Assigning an empty source must clear the target rather than leave the 9 in place.
        target = empty;
        EXPECT_FALSE(target.hasValue());
    }

    TEST(Optional, AssigningAStringConstructsOrReplaces)
    {
        Optional<String> text;
        text = String(L"first");
        ASSERT_TRUE(text.hasValue());
        EXPECT_EQ(text.value(), L"first");
        text = String(L"second");
        EXPECT_EQ(text.value(), L"second");

        Optional<String> moved(std::move(text));
        EXPECT_EQ(moved.value(), L"second");
    }

    TEST(Optional, DoubleComesBackBitForBit)
    {
        // The sum is not exactly the double nearest to 0.3, so any rounding on the way through
        // shows up in the byte comparison.
        const double stored = 0.1 + 0.2;
        const Optional<double> value(stored);
        EXPECT_EQ(std::memcmp(&value.value(), &stored, sizeof(double)), 0);
    }

    TEST(Optional, ReadingAnEmptyOneThrowsWithItsMessage)
    {
        const Optional<Float2> empty;
        try
        {
            (void)empty.value();
            // Reached only if the read did not throw; without it the test would pass silently.
            FAIL() << "no exception";
        }
        catch (const std::logic_error& error)
        {
            EXPECT_STREQ(error.what(), "bad Optional access");
            EXPECT_NE(dynamic_cast<const bad_optional_access*>(&error), nullptr);
        }

        const bad_optional_access original;
        const bad_optional_access copy(original);
        EXPECT_STREQ(copy.what(), "bad Optional access");
    }

    TEST(Optional, StoresTheValueInPlaceAfterTheFlag)
    {
        EXPECT_EQ(alignof(Optional<double>), alignof(double));
        // The flag is padded to the alignment of double, so it takes as much room as the value;
        // with a one-byte value there is no padding and the total is 2.
        EXPECT_EQ(sizeof(Optional<double>), 2 * sizeof(double));
        EXPECT_EQ(sizeof(Optional<uint8>), 2u);
    }

    TEST(Optional, ComparesAndFallsBack)
    {
        const Optional<int32> five(5);
        const Optional<int32> empty = none;
        EXPECT_TRUE(empty == none);
        EXPECT_FALSE(five == none);
        EXPECT_TRUE(five == Optional<int32>(5));
        EXPECT_FALSE(five == empty);
        EXPECT_EQ(empty.valueOr(3), 3);
        EXPECT_EQ(five.valueOr(3), 5);
    }
}
