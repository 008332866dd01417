/*
 * Writes text through TextWriter into temporary folders and compares the bytes on disk, which
 * makes marks, byte order and line ends visible. The tests follow the order the writer needs:
 * open, write, and close before the file is looked at. One test reads its files back with
 * TextReader to show that the two agree, and the last covers an open that fails.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/TextReader.hpp"
#include "engine/foundation/TextWriter.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

namespace zarn
{
    using namespace test;

    TEST(TextWriter, BytesOfEachEncoding)
    {
        // U+3042 shows the byte order: little-endian stores 42 30 and big-endian 30 42, while
        // UTF-8 takes E3 81 82. The second row also shows that UTF-8 writes LF as it stands.
        const struct
        {
            TextEncoding encoding;
            bool bom;
            const wchar_t* text;
            Bytes expected;
        } cases[] = {
            {TextEncoding::UTF8, true, L"a", {0xEF, 0xBB, 0xBF, 'a'}},
            {TextEncoding::UTF8, false, L"\u3042\n", {0xE3, 0x81, 0x82, '\n'}},
            {TextEncoding::UTF16LE, true, L"A\u3042", {0xFF, 0xFE, 'A', 0, 0x42, 0x30}},
            {TextEncoding::UTF16BE, true, L"A\u3042", {0xFE, 0xFF, 0, 'A', 0x30, 0x42}},
            {TextEncoding::UTF16LE, false, L"B", {'B', 0}},
            // ANSI widens a bare LF to CR LF, never carries a mark, and keeps CR LF as it is.
            {TextEncoding::ANSI, true, L"a\n", {'a', '\r', '\n'}},
            {TextEncoding::ANSI, false, L"a\r\n", {'a', '\r', '\n'}},
            {TextEncoding::ANSI, false, L"\n\n", {'\r', '\n', '\r', '\n'}},
        };
        TempFolder folder;
        for (const auto& c : cases)
        {
            // Every row uses the same name, so each open has to discard the bytes of the row
            // before.
            const String path = folder.path(L"out.txt");
            TextWriter writer;
            ASSERT_TRUE(writer.open(path, c.encoding, c.bom));
            EXPECT_TRUE(writer.isOpened());
            EXPECT_TRUE(writer.write(c.text));
            EXPECT_TRUE(writer.close());
            EXPECT_FALSE(writer.isOpened());
            EXPECT_EQ(ReadFileBytes(path), c.expected) << String(c.text);
        }
    }

    TEST(TextWriter, WritelnEndsWithCRLF)
    {
        TempFolder folder;
        // Nothing here creates the "lines" folder, so open must do it.
        const String path = folder.path(L"lines/log.txt");
        TextWriter writer;
        // With no encoding named, the bytes expected below show the default: UTF-8 with a mark.
        ASSERT_TRUE(writer.open(path));
        EXPECT_TRUE(writer.writeln(L"x"));
        EXPECT_TRUE(writer.writeln(L""));
        writer.close();
        EXPECT_EQ(ReadFileBytes(path), (Bytes{0xEF, 0xBB, 0xBF, 'x', '\r', '\n', '\r', '\n'}));

        // Reopening empties the file.
        ASSERT_TRUE(writer.open(path, TextEncoding::UTF8, false));
        writer.close();
        // The mark is turned off in this open, so the size depends on nothing but the old contents
        // being gone.
        EXPECT_EQ(DiskSize(path), 0);
        EXPECT_FALSE(writer.write(L"closed"));
    }

    TEST(TextWriter, ShiftJISInTheAnsiCodePage)
    {
        // The writer uses whatever ANSI code page the system has, while the expected bytes are
        // Shift-JIS; on other systems the comparison would mean nothing.
        if (::GetACP() != 932)
        {
            GTEST_SKIP() << "the system code page is not Shift-JIS";
        }
        TempFolder folder;
        const String path = folder.path(L"sjis.txt");
        TextWriter writer;
        ASSERT_TRUE(writer.open(path, TextEncoding::ANSI, true));
        for (const String& line : DiaryLines())
        {
            writer.writeln(line);
        }
        writer.close();
        EXPECT_EQ(ReadFileBytes(path), DiaryShiftJIS());
    }

    TEST(TextWriter, WhatIsWrittenReadsBack)
    {
        TempFolder folder;
        // Each is written with a mark, which lets the reader below recognise UTF-16 without being
        // told.
        const TextEncoding encodings[] = {TextEncoding::UTF8, TextEncoding::UTF16LE, TextEncoding::UTF16BE};
        for (const TextEncoding encoding : encodings)
        {
            const String path = folder.path(L"round.txt");
            TextWriter writer;
            ASSERT_TRUE(writer.open(path, encoding, true));
            for (const String& line : DiaryLines())
            {
                writer.writeln(line);
            }
            writer.close();

            // Lives for one pass only, so its hold on the file ends before the next pass opens the
            // same name for writing.
            TextReader reader(path);
            EXPECT_EQ(reader.encoding(), encoding);
            std::vector<String> lines;
            String line;
            while (reader.readLine(line))
            {
                lines.push_back(line);
            }
            EXPECT_EQ(lines, DiaryLines());
        }
    }

    TEST(TextWriter, OpenFailureIsLogged)
    {
        TempFolder folder;
        LogCapture log;
        TextWriter writer;
        // The path is the folder itself, which cannot be opened as a file.
        EXPECT_FALSE(writer.open(folder.path(), TextEncoding::UTF8, true));
        EXPECT_FALSE(writer.isOpened());
        EXPECT_EQ(log.indices(), (std::vector<uint32>{20, 27}));
    }
}
