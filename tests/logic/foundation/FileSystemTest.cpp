/*
 * Pins down how FileSystem tells resources inside the executable from files on disk, and what its
 * queries answer for each. The first tests work mainly on literal paths, the middle ones build
 * small trees in a TempFolder and check sizes, creation and removal there, and the last ones feed
 * bytes, a file and a resource to the encoding detector. Results are expected with forward
 * slashes, and a trailing slash marks a directory. Failure shows in the return value and, for some
 * calls, also as a message index collected by LogCapture.
 */
#include <gtest/gtest.h>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

namespace zarn
{
    using namespace test;

    TEST(FileSystem, OnlySlashAndDigitsNameAResource)
    {
        // A resource path is exactly one forward slash followed by one or more digits and nothing
        // else. "/" lacks a digit, "/1010/" has something after the digits, and a second leading
        // slash makes "//1010" a network-style path instead.
        const struct
        {
            const wchar_t* path;
            bool resource;
        } cases[] = {
            {L"/1010", true},       {L"/64000", true},    {L"/0", true},        {L"/", false},
            {L"", false},           {L"/12a", false},     {L"/abc", false},     {L"1010", false},
            {L"\\1010", false},     {L"/1010/", false},   {L"//1010", false},   {L"//server/share", false},
            {L"/ 1010", false},     {L"/-1", false},
        };
        for (const auto& c : cases)
        {
            // The path is streamed into the message because the row is otherwise not identifiable
            // from a true/false mismatch.
            EXPECT_EQ(FileSystem::IsResourcePath(c.path), c.resource) << String(c.path);
        }
    }

    TEST(FileSystem, ResourcePathsAnswerFromTheExecutable)
    {
        EXPECT_TRUE(FileSystem::Exists(L"/64000"));
        EXPECT_TRUE(FileSystem::IsFile(L"/64000"));
        EXPECT_TRUE(FileSystem::IsResource(L"/64000"));
        EXPECT_FALSE(FileSystem::IsDirectory(L"/64000"));
        // The catalogue the program carries.
        EXPECT_EQ(FileSystem::Size(L"/64000"), 8158);
        EXPECT_EQ(FileSystem::FileSize(L"/64000"), 8158);
        EXPECT_EQ(FileSystem::Size(TextResource), 10);

        EXPECT_FALSE(FileSystem::Exists(MissingResource));
        EXPECT_FALSE(FileSystem::IsResource(MissingResource));
        EXPECT_EQ(FileSystem::Size(MissingResource), 0);
        // Larger than any resource number.
        EXPECT_FALSE(FileSystem::Exists(L"/99999999999"));

        // A resource path has no inner structure: the full path and the file name are the whole
        // text, slash included, and the other parts are empty. Splitting at the last slash as for
        // files would give "1010" as the name and "/" as the parent.
        EXPECT_EQ(FileSystem::FullPath(L"/1010"), L"/1010");
        EXPECT_EQ(FileSystem::FileName(L"/1010"), L"/1010");
        EXPECT_EQ(FileSystem::ParentPath(L"/1010"), L"");
        EXPECT_EQ(FileSystem::Extension(L"/1010"), L"");
        EXPECT_EQ(FileSystem::VolumePath(L"/1010"), L"");
        // Removing a resource is refused, and the next check confirms that it still answers
        // afterwards.
        EXPECT_FALSE(FileSystem::Remove(L"/64000"));
        EXPECT_TRUE(FileSystem::Exists(L"/64000"));
    }

    TEST(FileSystem, UncPathsAreFilePaths)
    {
        // Backslashes turn into forward slashes, but the leading pair stays a pair. Collapsing it
        // would lose the mark that tells a share from other paths.
        EXPECT_EQ(FileSystem::FullPath(L"\\\\server\\share\\a.txt"), L"//server/share/a.txt");
        EXPECT_FALSE(FileSystem::IsResource(L"//server/share"));
        // The extension comes back in lower case and without its dot, so callers can compare it
        // directly with a lower-case literal.
        EXPECT_EQ(FileSystem::Extension(L"//server/share/a.TXT"), L"txt");
        EXPECT_EQ(FileSystem::ParentPath(L"//server/share/a.txt"), L"//server/share/");
    }

    TEST(FileSystem, PathComponents)
    {
        // Each row names the function to call, so one loop covers them all. A trailing slash is
        // stepped over first: "C:/dir/" is named "dir", and the parent of "C:/a/" is "C:/", not
        // itself. Only a dot after the last separator counts, and only the last such dot splits,
        // so "x.tar.gz" gives "x.tar" and "gz". The parent of "C:/" is empty, which ends a climb
        // through the parents.
        const struct
        {
            String (*function)(const String&);
            const wchar_t* path;
            const wchar_t* expected;
        } cases[] = {
            {FileSystem::FileName, L"C:/dir/", L"dir"},
            {FileSystem::FileName, L"C:/", L"C:"},
            {FileSystem::FileName, L"C:\\a\\b.txt", L"b.txt"},
            {FileSystem::BaseName, L"C:/x.tar.gz", L"x.tar"},
            {FileSystem::BaseName, L"C:/README", L"README"},
            {FileSystem::Extension, L"C:/a.b/c", L""},
            {FileSystem::Extension, L"C:/a/B.PNG", L"png"},
            {FileSystem::Extension, L"C:\\a.b\\c", L""},
            {FileSystem::Extension, L"x.tar.gz", L"gz"},
            {FileSystem::ParentPath, L"C:/a/b.txt", L"C:/a/"},
            {FileSystem::ParentPath, L"C:/a/", L"C:/"},
            {FileSystem::ParentPath, L"C:/", L""},
            {FileSystem::ParentPath, L"", L""},
            {FileSystem::FullPath, L"", L""},
            {FileSystem::LowerCaseFullPath, L"C:/A/B.TXT", L"c:/a/b.txt"},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.function(c.path), c.expected) << String(c.path);
        }
    }

    TEST(FileSystem, FullPathMarksDirectoriesWithASlash)
    {
        TempFolder folder;
        const String directory = folder.path(L"b");
        // The directory must exist before the checks below, because the text "b" alone does not
        // say whether it names a directory or a file.
        ASSERT_TRUE(FileSystem::CreateDirectories(directory));
        WriteFileBytes(folder.path(L"b.txt"), {1});

        const String backslashed = directory.replaced(L'/', L'\\');
        // The input has backslashes and no slash at the end. The result has forward slashes and
        // gains the closing one, while the existing file on the next line gets none.
        EXPECT_EQ(FileSystem::FullPath(backslashed), directory + L"/");
        EXPECT_EQ(FileSystem::FullPath(folder.path(L"b.txt").replaced(L'/', L'\\')), folder.path(L"b.txt"));
        EXPECT_EQ(FileSystem::NormalizePath(backslashed), directory + L"/");
        EXPECT_EQ(FileSystem::FileName(backslashed), L"b");
        // The closing slash does not count as a level, so the parent of ".../b/" is the folder
        // above b, returned with its own slash.
        EXPECT_EQ(FileSystem::ParentPath(directory + L"/"), folder.path());

        EXPECT_TRUE(FileSystem::IsDirectory(directory));
        EXPECT_FALSE(FileSystem::IsFile(directory));
        EXPECT_TRUE(FileSystem::IsFile(folder.path(L"b.txt")));
        EXPECT_FALSE(FileSystem::IsResource(folder.path(L"b.txt")));
        EXPECT_FALSE(FileSystem::Exists(folder.path(L"missing")));
        EXPECT_FALSE(FileSystem::Exists(L""));
    }

    TEST(FileSystem, SizeAddsUpADirectoryTree)
    {
        TempFolder folder;
        ASSERT_TRUE(FileSystem::CreateDirectories(folder.path(L"sub")));
        // The parentheses give a buffer of ten bytes, whereas braces, as in {1}, would give a
        // single byte with that value. The sizes 10 and 20 make 30 for sub, and the 5 beside it
        // makes 35 for the root.
        WriteFileBytes(folder.path(L"sub/ten.bin"), Bytes(10));
        WriteFileBytes(folder.path(L"sub/twenty.bin"), Bytes(20));
        WriteFileBytes(folder.path(L"five.bin"), Bytes(5));

        EXPECT_EQ(FileSystem::Size(folder.path()), 35);
        EXPECT_EQ(FileSystem::Size(folder.path(L"sub")), 30);
        EXPECT_EQ(FileSystem::Size(folder.path(L"five.bin")), 5);
        EXPECT_EQ(FileSystem::FileSize(folder.path(L"five.bin")), 5);
        // A missing path has size 0, the same as an empty file, so a caller that must tell them
        // apart needs Exists as well.
        EXPECT_EQ(FileSystem::Size(folder.path(L"missing")), 0);
        EXPECT_EQ(FileSystem::FileSize(folder.path(L"missing")), 0);
        EXPECT_EQ(FileSystem::Size(L""), 0);
    }

    TEST(FileSystem, CreateDirectories)
    {
        TempFolder folder;
        {
            // Each block has its own capture, so the indices compared at its end come from that
            // block's calls alone.
            LogCapture log;
            EXPECT_FALSE(FileSystem::CreateDirectories(L""));
            // Comparing the whole list also proves that nothing else was logged.
            EXPECT_EQ(log.indices(), std::vector<uint32>{5});
        }
        {
            LogCapture log;
            // A directory that is already there counts as success. Several missing levels are made
            // in one call, with or without a closing slash and with either kind of separator.
            EXPECT_TRUE(FileSystem::CreateDirectories(folder.path()));
            EXPECT_TRUE(FileSystem::CreateDirectories(folder.path(L"a/b/c/")));
            EXPECT_TRUE(FileSystem::IsDirectory(folder.path(L"a/b/c")));
            EXPECT_TRUE(FileSystem::CreateDirectories(folder.path(L"a\\b\\d")));
            EXPECT_TRUE(FileSystem::IsDirectory(folder.path(L"a/b/d")));
            // A resource path is refused without a message, unlike the empty path above; the empty
            // log checked next covers this call too.
            EXPECT_FALSE(FileSystem::CreateDirectories(L"/1010"));
            EXPECT_TRUE(log.entries.empty());
        }
        {
            // A file stands where a directory is wanted.
            WriteFileBytes(folder.path(L"file"), {1});
            LogCapture log;
            EXPECT_FALSE(FileSystem::CreateDirectories(folder.path(L"file/sub")));
            // The index differs from the one for an empty path, so the log separates the two
            // causes that the return value merges.
            EXPECT_EQ(log.indices(), std::vector<uint32>{8});
        }

        // Everything before the last component is created, here p and p/q, but not the file
        // itself.
        EXPECT_TRUE(FileSystem::CreateParentDirectories(folder.path(L"p/q/file.txt")));
        EXPECT_TRUE(FileSystem::IsDirectory(folder.path(L"p/q")));
        EXPECT_FALSE(FileSystem::Exists(folder.path(L"p/q/file.txt")));
        EXPECT_FALSE(FileSystem::CreateParentDirectories(L""));
    }

    TEST(FileSystem, RemoveDeletesFilesAndTrees)
    {
        TempFolder folder;
        WriteFileBytes(folder.path(L"one.txt"), {1});
        ASSERT_TRUE(FileSystem::CreateDirectories(folder.path(L"tree/inner")));
        WriteFileBytes(folder.path(L"tree/inner/two.txt"), {2});

        EXPECT_TRUE(FileSystem::Remove(folder.path(L"one.txt")));
        EXPECT_FALSE(FileSystem::Exists(folder.path(L"one.txt")));
        // The directory need not be empty: inner and two.txt go with it, so a caller must be sure
        // of the path it passes.
        EXPECT_TRUE(FileSystem::Remove(folder.path(L"tree/")));
        EXPECT_FALSE(FileSystem::Exists(folder.path(L"tree")));
        // Removing what is already gone returns false, so true means that something was deleted.
        EXPECT_FALSE(FileSystem::Remove(folder.path(L"tree")));
        EXPECT_FALSE(FileSystem::Remove(L""));
    }

    TEST(FileSystem, PlatformFolders)
    {
        const String temp = FileSystem::TempDirectoryPath();
        ASSERT_FALSE(temp.empty());
        EXPECT_EQ(temp.back(), L'/');
        EXPECT_TRUE(FileSystem::IsDirectory(temp));

        const String unique = FileSystem::UniqueTempFilePath();
        ASSERT_FALSE(unique.empty());
        // The call creates an empty file, not just a name, so the caller has to remove it when
        // done.
        EXPECT_TRUE(FileSystem::IsFile(unique));
        EXPECT_EQ(FileSystem::FileSize(unique), 0);
        EXPECT_TRUE(FileSystem::FileName(unique).lowercased().startsWith(L"tmp"));
        EXPECT_NE(FileSystem::UniqueTempFilePath(), unique);
        EXPECT_TRUE(FileSystem::Remove(unique));

        const String module = FileSystem::ModulePath();
        EXPECT_TRUE(FileSystem::IsFile(module));
        EXPECT_EQ(FileSystem::Extension(module), L"exe");

        const String initial = FileSystem::InitialPath();
        EXPECT_EQ(initial.back(), L'/');
        EXPECT_TRUE(FileSystem::IsDirectory(initial));

        const String volume = FileSystem::VolumePath(temp);
        ASSERT_FALSE(volume.empty());
        EXPECT_EQ(volume.back(), L'/');
        // The volume is the beginning of the path itself. Both sides are lowercased so that the
        // case of a drive letter does not matter.
        EXPECT_TRUE(temp.lowercased().startsWith(volume.lowercased()));
    }

    TEST(FileSystem, DetectEncodingFromMarksAndBytes)
    {
        // A mark at the start decides at once, even when the bytes after it, such as 82 A0, are
        // not valid UTF-8. Without a mark, the bytes must follow the UTF-8 pattern or the answer
        // is ANSI: E3 41 fails because 41 cannot continue a sequence. A sequence cut off by the
        // end, such as 61 E3 81, still passes. C0 80 is rejected, while the five-byte form
        // starting with F8 is accepted.
        const struct
        {
            Bytes bytes;
            TextEncoding encoding;
            int32 bomSize;
        } cases[] = {
            {{0xFF, 0xFE}, TextEncoding::UTF16LE, 2},
            {{0xFE, 0xFF, 0x00, 0x41}, TextEncoding::UTF16BE, 2},
            {{0xEF, 0xBB, 0xBF, 0x82, 0xA0}, TextEncoding::UTF8, 3},
            {{0x61, 0x62, 0x63}, TextEncoding::UTF8, 0},
            {{}, TextEncoding::UTF8, 0},
            {{0x82, 0xA0}, TextEncoding::ANSI, 0},
            {{0xC3, 0xA9}, TextEncoding::UTF8, 0},
            {{0xC0, 0x80}, TextEncoding::ANSI, 0},
            {{0x61, 0xE3, 0x81}, TextEncoding::UTF8, 0},
            {{0xE3, 0x81, 0x82, 0x61}, TextEncoding::UTF8, 0},
            {{0xE3, 0x41, 0x82}, TextEncoding::ANSI, 0},
            {{0xF8, 0x88, 0x80, 0x80, 0x80}, TextEncoding::UTF8, 0},
            {{0xFE}, TextEncoding::ANSI, 0},
            {{0xEF, 0xBB}, TextEncoding::UTF8, 0},
        };
        for (const auto& c : cases)
        {
            const ByteArray reader{Bytes(c.bytes)};
            // Starting from -1 proves that the detector writes the size even when it is 0.
            int32 bomSize = -1;
            EXPECT_EQ(FileSystem::DetectEncoding(reader, bomSize), c.encoding) << testing::PrintToString(c.bytes);
            EXPECT_EQ(bomSize, c.bomSize) << testing::PrintToString(c.bytes);
        }

        int32 bomSize = -1;
        EXPECT_EQ(FileSystem::DetectEncoding(ByteArray(), bomSize), TextEncoding::UTF8);
        EXPECT_EQ(bomSize, 0);
    }

    TEST(FileSystem, DetectEncodingScansPastChunkBoundaries)
    {
        // A three-byte character split across the first 64 KiB boundary stays valid...
        Bytes split(65538, 'a');
        // 64 KiB is 65536 bytes, so index 65535 is the last byte of the first chunk and the other
        // two fall into the next. A scan that forgot its state between chunks would see 0x81 as a
        // stray continuation byte and answer ANSI.
        split[65535] = 0xE3;
        split[65536] = 0x81;
        split[65537] = 0x82;
        int32 bomSize = 0;
        EXPECT_EQ(FileSystem::DetectEncoding(ByteArray(split.data(), static_cast<int64>(split.size())), bomSize),
                  TextEncoding::UTF8);

        // ...and an invalid byte in a later chunk is still found.
        Bytes late(200000, 'a');
        // Index 150000 lies in the third chunk, which covers 131072 to 196607. Here 0x82 follows
        // an 'a', so no sequence is open for it to continue.
        late[150000] = 0x82;
        EXPECT_EQ(FileSystem::DetectEncoding(ByteArray(late.data(), static_cast<int64>(late.size())), bomSize),
                  TextEncoding::ANSI);
    }

    TEST(FileSystem, DetectEncodingLooksForTheMarkAtThePosition)
    {
        const Bytes bytes = {0x41, 0xFF, 0xFE, 0x41, 0x00};
        ByteArray reader(bytes.data(), static_cast<int64>(bytes.size()));
        // Position 1 steps over the 0x41, so the mark FF FE comes next.
        ASSERT_TRUE(reader.setPos(1));
        int32 bomSize = 0;
        EXPECT_EQ(FileSystem::DetectEncoding(reader, bomSize), TextEncoding::UTF16LE);
        EXPECT_EQ(bomSize, 2);
        // The position is left as it was, so the caller has to skip the mark itself: 1 + 2 puts
        // the text at 3.
        EXPECT_EQ(reader.getPos(), 1);
    }

    TEST(FileSystem, DetectEncodingOfFilesAndResources)
    {
        TempFolder folder;
        WriteFileBytes(folder.path(L"sjis.txt"), DiaryShiftJIS());
        int32 bomSize = -1;
        EXPECT_EQ(FileSystem::DetectEncoding(folder.path(L"sjis.txt"), bomSize), TextEncoding::ANSI);
        EXPECT_EQ(bomSize, 0);
        EXPECT_EQ(FileSystem::DetectEncoding(TextResource, bomSize), TextEncoding::UTF16LE);
        EXPECT_EQ(bomSize, 2);

        LogCapture log;
        // The fallback is the same answer as for an empty file, so only the log reveals the
        // failure. bomSize still held 2 from the resource, which shows that it is reset here.
        EXPECT_EQ(FileSystem::DetectEncoding(folder.path(L"missing.txt"), bomSize), TextEncoding::UTF8);
        EXPECT_EQ(bomSize, 0);
        EXPECT_EQ(log.indices(), std::vector<uint32>{14});
    }
}
