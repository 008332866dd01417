// The cursor's state record: its defaults, its copies, and the style word the UI thread reads.
#include <gtest/gtest.h>

#include <atomic>
#include <type_traits>

#include "engine/graphics/cursor/IZarnetCursor.hpp"

using namespace zarn;

TEST(CursorStateTest, TheCursorStyleIsOneAtomicWordAcrossTheThreads)
{
    // applyCursor reads the style on the UI thread while the main thread may set it.
    static_assert(std::is_same_v<decltype(CursorState::style), std::atomic<int32>>);
    EXPECT_TRUE(std::atomic<int32>::is_always_lock_free);
    CursorState state;
    EXPECT_EQ(state.style.load(), CursorStyle::Arrow);
    EXPECT_EQ(state.hotspot, Point(0, 0));
    EXPECT_EQ(state.image.width, 0.0);
    state.style = 5;
    state.hotspot = Point{ 8, 8 };
    const CursorState copy = state;
    EXPECT_EQ(copy.style.load(), 5);
    EXPECT_EQ(copy.hotspot, Point(8, 8));
}
