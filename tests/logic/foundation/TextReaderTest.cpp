/*
 * Exercises TextReader over byte arrays, files on disk, resources and archive members. Small
 * helpers build byte sequences and collect lines, so a case is mostly a row of raw bytes beside
 * the text it must decode to. One diary text, stored in several encodings, has to come out
 * identical both line by line and as a whole. Tests that depend on Shift-JIS text run inside a
 * fixture that switches the character locale of the process and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/TextReader.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // Reads from the current line position until readLine fails, so the reader is left at its
        // end.
        std::vector<String> ReadLines(TextReader& reader)
        {
            std::vector<String> lines;
            String line;
            while (reader.readLine(line))
            {
                lines.push_back(line);
            }
            return lines;
        }

        ByteArray Array(Bytes bytes)
        {
            return ByteArray(std::move(bytes));
        }

        // The first part is taken by value, so it can grow and be returned without changing the
        // caller's bytes.
        Bytes Join(Bytes a, const Bytes& b)
        {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        }

        // What readAll must return for the diary: each line, the last one too, ends in a single
        // LF, because readAll turns CR LF into LF.
        String DiaryAll()
        {
            String text;
            for (const String& line : DiaryLines())
            {
                text += line + L'\n';
            }
            return text;
        }

        // Reads ANSI text as the program does: the entry point sets the "japanese" locale.
        class JapaneseLocale : public testing::Test
        {
        protected:
            void SetUp() override
            {
                // A null locale only asks for the current one. The name is copied into a string at
                // once, since the returned buffer belongs to the C library and a later setlocale
                // call may overwrite it.
                const char* current = std::setlocale(LC_CTYPE, nullptr);
                saved = current ? current : "C";
                // setlocale returns null if the locale is not available. A fatal failure here
                // skips the test body, which would otherwise decode with the wrong locale;
                // TearDown still runs.
                ASSERT_NE(std::setlocale(LC_CTYPE, "japanese"), nullptr);
            }

            // The locale belongs to the whole process, so leaving it changed would affect the
            // tests that run later.
            void TearDown() override { std::setlocale(LC_CTYPE, saved.c_str()); }

            std::string saved;
        };
    }

    TEST(TextReader, DecodesLinesOfUTFText)
    {
        // In the big-endian row 30 42 is U+3042, 00 0A ends the line and 00 42 is B. F0 9F 98 80
        // is a single character outside the 16-bit range and becomes one question mark, not four.
        // A last byte without its partner, or a sequence the end cuts short, is dropped.
        const struct
        {
            const char* what;
            Bytes bytes;
            std::vector<String> lines;
            // With none the reader detects the encoding itself. The row with a stray 0x80 names
            // UTF-8, so its result does not hang on detection.
            Optional<TextEncoding> given = none;
        } cases[] = {
            {"CR inside a line is dropped", ToBytes("x\ry\n"), {L"xy"}},
            {"CR LF and LF both end lines", ToBytes("a\r\nb\nc"), {L"a", L"b", L"c"}},
            {"an empty line counts", ToBytes("a\n\nb"), {L"a", L"", L"b"}},
            {"a continuation byte ends the line", ToBytes("a\x80" "b"), {L"a", L"b"}, TextEncoding::UTF8},
            {"two- and three-byte sequences", {0xC3, 0xA9, 0xE3, 0x81, 0x82}, {L"\u00E9\u3042"}},
            {"four-byte sequences become ?", {'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}, {L"a?b"}},
            {"a NUL ends the line", {'a', 0, 'b'}, {L"a", L"b"}},
            {"a sequence cut off by the end", {'a', 0xE3, 0x81}, {L"a"}},
            {"empty text", {}, {}},
            {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'h', 'i'}, {L"hi"}},
            {"UTF-16LE mark", {0xFF, 0xFE, 'A', 0, '\r', 0, '\n', 0, 'B', 0}, {L"A", L"B"}},
            {"UTF-16BE mark", {0xFE, 0xFF, 0x30, 0x42, 0, '\n', 0, 'B'}, {L"\u3042", L"B"}},
            {"odd final byte of UTF-16", {0xFF, 0xFE, 'A', 0, 'B'}, {L"A"}},
        };
        for (const auto& c : cases)
        {
            TextReader reader(Array(c.bytes), c.given);
            ASSERT_TRUE(reader.isOpened()) << c.what;
            EXPECT_EQ(ReadLines(reader), c.lines) << c.what;
            // At the end readLine returns false and leaves its argument as it was, so the last
            // line read stays usable.
            String untouched = L"kept";
            EXPECT_FALSE(reader.readLine(untouched));
            EXPECT_EQ(untouched, L"kept");
        }
    }

    TEST(TextReader, ReadAllDecodesTheWholeText)
    {
        // A NUL or a stray continuation byte ends the whole text here, while for readLine it only
        // ends a line: a, 80, b gives just a, whereas the line cases get a and then b from the
        // same bytes.
        const struct
        {
            Bytes bytes;
            const wchar_t* text;
            Optional<TextEncoding> given = none;
        } cases[] = {
            {ToBytes("a\r\nb\r\n"), L"a\nb\n"},
            {{0xEF, 0xBB, 0xBF, 'x', '\r', 'y'}, L"xy"},
            {ToBytes("a\x80" "b"), L"a", TextEncoding::UTF8},
            {{0xFF, 0xFE, 'A', 0, 0, 0, 'B', 0}, L"A"},
            {{'a', 0xE3, 0x81}, L"a"},
            {{}, L""},
        };
        for (const auto& c : cases)
        {
            TextReader reader(Array(c.bytes), c.given);
            // The old value shows that readAll replaces its argument instead of appending to it;
            // the row without bytes must leave an empty text.
            String text = L"old";
            reader.readAll(text);
            EXPECT_EQ(text, c.text);
            // readAll leaves the line position at the end.
            String line;
            EXPECT_FALSE(reader.readLine(line));
        }

        // A reader without a source leaves the text alone, unlike an open reader over no bytes,
        // which empties it.
        TextReader closed;
        String text = L"kept";
        closed.readAll(text);
        EXPECT_EQ(text, L"kept");
    }

    TEST(TextReader, ResourceWithMark)
    {
        TextReader reader{String(TextResource)};
        ASSERT_TRUE(reader.isOpened());
        EXPECT_EQ(reader.encoding(), TextEncoding::UTF16LE);
        EXPECT_EQ(reader.path(), TextResource);
        String line;
        ASSERT_TRUE(reader.readLine(line));
        EXPECT_EQ(line, L"A");
        ASSERT_TRUE(reader.readLine(line));
        EXPECT_EQ(line, L"B");
        EXPECT_FALSE(reader.readLine(line));
        // readAll ignores the line position and decodes from the start, so both lines come back
        // although readLine has already used them up.
        reader.readAll(line);
        EXPECT_EQ(line, L"A\nB");
    }

    TEST(TextReader, TheCatalogueReadsLineByLine)
    {
        TextReader reader(String(L"/64000"));
        const std::vector<String> lines = ReadLines(reader);
        // Fatal, because the indexing below would run past the end of a shorter vector.
        ASSERT_EQ(lines.size(), 154u);
        EXPECT_EQ(lines[0], L"TEST{2}_{1}_{0}");
        EXPECT_EQ(lines[32], L"-FileArchive");
        EXPECT_EQ(lines[38], L"アーカイブされたファイル \"{}\" が見つかりません。");
    }

    TEST(TextReader, AGivenEncodingOverridesDetection)
    {
        // Without a mark UTF-16 cannot be detected; the caller names it.
        TextReader le(Array(DiaryUTF16(false)), TextEncoding::UTF16LE);
        EXPECT_EQ(ReadLines(le), DiaryLines());
        // A given encoding still skips its own mark.
        TextReader marked(Array(Join({0xEF, 0xBB, 0xBF}, ToBytes("m"))), TextEncoding::UTF8);
        EXPECT_EQ(ReadLines(marked), std::vector<String>{L"m"});
        // UTF-16 takes either mark and decodes in the order it was told.
        TextReader swapped(Array({0xFE, 0xFF, 'A', 0}), TextEncoding::UTF16LE);
        // The mark FE FF stands for big-endian, yet it is only skipped: 41 00 is read as
        // little-endian and gives A, where big-endian would give U+4100.
        EXPECT_EQ(ReadLines(swapped), std::vector<String>{L"A"});
        // ANSI has no mark: its bytes are text.
        TextReader ansi(Array({'a', 'b'}), TextEncoding::ANSI);
        EXPECT_EQ(ReadLines(ansi), std::vector<String>{L"ab"});
    }

    TEST(TextReader, ReaderSourcesStartAtTheirPosition)
    {
        ByteArray bytes = Array(ToBytes("skip\nkeep\n"));
        // Position 5 is just past "skip" and its LF. That point becomes the start of the text for
        // readAll as well, so the first line never shows up.
        bytes.setPos(5);
        TextReader reader(bytes);
        EXPECT_EQ(reader.path(), L"(Archived File)");
        EXPECT_EQ(ReadLines(reader), std::vector<String>{L"keep"});
        String text;
        reader.readAll(text);
        EXPECT_EQ(text, L"keep\n");
    }

    TEST(TextReader, OpenFailures)
    {
        TempFolder folder;
        // Declared before the reader, since the failure is logged while the reader is being
        // constructed.
        LogCapture log;
        TextReader missing(folder.path(L"missing.txt"));
        EXPECT_FALSE(missing.isOpened());
        // Comparing the whole vector also fails on an extra entry or a different order.
        EXPECT_EQ(log.indices(), (std::vector<uint32>{14, 23}));
        EXPECT_EQ(missing.path(), L"");

        // A reader source that is not open fails silently.
        log.clear();
        // A default ByteArray counts as not open, unlike one built from an empty byte vector,
        // which the line cases above open and read as empty text.
        TextReader source(ByteArray{});
        EXPECT_FALSE(source.isOpened());
        EXPECT_TRUE(log.entries.empty());
        String line;
        EXPECT_FALSE(source.readLine(line));
    }

    TEST(TextReader, CloseForgetsTheSource)
    {
        TempFolder folder;
        WriteFileBytes(folder.path(L"a.txt"), ToBytes("one\ntwo\n"));
        TextReader reader(folder.path(L"a.txt"));
        EXPECT_EQ(reader.path(), folder.path(L"a.txt"));
        String line;
        ASSERT_TRUE(reader.readLine(line));
        // The second line is still unread here, so the readLine that fails below does so because
        // of the close and not because the text has run out.
        reader.close();
        EXPECT_FALSE(reader.isOpened());
        EXPECT_FALSE(reader.readLine(line));
        EXPECT_EQ(reader.path(), L"");
        // The file is no longer held.
        std::error_code error;
        // Windows refuses to delete a file that is held open without delete sharing, so a
        // successful removal shows that close let go of it. The overload with an error code
        // reports failure through its result instead of throwing.
        EXPECT_TRUE(std::filesystem::remove(NativePath(folder.path(L"a.txt")), error));
    }

    TEST_F(JapaneseLocale, EveryEncodingOfTheDiaryReadsTheSame)
    {
        TempFolder folder;
        const struct
        {
            const wchar_t* name;
            Bytes bytes;
            // Named only for UTF-16 without a mark; the other rows must be recognised from their
            // bytes.
            Optional<TextEncoding> given;
            TextEncoding expected;
        } cases[] = {
            {L"sjis.txt", DiaryShiftJIS(), none, TextEncoding::ANSI},
            {L"utf8.txt", DiaryUTF8(), none, TextEncoding::UTF8},
            {L"utf8-bom.txt", Join({0xEF, 0xBB, 0xBF}, DiaryUTF8()), none, TextEncoding::UTF8},
            {L"utf16le-bom.txt", Join({0xFF, 0xFE}, DiaryUTF16(false)), none, TextEncoding::UTF16LE},
            {L"utf16be-bom.txt", Join({0xFE, 0xFF}, DiaryUTF16(true)), none, TextEncoding::UTF16BE},
            {L"utf16le.txt", DiaryUTF16(false), TextEncoding::UTF16LE, TextEncoding::UTF16LE},
            {L"utf16be.txt", DiaryUTF16(true), TextEncoding::UTF16BE, TextEncoding::UTF16BE},
        };
        for (const auto& c : cases)
        {
            const String path = folder.path(c.name);
            WriteFileBytes(path, c.bytes);

            // From the file by path, and from a reader over the same bytes.
            TextReader byPath(path, c.given);
            ASSERT_TRUE(byPath.isOpened()) << path;
            EXPECT_EQ(byPath.encoding(), c.expected) << path;
            EXPECT_EQ(ReadLines(byPath), DiaryLines()) << path;
            String text;
            // All lines have been read by now, so this also shows that readAll goes back to the
            // start and still leaves out any mark.
            byPath.readAll(text);
            EXPECT_EQ(text, DiaryAll()) << path;

            // byPath has not been closed, so two readers work on the same file at once; opening it
            // for exclusive access would fail here.
            TextReader bySource(BinaryReader(path), c.given);
            EXPECT_EQ(ReadLines(bySource), DiaryLines()) << path;
        }
    }

    TEST_F(JapaneseLocale, ArchiveMembersOfEveryEncodingReadTheSame)
    {
        const FileArchive archive{String(ArchiveResource)};
        ASSERT_TRUE(archive.isOpened());
        const struct
        {
            const wchar_t* name;
            TextEncoding expected;
        } cases[] = {
            {L"Assets/Text/Diary-SJIS.txt", TextEncoding::ANSI},
            {L"Assets/Text/Diary-UTF8.txt", TextEncoding::UTF8},
            {L"Assets/Text/Diary-UTF16LE.txt", TextEncoding::UTF16LE},
        };
        for (const auto& c : cases)
        {
            // No encoding is named, so the member's own bytes must lead to the expected one.
            TextReader reader(archive.load(c.name));
            ASSERT_TRUE(reader.isOpened()) << String(c.name);
            EXPECT_EQ(reader.encoding(), c.expected) << String(c.name);
            EXPECT_EQ(ReadLines(reader), DiaryLines()) << String(c.name);
            String text;
            reader.readAll(text);
            EXPECT_EQ(text, DiaryAll()) << String(c.name);
        }
    }

    TEST_F(JapaneseLocale, AnsiLinesKeepALoneCR)
    {
        // 82 A0 is U+3042 in Shift-JIS but not valid UTF-8, so detection settles on ANSI. The CR
        // before x stays and the one before LF goes; UTF text would lose both.
        TextReader reader(Array({0x82, 0xA0, '\r', 'x', '\r', '\n', 'y'}));
        ASSERT_EQ(reader.encoding(), TextEncoding::ANSI);
        EXPECT_EQ(ReadLines(reader), (std::vector<String>{L"\u3042\rx", L"y"}));
        String text;
        reader.readAll(text);
        EXPECT_EQ(text, L"\u3042\rx\ny");
    }

    TEST(ParseInt, ReadsLikeTheCLibrary)
    {
        // The prefix chooses the base: 0x1F is hexadecimal, and the leading zero makes 010 octal,
        // so 8 and not 10. Leading blanks and a sign are accepted, and reading stops at the first
        // character that does not fit. Text without digits gives 0, so a caller cannot tell abc
        // from a real zero.
        const struct
        {
            const wchar_t* text;
            int32 value;
        } cases[] = {
            {L"42", 42}, {L"  -7", -7}, {L"+8", 8}, {L"0x1F", 31}, {L"010", 8},
            {L"12abc", 12}, {L"abc", 0}, {L"", 0}, {L"2147483647", 2147483647},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(ParseInt(c.text), c.value) << String(c.text);
        }
    }
}
