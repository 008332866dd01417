// Text documents over in-memory archives: the end marker, the line limit, a missing member,
// paragraphs, the look ahead, the whole text and the division into pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/TextDocument.hpp"
#include "tests/support/ArchiveBuilder.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // An archive with the one member "doc.txt".
    FileArchive OneText(const std::string& text) { return OpenInMemory(BuildArchive({ { L"doc.txt", Utf8Text(text) } })); }

    // The lines end in CR LF, are numbered from 0 and carry no end marker, so a caller that needs
    // one appends it.
    std::string Lines(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        return text;
    }

    TextDocument Loaded(const std::string& text)
    {
        TextDocument doc;
        // ASSERT_TRUE would not compile here, since it returns without a value. After a failed
        // load the test goes on with whatever was read.
        EXPECT_TRUE(doc.load(OneText(text), L"doc.txt"));
        return doc;
    }
}

TEST(TextDocumentTest, LoadStopsAtTheEndMarkerAndReportsWhatItCouldNotRead)
{
    struct Case
    {
        const char* what;
        std::string text;
        String path;
        bool result;
        int32 lineCount;
    };
    // A line that starts with tag:fin ends the text and is not stored. Without one, empty lines
    // fill the rest: A and B are followed by 998 of them. Once 1000 lines are held, the next line
    // decides the result: the marker or an empty line still gives true, while more text gives
    // false and the first 1000 lines stay.
    const Case cases[] = {
        { "marker on the third line", "A\r\nB\r\ntag:fin\r\nC\r\n", L"doc.txt", true, 2 },
        { "marker with more text", "A\ntag:fin and the rest\nC\n", L"doc.txt", true, 1 },
        { "indented marker is text", "A\n tag:fin\nC\ntag:fin\n", L"doc.txt", true, 3 },
        { "no marker: empty lines up to 1000", "A\nB\n", L"doc.txt", true, 1000 },
        { "1000 lines and the marker", Lines(1000) + "tag:fin\n", L"doc.txt", true, 1000 },
        { "1000 lines and an empty line", Lines(1000) + "\n", L"doc.txt", true, 1000 },
        { "more than 1000 lines", Lines(1001), L"doc.txt", false, 1000 },
        { "mixed-case path", "A\ntag:fin\n", L"Doc.TXT", false, 0 },
        { "not a text path", "A\ntag:fin\n", L"doc.dat", false, 0 },
        // A member that is not there must fail, or the game's checks for a missing tips
        // settings file or diary page never fire.
        { "missing member", "A\ntag:fin\n", L"other.txt", false, 0 },
    };
    for (const Case& c : cases)
    {
        TextDocument doc;
        EXPECT_EQ(doc.load(OneText(c.text), c.path), c.result) << c.what;
        EXPECT_EQ(doc.lineCount, c.lineCount) << c.what;
        EXPECT_EQ(doc.cursor, 0) << c.what;
    }
}

TEST(TextDocumentTest, ASecondLoadAppendsAndAFullDocumentTakesNoMore)
{
    const FileArchive archive = OpenInMemory(BuildArchive({ { L"a.txt", Utf8Text("A1\nA2\ntag:fin\n") },
                                                            { L"b.txt", Utf8Text("B1\r\ntag:fin\r\n") },
                                                            { L"long.txt", Utf8Text(Lines(1000)) } }));
    TextDocument doc;
    ASSERT_TRUE(doc.load(archive, L"a.txt"));
    ASSERT_TRUE(doc.load(archive, L"b.txt"));
    EXPECT_EQ(doc.lineCount, 3);
    EXPECT_EQ(doc.allText(), L"A1\nA2\nB1\n");
    EXPECT_FALSE(doc.load(archive, L"long.txt")) << "997 places left for 1000 lines";
    EXPECT_EQ(doc.lineCount, 1000);
    EXPECT_FALSE(doc.load(archive, L"a.txt")) << "full";
    EXPECT_EQ(doc.lines[3], L"line 0");
}

TEST(TextDocumentTest, ParagraphsEndAtEmptyLinesOrTheLineLimit)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<int32> limits;
        std::vector<String> paragraphs;
        int32 cursorAfter;
    };
    // The call that ends a paragraph at an empty line also consumes the run of empty lines there,
    // so the first case goes straight from B to C. An empty line already at the cursor is a
    // paragraph of its own and returns empty text. At the limit the cursor stops before the next
    // line, and a limit of 0 or less does not move it.
    const Case cases[] = {
        { "empty lines skipped", "A\nB\n\n\nC\ntag:fin\n", { 5, 5, 5 }, { L"A\nB", L"C", L"" }, 5 },
        { "one line at a time", "A\nB\ntag:fin\n", { 1, 1 }, { L"A", L"B" }, 2 },
        { "limit inside a paragraph", "A\nB\nC\n\nD\ntag:fin\n", { 2, 5, 5 }, { L"A\nB", L"C", L"D" }, 5 },
        { "no lines for n of 0", "A\ntag:fin\n", { 0, -1, 1 }, { L"", L"", L"A" }, 1 },
        { "leading empty line", "\nA\ntag:fin\n", { 3, 3 }, { L"", L"A" }, 2 },
    };
    for (const Case& c : cases)
    {
        TextDocument doc = Loaded(c.text);
        for (std::size_t i = 0; i < c.limits.size(); ++i)
            EXPECT_EQ(doc.nextParagraph(c.limits[i]), c.paragraphs[i]) << c.what << ", call " << i;
        EXPECT_EQ(doc.cursor, c.cursorAfter) << c.what;
    }
}

TEST(TextDocumentTest, PeekLineLeavesTheCursorWhereItWas)
{
    TextDocument doc = Loaded("01 停止\n   100\n02 5\ntag:fin\n");
    EXPECT_EQ(doc.nextParagraph(1), L"01 停止");
    EXPECT_EQ(doc.peekLine(), L"   100");
    EXPECT_EQ(doc.cursor, 1);
    EXPECT_EQ(doc.nextParagraph(1), L"   100");
}

TEST(TextDocumentTest, AllTextEndsEveryLoadedLineWithALineFeed)
{
    EXPECT_EQ(Loaded("A\n\nB\ntag:fin\n").allText(), L"A\n\nB\n");
    EXPECT_EQ(Loaded("tag:fin\n").allText(), L"");
}

TEST(TextDocumentTest, PagesHandOutWholeParagraphsOfAboutTheNthPart)
{
    TextDocument doc = Loaded("a\nb\n\nc\nd\n\ne\nf\ntag:fin\n");
    // Half of the 8 lines is 4. The first paragraph and its empty line cover 3, so the second is
    // added too, and whole, although it runs past the fourth line.
    EXPECT_EQ(doc.pages(2), L"a\nb\n\nc\nd\n\n");
    EXPECT_EQ(doc.pages(2), L"e\nf\n");
    EXPECT_EQ(doc.pages(0), L"");

    // Fewer lines than pages: one paragraph line at a time is no line at all.
    TextDocument small = Loaded("a\ntag:fin\n");
    // In integers 1 / 3 is 0, so a paragraph of no lines is taken: only the line feeds that follow
    // a paragraph come out, and the cursor stays.
    EXPECT_EQ(small.pages(3), L"\n\n");
    EXPECT_EQ(small.cursor, 0);
}

TEST(TextDocumentTest, ACopyReadsOnIndependently)
{
    TextDocument doc = Loaded("A\n\nB\ntag:fin\n");
    // The cursor is copied along with the lines, so from here on each document moves only its own.
    TextDocument copy = doc;
    EXPECT_EQ(copy.nextParagraph(5), L"A");
    EXPECT_EQ(doc.cursor, 0);
    EXPECT_EQ(doc.nextParagraph(5), L"A");
    EXPECT_EQ(copy.nextParagraph(5), L"B");
}
