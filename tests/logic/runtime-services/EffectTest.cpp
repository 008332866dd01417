// Effect groups on a clock the test sets: the 10 s cap, speed, pausing, removal, additions from
// inside an update, and what releasing a group reports.
#include "tests/logic/runtime-services/ServicesFixture.hpp"

#include <vector>

#include "engine/foundation/CProfiler.hpp"
#include "engine/runtime/assets/CEffect.hpp"
#include "engine/runtime/assets/Effect.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // Far from 0, as the performance counter is: a time base left at 0 shows as a huge delta.
    constexpr uint64 Origin = 5'000'000'000'000ull;
    uint64 g_now = Origin;
    uint64 Clock() { return g_now; }
    // The clock at `seconds` after the test's origin.
    void At(double seconds) { g_now = Origin + static_cast<uint64>(seconds * 1'000'000.0 + 0.5); }

    // What one effect was called with, kept outside it so that it can be read after it is gone.
    struct Calls
    {
        std::vector<double> times;
        bool destroyed = false;
    };

    // Called in order, every effect writes its name into the shared trace.
    std::vector<char> g_trace;

    class Recorded final : public IEffect
    {
    public:
        Recorded(Calls& calls, double lifetime, char name = '?') : m_calls(calls), m_lifetime(lifetime), m_name(name) {}
        ~Recorded() override { m_calls.destroyed = true; }
        bool update(double t) override
        {
            m_calls.times.push_back(t);
            g_trace.push_back(m_name);
            return t < m_lifetime;
        }

    private:
        Calls& m_calls;
        double m_lifetime;
        char m_name;
    };

    // Adds one child to its own group at its first update.
    class Spawner final : public IEffect
    {
    public:
        Spawner(const Effect* group, Calls& child) : m_group(*group), m_child(child) {}
        bool update(double) override
        {
            if (!m_spawned)
                m_group.add<Recorded>(m_child, 100.0, 'c');
            m_spawned = true;
            return true;
        }

    private:
        const Effect& m_group;
        Calls& m_child;
        bool m_spawned = false;
    };

    class CountingProfiler final : public CProfiler
    {
    public:
        void reportAssetRelease() override { ++released; }
        int released = 0;
    };

    class EffectTest : public ServicesTest
    {
    protected:
        void SetUp() override
        {
            ServicesTest::SetUp();
            At(0);
            g_trace.clear();
            effects = &install(&ZarnetEngine::effect, std::make_unique<CEffect>(&Clock));
            ASSERT_TRUE(effects->init());
        }

        CEffect* effects = nullptr;
    };
}

TEST_F(EffectTest, AnEffectLivesAtMostTenSecondsMeasuredFromItsGroupsCreation)
{
    // The group is made and filled before its first update, long after the clock's origin.
    At(1000);
    Effect group;
    Calls calls;
    group.add<Recorded>(calls, 1e9);
    for (int s = 1; s <= 11; ++s)
    {
        At(1000 + s);
        group.update();
    }
    const std::vector<double> expected = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    EXPECT_EQ(calls.times, expected) << "called up to exactly 10.0, never above";
    EXPECT_TRUE(calls.destroyed);
    EXPECT_EQ(effects->num_effects(group.id()), 0u);
}

TEST_F(EffectTest, SpeedScalesTheTimeThatPasses)
{
    struct Case
    {
        double speed;
        std::vector<double> times; // at updates 1 s apart
        bool alive;
    };
    const Case cases[] = {
        { 2.0, { 2, 4, 6, 8, 10 }, false }, // lives 5 real seconds
        { 0.5, { 0.5, 1, 1.5, 2, 2.5, 3 }, true },
        { 0.0, { 0, 0, 0, 0, 0, 0 }, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speed);
        At(0);
        Effect group;
        effects->setSpeed(group.id(), c.speed);
        EXPECT_EQ(effects->getSpeed(group.id()), c.speed);
        Calls calls;
        group.add<Recorded>(calls, 1e9);
        for (int s = 1; s <= 6; ++s)
        {
            At(s);
            group.update();
        }
        EXPECT_EQ(calls.times, c.times);
        EXPECT_EQ(!calls.destroyed, c.alive);
    }
}

TEST_F(EffectTest, AnEffectAddedWhilePausedIsDestroyedAtOnce)
{
    Effect group;
    Calls kept, refused;
    group.add<Recorded>(kept, 100.0);
    group.pause();
    EXPECT_TRUE(effects->isPaused(group.id()));
    group.add<Recorded>(refused, 100.0);
    EXPECT_TRUE(refused.destroyed);
    EXPECT_EQ(effects->num_effects(group.id()), 1u);

    // Through the component: the refused effect stays with the caller.
    std::unique_ptr<IEffect> effect = std::make_unique<Recorded>(refused, 100.0);
    effects->add(group.id(), effect);
    EXPECT_NE(effect, nullptr);
    group.resume();
    effects->add(group.id(), effect);
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(effects->num_effects(group.id()), 2u);
}

TEST_F(EffectTest, PausingFreezesTheEffectsAndResumingContinuesWhereTheyStopped)
{
    Effect group;
    Calls calls;
    group.add<Recorded>(calls, 100.0);
    At(1);
    group.update(); // t = 1

    // Paused and updated: drawn at the frozen time.
    group.pause();
    At(4);
    group.update();
    At(30);
    group.update();
    group.resume();
    At(30.25);
    group.update();

    // Paused and resumed with no update in between, as around a modal question.
    group.pause();
    At(600);
    group.resume();
    At(600.5);
    group.update();

    const std::vector<double> expected = { 1, 1, 1, 1.25, 1.75 };
    EXPECT_EQ(calls.times, expected);
    EXPECT_FALSE(calls.destroyed);
}

TEST_F(EffectTest, RemovalInTheMiddleKeepsTheOrderAndUpdatesTheNextInTheSamePass)
{
    Effect group;
    Calls a, b, c, d;
    group.add<Recorded>(a, 100.0, 'a');
    group.add<Recorded>(b, 0.0, 'b'); // finished at its first call
    group.add<Recorded>(c, 0.0, 'c');
    group.add<Recorded>(d, 100.0, 'd');
    At(0.5);
    group.update();
    At(1);
    group.update();
    const std::vector<char> expected = { 'a', 'b', 'c', 'd', 'a', 'd' };
    EXPECT_EQ(g_trace, expected);
    EXPECT_TRUE(b.destroyed);
    EXPECT_TRUE(c.destroyed);
    EXPECT_EQ(effects->num_effects(group.id()), 2u);
}

TEST_F(EffectTest, WithANegativeSpeedAnEffectBelowZeroStaysUncalled)
{
    Effect group;
    Calls calls;
    group.add<Recorded>(calls, 100.0);
    At(0.5);
    group.update(); // t = 0.5
    effects->setSpeed(group.id(), -1.0);
    At(1.25);
    group.update(); // t = -0.25: kept, not called
    At(2);
    group.update(); // t = -1
    effects->setSpeed(group.id(), 1.0);
    At(3.5);
    group.update(); // t = 0.5
    const std::vector<double> expected = { 0.5, 0.5 };
    EXPECT_EQ(calls.times, expected);
    EXPECT_EQ(effects->num_effects(group.id()), 1u);
}

TEST_F(EffectTest, AnEffectCanAddToItsOwnGroupWhileItIsUpdated)
{
    Effect group;
    Calls child;
    // Enough entries before the spawner that an addition reallocates the list.
    Calls filler[8];
    for (Calls& calls : filler)
        group.add<Recorded>(calls, 100.0, 'f');
    group.add<Spawner>(&group, child);
    At(1);
    group.update();
    EXPECT_EQ(effects->num_effects(group.id()), 10u);
    EXPECT_TRUE(child.times.empty()) << "an effect added during the pass waits for the next update";
    At(1.5);
    group.update();
    const std::vector<double> expected = { 0.5 };
    EXPECT_EQ(child.times, expected);
    for (const Calls& calls : filler)
        EXPECT_EQ(calls.times.size(), 2u);
}

TEST_F(EffectTest, ReleasingCountsOneReleasedAssetExceptForTheNullGroup)
{
    CountingProfiler& profiler = install(&ZarnetEngine::profiler, std::make_unique<CountingProfiler>());
    effects->release(0);
    EXPECT_EQ(profiler.released, 0);

    Calls calls;
    {
        Effect group;
        group.add<Recorded>(calls, 100.0);
        Effect copy = group;
        // The last copy releases the group, and with it its effects.
    }
    EXPECT_TRUE(calls.destroyed);
    EXPECT_EQ(profiler.released, 1);
}

TEST_F(EffectTest, ClearDestroysTheEffectsAndKeepsTheGroupsSettings)
{
    Effect group;
    effects->setSpeed(group.id(), 3.0);
    Calls a, b;
    group.add<Recorded>(a, 100.0);
    group.add<Recorded>(b, 100.0);
    group.clear();
    EXPECT_TRUE(a.destroyed);
    EXPECT_TRUE(b.destroyed);
    EXPECT_EQ(effects->num_effects(group.id()), 0u);
    EXPECT_EQ(effects->getSpeed(group.id()), 3.0);
}
