// The registry publishes itself only when every slot is filled, and clears itself after teardown.
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <gtest/gtest.h>

using namespace zarn;

TEST(ZarnetEngine, PublishedWithEverySlotFilledAndClearedAfterTeardown)
{
    ASSERT_EQ(g_engine, nullptr);
    {
        ZarnetEngine engine;
        EXPECT_EQ(g_engine, &engine);
        const auto* slots = reinterpret_cast<void* const*>(&engine);
        constexpr int slotCount = sizeof(ZarnetEngine) / sizeof(void*);
        EXPECT_EQ(slotCount, 53);
        for (int slot = 0; slot < slotCount; ++slot)
            EXPECT_NE(slots[slot], nullptr) << "slot " << slot;
        EXPECT_EQ(GetLogger(), engine.logger);
        EXPECT_EQ(GetAddon(), engine.addon);
    }
    EXPECT_EQ(g_engine, nullptr);
}
