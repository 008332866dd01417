/*
 * Runs the ZIP reader against resource archives and against archives built byte by byte, and
 * checks what it lists, extracts, caches, refuses and logs. The builders write header fields at
 * fixed offsets with PutLE and GetLE, so that a test can state a size, CRC, method, flag or name
 * that disagrees with the data. Tests that write files create a TestFolder first, because relative
 * targets such as "out" are expected to land below it. Refusals are judged by three things
 * together: the return value, the files left on disk and the lines held by a LogCapture, which has
 * to exist before the call it observes. Memory limits are checked through the growth of the
 * process's peak, and reads through a counting wrapper around a reader.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/foundation/zip/EngineResource.hpp"
#include "engine/foundation/zip/ZIPReader.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/support/PeakMemory.hpp"
#include "tests/support/TestFolder.hpp"

namespace zarn
{
    namespace
    {
        namespace fs = std::filesystem;

        const String PlainArchive = L"/30550";
        const String HostileArchive = L"/30551";

        // The members of plain.zip, as make-zip-fixtures.py writes them.
        const std::string Readme = "Zarnet ZIP fixture\r\n";
        const std::string Japanese = ToUTF8(StringView(L"窓の外は雨だった。"));

        // The term i >> 8 shifts the pattern by one for each block of 256 bytes, since i * 13
        // alone repeats with that period: byte 0 is 0, byte 256 is (3328 + 1) & 0xFF = 1. A block
        // written twice or at the wrong offset therefore shows up in a comparison. The 70000 bytes
        // also exceed what a 16-bit size can state.
        std::string Large()
        {
            std::string bytes(70000, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i)
            {
                bytes[i] = static_cast<char>((i * 13 + (i >> 8)) & 0xFF);
            }
            return bytes;
        }

        std::string ReadFile(const fs::path& path)
        {
            // Binary mode keeps "\r\n" and 0x1A bytes as they are on Windows. A file that cannot
            // be opened reads as an empty string, so a comparison with non-empty content also
            // proves that the file exists.
            std::ifstream file(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }

        void WriteFile(const fs::path& path, const std::string& bytes)
        {
            // The parent folders are made first because an ofstream does not create them. An
            // existing file is truncated, which lets tests replace a cached file by a shorter one.
            fs::create_directories(path.parent_path());
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << bytes;
        }

        std::string ResourceContent(const String& path)
        {
            // The resource is copied by pointer and size, not as a C string, because archives
            // contain zero bytes.
            const auto resource = FileSystem::GetResource(path);
            return std::string(reinterpret_cast<const char*>(resource.data), static_cast<std::size_t>(resource.size));
        }

        // Every file below folder, as generic relative paths.
        std::vector<std::wstring> FilesBelow(const fs::path& folder)
        {
            std::vector<std::wstring> files;
            // Directories are left out, so an empty one does not appear in the result; tests that
            // care about a directory check it separately.
            for (const auto& entry : fs::recursive_directory_iterator(folder))
            {
                if (entry.is_regular_file())
                {
                    files.push_back(fs::relative(entry.path(), folder).generic_wstring());
                }
            }
            // The iterator's order is unspecified, so the list is sorted to be comparable with a
            // literal one. Expected lists must be in the same order, by wide character value:
            // "data/...", "readme.txt", then the Japanese name.
            std::sort(files.begin(), files.end());
            return files;
        }

        String PathText(const fs::path& path)
        {
            return String(path.generic_wstring());
        }

        // Passes reads on to a reader and counts the bytes they deliver.
        class CountingReader : public IReader
        {
        public:
            // Ownership of the inner reader is shared, and position and size are the inner
            // reader's own. Only reads and lookaheads pass through counted; moving the position
            // costs nothing in the count.
            explicit CountingReader(std::shared_ptr<IReader> inner) : m_inner(std::move(inner)) {}

            bool isOpened() const override { return m_inner->isOpened(); }
            int64 size() const override { return m_inner->size(); }
            int64 getPos() const override { return m_inner->getPos(); }
            bool setPos(int64 pos) override { return m_inner->setPos(pos); }
            int64 skip(int64 offset) override { return m_inner->skip(offset); }
            int64 read(void* dst, int64 pos, int64 size) override { return counted(m_inner->read(dst, pos, size)); }
            int64 read(void* dst, int64 size) override { return counted(m_inner->read(dst, size)); }
            bool supportsLookahead() const override { return m_inner->supportsLookahead(); }
            int64 lookahead(void* dst, int64 pos, int64 size) const override
            {
                return counted(m_inner->lookahead(dst, pos, size));
            }
            int64 lookahead(void* dst, int64 size) const override { return counted(m_inner->lookahead(dst, size)); }

            // Returning the count also clears it, so each phase of a test is measured alone. A
            // test that ignores the result lets the bytes of that phase run into the next.
            int64 takeCount()
            {
                const int64 count = m_count;
                m_count = 0;
                return count;
            }

        private:
            int64 counted(int64 bytes) const
            {
                // Zero and negative results add nothing, so a failed read cannot lower the count.
                // The result is handed back unchanged for the caller to judge.
                m_count += bytes > 0 ? bytes : 0;
                return bytes;
            }

            std::shared_ptr<IReader> m_inner;
            // Mutable because the lookahead overloads are const but deliver bytes that have to be
            // counted too.
            mutable int64 m_count = 0;
        };
    }

    TEST(ZIPReaderTest, OpensAResourceAndListsItsMembersInDirectoryOrder)
    {
        ZIPReader archive(PlainArchive);
        ASSERT_TRUE(archive.isOpened());
        EXPECT_EQ(archive.names(), (std::vector<String>{L"readme.txt", L"data/", L"data/large.bin", L"日本語.txt"}));
        // Indexes follow names(): 0 is the text, 1 the directory entry "data/", 2 the large file.
        // Index 4 is one past the last of the four members and yields size 0 instead of failing.
        EXPECT_EQ(archive.uncompressedSize(0), Readme.size());
        EXPECT_EQ(archive.uncompressedSize(2), 70000u);
        EXPECT_EQ(archive.uncompressedSize(4), 0u);

        const ByteArray large = archive.extractToMemory(2);
        ASSERT_TRUE(large.isOpened());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(large.data()), 70000), Large());
    }

    TEST(ZIPReaderTest, ExtractAllWritesEveryMemberAndLeavesNoTemporaryFile)
    {
        test::TestFolder folder;
        ZIPReader archive(PlainArchive);
        ASSERT_TRUE(archive.extractAll(L"out"));

        const fs::path out = folder.path() / "out";
        // The directory member "data/" becomes a real folder. FilesBelow lists files only, hence
        // the separate check; its exact list further down is what shows that no temporary file
        // stays behind.
        EXPECT_TRUE(fs::is_directory(out / "data"));
        EXPECT_EQ(ReadFile(out / "readme.txt"), Readme);
        EXPECT_EQ(ReadFile(out / "data" / "large.bin"), Large());
        EXPECT_EQ(ReadFile(out / L"日本語.txt"), Japanese);
        EXPECT_EQ(FilesBelow(out), (std::vector<std::wstring>{L"data/large.bin", L"readme.txt", L"日本語.txt"}));
    }

    TEST(ZIPReaderTest, ExtractWritesOneMemberUnderItsOwnOrAGivenName)
    {
        test::TestFolder folder;
        ZIPReader archive(PlainArchive);
        EXPECT_TRUE(archive.extract(0, L"one"));
        // The third argument replaces the member's whole name, so "data/large.bin" lands directly
        // in two/ without its data folder. The target folder may be given with or without a
        // trailing slash.
        EXPECT_TRUE(archive.extract(2, L"two/", L"renamed.bin"));
        EXPECT_EQ(ReadFile(folder.path() / "one" / "readme.txt"), Readme);
        EXPECT_EQ(ReadFile(folder.path() / "two" / "renamed.bin"), Large());

        // Index 4 is past the end. A name supplied by the caller is held to the same rule as one
        // from the archive: "../outside.txt" would resolve to the folder above "one", so it is
        // refused and nothing is written there.
        EXPECT_FALSE(archive.extract(4, L"one"));
        EXPECT_FALSE(archive.extract(0, L"one", L"../outside.txt"));
        EXPECT_FALSE(fs::exists(folder.path() / "outside.txt"));
    }

    // The path of the archive and of the target hold a letter the Japanese ANSI code page lacks.
    TEST(ZIPReaderTest, OpensAndExtractsUnderPathsOutsideTheAnsiCodePage)
    {
        test::TestFolder folder;
        const fs::path source = folder.path() / L"Archiv \u00fc" / L"pl\u00e4in.zip";
        // The resource is copied to a real file because only a file path can carry the letters
        // under test. Member 3 then adds a Japanese name below the German folder, so one path
        // mixes letters that no single ANSI code page covers.
        WriteFile(source, ResourceContent(PlainArchive));

        ZIPReader archive(PathText(source));
        ASSERT_TRUE(archive.isOpened());
        EXPECT_EQ(archive.path(), PathText(source));
        ASSERT_TRUE(archive.extract(3, PathText(folder.path() / L"Ziel \u00fc")));
        EXPECT_EQ(ReadFile(folder.path() / L"Ziel \u00fc" / L"日本語.txt"), Japanese);
    }

    TEST(ZIPReaderTest, RefusesMemberNamesThatLeaveTheTargetFolder)
    {
        test::TestFolder folder;
        ZIPReader archive(HostileArchive);
        ASSERT_TRUE(archive.isOpened());
        ASSERT_EQ(archive.size(), 6u);

        // One refused member makes the overall result false, but the loop over the members does
        // not stop there: the caller gets both the failure and the files that could be written.
        EXPECT_FALSE(archive.extractAll(L"deep/target"));
        // The harmless member is still extracted; nothing lands anywhere else below the test's folder.
        EXPECT_EQ(ReadFile(folder.path() / "deep" / "target" / "safe.txt"), "inside");
        // Listing from the test's folder, two levels above the target, catches names that climb
        // out by one or two steps. The two checks after it cover names with a drive or a leading
        // slash, which would land outside this folder altogether.
        EXPECT_EQ(FilesBelow(folder.path()), (std::vector<std::wstring>{L"deep/target/safe.txt"}));
        EXPECT_FALSE(fs::exists("C:/drive.txt"));
        EXPECT_FALSE(fs::exists(folder.path().root_path() / "absolute.txt"));
    }

    TEST(ZIPReaderTest, MemberNameSafety)
    {
        // Parts between separators are judged, not substrings: "..a/b.." passes because neither
        // part is exactly "..", while "dir/.." is refused although it would stay inside. Both
        // slash and backslash count as separators, and a leading one is refused. A colon is
        // refused anywhere, which covers "C:a.txt" as well as the stream name "a.txt:stream". The
        // empty name and control characters such as a tab are refused too.
        const struct
        {
            const wchar_t* name;
            bool safe;
        } cases[] = {
            {L"a.txt", true},
            {L"dir/", true},
            {L"dir/sub/a.txt", true},
            {L"..a/b..", true},
            {L"./a.txt", true},
            {L"", false},
            {L"..", false},
            {L"../a.txt", false},
            {L"a/../../b", false},
            {L"a\\..\\b", false},
            {L"dir/..", false},
            {L"/a.txt", false},
            {L"\\a.txt", false},
            {L"C:/a.txt", false},
            {L"C:a.txt", false},
            {L"a.txt:stream", false},
            {L"a\tb", false},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(IsSafeZIPMemberName(c.name), c.safe) << "\"" << ToUTF8(StringView(c.name)) << "\"";
        }
    }

    TEST(ZIPReaderTest, WhatIsNotAnArchiveDoesNotOpen)
    {
        test::TestFolder folder;
        // The text begins with a local header's signature but has no end record, so a check of the
        // first four bytes alone would accept it.
        WriteFile(folder.path() / "not.zip", "PK\x03\x04 this is no archive");
        ZIPReader notAnArchive(L"not.zip");
        EXPECT_FALSE(notAnArchive.isOpened());
        // A reader that did not open can still be called: extraction returns false and the list of
        // names is empty.
        EXPECT_FALSE(notAnArchive.extractAll(L"out"));
        EXPECT_TRUE(notAnArchive.names().empty());

        EXPECT_FALSE(ZIPReader(L"missing.zip").isOpened());

        ZIPReader fromReader;
        // An empty ByteArray is refused, and the same ZIPReader then opens a proper archive, so a
        // failed open leaves it reusable. With no file path to report, path() gives "(ByteArray)".
        EXPECT_FALSE(fromReader.open(std::make_shared<ByteArray>()));
        const std::string bytes = ResourceContent(PlainArchive);
        auto reader = std::make_shared<ByteArray>(bytes.data(), static_cast<int64>(bytes.size()));
        ASSERT_TRUE(fromReader.open(reader));
        EXPECT_EQ(fromReader.path(), L"(ByteArray)");
        EXPECT_EQ(fromReader.size(), 4u);
        // After close, even an index that was valid a moment ago is refused.
        fromReader.close();
        EXPECT_FALSE(fromReader.isOpened());
        EXPECT_FALSE(fromReader.extract(0, L"out"));
    }

    // A cached file is used when its size is the member's; a truncated one is extracted again.
    TEST(ZIPReaderTest, CachedMemberIsReusedWhenCompleteAndReplacedWhenTruncated)
    {
        test::TestFolder folder;
        const fs::path cached = folder.path() / "cache" / "data" / "large.bin";
        bool extracted = false;

        // The returned path is the cache folder joined with the member's name, so the member's own
        // "data/" folder appears below cache. The flag tells whether the call wrote the file or
        // found it there.
        const String path = CacheZIPMember(PlainArchive, 2, L"cache", &extracted);
        EXPECT_EQ(path, L"cache/data/large.bin");
        EXPECT_TRUE(extracted);
        EXPECT_EQ(ReadFile(cached), Large());

        // A second run finds the complete file: it keeps even bytes of its own.
        const std::string marked(70000, 'x');
        // The 70000 'x' bytes match the member's size but not its content. That they survive the
        // next call shows that only the size decides and the cached file's content is not
        // compared.
        WriteFile(cached, marked);
        EXPECT_EQ(CacheZIPMember(PlainArchive, 2, L"cache/", &extracted), L"cache/data/large.bin");
        EXPECT_FALSE(extracted);
        EXPECT_EQ(ReadFile(cached), marked);

        // An interrupted extraction of an older run left a short file.
        WriteFile(cached, Large().substr(0, 4096));
        EXPECT_EQ(CacheZIPMember(PlainArchive, 2, L"cache", &extracted), L"cache/data/large.bin");
        EXPECT_TRUE(extracted);
        EXPECT_EQ(ReadFile(cached), Large());
        EXPECT_EQ(FilesBelow(folder.path() / "cache"), (std::vector<std::wstring>{L"data/large.bin"}));

        // Three ways to fail: an index past the end, the archive with unfit names, and a resource
        // that does not exist. Each returns an empty path. The flag was true after the previous
        // successful call, so the last check also shows that failure clears it.
        EXPECT_EQ(CacheZIPMember(PlainArchive, 9, L"cache", &extracted), L"");
        EXPECT_EQ(CacheZIPMember(HostileArchive, 0, L"cache", &extracted), L"");
        EXPECT_EQ(CacheZIPMember(L"/30599", 0, L"cache", &extracted), L"");
        EXPECT_FALSE(extracted);
    }

    // A typeface archive of about a megabyte: a complete cached file costs a look at the central
    // directory, not a read of the archive, and a file of another size is inflated again.
    TEST(ZIPReaderTest, ACompleteCachedMemberIsCheckedWithoutReadingTheArchive)
    {
        test::TestFolder folder;
        const String typeface = L"/64601";
        // The counter sits between the cache function and the resource, so it sees what a start
        // really reads. It is shared by all calls below, which is why its position and count need
        // attention between them.
        auto counter = std::make_shared<CountingReader>(std::make_shared<BinaryReader>(typeface));
        ASSERT_TRUE(counter->isOpened());
        const int64 archiveSize = counter->size();
        // The limits below are fractions of this size. In a small archive the directory alone
        // could exceed a sixteenth, and the test would say nothing about the member's data.
        ASSERT_GT(archiveSize, 256 * 1024);
        // The expected bytes come from a separate reader, so this extraction does not enter the
        // count.
        const std::string member = [&] {
            const ByteArray bytes = ZIPReader(typeface).extractToMemory(0);
            return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
        }();
        ASSERT_FALSE(member.empty());
        const fs::path cached = folder.path() / "fonts" / "mplus-1p-thin.ttf";

        // Each call stands for one start, which opens the archive afresh at its beginning.
        bool extracted = false;
        // The archive is taken to begin where the reader stands. The previous call may leave the
        // position anywhere, so it has to be set back to 0 before each one.
        ASSERT_TRUE(counter->setPos(0));
        EXPECT_EQ(CacheZIPMember(counter, 0, L"fonts/", &extracted), L"fonts/mplus-1p-thin.ttf");
        EXPECT_TRUE(extracted);
        // Taking the count here also clears it, so the next limit applies to the second start
        // alone. Inflating has to read the compressed data, which makes up most of the file, hence
        // more than half.
        EXPECT_GT(counter->takeCount(), archiveSize / 2) << "the first start inflates the member";
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole typefaces.
        EXPECT_TRUE(ReadFile(cached) == member);

        // The second start: the file is complete.
        ASSERT_TRUE(counter->setPos(0));
        EXPECT_EQ(CacheZIPMember(counter, 0, L"fonts/", &extracted), L"fonts/mplus-1p-thin.ttf");
        EXPECT_FALSE(extracted);
        // For an archive of 1 MiB the limit is 64 KiB: enough for the end record and the
        // directory, far too little for the member's data.
        EXPECT_LT(counter->takeCount(), archiveSize / 16);

        // A file of the wrong size, longer or shorter, is replaced.
        for (const std::string& wrong : {member + "x", member.substr(0, member.size() / 3)})
        {
            // A longer file is replaced like a shorter one: the size must be equal, not merely
            // sufficient. The longer case holds the right bytes plus one, so a check for "at least
            // as long" would keep it.
            WriteFile(cached, wrong);
            ASSERT_TRUE(counter->setPos(0));
            EXPECT_EQ(CacheZIPMember(counter, 0, L"fonts/", &extracted), L"fonts/mplus-1p-thin.ttf");
            EXPECT_TRUE(extracted);
            EXPECT_TRUE(ReadFile(cached) == member);
        }
        EXPECT_EQ(FilesBelow(folder.path()), (std::vector<std::wstring>{L"fonts/mplus-1p-thin.ttf"}));
    }

    // An archive opened in place reads from the reader at offsets, from where the reader stood.
    TEST(ZIPReaderTest, OpenedInPlaceTheArchiveIsReadThroughTheReader)
    {
        const std::string bytes = "leading bytes" + ResourceContent(PlainArchive);
        auto reader = std::make_shared<ByteArray>(bytes.data(), static_cast<int64>(bytes.size()));
        // "leading bytes" is 13 characters, so the archive starts at 13. Its own offsets count
        // from its first byte, and the reader has to add 13 to each of them.
        ASSERT_TRUE(reader->setPos(13));
        ZIPReader archive;
        ASSERT_TRUE(archive.openInPlace(reader));
        EXPECT_EQ(archive.path(), L"(ByteArray)");
        EXPECT_EQ(archive.names(), ZIPReader(PlainArchive).names());
        // The position is moved after opening on purpose: extraction must seek to the offset it
        // remembered and not rely on where the reader was left.
        reader->setPos(0);
        const ByteArray large = archive.extractToMemory(2);
        ASSERT_TRUE(large.isOpened());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(large.data()), 70000), Large());

        // A failed openInPlace also drops the archive that was open before, as isOpened shows. The
        // last call offers just the 13 leading bytes, in which there is no archive to find.
        EXPECT_FALSE(archive.openInPlace(nullptr));
        EXPECT_FALSE(archive.isOpened());
        EXPECT_FALSE(archive.openInPlace(std::make_shared<ByteArray>(bytes.data(), 13)));
    }

    // Overwrites size bytes from at, lowest byte first, and never lengthens the string, so the
    // caller must have allocated it. The size may be 1 to 4; more would shift a 32-bit value by
    // its full width. PutLE(zip, 37, 20, 2) writes 0x14 and 0x00.
    void PutLE(std::string& bytes, std::size_t at, uint32 value, int size)
    {
        for (int i = 0; i < size; ++i)
        {
            bytes[at + i] = static_cast<char>(value >> (8 * i));
        }
    }

    uint32 GetLE(const std::string& bytes, std::size_t at, int size)
    {
        uint32 value = 0;
        for (int i = 0; i < size; ++i)
        {
            // The cast to uint8 comes first because char may be signed: 0xFF would otherwise widen
            // to 0xFFFFFFFF and set all the higher bits of the result.
            value |= uint32(uint8(bytes[at + i])) << (8 * i);
        }
        return value;
    }

    // One member "a" of two deflated bytes (nothing) whose headers claim 4 GiB - 1 bytes:
    // 102 bytes in all.
    std::string ClaimingFourGigabytes()
    {
        // The layout is 30 + 1 + 2 = 33 bytes for the local header, name and data, 46 + 1 = 47 for
        // the directory and 22 for the end record, 102 together. The directory therefore starts at
        // 33 and the end record at 80. Fields not written stay zero, the CRC and the header's
        // offset among them.
        std::string zip(102, '\0');
        PutLE(zip, 0, 0x04034B50, 4);    // local header
        PutLE(zip, 4, 20, 2);
        PutLE(zip, 8, 8, 2);             // deflated
        PutLE(zip, 18, 2, 4);            // compressed size
        PutLE(zip, 22, 0xFFFFFFFF, 4);   // uncompressed size
        PutLE(zip, 26, 1, 2);            // name length
        zip[30] = 'a';
        // The bits are 1 for final, then 1 and 0 for the fixed codes, which packed from the low
        // end give 0x03. Seven zero bits follow for the end of the block, ten bits in all, hence
        // the second byte.
        zip[31] = 0x03;                  // an empty final fixed-Huffman block
        zip[32] = 0x00;
        PutLE(zip, 33, 0x02014B50, 4);   // central directory header
        PutLE(zip, 37, 20, 2);
        PutLE(zip, 39, 20, 2);
        PutLE(zip, 43, 8, 2);
        PutLE(zip, 53, 2, 4);
        PutLE(zip, 57, 0xFFFFFFFF, 4);
        PutLE(zip, 61, 1, 2);
        zip[79] = 'a';
        PutLE(zip, 80, 0x06054B50, 4);   // end of central directory
        PutLE(zip, 88, 1, 2);
        PutLE(zip, 90, 1, 2);
        // The directory's size (46 + 1) and its offset (30 + 1 + 2); both must agree with the
        // layout or the archive does not open.
        PutLE(zip, 92, 47, 4);
        PutLE(zip, 96, 33, 4);
        return zip;
    }

    // Each value is a distance from the compressed size field. The two sizes are neighbours in
    // both kinds of header, so one value serves for both: 20 or 24 in a directory header, 18 or 22
    // in a local one.
    enum class SizeField : std::size_t
    {
        Compressed = 0,
        Uncompressed = 4,
    };

    // The archive with one size of member `index` replaced in both of its headers.
    std::string WithMemberSize(std::string zip, uint32 index, SizeField field, uint32 value)
    {
        // Expects an end record without a comment, so that it is exactly the last 22 bytes, with
        // the directory's offset 16 bytes into it. In the 102-byte archive that field is at 96 and
        // holds 33.
        std::size_t entry = GetLE(zip, zip.size() - 22 + 16, 4);
        for (uint32 i = 0; i < index; ++i)
        {
            // A directory entry is 46 fixed bytes followed by name, extra field and comment, whose
            // lengths stand at 28, 30 and 32. Skipping all three leads to the next entry. The
            // index has to be below the member count, as nothing here stops at the end.
            entry += 46 + GetLE(zip, entry + 28, 2) + GetLE(zip, entry + 30, 2) + GetLE(zip, entry + 32, 2);
        }
        // The entry stores where its local header begins. Both copies are changed so that the two
        // headers agree and the size itself is what gets refused, not a contradiction between
        // them.
        const std::size_t local = GetLE(zip, entry + 42, 4);
        PutLE(zip, entry + 20 + static_cast<std::size_t>(field), value, 4);
        PutLE(zip, local + 18 + static_cast<std::size_t>(field), value, 4);
        return zip;
    }

    // Sizes no member of the archive can have are refused before anything is allocated for
    // them, with a logged error; the other members still extract.
    TEST(ZIPReaderTest, ImplausibleMemberSizesAreRefusedBeforeAllocating)
    {
        // Where the peak cannot be measured it would read 0 and every growth limit below would
        // hold without proving anything.
        ASSERT_GT(test::PeakWorkingSet(), 0u);
        const std::string plain = ResourceContent(PlainArchive);
        struct Case
        {
            const char* name;
            std::string zip;
            uint32 index;
        };
        // The last case changes two fields, so the inner call's result is patched again by the
        // outer one. Cases two and three start from the plain archive and spoil only member 2,
        // which leaves member 3 to show that the others still work.
        const Case cases[] = {
            {"102 bytes claiming 4 GiB", ClaimingFourGigabytes(), 0},
            {"a deflated member claiming 1 GiB", WithMemberSize(plain, 2, SizeField::Uncompressed, 1u << 30), 2},
            {"a member claiming more compressed bytes than the archive has",
             WithMemberSize(WithMemberSize(plain, 2, SizeField::Compressed, 0xFFFFFFFF), 2, SizeField::Uncompressed, 0x7FFFFFFF), 2},
        };
        ASSERT_EQ(ClaimingFourGigabytes().size(), 102u);
        for (const Case& c : cases)
        {
            test::TestFolder folder;
            auto reader = std::make_shared<ByteArray>(c.zip.data(), static_cast<int64>(c.zip.size()));
            ZIPReader archive;
            ASSERT_TRUE(archive.open(reader)) << c.name;
            test::LogCapture log;
            ByteArray bytes;
            // Starts as true so that only a real refusal by extract can make the check below pass.
            bool extracted = true;
            // Both ways of extracting run inside the measured call, because each could allocate
            // for the stated size. The limit of 64 MiB lies far below the 1 GiB of the smallest
            // claim.
            const uint64 growth = test::PeakGrowth([&] {
                bytes = archive.extractToMemory(c.index);
                extracted = archive.extract(c.index, L"out");
            });
            EXPECT_EQ(bytes.size(), 0) << c.name;
            EXPECT_FALSE(extracted) << c.name;
            EXPECT_FALSE(fs::exists(folder.path() / "out" / fs::path(static_cast<const std::wstring&>(archive.names()[c.index]))));
            EXPECT_LT(growth, 64 * test::MiB) << c.name;
            ASSERT_FALSE(log.entries.empty()) << c.name;
            EXPECT_EQ(log.entries[0].level, LogLevel::Fail) << c.name;
            EXPECT_NE(log.entries[0].text.find(L"ZIPReader"), String::npos) << c.name;
            // True for the two cases built from the plain archive, which has four members. The
            // 102-byte archive has one and no index 3.
            if (archive.size() > 3)
            {
                EXPECT_EQ(archive.extractToMemory(3).size(), int64(Japanese.size())) << c.name << ": the other members stay readable";
            }
        }
    }

    // An archive of one member, name "m", of the given method, CRC, stored bytes and inflated size.
    std::string OneMemberArchive(uint16 method, uint32 crc, const std::string& data, uint32 size)
    {
        // The directory follows 30 header bytes, the one-byte name and the data. For "abc" it
        // starts at 34, the end record at 81, and the archive has 103 bytes; with no data the
        // numbers are 31, 78 and 100.
        const std::size_t central = 31 + data.size();
        std::string zip(central + 47 + 22, '\0');
        PutLE(zip, 0, 0x04034B50, 4);    // local header
        PutLE(zip, 4, 20, 2);
        PutLE(zip, 8, method, 2);
        PutLE(zip, 14, crc, 4);
        PutLE(zip, 18, static_cast<uint32>(data.size()), 4);
        // The inflated size is written as given and not derived from the data, and so is the CRC.
        // That is what lets callers build archives whose headers contradict their content.
        PutLE(zip, 22, size, 4);
        PutLE(zip, 26, 1, 2);            // name length
        zip[30] = 'm';
        // Replaces as many bytes as it inserts, so the offsets computed above stay valid. Data
        // with zero bytes in it is copied whole.
        zip.replace(31, data.size(), data);
        PutLE(zip, central, 0x02014B50, 4);
        PutLE(zip, central + 4, 20, 2);
        PutLE(zip, central + 6, 20, 2);
        PutLE(zip, central + 10, method, 2);
        PutLE(zip, central + 16, crc, 4);
        PutLE(zip, central + 20, static_cast<uint32>(data.size()), 4);
        PutLE(zip, central + 24, size, 4);
        PutLE(zip, central + 28, 1, 2);
        zip[central + 46] = 'm';
        const std::size_t end = central + 47;
        PutLE(zip, end, 0x06054B50, 4);  // end of central directory
        PutLE(zip, end + 8, 1, 2);
        PutLE(zip, end + 10, 1, 2);
        PutLE(zip, end + 12, 47, 4);
        PutLE(zip, end + 16, static_cast<uint32>(central), 4);
        return zip;
    }

    // Every member goes through the method and CRC checks, one that inflates to nothing too
    // (the CRC of nothing is 0): a wrong CRC or a method the reader lacks is a logged failure,
    // never an empty success; what is sound reads and extracts.
    TEST(ZIPReaderTest, EveryMemberIsCheckedForItsMethodAndCRCEmptyOnesIncluded)
    {
        // The explicit length is needed because the block contains a zero byte, at which a plain C
        // string would end.
        const std::string emptyBlock("\x03\x00", 2);                  // a final fixed-Huffman block, nothing in it
        // Byte 1 marks a final stored block. The length 0x0001 and its complement 0xFFFE follow,
        // low byte first, and then the one byte of content.
        const std::string storedBlock("\x01\x01\x00\xFE\xFFx", 6);     // a final stored block of "x"
        const uint32 crcOfX = 0x8CDC1683;
        const uint32 crcOfAbc = 0x352441C2;
        // Each sound case has neighbours that differ from it in one respect: the CRC, the method,
        // the stated size or the length of the stream. Cutting storedBlock to 5 bytes keeps its
        // header and drops the "x", and crcOfAbc ^ 1 is wrong in a single bit.
        const struct
        {
            const char* name;
            std::string zip;
            std::string content; // what extracts
            bool sound;
        } cases[] = {
            { "stored, empty", OneMemberArchive(0, 0, "", 0), "", true },
            { "stored, empty, a CRC of something", OneMemberArchive(0, 0x12345678, "", 0), "", false },
            { "an unknown method, empty", OneMemberArchive(99, 0, "", 0), "", false },
            { "bzip2, empty", OneMemberArchive(12, 0, "", 0), "", false },
            { "deflated, empty", OneMemberArchive(8, 0, emptyBlock, 0), "", true },
            { "deflated, empty, a CRC of something", OneMemberArchive(8, crcOfX, emptyBlock, 0), "", false },
            { "deflated, said to be empty, inflating to a byte", OneMemberArchive(8, 0, storedBlock, 0), "", false },
            { "deflated \"x\"", OneMemberArchive(8, crcOfX, storedBlock, 1), "x", true },
            { "deflated \"x\", the stream cut short", OneMemberArchive(8, crcOfX, storedBlock.substr(0, 5), 1), "", false },
            { "deflated, no stream at all", OneMemberArchive(8, crcOfX, "", 1), "", false },
            { "stored \"abc\"", OneMemberArchive(0, crcOfAbc, "abc", 3), "abc", true },
            { "stored \"abc\", a wrong CRC", OneMemberArchive(0, crcOfAbc ^ 1, "abc", 3), "", false },
            { "an unknown method, three bytes", OneMemberArchive(99, crcOfAbc, "abc", 3), "", false },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            test::TestFolder folder;
            ZIPReader archive;
            ASSERT_TRUE(archive.open(std::make_shared<ByteArray>(c.zip.data(), static_cast<int64>(c.zip.size()))));
            ASSERT_EQ(archive.names(), std::vector<String>{ L"m" });
            test::LogCapture log;
            const ByteArray bytes = archive.extractToMemory(0);
            // An opened ByteArray of size 0 means an empty member, one that is not opened means a
            // refusal. Size alone cannot tell them apart.
            EXPECT_EQ(bytes.isOpened(), c.sound);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size())), c.content);
            EXPECT_EQ(archive.extract(0, L"out"), c.sound);
            EXPECT_EQ(fs::exists(folder.path() / "out" / "m"), c.sound);
            if (c.sound)
            {
                EXPECT_EQ(ReadFile(folder.path() / "out" / "m"), c.content);
                // The streamed text is evaluated only if the expectation fails, when there is at
                // least one entry; entries[0] is not touched on an empty log.
                EXPECT_TRUE(log.entries.empty()) << ToUTF8(StringView(log.entries[0].text));
            }
            else
            {
                // One line from extractToMemory and one from extract. A reader that logged twice
                // for a single refusal, or stayed silent in one of the two, would miss the count.
                EXPECT_EQ(log.entries.size(), 2u) << "one line per refusal";
                if (log.entries.empty())
                {
                    // The count above is an EXPECT and does not stop the test, so an empty log has
                    // to be skipped before its first entry is read.
                    continue;
                }
                EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
                EXPECT_TRUE(log.entries[0].text.startsWith(L"ZIPReader: メンバー 0 ")) << ToUTF8(StringView(log.entries[0].text));
            }
        }
    }

    // Layouts the common tools write beyond the plain one, each read through a path (in place)
    // and from memory: Info-ZIP's streamed zip64 (sizes only in zip64 fields, the directory
    // offset unknown), its streamed layout with data descriptors and no zip64 end record at all,
    // and an archive behind bytes its offsets do not count.
    TEST(ZIPReaderTest, ArchivesAsTheCommonToolsWriteThemReadWhole)
    {
        // The two lists run in parallel: contents[i] belongs to names[i], so both need the same
        // length. The comparison of names comes first and ends the test on a mismatch, before a
        // surplus member could index past contents.
        const struct
        {
            const char* name;
            String resource;
            std::vector<String> names;
            std::vector<std::string> contents; // "" for a directory member
        } cases[] = {
            { "zip -fz from standard input", L"/30552", { L"-" }, { Large() } },
            { "zip -fd -fz", L"/30553", { L"a.txt", L"b.txt" }, { Large(), Readme } },
            { "behind a prefix", L"/30554", { L"readme.txt", L"data/", L"data/large.bin", L"日本語.txt" },
              { Readme, "", Large(), Japanese } },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string bytes = ResourceContent(c.resource);
            ZIPReader inPlace(c.resource);
            ZIPReader inMemory;
            ASSERT_TRUE(inMemory.open(std::make_shared<ByteArray>(bytes.data(), static_cast<int64>(bytes.size()))));
            for (ZIPReader* archive : { &inPlace, &inMemory })
            {
                test::LogCapture log;
                ASSERT_TRUE(archive->isOpened());
                ASSERT_EQ(archive->names(), c.names);
                for (uint32 i = 0; i < archive->size(); ++i)
                {
                    const ByteArray member = archive->extractToMemory(i);
                    // Holds for the directory member "data/" too: it gives an opened array of no
                    // bytes, not a refusal.
                    ASSERT_TRUE(member.isOpened()) << i;
                    EXPECT_EQ(archive->uncompressedSize(i), c.contents[i].size()) << i;
                    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(member.data()), static_cast<std::size_t>(member.size()))
                                == c.contents[i])
                        << i;
                }
                // These layouts are ordinary, so reading them must not log even a warning. The
                // capture is new for each of the two readers, and a line can be traced to one of
                // them.
                EXPECT_TRUE(log.entries.empty()) << ToUTF8(StringView(log.entries[0].text));
            }
        }
    }

    // What is not read is said: an archive that does not open, an encrypted member and one over
    // the reader's size limit each log a line that names what it is.
    TEST(ZIPReaderTest, RefusalsSayWhatWasNotRead)
    {
        const std::string plain = ResourceContent(PlainArchive);
        const std::size_t directory = GetLE(plain, plain.size() - 22 + 16, 4);
        std::string encrypted = plain;
        // Bit 0 of the flags at offset 8 of a directory entry marks encryption. Here directory is
        // the first entry, so member 0 is affected. The data stays as it was: the flag alone must
        // lead to the refusal.
        PutLE(encrypted, directory + 8, GetLE(plain, directory + 8, 2) | 1, 2);
        // 300 << 20 is 314572800, above the limit of 268435456 that the message names, yet far
        // below the gigabyte sizes tested earlier.
        const std::string overLimit = WithMemberSize(plain, 2, SizeField::Uncompressed, 300u << 20);
        // Cutting 8 bytes leaves 14 of the end record's 22, so no complete record is found. The
        // damaged directory has its first four bytes, the signature, replaced by four others; the
        // length stays the same, and the end record still points to the right place.
        const struct
        {
            const char* name;
            std::string zip;
            int member; // -1: the archive itself is refused
            const wchar_t* says;
        } cases[] = {
            { "not an archive", "PK\x03\x04 this is no archive", -1, L"ZIP の終端レコードが見つかりません" },
            { "its end cut off", plain.substr(0, plain.size() - 8), -1, L"ZIP の終端レコードが見つかりません" },
            { "its directory damaged", plain.substr(0, directory) + std::string(4, 'x') + plain.substr(directory + 4), -1,
              L"中央ディレクトリが壊れています" },
            { "an encrypted member", encrypted, 0, L"暗号化されている" },
            { "a member over the size limit", overLimit, 2, L"上限の 268435456 バイトを超える" },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Capturing starts before open, because the refused archives log there. For the other
            // cases the single expected line then also proves that opening itself logged nothing.
            test::LogCapture log;
            ZIPReader archive;
            const bool opened = archive.open(std::make_shared<ByteArray>(c.zip.data(), static_cast<int64>(c.zip.size())));
            ASSERT_EQ(opened, c.member >= 0);
            if (opened)
            {
                EXPECT_FALSE(archive.extractToMemory(static_cast<uint32>(c.member)).isOpened());
            }
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
            EXPECT_NE(log.entries[0].text.find(c.says), String::npos) << ToUTF8(StringView(log.entries[0].text));
        }
    }

    // Bits written least significant first, as deflate packs them; Huffman codes go in from
    // their most significant bit.
    struct DeflateBits
    {
        // The packed stream so far; the unused high bits of its last byte are zero, which pads the
        // block to a whole byte.
        std::string bytes;
        // Bits already taken in the last byte. 8 means it is full, and starting with 8 makes the
        // first put append a byte, so back() is not called on an empty string.
        int used = 8;

        void put(uint32 value, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                if (used == 8)
                {
                    bytes.push_back('\0');
                    used = 0;
                }
                // Each bit goes above those already in the byte. put(1, 1) followed by put(1, 2)
                // sets bits 0 and 1 and leaves bit 2 clear, which gives 0x03, the start of a final
                // block with fixed codes.
                bytes.back() = static_cast<char>(bytes.back() | (((value >> i) & 1) << used++));
            }
        }

        void code(uint32 value, int count)
        {
            for (int i = count - 1; i >= 0; --i)
            {
                // Passes single bits to put from the top down, the reverse of put's own order. For
                // 'A', 0x30 + 65 = 0x71, they go in as 0, 1, 1, 1, 0, 0, 0, 1.
                put((value >> i) & 1, 1);
            }
        }
    };

    // A final fixed-Huffman block: `literals` bytes "A", then `copies` times the length symbol
    // (280-287) at distance 1, then the end of the block.
    std::string FixedBlockWithLength(std::size_t literals, uint32 symbol, std::size_t copies)
    {
        DeflateBits bits;
        bits.put(1, 1);   // final
        bits.put(1, 2);   // fixed Huffman codes
        for (std::size_t i = 0; i < literals; ++i)
        {
            bits.code(0x30 + 'A', 8);
        }
        for (std::size_t i = 0; i < copies; ++i)
        {
            // The fixed codes of 280 to 287 run from 0xC0 to 0xC7, so 285 becomes 0xC5, 286
            // becomes 0xC6 and 287 becomes 0xC7. No extra length bits are written, which suits
            // 285, whose length of 258 needs none.
            bits.code(0xC0 + (symbol - 280), 8);
            // A distance of 1 repeats the byte before, so at least one literal has to come first
            // for a copy to have a source.
            bits.code(0, 5);  // distance 1
        }
        bits.code(0, 7);      // end of block
        return bits.bytes;
    }

    // Deflate's length symbols stop at 285; 286 and 287 are invalid codes. A member holding them
    // (after output that fills what the directory states, or anywhere) is refused as damaged,
    // with its line, and nothing is written past its bytes or to its file; the reader stays usable.
    TEST(ZIPReaderTest, InvalidDeflateLengthCodesAreRefusedAsDamaged)
    {
        const std::string fixture = ResourceContent(L"/30555");
        ASSERT_EQ(fixture.size(), 141u);
        const uint32 crc = 0x317F6A1B;  // the one the fixture states
        // An inflater that takes 286 for a copy of three bytes finds these whole: 10 bytes and
        // one such copy, stated as 13 bytes of "A" with their CRC.
        const std::string thirteen(13, 'A');
        // Computed from the bytes a lenient inflater would produce, so that neither the size nor
        // the CRC could expose it. In these cases only the invalid code itself can lead to the
        // refusal.
        const uint32 crcOf13 = static_cast<uint32>(crc32(0, reinterpret_cast<const Bytef*>(thirteen.data()), 13));
        const struct
        {
            const char* name;
            std::string zip;
        } cases[] = {
            { "the fixture: 286 after 30 bytes of 30", fixture },
            { "287 after 30 bytes of 30", OneMemberArchive(8, crc, FixedBlockWithLength(30, 287, 1), 30) },
            { "152 bytes: 286 after 49 bytes of 49", OneMemberArchive(8, crc, FixedBlockWithLength(49, 286, 1), 49) },
            { "160 bytes: 287 after 57 bytes of 57", OneMemberArchive(8, crc, FixedBlockWithLength(57, 287, 1), 57) },
            { "286 as the first symbol", OneMemberArchive(8, crc, FixedBlockWithLength(0, 286, 1), 30) },
            { "286 in the middle", OneMemberArchive(8, crc, FixedBlockWithLength(10, 286, 1), 30) },
            { "286 where a copy of three would fit the stated size and CRC",
              OneMemberArchive(8, crcOf13, FixedBlockWithLength(10, 286, 1), 13) },
            { "287 likewise", OneMemberArchive(8, crcOf13, FixedBlockWithLength(10, 287, 1), 13) },
            // Each copy would write three bytes further past a buffer of 16.
            { "2,000 times 286 after a full buffer", OneMemberArchive(8, crc, FixedBlockWithLength(16, 286, 2000), 16) },
        };
        // Confirms the sizes in the case names. With 49 literals the block has 3 + 49 * 8 + 8 + 5
        // + 7 = 415 bits, or 52 bytes, and the archive adds 31 + 47 + 22 = 100. With 57 it has 479
        // bits, or 60 bytes. The indexes 2 and 3 depend on the order of the cases.
        EXPECT_EQ(cases[2].zip.size(), 152u);
        EXPECT_EQ(cases[3].zip.size(), 160u);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            test::TestFolder folder;
            ZIPReader archive;
            ASSERT_TRUE(archive.open(std::make_shared<ByteArray>(c.zip.data(), static_cast<int64>(c.zip.size()))));
            ASSERT_EQ(archive.size(), 1u);
            test::LogCapture log;
            EXPECT_FALSE(archive.extractToMemory(0).isOpened());
            // The file name is given explicitly, so the check for a leftover file does not depend
            // on what the fixture calls its member.
            EXPECT_FALSE(archive.extract(0, L"out", L"member"));
            EXPECT_FALSE(fs::exists(folder.path() / "out" / "member"));
            // One line from each of the two calls. This is an ASSERT because the loop below would
            // pass without checking anything if the log were empty.
            ASSERT_EQ(log.entries.size(), 2u);
            for (const auto& entry : log.entries)
            {
                EXPECT_EQ(entry.level, LogLevel::Fail);
                EXPECT_TRUE(entry.text.startsWith(L"ZIPReader: メンバー 0 は壊れている")) << ToUTF8(StringView(entry.text));
            }
        }
        // The same block with a valid length (285: 258 bytes) inflates.
        std::string sound = FixedBlockWithLength(30, 285, 1);
        const std::string expected(288, 'A');
        const uint32 soundCRC = static_cast<uint32>(crc32(0, reinterpret_cast<const Bytef*>(expected.data()), 288));
        const std::string zip = OneMemberArchive(8, soundCRC, sound, 288);
        ZIPReader archive;
        ASSERT_TRUE(archive.open(std::make_shared<ByteArray>(zip.data(), static_cast<int64>(zip.size()))));
        const ByteArray bytes = archive.extractToMemory(0);
        ASSERT_TRUE(bytes.isOpened());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size())), expected);
    }

    // One line names a file that holds nothing, whether opened from its path or from a reader.
    TEST(ZIPReaderTest, AnEmptyFileIsRefusedWithALineNamingIt)
    {
        test::TestFolder folder;
        WriteFile(folder.path() / "empty.zip", "");
        {
            test::LogCapture log;
            EXPECT_FALSE(ZIPReader(L"empty.zip").isOpened());
            // The whole text is compared, file name included, because an empty file could
            // otherwise be reported as an archive without an end record.
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
            EXPECT_EQ(log.entries[0].text, L"ZIPReader: \"empty.zip\" を開けません: ファイルが空です。");
        }
        // A reader with nothing left after its position.
        for (const bool inPlace : { false, true })
        {
            test::LogCapture log;
            ZIPReader archive;
            auto reader = std::make_shared<ByteArray>("PK", 2);
            // The reader holds two bytes but stands behind them. Emptiness is therefore measured
            // from the position, the same place an archive would start.
            ASSERT_TRUE(reader->setPos(2));
            EXPECT_FALSE(inPlace ? archive.openInPlace(reader) : archive.open(reader));
            ASSERT_EQ(log.entries.size(), 1u) << inPlace;
            EXPECT_EQ(log.entries[0].text, L"ZIPReader: \"(ByteArray)\" を開けません: ファイルが空です。");
        }
    }

    // An archive of one stored, empty member of the given name bytes and general-purpose flags.
    std::string ArchiveNaming(const std::string& name, uint16 flags)
    {
        std::string zip = OneMemberArchive(0, 0, "", 0);
        const std::size_t central = 31;
        // The flags are set while the original offsets still hold, at 6 in the local header and at
        // 8 in the directory entry.
        PutLE(zip, 6, flags, 2);
        PutLE(zip, central + 8, flags, 2);
        // The pieces are the 30 bytes of the local header, the name, the 46 bytes of the directory
        // header, the name again and the end record. Both old one-byte names are skipped.
        zip = zip.substr(0, 30) + name + zip.substr(31, central + 46 - 31) + name + zip.substr(central + 47);
        PutLE(zip, 26, static_cast<uint32>(name.size()), 2);
        // For the nine bytes of "plain.txt" the directory moves to 39 and the end record to 39 +
        // 46 + 9 = 94. The directory's stated size becomes 55.
        const std::size_t newCentral = 30 + name.size();
        PutLE(zip, newCentral + 28, static_cast<uint32>(name.size()), 2);
        const std::size_t end = newCentral + 46 + name.size();
        PutLE(zip, end + 12, static_cast<uint32>(46 + name.size()), 4);
        PutLE(zip, end + 16, static_cast<uint32>(newCentral), 4);
        return zip;
    }

    // A name is UTF-8 when flagged so, or when it is well-formed UTF-8 (Info-ZIP 3.0 leaves the flag
    // off); any other is read by the ANSI code page (932 here).
    TEST(ZIPReaderTest, NamesAreReadAsUTF8WhenWellFormedElseByTheCodePage)
    {
        ZIPReader infoZip(L"/30556");
        ASSERT_TRUE(infoZip.isOpened());
        EXPECT_EQ(infoZip.names(), std::vector<String>{ L"材質.txt" });

        const std::string utf8 = ToUTF8(StringView(L"日本語.txt"));
        const std::string shiftJIS = "\x93\xfa\x96\x7b\x8c\xea.txt";  // 日本語.txt in code page 932
        // A null read marks bytes that are not well-formed UTF-8 and are expected to come out as
        // Widen gives them. This includes forms a loose decoder would accept: the overlong
        // "\xC0\xAF" would turn into a slash, which must not appear in a member's name that way.
        const struct
        {
            const char* name;
            std::string bytes;
            uint16 flags;
            const wchar_t* read;
        } cases[] = {
            { "UTF-8, flagged", utf8, 0x0800, L"日本語.txt" },
            { "UTF-8, not flagged", utf8, 0, L"日本語.txt" },
            { "code page 932", shiftJIS, 0, L"日本語.txt" },
            { "ASCII", "plain.txt", 0, L"plain.txt" },
            { "a three-byte sequence cut short", "\xE6\x97.txt", 0, nullptr },
            { "an overlong slash", "\xC0\xAF.txt", 0, nullptr },
            { "a surrogate", "\xED\xA0\x80.txt", 0, nullptr },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string zip = ArchiveNaming(c.bytes, c.flags);
            ZIPReader archive;
            ASSERT_TRUE(archive.open(std::make_shared<ByteArray>(zip.data(), static_cast<int64>(zip.size()))));
            ASSERT_EQ(archive.size(), 1u);
            const String expected = c.read ? String(c.read) : Widen(c.bytes);
            EXPECT_EQ(archive.names()[0], expected) << ToUTF8(StringView(archive.names()[0]));
            if (!c.read)
            {
                // Makes sure the case can tell the two readings apart. If both gave the same text,
                // the comparison above would pass whichever one the reader had used.
                EXPECT_NE(archive.names()[0], FromUTF8(c.bytes));
            }
        }
    }

    // 300 MiB of zeros deflated (about 300 KB), written by the test piece by piece.
    void WriteZerosArchive(const fs::path& path, uint32 size)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // The 30 header bytes and the name "z". The CRC and the compressed size are unknown until
        // the data has been packed and stay zero for now.
        std::string header(31, '\0');
        PutLE(header, 0, 0x04034B50, 4);
        PutLE(header, 4, 20, 2);
        PutLE(header, 8, 8, 2);
        PutLE(header, 22, size, 4);
        PutLE(header, 26, 1, 2);
        header[30] = 'z';
        file << header;
        z_stream z{};
        // Negative window bits ask zlib for a raw deflate stream without its own header and
        // checksum, which is the form a ZIP member holds.
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
        const std::vector<uint8> zeros(1 << 20);
        std::vector<uint8> out(1 << 16);
        uLong crc = crc32(0, nullptr, 0);
        uint64 packed = 0;
        // Left through the break after the finishing piece, so the condition also lets a size of 0
        // make the one finishing call it needs. For 300 MiB there are 300 pieces of 1 MiB, and the
        // last satisfies done + piece == size.
        for (uint32 done = 0; done <= size;)
        {
            const uint32 piece = std::min<uint32>(size - done, static_cast<uint32>(zeros.size()));
            crc = crc32(crc, zeros.data(), piece);
            // The same block of zeros is offered for each piece. The cast is needed because the
            // field is not const by default; deflate does not write to its input.
            z.next_in = const_cast<Bytef*>(zeros.data());
            z.avail_in = piece;
            const int flush = done + piece == size ? Z_FINISH : Z_NO_FLUSH;
            int status = Z_OK;
            // A completely filled output buffer means more may be waiting, so deflate is called
            // again until it leaves room. The finishing piece also has to go on until the stream
            // reports its end, or the last block would be missing from the file.
            do
            {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                status = deflate(&z, flush);
                const std::size_t count = out.size() - z.avail_out;
                file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(count));
                // The total gives the compressed size for both headers and the directory's offset,
                // 31 + packed.
                packed += count;
            } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
            done += piece;
            if (flush == Z_FINISH)
            {
                break;
            }
        }
        deflateEnd(&z);
        std::string central(47, '\0');
        PutLE(central, 0, 0x02014B50, 4);
        PutLE(central, 4, 20, 2);
        PutLE(central, 6, 20, 2);
        PutLE(central, 10, 8, 2);
        PutLE(central, 16, static_cast<uint32>(crc), 4);
        PutLE(central, 20, static_cast<uint32>(packed), 4);
        PutLE(central, 24, size, 4);
        PutLE(central, 28, 1, 2);
        central[46] = 'z';
        std::string end(22, '\0');
        PutLE(end, 0, 0x06054B50, 4);
        PutLE(end, 8, 1, 2);
        PutLE(end, 10, 1, 2);
        PutLE(end, 12, 47, 4);
        PutLE(end, 16, static_cast<uint32>(31 + packed), 4);
        file << central << end;
        // The local header's CRC and compressed size, now known.
        file.seekp(14);
        std::string sizes(8, '\0');
        PutLE(sizes, 0, static_cast<uint32>(crc), 4);
        PutLE(sizes, 4, static_cast<uint32>(packed), 4);
        // Offsets 14 and 18 are neighbours, so one write of 8 bytes fills in both the CRC and the
        // compressed size, and leaves the inflated size behind them untouched.
        file << sizes;
    }

    // A member larger than the reader holds in memory is refused in memory but streamed to its
    // file by extract and extractAll, its CRC checked, without taking its size in memory; a
    // damaged one leaves neither the file nor its part file.
    TEST(ZIPReaderTest, AMemberTooLargeForMemoryIsStreamedToItsFile)
    {
        test::TestFolder folder;
        const uint32 size = 300u << 20;
        WriteZerosArchive(folder.path() / "zeros.zip", size);
        // Less than 1 MiB on disk for 300 MiB of content, so growth measured later can only come
        // from the inflated data.
        ASSERT_LT(fs::file_size(folder.path() / "zeros.zip"), 1u << 20);
        {
            ZIPReader archive(L"zeros.zip");
            ASSERT_TRUE(archive.isOpened());
            ASSERT_EQ(archive.uncompressedSize(0), size);
            test::LogCapture log;
            // The refusal in memory is tested on the same archive that extracts below, so the
            // limit belongs to extractToMemory and not to the member or the archive.
            EXPECT_FALSE(archive.extractToMemory(0).isOpened());
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_NE(log.entries[0].text.find(L"上限の 268435456 バイトを超える"), String::npos);
        }
        // One member extracted, then the whole archive: each file checked and removed before the
        // next is written.
        for (const bool all : { false, true })
        {
            const char* where = all ? "all" : "one";
            ZIPReader archive(L"zeros.zip");
            test::LogCapture log;
            bool extracted = false;
            // The limit of 64 MiB is about a fifth of the member, so a reader that gathered the
            // whole output before writing would exceed it.
            const uint64 growth = test::PeakGrowth([&] { extracted = all ? archive.extractAll(L"all") : archive.extract(0, L"one"); });
            EXPECT_TRUE(extracted) << where;
            EXPECT_TRUE(log.entries.empty()) << ToUTF8(StringView(log.entries[0].text));
            EXPECT_LT(growth, 64 * test::MiB) << where;
            const fs::path out = folder.path() / where / "z";
            ASSERT_EQ(fs::file_size(out), size) << where;
            std::ifstream file(out, std::ios::binary);
            std::vector<char> piece(1 << 20);
            bool zeros = true;
            // read reports failure for a last piece shorter than the buffer, but gcount still
            // tells how much arrived, so such a remainder is checked too. At exactly 300 MiB the
            // next read delivers 0 bytes and the loop ends.
            while (file.read(piece.data(), static_cast<std::streamsize>(piece.size())) || file.gcount() > 0)
            {
                zeros = zeros && std::all_of(piece.begin(), piece.begin() + file.gcount(), [](char b) { return b == 0; });
            }
            EXPECT_TRUE(zeros) << where;
            // Windows does not remove a file that is still open through an ordinary stream, so it
            // is closed first.
            file.close();
            fs::remove(out);
        }

        // The stated CRC off by one: refused at the end, as damaged; what was there stays.
        {
            std::fstream file(folder.path() / "zeros.zip", std::ios::binary | std::ios::in | std::ios::out);
            std::string zip((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const std::size_t central = GetLE(zip, zip.size() - 22 + 16, 4);
            // Reading to the end has set the stream's end-of-file state, in which seekp would
            // fail; it has to be cleared before the write.
            file.clear();
            file.seekp(static_cast<std::streamoff>(central + 16));
            const uint32 wrong = GetLE(zip, central + 16, 4) ^ 1;
            // XOR with 1 changes only the lowest byte of the CRC, which is stored first, so one
            // byte is enough. Only the directory's copy is altered. The block's end then closes
            // the file, and the change is on disk before the reader opens it.
            file.put(static_cast<char>(wrong & 0xFF));
        }
        // An older file already stands at the target. The wrong CRC is noticed only after all 300
        // MiB have been inflated, so the old content survives only if the output went elsewhere
        // until it was checked.
        WriteFile(folder.path() / "one" / "z", "kept");
        ZIPReader damaged(L"zeros.zip");
        test::LogCapture log;
        EXPECT_FALSE(damaged.extract(0, L"one"));
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_TRUE(log.entries[0].text.startsWith(L"ZIPReader: メンバー 0 は壊れている")) << ToUTF8(StringView(log.entries[0].text));
        EXPECT_EQ(ReadFile(folder.path() / "one" / "z"), "kept");
        // Only the old file is left, so the unfinished output has been removed as well.
        EXPECT_EQ(FilesBelow(folder.path() / "one"), std::vector<std::wstring>{ L"z" });
    }

    TEST(ZIPReaderTest, EngineCacheFolderAndTable)
    {
        const String& cache = GetEngineCachePath();
        EXPECT_TRUE(cache.endsWith(L"/Zarnet/20160812/x86/")) << ToUTF8(StringView(cache));
        EXPECT_NE(cache, L"_TEMP/");
        // The addresses are compared, not the texts: each call returns the same string object, so
        // callers can hold on to the reference.
        EXPECT_EQ(&cache, &GetEngineCachePath());

        const auto& table = EngineResourceTable();
        // The table is indexed directly by resource number. An entry that comes from an archive is
        // marked zipped and carries the member's file name; entry 39 shows that one that does not
        // leaves the name empty.
        EXPECT_TRUE(table[40].zipped);
        EXPECT_EQ(table[40].fileName, L"facePhoto.xml");
        EXPECT_EQ(table[41].fileName, L"faceAnime.xml");
        EXPECT_FALSE(table[39].zipped);
        EXPECT_TRUE(table[39].fileName.empty());

        // Neither 0 nor EngineResourceCount leads to a resource. Both give an empty path, which
        // callers have to check for before using it.
        EXPECT_EQ(GetEngineResourcePath(0), L"");
        EXPECT_EQ(GetEngineResourcePath(EngineResourceCount), L"");
    }
}
