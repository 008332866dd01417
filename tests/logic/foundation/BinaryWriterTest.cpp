/*
 * Pins down when BinaryWriter holds bytes in memory and when they reach the disk, by comparing its
 * return values with the file's real size and content. Tests create files in a temporary folder,
 * write through the writer, then read the file back independently. The later tests cover failure:
 * paths that cannot be opened, and a device that accepts an open but refuses the data. Because
 * writes are buffered, such a refusal can surface at a later write, flush or close, so those
 * results matter as much as that of the write itself.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "engine/foundation/BinaryWriter.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/TextWriter.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // Bytes follow i * 31 + seed modulo 256, so seed 1 gives 1, 32, 63. As 31 is odd, the
        // sequence repeats after 256 bytes, and a different seed shifts each value, which exposes
        // chunks that were swapped or misplaced.
        Bytes Pattern(std::size_t size, uint8 seed)
        {
            Bytes bytes(size);
            for (std::size_t i = 0; i < size; ++i)
            {
                bytes[i] = static_cast<uint8>(i * 31 + seed);
            }
            return bytes;
        }

        // A device that refuses every write with "disk full": Wine maps it from the host.
        const wchar_t* const FullDevice = L"Z:/dev/full";

        bool HaveFullDevice()
        {
            // OPEN_EXISTING keeps the probe from creating a file where the device is missing. It
            // shows that the device opens, without trying a write.
            const HANDLE file = ::CreateFileW(FullDevice, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE)
            {
                return false;
            }
            ::CloseHandle(file);
            return true;
        }
    }

    TEST(BinaryWriter, BufferBoundaries)
    {
        // The cases sit around a 65536-byte limit. With {40000, 30000} the sum would pass it, so
        // the first 40000 go to disk and the 30000 wait. With {65535, 1, 1} the second write fills
        // the buffer exactly and still waits; the third pushes out 65536. A write of 65536 or more
        // goes straight to disk, after whatever was waiting: 100 + 70000 gives 70100.
        const struct
        {
            std::vector<uint32> writes;
            // The bytes on disk after each write, before anything else flushes.
            std::vector<int64> onDisk;
        } cases[] = {
            {{65535}, {0}},
            {{65536}, {65536}},
            {{40000, 30000}, {0, 40000}},
            {{65535, 1, 1}, {0, 0, 65536}},
            {{100, 70000}, {0, 70100}},
            {{1, 65535, 65536}, {0, 0, 131072}},
        };
        TempFolder folder;
        int run = 0;
        for (const auto& c : cases)
        {
            const String path = folder.path((L"out" + std::to_wstring(run++) + L".bin").c_str());
            BinaryWriter writer(path);
            ASSERT_TRUE(writer.isOpened());
            Bytes expected;
            for (std::size_t i = 0; i < c.writes.size(); ++i)
            {
                const Bytes chunk = Pattern(c.writes[i], static_cast<uint8>(i));
                EXPECT_EQ(writer.write(chunk.data(), c.writes[i]), c.writes[i]);
                // The counter was already incremented for the file name, so the message counts
                // cases from one while the files count from zero.
                EXPECT_EQ(DiskSize(path), c.onDisk[i]) << "write " << i << " of case " << run;
                expected.insert(expected.end(), chunk.begin(), chunk.end());
            }
            // size() flushes and reports what is on disk.
            EXPECT_EQ(writer.size(), static_cast<int64>(expected.size()));
            // Checked before close(), so the bytes can only have arrived through the flush in
            // size().
            EXPECT_EQ(DiskSize(path), static_cast<int64>(expected.size()));
            EXPECT_TRUE(writer.close());
            EXPECT_EQ(ReadFileBytes(path), expected);
        }
    }

    TEST(BinaryWriter, PositionsAndModes)
    {
        TempFolder folder;
        const String path = folder.path(L"pos.bin");
        {
            BinaryWriter writer(path, WriteMode::Truncate);
            EXPECT_EQ(writer.write("ABCDEF", 6), 6u);
            EXPECT_EQ(writer.getPos(), 6);
            EXPECT_TRUE(writer.setPos(2));
            EXPECT_EQ(writer.write("xy", 2), 2u);
            // Six bytes exist, so 7 lies past the end and -1 before the start. Both are refused
            // and the position stays at 4, just after "xy".
            EXPECT_FALSE(writer.setPos(7));
            EXPECT_FALSE(writer.setPos(-1));
            EXPECT_EQ(writer.getPos(), 4);
            // Four bytes from position 4 replace E and F and extend the file by two, hence size 8.
            // They are stored lowest byte first: 4, 3, 2, 1.
            EXPECT_TRUE(writer.write(uint32{0x01020304}));
            EXPECT_EQ(writer.size(), 8);
        }
        // The block above ended without close(), so this also relies on the destructor writing out
        // the buffer.
        EXPECT_EQ(ReadFileBytes(path), (Bytes{'A', 'B', 'x', 'y', 4, 3, 2, 1}));

        {
            BinaryWriter writer(path, WriteMode::Append);
            EXPECT_EQ(writer.getPos(), 8);
            EXPECT_EQ(writer.write("!", 1), 1u);
        }
        EXPECT_EQ(ReadFileBytes(path).size(), 9u);

        BinaryWriter writer;
        // Opening without a mode truncates: the nine bytes are gone even though nothing is
        // written.
        ASSERT_TRUE(writer.open(path));
        EXPECT_TRUE(writer.close());
        EXPECT_EQ(DiskSize(path), 0);
    }

    TEST(BinaryWriter, CreatesMissingDirectories)
    {
        TempFolder folder;
        const String path = folder.path(L"new/deeper/file.bin");
        BinaryWriter writer(path);
        EXPECT_TRUE(writer.isOpened());
        EXPECT_TRUE(FileSystem::IsDirectory(folder.path(L"new/deeper")));
    }

    TEST(BinaryWriter, OpenFailuresAreLogged)
    {
        TempFolder folder;
        LogCapture log;
        // A directory cannot be opened as a file.
        BinaryWriter writer(folder.path());
        EXPECT_FALSE(writer.isOpened());
        EXPECT_EQ(writer.write("a", 1), 0u);
        EXPECT_EQ(writer.size(), 0);
        EXPECT_TRUE(writer.close());
        // One entry for the failed open; the write, size and close that follow on the unopened
        // writer add none.
        EXPECT_EQ(log.indices(), std::vector<uint32>{20});

        // Resources are read-only; nothing may appear under the drive's root instead.
        log.clear();
        EXPECT_FALSE(BinaryWriter(L"/30198").isOpened());
        EXPECT_EQ(log.indices(), std::vector<uint32>{20});
        EXPECT_FALSE(FileSystem::Exists(L"\\30198"));
    }

    TEST(BinaryWriter, RefusedWritesFailTheWriter)
    {
        if (!HaveFullDevice())
        {
            GTEST_SKIP() << "no device that refuses writes";
        }
        {
            // Buffered bytes fail when they are flushed at close.
            LogCapture log;
            BinaryWriter writer(FullDevice);
            ASSERT_TRUE(writer.isOpened());
            EXPECT_EQ(writer.write("abc", 3), 3u);
            EXPECT_FALSE(writer.hasError());
            EXPECT_FALSE(writer.close());
            // The failure is logged once, at close, since three bytes fit in the buffer and
            // write() had nothing to report.
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
            EXPECT_NE(log.entries[0].text.find(L"WriteFile()"), String::npos) << log.entries[0].text;
        }
        {
            // A direct write reports the bytes the platform took, and the writer stays failed.
            LogCapture log;
            BinaryWriter writer(FullDevice);
            // 70000 bytes exceed the buffer, so the write meets the device at once instead of at
            // close.
            const Bytes large(70000, 7);
            EXPECT_EQ(writer.write(large.data(), 70000), 0u);
            EXPECT_TRUE(writer.hasError());
            EXPECT_EQ(writer.write("a", 1), 0u);
            EXPECT_FALSE(writer.flush());
            EXPECT_FALSE(writer.close());
            // Later calls on the failed writer return failure without logging again.
            EXPECT_EQ(log.entries.size(), 1u);
        }
        {
            // A flush forced by a full buffer fails the write that caused it.
            BinaryWriter writer(FullDevice);
            const Bytes half(40000, 1);
            EXPECT_EQ(writer.write(half.data(), 40000), 40000u);
            // 40000 + 40000 passes 65536, so the first half must leave the buffer and is refused.
            // This call returns 0, although the earlier one had already reported its 40000 as
            // taken.
            EXPECT_EQ(writer.write(half.data(), 40000), 0u);
            EXPECT_FALSE(writer.close());
        }
        // The callers see it.
        const Bytes bytes(10, 1);
        // Ten bytes stay buffered until the end, so save() can notice the loss only through the
        // final flush or close.
        EXPECT_FALSE(ByteArray(bytes.data(), 10).save(FullDevice));
        TextWriter text;
        ASSERT_TRUE(text.open(FullDevice, TextEncoding::UTF8, true));
        text.writeln(L"lost");
        EXPECT_FALSE(text.close());
    }
}
