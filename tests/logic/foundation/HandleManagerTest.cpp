// Handle managers: ids in creation order, lookups that insert nothing, the wrap
// past 0xFFFFFFFF that skips ids in use, the full map, release counting; and
// the shared id holder that releases only while its component exists.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/HandleManager.hpp"
#include "engine/foundation/ZarnetHandle.hpp"
#include "tests/logic/foundation/EngineFixture.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    struct Record
    {
        int value = 0;
    };

    // A manager whose counter can be moved on and whose map fills up at a small size.
    class TestManager : public HandleManager<Record>
    {
    public:
        explicit TestManager(uint32 capacity = MaxEntries) : HandleManager<Record>(L"Texture", capacity) {}
        using HandleManager<Record>::setLastId;
        using HandleManager<Record>::wrapped;
    };

    std::shared_ptr<Record> MakeRecord(int value)
    {
        return std::make_shared<Record>(Record{value});
    }

    // Stands in the profiler's slot and counts the releases reported to it.
    class CountingProfiler final : public IZarnetProfiler
    {
    public:
        void init() override {}
        void updateFPS() override {}
        void endFrame() override {}
        int32 fps() const override { return 0; }
        void reportAssetCreation() override { ++created; }
        void reportAssetRelease() override { ++released; }
        bool checkAssetChurn() override { return true; }
        const DrawCallCounts& drawCallStats() const override { return counts; }
        int32 addDeferredDrawCalls(int32 n) override { return n; }
        int32 addForwardDrawCalls(int32 n) override { return n; }
        int32 add2DDrawCalls(int32 n) override { return n; }
        int32 addFullScreenDrawCalls(int32 n) override { return n; }

        int created = 0;
        int released = 0;
        DrawCallCounts counts = {};
    };

    // Puts a component into a registry slot for one scope, then puts the old one back.
    template <class Interface>
    class SlotSwap
    {
    public:
        SlotSwap(Interface*& slot, Interface* replacement) : m_slot(slot), m_saved(slot) { slot = replacement; }
        ~SlotSwap() { m_slot = m_saved; }

    private:
        Interface*& m_slot;
        Interface* m_saved;
    };
}

TEST(HandleManager, IdsCountUpFromOneAndLookupsInsertNothing)
{
    TestManager manager;
    const auto a = MakeRecord(1);
    const auto b = MakeRecord(2);
    manager.setNullData(MakeRecord(0));
    EXPECT_EQ(manager.add(a), 1u);
    EXPECT_EQ(manager.add(b), 2u);
    EXPECT_EQ(manager.add(MakeRecord(3)), 3u);
    EXPECT_EQ(manager[1], a);
    EXPECT_EQ(manager[2], b);
    EXPECT_EQ(manager[0]->value, 0);

    EXPECT_EQ(manager[4], nullptr);
    EXPECT_EQ(manager[0xFFFFFFFFu], nullptr);
    EXPECT_EQ(manager.size(), 4u) << "looking up unknown ids must not add entries";
}

TEST(HandleManager, NullDataIsSetOnce)
{
    TestManager manager;
    manager.setNullData(MakeRecord(10));
    manager.setNullData(MakeRecord(20));
    EXPECT_EQ(manager[0]->value, 10);
    EXPECT_EQ(manager.size(), 1u);
}

TEST(HandleManager, ClearKeepsCounting)
{
    TestManager manager;
    manager.setNullData(MakeRecord(0));
    manager.add(MakeRecord(1));
    manager.add(MakeRecord(2));
    manager.clear();
    EXPECT_EQ(manager.size(), 0u);
    EXPECT_EQ(manager[0], nullptr);
    EXPECT_EQ(manager.add(MakeRecord(3)), 3u);
}

TEST(HandleManager, WrapSkipsIdsInUseAndTheNullId)
{
    TestManager manager;
    manager.setNullData(MakeRecord(0));
    manager.add(MakeRecord(1));
    manager.add(MakeRecord(2));
    manager.add(MakeRecord(3));
    manager.add(MakeRecord(4));
    manager.release(2);

    manager.setLastId(0xFFFFFFFEu);
    EXPECT_EQ(manager.add(MakeRecord(5)), 0xFFFFFFFFu);
    EXPECT_FALSE(manager.wrapped());

    // The counter wraps to 0: 0 (null), 1 are taken, 2 is free again.
    EXPECT_EQ(manager.add(MakeRecord(6)), 2u);
    EXPECT_TRUE(manager.wrapped());
    EXPECT_EQ(manager[2]->value, 6);
    // 3 and 4 are taken.
    EXPECT_EQ(manager.add(MakeRecord(7)), 5u);
    EXPECT_EQ(manager.add(MakeRecord(8)), 6u);

    // Probing runs through the top of the range and over 0 again.
    manager.setLastId(0xFFFFFFFEu);
    EXPECT_EQ(manager.add(MakeRecord(9)), 7u) << "0xFFFFFFFF, 0 and 1 to 6 are taken";
}

TEST(HandleManager, WrapSkipsIdZeroEvenWithoutTheNullObject)
{
    TestManager manager;
    manager.setLastId(0xFFFFFFFFu);
    EXPECT_EQ(manager.add(MakeRecord(1)), 1u);
    EXPECT_EQ(manager[0], nullptr);
}

class HandleManagerFull : public EngineTest
{
};

TEST_F(HandleManagerFull, AFullMapAfterTheWrapGivesZeroAndLogs)
{
    ASSERT_TRUE(startLogger());
    TestManager manager(3);
    manager.setNullData(MakeRecord(0));
    manager.add(MakeRecord(1));
    manager.add(MakeRecord(2));
    manager.add(MakeRecord(3));     // before the wrap the size limit is not looked at
    EXPECT_EQ(manager.size(), 4u);

    manager.setLastId(0xFFFFFFFFu);
    EXPECT_EQ(manager.add(MakeRecord(4)), 0u);
    EXPECT_EQ(manager.size(), 4u);
    finishEngine();
    EXPECT_TRUE(Contains(readLog(), Paragraph("fail", "Texture これ以上のデータを確保できません。")));
}

class HandleRelease : public EngineTest
{
};

TEST_F(HandleRelease, ReleaseIgnoresZeroAndCountsOnlyRemovedEntries)
{
    CountingProfiler profiler;
    SlotSwap<IZarnetProfiler> swap(engine->profiler, &profiler);

    TestManager manager;
    manager.setNullData(MakeRecord(0));
    const uint32 id = manager.add(MakeRecord(1));
    const std::weak_ptr<Record> record = manager[id];
    const std::shared_ptr<Record> holder = manager[id];

    manager.release(0);
    EXPECT_EQ(profiler.released, 0);
    EXPECT_EQ(manager.size(), 2u);

    manager.release(id);
    EXPECT_EQ(profiler.released, 1);
    EXPECT_EQ(manager[id], nullptr);
    EXPECT_FALSE(record.expired()) << "the record lives on while others hold it";

    // Ids without an entry remove nothing and count nothing.
    manager.release(id);
    manager.release(id + 1);
    manager.release(0xFFFFFFFFu);
    EXPECT_EQ(profiler.released, 1);
    EXPECT_EQ(manager.size(), 1u);
}

namespace
{
    std::vector<uint32> releasedIds;

    // Released through the profiler's slot, so that a slot of the registry decides.
    struct TestTag
    {
        using Component = IZarnetProfiler;
        static constexpr auto Slot = &ZarnetEngine::profiler;
        static void Release(Component&, uint32 id) { releasedIds.push_back(id); }
    };
}

class ZarnetHandleRelease : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        releasedIds.clear();
    }
};

TEST_F(ZarnetHandleRelease, TheLastCopyReleasesTheIdOnce)
{
    auto handle = MakeHandle<TestTag>(42);
    auto copy = handle;
    EXPECT_EQ(handle.use_count(), 2);
    handle.reset();
    EXPECT_TRUE(releasedIds.empty());
    copy.reset();
    EXPECT_EQ(releasedIds, std::vector<uint32>{42});

    // The null object's id goes to the component too, which ignores it.
    auto empty = MakeHandle<TestTag>(0);
    EXPECT_TRUE(empty->isEmpty());
    empty.reset();
    EXPECT_EQ(releasedIds, (std::vector<uint32>{42, 0}));
}

TEST_F(ZarnetHandleRelease, NoCallWithoutTheComponentOrTheRegistry)
{
    auto withoutSlot = MakeHandle<TestTag>(1);
    auto withoutRegistry = MakeHandle<TestTag>(2);
    EXPECT_FALSE(withoutSlot->isEmpty());
    {
        SlotSwap<IZarnetProfiler> swap(engine->profiler, nullptr);
        withoutSlot.reset();
    }
    finishEngine();
    ASSERT_EQ(g_engine, nullptr);
    withoutRegistry.reset();
    EXPECT_TRUE(releasedIds.empty());
}
