/*
 * Exercises BinaryReader over its two kinds of source, files on disk and embedded resources. The
 * parameterised tests run once per source on the same ten bytes, so a difference between the two
 * shows up as one failing variant. The remaining tests cover short and empty files, failed opens
 * and what they log, closing while a copy exists, and a large resource. Every test opens its own
 * readers, so no position carries over from one test to another.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/foundation/BinaryReader.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // The UTF-16 resource's bytes: mark, "A", CR, LF, "B".
        const Bytes TextResourceBytes = {0xFF, 0xFE, 0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x42, 0x00};

        // The same ten bytes as a file and as a resource: both roads must behave alike
        // except where they are documented to differ.
        class BinaryReaderSource : public testing::TestWithParam<bool>
        {
        protected:
            // The parameter is true for the resource and false for the file. The file is written
            // in both runs, before the test body opens its reader.
            void SetUp() override
            {
                WriteFileBytes(folder.path(L"text.bin"), TextResourceBytes);
                path = GetParam() ? String(TextResource) : folder.path(L"text.bin");
            }

            // The folder belongs to the fixture, so it outlives the readers, which are locals of
            // the test bodies.
            TempFolder folder;
            String path;
        };
    }

    TEST_P(BinaryReaderSource, ReadsAndLooksAhead)
    {
        BinaryReader reader(path);
        ASSERT_TRUE(reader.isOpened());
        EXPECT_EQ(reader.size(), 10);
        EXPECT_EQ(reader.path(), path);
        EXPECT_TRUE(reader.supportsLookahead());

        uint8 bytes[16] = {};
        EXPECT_EQ(reader.read(bytes, 4), 4);
        EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes(TextResourceBytes.begin(), TextResourceBytes.begin() + 4));
        EXPECT_EQ(reader.getPos(), 4);

        EXPECT_EQ(reader.lookahead(bytes, 3), 3);
        EXPECT_EQ(bytes[0], 0x0D);
        // With three arguments the middle one is an absolute position, not an offset from the
        // current one: from 8 only 2 of the 5 requested bytes remain.
        EXPECT_EQ(reader.lookahead(bytes, 8, 5), 2);
        EXPECT_EQ(bytes[0], 0x42);
        EXPECT_EQ(reader.getPos(), 4);

        // A positioned read leaves the position after the bytes read.
        EXPECT_EQ(reader.read(bytes, 6, 100), 4);
        EXPECT_EQ(bytes[0], 0x0A);
        EXPECT_EQ(reader.getPos(), 10);
        EXPECT_EQ(reader.read(bytes, 1), 0);

        // A negative position or a null buffer gives 0 bytes.
        EXPECT_EQ(reader.read(bytes, -1, 2), 0);
        EXPECT_EQ(reader.lookahead(bytes, -1, 2), 0);
        EXPECT_EQ(reader.read(nullptr, 2), 0);

        // The end itself is a valid position, but one past it is not. Refused moves leave the
        // position where it was, at 10.
        EXPECT_TRUE(reader.setPos(10));
        EXPECT_FALSE(reader.setPos(11));
        EXPECT_FALSE(reader.setPos(-1));
        EXPECT_EQ(reader.getPos(), 10);
        EXPECT_TRUE(reader.setPos(0));
        EXPECT_EQ(reader.skip(3), 3);
    }

    TEST_P(BinaryReaderSource, SkipBeforeTheStart)
    {
        BinaryReader reader(path);
        // skip returns the position it ends at, not the distance moved, which is why the file,
        // which stays put, answers 4.
        ASSERT_TRUE(reader.setPos(4));
        // A resource clamps, a file refuses to move.
        EXPECT_EQ(reader.skip(-10), GetParam() ? 0 : 4);
    }

    TEST_P(BinaryReaderSource, ReadAllFromAnyPosition)
    {
        BinaryReader reader(path);
        // readAll returns the whole source, including the 7 bytes already passed, and leaves the
        // position at the end.
        ASSERT_TRUE(reader.setPos(7));
        const ByteArray all = reader.readAll();
        EXPECT_TRUE(all.isOpened());
        ASSERT_EQ(all.size(), 10);
        EXPECT_EQ(Bytes(all.data(), all.data() + 10), TextResourceBytes);
        EXPECT_EQ(reader.getPos(), 10);
    }

    TEST_P(BinaryReaderSource, CopiesShareThePosition)
    {
        BinaryReader first(path);
        BinaryReader second = first;
        uint8 bytes[4];
        EXPECT_EQ(first.read(bytes, 4), 4);
        EXPECT_EQ(second.getPos(), 4);
        // Closing through one copy closes the shared source for both. From then on size, position
        // and reads all give 0.
        second.close();
        EXPECT_FALSE(first.isOpened());
        EXPECT_EQ(first.size(), 0);
        EXPECT_EQ(first.getPos(), 0);
        EXPECT_EQ(first.read(bytes, 4), 0);
    }

    // The generator names the variants File and Resource in the test output, instead of by index.
    INSTANTIATE_TEST_SUITE_P(FileAndResource, BinaryReaderSource, testing::Bool(),
                             [](const testing::TestParamInfo<bool>& info) { return info.param ? "Resource" : "File"; });

    TEST(BinaryReader, ShortFiles)
    {
        TempFolder folder;
        WriteFileBytes(folder.path(L"two.bin"), {1, 2});
        BinaryReader reader(folder.path(L"two.bin"));
        uint8 bytes[3] = {};
        EXPECT_EQ(reader.lookahead(bytes, 3), 2);
        EXPECT_EQ(reader.getPos(), 0);
        // A file may be skipped past its end; reading there gives nothing.
        EXPECT_EQ(reader.skip(5), 5);
        EXPECT_EQ(reader.read(bytes, 1), 0);

        WriteFileBytes(folder.path(L"empty.bin"), {});
        // An empty file still yields an opened array of size 0; a failed open, tested below,
        // yields one that is not opened.
        const ByteArray empty = BinaryReader(folder.path(L"empty.bin")).readAll();
        EXPECT_TRUE(empty.isOpened());
        EXPECT_EQ(empty.size(), 0);
    }

    TEST(BinaryReader, OpenFailuresAreLogged)
    {
        TempFolder folder;
        const struct
        {
            String path;
            uint32 message;
        } cases[] = {
            {MissingResource, 17},
            {folder.path(L"missing.bin"), 14},
            // Not a resource: the file road reports it.
            {L"//nonexistent-server/share/file.bin", 14},
            {L"/12a", 14},
        };
        for (const auto& c : cases)
        {
            // A fresh capture for each case, made before the reader, so the comparison demands
            // exactly one message from the constructor and the calls before it.
            LogCapture log;
            BinaryReader reader(c.path);
            EXPECT_FALSE(reader.isOpened()) << c.path;
            EXPECT_EQ(reader.size(), 0);
            EXPECT_EQ(log.indices(), std::vector<uint32>{c.message}) << c.path;
            EXPECT_FALSE(reader.readAll().isOpened());
        }
        EXPECT_FALSE(BinaryReader().isOpened());
    }

    TEST(BinaryReader, CloseReleasesTheFile)
    {
        TempFolder folder;
        const String path = folder.path(L"held.bin");
        WriteFileBytes(path, {1, 2, 3});
        BinaryReader reader(path);
        ASSERT_TRUE(reader.isOpened());
        // This copy stays alive on purpose: close must give up the file at once, not when the last
        // copy goes. Windows normally refuses to remove a file that is still held open.
        BinaryReader copy = reader;
        reader.close();
        std::error_code error;
        EXPECT_TRUE(std::filesystem::remove(NativePath(path), error)) << error.message();
    }

    TEST(BinaryReader, LargeResourceReadsWhole)
    {
        BinaryReader reader(ArchiveResource);
        ASSERT_TRUE(reader.isOpened());
        const ByteArray all = reader.readAll();
        ASSERT_EQ(all.size(), reader.size());
        // The size is beyond what a 16-bit count can hold (65535), so a truncated length would be
        // noticed.
        EXPECT_GT(all.size(), 70000);
        EXPECT_EQ(Bytes(all.data(), all.data() + 4), ToBytes("ZRAF"));
    }
}
