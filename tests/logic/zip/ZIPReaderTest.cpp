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
