/*
 * Checks ByteArray as a readable stream over bytes in memory: bounded reads, clamped or refused
 * positions, replacing the content, sharing between copies, and saving to disk. The opened state
 * is separate from the size, so an empty array can be open. Copies refer to one common state, so
 * reading or re-creating through one is visible in the other.
 */
#include <gtest/gtest.h>

#include "engine/foundation/ByteArray.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // Each value equals its offset, so the first byte read tells where the read began.
        const Bytes Ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    }

    TEST(ByteArray, ReadsLookAheadAndPositions)
    {
        ByteArray bytes(Ten.data(), 10);
        ASSERT_TRUE(bytes.isOpened());
        EXPECT_EQ(bytes.size(), 10);
        EXPECT_TRUE(bytes.supportsLookahead());

        uint8 out[16] = {};
        EXPECT_EQ(bytes.read(out, 4), 4);
        EXPECT_EQ(bytes.getPos(), 4);
        // The arguments are offset, then count. From offset 8 just two of the five bytes remain,
        // and the position stays at 4.
        EXPECT_EQ(bytes.lookahead(out, 8, 5), 2);
        EXPECT_EQ(out[0], 8);
        EXPECT_EQ(bytes.getPos(), 4);
        EXPECT_EQ(bytes.lookahead(out, 3), 3);
        EXPECT_EQ(out[0], 4);
        // Unlike lookahead, a read at an offset moves the position to the end of what it read: 8 +
        // 2 = 10.
        EXPECT_EQ(bytes.read(out, 8, 5), 2);
        EXPECT_EQ(bytes.getPos(), 10);

        EXPECT_EQ(bytes.lookahead(out, 12, 1), 0);
        EXPECT_EQ(bytes.lookahead(out, -1, 1), 0);
        EXPECT_EQ(bytes.lookahead(out, 0, 0), 0);
        EXPECT_EQ(bytes.read(nullptr, 0, 4), 0);
        EXPECT_EQ(bytes.getPos(), 10);
        // A position outside the data reads nothing and leaves the position alone.
        EXPECT_EQ(bytes.read(out, 11, 1), 0);
        EXPECT_EQ(bytes.getPos(), 10);

        ASSERT_TRUE(bytes.setPos(4));
        // skip() returns the new position, clamped to 0..10: 4 - 20 gives 0, and 0 + 20 gives 10.
        // setPos() refuses out-of-range values instead, but accepts 10, the end itself.
        EXPECT_EQ(bytes.skip(-20), 0);
        EXPECT_EQ(bytes.skip(20), 10);
        EXPECT_EQ(bytes.skip(INT64_MIN), 0);
        EXPECT_EQ(bytes.skip(INT64_MAX), 10);
        EXPECT_FALSE(bytes.setPos(11));
        EXPECT_FALSE(bytes.setPos(-1));
        EXPECT_TRUE(bytes.setPos(10));
    }

    TEST(ByteArray, ConstructionAndCreate)
    {
        // A null pointer leaves the array unopened whatever size is given, while a valid pointer
        // with size 0 opens an empty one.
        const ByteArray none(nullptr, 5);
        EXPECT_FALSE(none.isOpened());
        EXPECT_EQ(none.size(), 0);
        EXPECT_EQ(none.data(), nullptr);

        const uint8 byte = 1;
        const ByteArray empty(&byte, 0);
        EXPECT_TRUE(empty.isOpened());
        EXPECT_EQ(empty.size(), 0);

        EXPECT_FALSE(ByteArray().isOpened());
        EXPECT_TRUE(ByteArray(Bytes{}).isOpened());

        ByteArray bytes(Bytes{1, 2, 3});
        // Moves off the start so that the check after create() proves the position is reset.
        bytes.skip(2);
        EXPECT_TRUE(bytes.create(Ten.data(), 10));
        EXPECT_EQ(bytes.getPos(), 0);
        EXPECT_EQ(Bytes(bytes.data(), bytes.data() + bytes.size()), Ten);
        // A failed create() also drops the earlier content, leaving the array closed.
        EXPECT_FALSE(bytes.create(nullptr, 3));
        EXPECT_FALSE(bytes.isOpened());
        EXPECT_EQ(bytes.size(), 0);
        EXPECT_TRUE(bytes.create(Bytes{5}));
        EXPECT_EQ(*bytes.data(), 5);
    }

    TEST(ByteArray, CopiesShareBytesAndPosition)
    {
        ByteArray first(Ten.data(), 10);
        ByteArray second = first;
        uint8 out[3];
        first.read(out, 3);
        EXPECT_EQ(second.getPos(), 3);
        // Replacing the bytes through the copy shrinks the first array to 2 as well.
        second.create(Ten.data(), 2);
        EXPECT_EQ(first.size(), 2);
    }

    TEST(ByteArray, Save)
    {
        TempFolder folder;
        EXPECT_TRUE(ByteArray(Ten.data(), 10).save(folder.path(L"ten.bin")));
        EXPECT_EQ(ReadFileBytes(folder.path(L"ten.bin")), Ten);

        const Bytes large = LargeBytes();
        // The "sub" folder is not made beforehand; saving creates it.
        EXPECT_TRUE(ByteArray(large.data(), static_cast<int64>(large.size())).save(folder.path(L"sub/large.bin")));
        EXPECT_EQ(ReadFileBytes(folder.path(L"sub/large.bin")), large);

        EXPECT_TRUE(ByteArray(Bytes{}).save(folder.path(L"empty.bin")));
        EXPECT_EQ(DiskSize(folder.path(L"empty.bin")), 0);

        LogCapture log;
        EXPECT_FALSE(ByteArray(Ten.data(), 10).save(folder.path()));
        EXPECT_EQ(log.indices(), std::vector<uint32>{20});
    }
}
