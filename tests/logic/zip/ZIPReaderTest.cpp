#include <gtest/gtest.h>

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
            std::ifstream file(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }

        void WriteFile(const fs::path& path, const std::string& bytes)
        {
            fs::create_directories(path.parent_path());
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << bytes;
        }

        std::string ResourceContent(const String& path)
        {
            const auto resource = FileSystem::GetResource(path);
            return std::string(reinterpret_cast<const char*>(resource.data), static_cast<std::size_t>(resource.size));
        }

        // Every file below folder, as generic relative paths.
        std::vector<std::wstring> FilesBelow(const fs::path& folder)
        {
            std::vector<std::wstring> files;
            for (const auto& entry : fs::recursive_directory_iterator(folder))
            {
                if (entry.is_regular_file())
                {
                    files.push_back(fs::relative(entry.path(), folder).generic_wstring());
                }
            }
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

            int64 takeCount()
            {
                const int64 count = m_count;
                m_count = 0;
                return count;
            }

        private:
            int64 counted(int64 bytes) const
            {
                m_count += bytes > 0 ? bytes : 0;
                return bytes;
            }

            std::shared_ptr<IReader> m_inner;
            mutable int64 m_count = 0;
        };
    }

    TEST(ZIPReaderTest, OpensAResourceAndListsItsMembersInDirectoryOrder)
    {
        ZIPReader archive(PlainArchive);
        ASSERT_TRUE(archive.isOpened());
        EXPECT_EQ(archive.names(), (std::vector<String>{L"readme.txt", L"data/", L"data/large.bin", L"日本語.txt"}));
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
        EXPECT_TRUE(archive.extract(2, L"two/", L"renamed.bin"));
        EXPECT_EQ(ReadFile(folder.path() / "one" / "readme.txt"), Readme);
        EXPECT_EQ(ReadFile(folder.path() / "two" / "renamed.bin"), Large());

        EXPECT_FALSE(archive.extract(4, L"one"));
        EXPECT_FALSE(archive.extract(0, L"one", L"../outside.txt"));
        EXPECT_FALSE(fs::exists(folder.path() / "outside.txt"));
    }

    // The path of the archive and of the target hold a letter the Japanese ANSI code page lacks.
    TEST(ZIPReaderTest, OpensAndExtractsUnderPathsOutsideTheAnsiCodePage)
    {
        test::TestFolder folder;
        const fs::path source = folder.path() / L"Archiv \u00fc" / L"pl\u00e4in.zip";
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

        EXPECT_FALSE(archive.extractAll(L"deep/target"));
        // The harmless member is still extracted; nothing lands anywhere else below the test's folder.
        EXPECT_EQ(ReadFile(folder.path() / "deep" / "target" / "safe.txt"), "inside");
        EXPECT_EQ(FilesBelow(folder.path()), (std::vector<std::wstring>{L"deep/target/safe.txt"}));
        EXPECT_FALSE(fs::exists("C:/drive.txt"));
        EXPECT_FALSE(fs::exists(folder.path().root_path() / "absolute.txt"));
    }

    TEST(ZIPReaderTest, MemberNameSafety)
    {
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
        WriteFile(folder.path() / "not.zip", "PK\x03\x04 this is no archive");
        ZIPReader notAnArchive(L"not.zip");
        EXPECT_FALSE(notAnArchive.isOpened());
        EXPECT_FALSE(notAnArchive.extractAll(L"out"));
        EXPECT_TRUE(notAnArchive.names().empty());

        EXPECT_FALSE(ZIPReader(L"missing.zip").isOpened());

        ZIPReader fromReader;
        EXPECT_FALSE(fromReader.open(std::make_shared<ByteArray>()));
        const std::string bytes = ResourceContent(PlainArchive);
        auto reader = std::make_shared<ByteArray>(bytes.data(), static_cast<int64>(bytes.size()));
        ASSERT_TRUE(fromReader.open(reader));
        EXPECT_EQ(fromReader.path(), L"(ByteArray)");
        EXPECT_EQ(fromReader.size(), 4u);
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

        const String path = CacheZIPMember(PlainArchive, 2, L"cache", &extracted);
        EXPECT_EQ(path, L"cache/data/large.bin");
        EXPECT_TRUE(extracted);
        EXPECT_EQ(ReadFile(cached), Large());

        // A second run finds the complete file: it keeps even bytes of its own.
        const std::string marked(70000, 'x');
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
        auto counter = std::make_shared<CountingReader>(std::make_shared<BinaryReader>(typeface));
        ASSERT_TRUE(counter->isOpened());
        const int64 archiveSize = counter->size();
        ASSERT_GT(archiveSize, 256 * 1024);
        const std::string member = [&] {
            const ByteArray bytes = ZIPReader(typeface).extractToMemory(0);
            return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
        }();
        ASSERT_FALSE(member.empty());
        const fs::path cached = folder.path() / "fonts" / "mplus-1p-thin.ttf";

        // Each call stands for one start, which opens the archive afresh at its beginning.
        bool extracted = false;
        ASSERT_TRUE(counter->setPos(0));
        EXPECT_EQ(CacheZIPMember(counter, 0, L"fonts/", &extracted), L"fonts/mplus-1p-thin.ttf");
        EXPECT_TRUE(extracted);
        EXPECT_GT(counter->takeCount(), archiveSize / 2) << "the first start inflates the member";
        EXPECT_TRUE(ReadFile(cached) == member);

        // The second start: the file is complete.
        ASSERT_TRUE(counter->setPos(0));
        EXPECT_EQ(CacheZIPMember(counter, 0, L"fonts/", &extracted), L"fonts/mplus-1p-thin.ttf");
        EXPECT_FALSE(extracted);
        EXPECT_LT(counter->takeCount(), archiveSize / 16);

        // A file of the wrong size, longer or shorter, is replaced.
        for (const std::string& wrong : {member + "x", member.substr(0, member.size() / 3)})
        {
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
        ASSERT_TRUE(reader->setPos(13));
        ZIPReader archive;
        ASSERT_TRUE(archive.openInPlace(reader));
        EXPECT_EQ(archive.path(), L"(ByteArray)");
        EXPECT_EQ(archive.names(), ZIPReader(PlainArchive).names());
        reader->setPos(0);
        const ByteArray large = archive.extractToMemory(2);
        ASSERT_TRUE(large.isOpened());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(large.data()), 70000), Large());

        EXPECT_FALSE(archive.openInPlace(nullptr));
        EXPECT_FALSE(archive.isOpened());
        EXPECT_FALSE(archive.openInPlace(std::make_shared<ByteArray>(bytes.data(), 13)));
    }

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
            value |= uint32(uint8(bytes[at + i])) << (8 * i);
        }
        return value;
    }

    // One member "a" of two deflated bytes (nothing) whose headers claim 4 GiB - 1 bytes:
    // 102 bytes in all.
    std::string ClaimingFourGigabytes()
    {
        std::string zip(102, '\0');
        PutLE(zip, 0, 0x04034B50, 4);    // local header
        PutLE(zip, 4, 20, 2);
        PutLE(zip, 8, 8, 2);             // deflated
        PutLE(zip, 18, 2, 4);            // compressed size
        PutLE(zip, 22, 0xFFFFFFFF, 4);   // uncompressed size
        PutLE(zip, 26, 1, 2);            // name length
        zip[30] = 'a';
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
        PutLE(zip, 92, 47, 4);
        PutLE(zip, 96, 33, 4);
        return zip;
    }

    enum class SizeField : std::size_t
    {
        Compressed = 0,
        Uncompressed = 4,
    };

    // The archive with one size of member `index` replaced in both of its headers.
    std::string WithMemberSize(std::string zip, uint32 index, SizeField field, uint32 value)
    {
        std::size_t entry = GetLE(zip, zip.size() - 22 + 16, 4);
        for (uint32 i = 0; i < index; ++i)
        {
            entry += 46 + GetLE(zip, entry + 28, 2) + GetLE(zip, entry + 30, 2) + GetLE(zip, entry + 32, 2);
        }
        const std::size_t local = GetLE(zip, entry + 42, 4);
        PutLE(zip, entry + 20 + static_cast<std::size_t>(field), value, 4);
        PutLE(zip, local + 18 + static_cast<std::size_t>(field), value, 4);
        return zip;
    }

    // Sizes no member of the archive can have are refused before anything is allocated for
    // them, with a logged error; the other members still extract.
    TEST(ZIPReaderTest, ImplausibleMemberSizesAreRefusedBeforeAllocating)
    {
        ASSERT_GT(test::PeakWorkingSet(), 0u);
        const std::string plain = ResourceContent(PlainArchive);
        struct Case
        {
            const char* name;
            std::string zip;
            uint32 index;
        };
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
            bool extracted = true;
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
            if (archive.size() > 3)
            {
                EXPECT_EQ(archive.extractToMemory(3).size(), int64(Japanese.size())) << c.name << ": the other members stay readable";
            }
        }
    }

    // An archive of one member, name "m", of the given method, CRC, stored bytes and inflated size.
    std::string OneMemberArchive(uint16 method, uint32 crc, const std::string& data, uint32 size)
    {
        const std::size_t central = 31 + data.size();
        std::string zip(central + 47 + 22, '\0');
        PutLE(zip, 0, 0x04034B50, 4);    // local header
        PutLE(zip, 4, 20, 2);
        PutLE(zip, 8, method, 2);
        PutLE(zip, 14, crc, 4);
        PutLE(zip, 18, static_cast<uint32>(data.size()), 4);
        PutLE(zip, 22, size, 4);
        PutLE(zip, 26, 1, 2);            // name length
        zip[30] = 'm';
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
        const std::string emptyBlock("\x03\x00", 2);                  // a final fixed-Huffman block, nothing in it
        const std::string storedBlock("\x01\x01\x00\xFE\xFFx", 6);     // a final stored block of "x"
        const uint32 crcOfX = 0x8CDC1683;
        const uint32 crcOfAbc = 0x352441C2;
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
            EXPECT_EQ(bytes.isOpened(), c.sound);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size())), c.content);
            EXPECT_EQ(archive.extract(0, L"out"), c.sound);
            EXPECT_EQ(fs::exists(folder.path() / "out" / "m"), c.sound);
            if (c.sound)
            {
                EXPECT_EQ(ReadFile(folder.path() / "out" / "m"), c.content);
                EXPECT_TRUE(log.entries.empty()) << ToUTF8(StringView(log.entries[0].text));
            }
            else
            {
                EXPECT_EQ(log.entries.size(), 2u) << "one line per refusal";
                if (log.entries.empty())
                {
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
                    ASSERT_TRUE(member.isOpened()) << i;
                    EXPECT_EQ(archive->uncompressedSize(i), c.contents[i].size()) << i;
                    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(member.data()), static_cast<std::size_t>(member.size()))
                                == c.contents[i])
                        << i;
                }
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
        PutLE(encrypted, directory + 8, GetLE(plain, directory + 8, 2) | 1, 2);
        const std::string overLimit = WithMemberSize(plain, 2, SizeField::Uncompressed, 300u << 20);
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

    TEST(ZIPReaderTest, EngineCacheFolderAndTable)
    {
        const String& cache = GetEngineCachePath();
        EXPECT_TRUE(cache.endsWith(L"/Zarnet/20160812/x86/")) << ToUTF8(StringView(cache));
        EXPECT_NE(cache, L"_TEMP/");
        EXPECT_EQ(&cache, &GetEngineCachePath());

        const auto& table = EngineResourceTable();
        EXPECT_TRUE(table[40].zipped);
        EXPECT_EQ(table[40].fileName, L"facePhoto.xml");
        EXPECT_EQ(table[41].fileName, L"faceAnime.xml");
        EXPECT_FALSE(table[39].zipped);
        EXPECT_TRUE(table[39].fileName.empty());

        EXPECT_EQ(GetEngineResourcePath(0), L"");
        EXPECT_EQ(GetEngineResourcePath(EngineResourceCount), L"");
    }
}
