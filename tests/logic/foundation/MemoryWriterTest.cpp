/*
 * Checks an in-memory writer whose position can move back over bytes already written, and the
 * handing over of its content as a readable byte array. Retrieving also resets the writer, so a
 * second retrieval yields an open but empty array.
 */
#include <gtest/gtest.h>

#include "engine/foundation/MemoryWriter.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        Bytes Content(const ByteArray& bytes)
        {
            // An empty array takes its own branch, so its data pointer is not used at all.
            return bytes.size() ? Bytes(bytes.data(), bytes.data() + bytes.size()) : Bytes();
        }
    }

    TEST(MemoryWriter, WritesAtThePosition)
    {
        MemoryWriter writer;
        EXPECT_TRUE(writer.isOpened());
        EXPECT_EQ(writer.write("ABCDEF", 6), 6u);
        // Writing two bytes at 2 overwrites CD without changing the size.
        EXPECT_TRUE(writer.setPos(2));
        EXPECT_EQ(writer.write("xy", 2), 2u);
        EXPECT_EQ(writer.getPos(), 4);
        EXPECT_EQ(writer.size(), 6);
        // One byte replaces F and two extend the content, so the size grows from 6 to 8.
        EXPECT_TRUE(writer.setPos(5));
        EXPECT_EQ(writer.write("123", 3), 3u);
        EXPECT_EQ(writer.size(), 8);
        EXPECT_FALSE(writer.setPos(9));
        EXPECT_FALSE(writer.setPos(-1));
        // Neither an empty write nor one from a null source may alter the content checked below.
        EXPECT_EQ(writer.write("z", 0), 0u);
        EXPECT_EQ(writer.write(nullptr, 1), 0u);

        const ByteArray bytes = writer.retrieve();
        EXPECT_TRUE(bytes.isOpened());
        EXPECT_EQ(Content(bytes), ToBytes("ABxyE123"));
    }

    TEST(MemoryWriter, RetrieveEmptiesTheWriter)
    {
        MemoryWriter writer;
        writer.write("abc", 3);
        const ByteArray first = writer.retrieve();
        EXPECT_EQ(first.size(), 3);
        EXPECT_EQ(writer.size(), 0);
        EXPECT_EQ(writer.getPos(), 0);

        const ByteArray second = writer.retrieve();
        EXPECT_TRUE(second.isOpened());
        EXPECT_EQ(second.size(), 0);

        // Writing starts afresh and leaves the retrieved bytes alone.
        writer.write("d", 1);
        EXPECT_EQ(Content(writer.retrieve()), ToBytes("d"));
        EXPECT_EQ(Content(first), ToBytes("abc"));
    }
}
