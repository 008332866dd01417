/*
 * Checks that FileArchive opens an archive, finds members by name and hands out readers that stay
 * within the member's bytes. The fixture tests run twice, once on an embedded resource and once on
 * a file with the same bytes, so both sources have to behave alike. The other tests build small
 * archives in memory, damage single fields or cut them short, and compare the logged message
 * numbers with the expected ones. A load() returns a reader with its own position over the shared
 * source; when the name is not found, the reader is simply not opened. The last test reads every
 * member of the game's own archive and depends on that resource being linked into the executable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/TextReader.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"
#include "tests/support/ArchiveBuilder.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        using Member = ArchiveMember;

        // Reads the whole member through a copy of the reader, which has its own position, so the
        // caller's reader stays where it was. The size is checked with EXPECT, because ASSERT
        // cannot be used in a function that returns a value.
        Bytes ReadMember(const ArchivedFileReader& member)
        {
            Bytes bytes(static_cast<std::size_t>(member.size()));
            ArchivedFileReader copy = member;
            copy.setPos(0);
            EXPECT_EQ(copy.read(bytes.data(), member.size()), member.size());
            return bytes;
        }

        // Copies the resource into a buffer of its own, which the tests can write to disk or cut.
        Bytes EmbeddedArchiveBytes()
        {
            const ResourceBytes resource = FileSystem::GetResource(ArchiveResource);
            return Bytes(resource.data, resource.data + resource.size);
        }

        // The fixture archive, as FILE resource of this executable or as a file on disk.
        class ArchiveSource : public testing::TestWithParam<bool>
        {
        protected:
            // With the parameter true the path names the resource itself; with false the same
            // bytes go to a file first. The folder is a member of the fixture, so the file stays
            // for the whole test.
            void SetUp() override
            {
                path = ArchiveResource;
                if (!GetParam())
                {
                    path = folder.path(L"fixture.zrc");
                    WriteFileBytes(path, EmbeddedArchiveBytes());
                }
            }

            TempFolder folder;
            String path;
        };
    }

    TEST_P(ArchiveSource, ListsAndReadsEveryMember)
    {
        LogCapture log;
        const FileArchive archive(path);
        ASSERT_TRUE(archive.isOpened());
        EXPECT_EQ(archive.list(), ArchiveNames());

        EXPECT_EQ(ReadMember(archive.load(L"assets/badend/badend01.dat")), BadEndBytes());
        EXPECT_EQ(ReadMember(archive.load(L"assets/text/diary-sjis.txt")), DiaryShiftJIS());
        EXPECT_EQ(ReadMember(archive.load(L"engine_textures/large.dat")), LargeBytes());
        // An empty member is opened and has size 0. A missing one also has size 0 but is not
        // opened, so isOpened() is what tells the two apart.
        const ArchivedFileReader empty = archive.load(L"empty.txt");
        EXPECT_TRUE(empty.isOpened());
        EXPECT_EQ(empty.size(), 0);
        EXPECT_TRUE(log.entries.empty());
    }

    TEST_P(ArchiveSource, NamesMatchWhateverTheirCase)
    {
        const FileArchive archive(path);
        for (const wchar_t* name : {L"assets/badend/badend01.dat", L"Assets/BadEnd/BadEnd01.dat",
                                    L"ASSETS/BADEND/BADEND01.DAT", L"aSSETS/bADeND/bADeND01.dAT"})
        {
            const ArchivedFileReader member = archive.load(name);
            ASSERT_TRUE(member.isOpened()) << String(name);
            EXPECT_EQ(ReadMember(member), BadEndBytes()) << String(name);
        }
    }

    TEST_P(ArchiveSource, MissingMembersAreLoggedAsWritten)
    {
        const FileArchive archive(path);
        // Three ways to miss: a name that does not exist, backslashes, which are not taken for
        // slashes, and a folder, which is not a member. The log has to show the name as it was
        // asked for, capitals included.
        for (const wchar_t* name : {L"Assets/Missing.PNG", L"assets\\badend\\badend01.dat", L"assets/badend/"})
        {
            LogCapture log;
            ArchivedFileReader member = archive.load(name);
            EXPECT_FALSE(member.isOpened());
            EXPECT_EQ(member.size(), 0);
            uint8 byte;
            EXPECT_EQ(member.read(&byte, 1), 0);
            EXPECT_EQ(member.lookahead(&byte, 0, 1), 0);
            // The single message comes from the lookup. Asking the closed reader for its size or
            // for bytes returns 0 and logs nothing more.
            ASSERT_EQ(log.indices(), std::vector<uint32>{38});
            EXPECT_NE(log.entries[0].text.find(name), String::npos) << log.entries[0].text;
        }
    }

    TEST_P(ArchiveSource, MemberReadersKeepTheirOwnPositions)
    {
        const FileArchive archive(path);
        ArchivedFileReader member = archive.load(L"assets/badend/badend01.dat");
        ASSERT_EQ(member.size(), 150);
        const Bytes expected = BadEndBytes();
        uint8 bytes[200];

        ASSERT_TRUE(member.setPos(100));
        // The form with three arguments reads from an offset within the member: from 60 there are
        // 150 - 60 = 90 bytes, fewer than the 100 asked for. It leaves the position at 100, where
        // the plain read below goes on and gets the last 50.
        EXPECT_EQ(member.read(bytes, 60, 100), 90);
        EXPECT_EQ(Bytes(bytes, bytes + 90), Bytes(expected.begin() + 60, expected.end()));
        EXPECT_EQ(member.getPos(), 100);
        EXPECT_EQ(member.read(bytes, 100), 50);
        EXPECT_EQ(Bytes(bytes, bytes + 50), Bytes(expected.begin() + 100, expected.end()));
        EXPECT_EQ(member.getPos(), 150);

        ASSERT_TRUE(member.setPos(10));
        EXPECT_EQ(member.lookahead(bytes, 3), 3);
        EXPECT_EQ(bytes[0], expected[10]);
        // The offset counts from the start of the member and not from the position 10: at 149 just
        // one byte is left. Neither form of lookahead moves the position.
        EXPECT_EQ(member.lookahead(bytes, 149, 5), 1);
        EXPECT_EQ(member.getPos(), 10);
        // skip() stops at the ends of the member and returns the new position: 10 - 500 becomes 0,
        // and 0 + 500 becomes 150. setPos() does not adjust a position past the end but refuses
        // it.
        EXPECT_EQ(member.skip(-500), 0);
        EXPECT_EQ(member.skip(500), 150);
        EXPECT_FALSE(member.setPos(151));
        EXPECT_EQ(member.read(bytes, 151, 1), 0);

        // Two members read in turns through the one archive reader.
        ArchivedFileReader large = archive.load(L"engine_textures/large.dat");
        const Bytes largeExpected = LargeBytes();
        member.setPos(0);
        Bytes a, b;
        // 15 rounds of 10 bytes read the first member to its end. Both readers draw on one source,
        // so a reader that relied on the source's position instead of its own would pick up the
        // other one's bytes.
        for (int i = 0; i < 15; ++i)
        {
            uint8 chunk[10];
            ASSERT_EQ(member.read(chunk, 10), 10);
            a.insert(a.end(), chunk, chunk + 10);
            ASSERT_EQ(large.read(chunk, 10), 10);
            b.insert(b.end(), chunk, chunk + 10);
        }
        EXPECT_EQ(a, expected);
        EXPECT_EQ(b, Bytes(largeExpected.begin(), largeExpected.begin() + 150));
    }

    TEST_P(ArchiveSource, MemberReadersOutliveTheArchive)
    {
        // Declared outside the block, so the reader is still there when the archive is destroyed
        // at the closing brace. It must therefore keep the source alive by itself.
        ArchivedFileReader member;
        {
            const FileArchive archive(path);
            member = archive.load(L"assets/text/diary-sjis.txt");
        }
        ASSERT_TRUE(member.isOpened());
        EXPECT_EQ(ReadMember(member), DiaryShiftJIS());
    }

    // Every TEST_P above runs once for each value, and the lambda puts Embedded or OnDisk in the
    // test name, so a failure shows which source it belongs to.
    INSTANTIATE_TEST_SUITE_P(EmbeddedAndOnDisk, ArchiveSource, testing::Bool(),
                             [](const testing::TestParamInfo<bool>& info) { return info.param ? "Embedded" : "OnDisk"; });

    TEST(FileArchive, BrokenArchivesAreRefused)
    {
        // The layout is a 24-byte header followed by the entries, each with 24 fixed bytes and its
        // name in two-byte units. The five units of a.txt take 10 bytes, so the second entry
        // starts at 58.
        const Bytes good = BuildArchive({{L"a.txt", ToBytes("alpha")}, {L"b.txt", ToBytes("beta")}});
        // The second entry starts after the header, the first entry and its 5-unit name.
        const std::size_t second = 24 + 24 + 10;
        // Each case damages one thing in a valid archive and names the message it must cause. The
        // offsets into the header are 4 for the version and 8 for the entry count; in an entry the
        // name length is at 4. The largest 32-bit values check that the bounds hold without
        // overflowing. A name length of 4000 is allowed in itself, but its 8000 bytes do not fit.
        // The last case ends at byte 88 and leaves three of the five units of the final name.
        const struct
        {
            const char* what;
            Bytes bytes;
            uint32 message;
        } cases[] = {
            {"20 bytes", Bytes(good.begin(), good.begin() + 20), 33},
            {"empty", Bytes(), 33},
            {"wrong magic", [&] { Bytes b = good; b[0] = 'X'; return b; }(), 34},
            {"version 1", [&] { Bytes b = good; PutLE32(b, 4, 1); return b; }(), 35},
            {"more entries than fit", [&] { Bytes b = good; PutLE32(b, 8, 1000); return b; }(), 36},
            {"entry count 2^32-1", [&] { Bytes b = good; PutLE32(b, 8, 0xFFFFFFFF); return b; }(), 36},
            {"directory cut inside an entry", Bytes(good.begin(), good.begin() + second + 10), 36},
            {"name length 4097", [&] { Bytes b = good; PutLE32(b, 24 + 4, 4097); return b; }(), 37},
            {"name length 2^32-1", [&] { Bytes b = good; PutLE32(b, 24 + 4, 0xFFFFFFFF); return b; }(), 37},
            {"name past the end", [&] { Bytes b = good; PutLE32(b, second + 4, 4000); return b; }(), 37},
            {"final name cut short", Bytes(good.begin(), good.begin() + second + 24 + 6), 37},
        };
        TempFolder folder;
        for (const auto& c : cases)
        {
            for (const bool onDisk : {false, true})
            {
                LogCapture log;
                // Declared inside the loop, so the archive of one round is gone before the next
                // round writes broken.zrc again.
                FileArchive archive;
                if (onDisk)
                {
                    WriteFileBytes(folder.path(L"broken.zrc"), c.bytes);
                    archive = FileArchive(folder.path(L"broken.zrc"));
                }
                else
                {
                    archive = OpenInMemory(c.bytes);
                }
                EXPECT_FALSE(archive.isOpened()) << c.what;
                // Exactly one message is expected: opening stops at the first fault it finds and
                // reports nothing after it.
                EXPECT_EQ(log.indices(), std::vector<uint32>{c.message}) << c.what << (onDisk ? " on disk" : "");
                // A closed archive answers every lookup with an empty reader, silently.
                log.clear();
                EXPECT_FALSE(archive.load(L"a.txt").isOpened());
                EXPECT_TRUE(archive.list().empty());
                EXPECT_TRUE(log.entries.empty());
            }
        }
    }

    TEST(FileArchive, EveryTruncatedDirectoryIsRefused)
    {
        const Bytes full = EmbeddedArchiveBytes();
        // Where the data begins: the first member's offset.
        uint64 dataStart = 0;
        // The offset is the 8-byte field at 16 in the first entry, which follows the 24-byte
        // header. Copying it with memcpy avoids reading through a pointer that may not be aligned.
        std::memcpy(&dataStart, full.data() + 24 + 16, 8);
        ASSERT_LT(dataStart, full.size());
        for (std::size_t length = 0; length < dataStart; ++length)
        {
            LogCapture log;
            const FileArchive archive = OpenInMemory(Bytes(full.begin(), full.begin() + length));
            ASSERT_FALSE(archive.isOpened()) << length;
            const std::vector<uint32> logged = log.indices();
            ASSERT_EQ(logged.size(), 1u) << length;
            // Fewer than 24 bytes do not make a header. Past that, the number depends on where the
            // cut falls: 36 when the entries do not fit, 37 when a name is cut.
            if (length < 24)
            {
                EXPECT_EQ(logged[0], 33u) << length;
            }
            else
            {
                EXPECT_TRUE(logged[0] == 36 || logged[0] == 37) << length << ": " << logged[0];
            }
        }
        // With the directory whole, missing data only shortens the members.
        const FileArchive archive = OpenInMemory(Bytes(full.begin(), full.begin() + dataStart + 100));
        ASSERT_TRUE(archive.isOpened());
        // The 100 bytes kept after the directory belong to this member, which comes first, so 100
        // of its 150 are left. The data of large.dat starts behind the cut and has size 0.
        EXPECT_EQ(archive.load(L"assets/badend/badend01.dat").size(), 100);
        EXPECT_EQ(archive.load(L"engine_textures/large.dat").size(), 0);
    }

    TEST(FileArchive, EdgesOfAValidDirectory)
    {
        {
            LogCapture log;
            // An archive without entries is valid and opens. Unlike a closed archive, which
            // answers silently, it logs the failed lookup.
            const FileArchive none = OpenInMemory(BuildArchive({}));
            EXPECT_TRUE(none.isOpened());
            EXPECT_FALSE(none.load(L"anything").isOpened());
            EXPECT_EQ(log.indices(), std::vector<uint32>{38});
        }
        {
            // 4096 units is the longest name accepted; the table of broken archives has 4097
            // refused.
            const std::wstring longest(4096, L'n');
            const FileArchive archive = OpenInMemory(BuildArchive({{longest, ToBytes("x")}}));
            ASSERT_TRUE(archive.isOpened());
            EXPECT_EQ(ReadMember(archive.load(String(longest))), ToBytes("x"));
        }
        {
            // A repeated name keeps its first entry.
            const FileArchive archive = OpenInMemory(BuildArchive({{L"same", ToBytes("first")}, {L"same", ToBytes("2nd")}}));
            ASSERT_TRUE(archive.isOpened());
            // The second entry is hidden from the list as well, so list() can be shorter than the
            // entry count in the header.
            EXPECT_EQ(archive.list(), std::vector<String>{L"same"});
            EXPECT_EQ(ReadMember(archive.load(L"same")), ToBytes("first"));
        }
        {
            // Stored names must be lower case: an upper-case one is unreachable.
            const FileArchive archive = OpenInMemory(BuildArchive({{L"Upper.txt", ToBytes("u")}}));
            LogCapture log;
            // The lookup lowers the name it is given but compares the stored one as it is, so even
            // the exact spelling does not match.
            EXPECT_FALSE(archive.load(L"Upper.txt").isOpened());
            EXPECT_EQ(log.indices(), std::vector<uint32>{38});
        }
    }

    TEST(FileArchive, MembersPastTheEndAreCutToTheData)
    {
        Bytes bytes = BuildArchive({{L"a", ToBytes("0123456789")}, {L"b", ToBytes("x")}, {L"c", ToBytes("y")}});
        // A name of one letter makes each entry 24 + 2 = 26 bytes long. The entries start at 24,
        // 50 and 76, and the data at 102.
        const std::size_t entryA = 24, entryB = 24 + 26, entryC = 24 + 2 * 26;
        const uint64 dataStart = 24 + 3 * 26;
        // In an entry the size is at offset 8 and the data offset at 16. Both are unsigned 64-bit
        // values and are overwritten after building, so the rest of the archive stays valid.
        PutLE64(bytes, entryA + 8, 1000);                       // size past the end
        PutLE64(bytes, entryB + 16, bytes.size() + 5);          // offset past the end
        PutLE64(bytes, entryC + 8, 0xFFFFFFFFFFFFFFFFull);      // sizes and offsets beyond int64
        PutLE64(bytes, entryC + 16, 0x8000000000000000ull);
        const FileArchive archive = OpenInMemory(bytes);
        ASSERT_TRUE(archive.isOpened());

        const ArchivedFileReader a = archive.load(L"a");
        // The member a comes first in the data, so its size is cut to everything from there to the
        // end, the bytes of b and c included.
        EXPECT_EQ(a.size(), static_cast<int64>(bytes.size() - dataStart));
        EXPECT_EQ(ReadMember(a), Bytes(bytes.begin() + dataStart, bytes.end()));
        EXPECT_EQ(archive.load(L"b").size(), 0);
        // Read as signed numbers, both values of c would be negative. The member still opens, with
        // size 0, instead of making the whole archive fail.
        const ArchivedFileReader c = archive.load(L"c");
        EXPECT_TRUE(c.isOpened());
        EXPECT_EQ(c.size(), 0);
    }

    TEST(FileArchive, UnreadableSourcesLogOnlyTheReader)
    {
        TempFolder folder;
        LogCapture log;
        EXPECT_FALSE(FileArchive(folder.path(L"missing.zrc")).isOpened());
        EXPECT_FALSE(FileArchive(String(MissingResource)).isOpened());
        // One message comes from the missing file and one from the missing resource, in that
        // order. The archive adds none of its own when its reader could not be opened.
        EXPECT_EQ(log.indices(), (std::vector<uint32>{14, 17}));
        // A null reader is accepted too and gives a closed archive.
        EXPECT_FALSE(FileArchive(std::shared_ptr<IReader>()).isOpened());
    }
    // Every member of the game's archive reads whole through the archive's reader, and each kind
    // starts as its decoder expects: pictures PNG, sounds RIFF or MP3, texts UTF-8 with a mark.
    TEST(FileArchive, EveryMemberOfTheGameArchiveReadsWhole)
    {
        const FileArchive game(L"/1010");
        ASSERT_TRUE(game.isOpened());
        const std::vector<String> members = game.list();
        // Without this lower limit an empty list would let the loop below pass without checking
        // anything.
        EXPECT_GE(members.size(), 100u);
        for (const String& name : members)
        {
            ArchivedFileReader member = game.load(name);
            ASSERT_TRUE(member.isOpened()) << name;
            const int64 size = member.size();
            // A member without bytes is an error here. The check also makes sure that the buffer
            // has room for the one byte asked for past the end.
            ASSERT_GT(size, 0) << name;
            std::vector<uint8> bytes(static_cast<size_t>(size));
            ASSERT_EQ(member.read(bytes.data(), size), size) << name;
            EXPECT_EQ(member.read(bytes.data(), 1), 0) << name << " reads past its end";
            // The length is compared first, so memcmp never looks past the end of a member shorter
            // than the prefix.
            const auto startsWith = [&](const char* prefix) {
                return bytes.size() >= std::strlen(prefix) && std::memcmp(bytes.data(), prefix, std::strlen(prefix)) == 0;
            };
            // The extension alone selects the check, and a member with another one is reported as
            // a failure, so a new kind of asset needs a branch of its own here. An MP3 may begin
            // with an ID3 tag or directly with an audio frame.
            if (name.ends_with(L".png"))
                EXPECT_TRUE(startsWith("\x89PNG\r\n\x1a\n")) << name;
            else if (name.ends_with(L".wav"))
                EXPECT_TRUE(startsWith("RIFF")) << name;
            else if (name.ends_with(L".mp3"))
                EXPECT_TRUE(startsWith("ID3") || startsWith("\xff\xfb")) << name;
            else if (name.ends_with(L".txt"))
            {
                EXPECT_TRUE(startsWith("\xef\xbb\xbf")) << name;
                // The member is loaded again because the reader above already stands at its end,
                // while the text reader needs the mark at the beginning to recognise the encoding.
                TextReader text(game.load(name));
                EXPECT_EQ(text.encoding(), TextEncoding::UTF8) << name;
                String all;
                text.readAll(all);
                EXPECT_FALSE(all.empty()) << name;
                EXPECT_EQ(all.find(L'\uFFFD'), String::npos) << name << " is not valid UTF-8";
            }
            else
                ADD_FAILURE() << "a member of an unexpected kind: " << name;
        }
    }
}
