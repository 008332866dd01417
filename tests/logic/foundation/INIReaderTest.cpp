// The INI reader: the text forms it accepts (a table), the errors it stops at
// with their catalogue line and line number (a table), lookups and booleans.

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/INIReader.hpp"
#include "tests/logic/foundation/EngineFixture.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;
using namespace zarn::test;

class INIReaderFile : public EngineTest
{
protected:
    void SetUp() override
    {
        // gtest skips the test body when SetUp fails fatally, so no test here runs without a
        // started logger. The error tests compare full message texts, and the catalogue behind
        // those texts is empty until the logger's init.
        EngineTest::SetUp();
        ASSERT_TRUE(startLogger());
    }

    // Writes text (UTF-8) into name and opens a reader on it.
    INIReader open(const std::string& text, const char* name = "test.ini")
    {
        // The file has to exist first, because the constructor reads and parses it at once. Tests
        // that loop over cases reuse one name, so each case must replace the content of the one
        // before.
        writeFile(name, text);
        return INIReader(WidenAscii(name), false);
    }
};

TEST_F(INIReaderFile, AcceptedForms)
{
    struct Case
    {
        const char* text;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> entries;
        // Names that must find nothing. They pin down how a lookup name is built, for instance
        // that a key inside a section is not reachable without its prefix.
        std::vector<const wchar_t*> absent;
    };
    // A lookup name is the section, a dot and the key, all trimmed, with letter case kept. The
    // first ']' ends a section name and the first '=' ends a key, so "k = a = b" gives key "k" and
    // value "a = b". A ';' or '#' starts a comment only at the beginning of a line. An empty
    // section name returns to keys without a prefix, so "after" follows "[]" with no leading dot.
    const Case cases[] = {
        {"[ Sec ]\nk=v\n", {{L"Sec.k", L"v"}}, {L"k", L" Sec .k", L"[ Sec ].k"}},
        {"[Sec] ignored ] text\nk=v\n", {{L"Sec.k", L"v"}}, {L"Sec] ignored .k"}},
        {"top=1\n[]\nafter=2\n", {{L"top", L"1"}, {L"after", L"2"}}, {L".top", L".after"}},
        {"k = a = b \n", {{L"k", L"a = b"}}, {}},
        {"k=\n", {{L"k", L""}}, {}},
        {"[A]\nk=1\n[B]\nk=2\n", {{L"A.k", L"1"}, {L"B.k", L"2"}}, {L"k"}},
        {"k=v ; not a comment\n", {{L"k", L"v ; not a comment"}}, {}},
        {"; comment\n# comment\n\n   \n", {}, {L"", L"comment"}},
        {"\tkey\t=\tvalue\t\r\n[S]\r\nx=y\r\n", {{L"key", L"value"}, {L"S.x", L"y"}}, {}},
        {"\xEF\xBB\xBF[日本]\n名前=値\n", {{L"日本.名前", L"値"}}, {}},
        {"[Window]\nbDisplaySplash=false\n", {{L"Window.bDisplaySplash", L"false"}}, {L"window.bdisplaysplash"}},
        {"", {}, {L""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const INIReader reader = open(c.text);
        EXPECT_TRUE(reader.isOpened());
        for (const auto& [name, value] : c.entries)
        {
            const Optional<String> found = reader.getValue(name);
            // This must stop the test, since the next line dereferences the result.
            ASSERT_TRUE(found.hasValue()) << U8(name);
            EXPECT_EQ(*found, value);
        }
        for (const wchar_t* name : c.absent)
        {
            EXPECT_FALSE(reader.getValue(name).hasValue()) << U8(name);
        }
    }
}

TEST_F(INIReaderFile, ParseErrorsNameTheFileAndTheLine)
{
    struct Case
    {
        const char* text;
        uint32 message;
        int line;
        const char* error;
    };
    const Case cases[] = {
        {"[Sec\nk=v\n", 44, 1, "unmatched '['"},
        {"; one\n# two\n[bad\n", 44, 3, "unmatched '['"},
        {"[]\nk=v\n[]\n", 45, 3, "duplicate section name"},
        {"[A]\n[B]\nk=1\n\n[A]\n", 45, 5, "duplicate section name"},
        {"k=v\nnovalue\n", 46, 2, "'=' character not found in line"},
        {"\n=v\n", 47, 2, "key expected"},
        {"[A]\nk=1\nj=2\n; c\nk=3\n", 48, 5, "duplicate key name"},
        {"[A]\n k = 1\nk=2\n", 48, 3, "duplicate key name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The capture has to be in place before the reader is built, because the constructor
        // itself logs the errors.
        LogCapture capture;
        const INIReader reader = open(c.text);
        EXPECT_FALSE(reader.isOpened());
        EXPECT_FALSE(reader.getValue(L"k").hasValue());
        EXPECT_FALSE(reader.getValue(L"A.k").hasValue());
        EXPECT_EQ(reader.path(), L"");

        const String fullPath = FileSystem::FullPath(L"test.ini");
        // The specific error comes first and the general load failure 42 second. The check is
        // fatal because the lines below index both entries.
        ASSERT_EQ(capture.indices(), (std::vector<uint32>{c.message, 42}));
        EXPECT_EQ(capture.entries[0].level, LogLevel::Fail);
        // The parse error names the full path, while the closing line repeats the path as it was
        // given to the reader.
        EXPECT_EQ(capture.entries[0].text,
                  L"INIReader \"" + fullPath + L"\"(" + ToString(c.line) + L"): error: " + WidenAscii(c.error));
        EXPECT_EQ(capture.entries[1].text, L"INIReader \"test.ini\" の読み込みに失敗しました。");
    }
}

TEST_F(INIReaderFile, MissingFileLogsTheOpenFailure)
{
    LogCapture capture;
    const INIReader reader(L"Engine/none.ini", false);
    EXPECT_FALSE(reader.isOpened());
    const std::vector<uint32> indices = capture.indices();
    ASSERT_FALSE(indices.empty());
    // Only the last line is fixed, so other lines may be logged before it. Message 42 belongs to
    // files that opened but did not parse, so it must not appear here.
    EXPECT_EQ(indices.back(), 41u);
    EXPECT_EQ(std::count(indices.begin(), indices.end(), 42u), 0);
    EXPECT_EQ(capture.entries.back().text, L"INIReader \"Engine/none.ini\" のオープンに失敗しました。");
}

TEST_F(INIReaderFile, BooleansThroughGetOpt)
{
    const INIReader reader = open("[S]\nyes=  TRUE \nno=False\none=1\nword=truely\nempty=\n");
    // Letter case and surrounding blanks do not matter, but the word must match in full. "1",
    // "truely" and an empty value give no result rather than false, the same answer as for a
    // missing entry.
    EXPECT_EQ(reader.getOpt(L"S.yes"), Optional<bool>(true));
    EXPECT_EQ(reader.getOpt(L"S.no"), Optional<bool>(false));
    EXPECT_FALSE(reader.getOpt(L"S.one").hasValue());
    EXPECT_FALSE(reader.getOpt(L"S.word").hasValue());
    EXPECT_FALSE(reader.getOpt(L"S.empty").hasValue());
    EXPECT_FALSE(reader.getOpt(L"S.missing").hasValue());
}

TEST_F(INIReaderFile, LookupsFindEveryEntryWhateverTheFileOrder)
{
    // Names that order differently by code unit than by letter: capitals, a dot, wide characters.
    std::string text = "[z]\n";
    std::vector<String> names;
    // Counting down writes the keys in an order that is not sorted: K60, then ｋ59 with a wide
    // letter, then k58. A lookup that relied on file order would miss some of them.
    for (int i = 60; i >= 0; --i)
    {
        const std::string key = (i % 3 == 0 ? "K" : i % 3 == 1 ? "k" : "ｋ") + std::to_string(i);
        text += key + "=" + std::to_string(i) + "\n";
        names.push_back(L"z." + FromUTF8(key));
    }
    text += "[Z]\nk=upper\n[z.k]\nx=dotted\n";
    const INIReader reader = open(text);
    ASSERT_TRUE(reader.isOpened());
    for (std::size_t n = 0; n < names.size(); ++n)
    {
        const Optional<String> value = reader.getValue(names[n]);
        ASSERT_TRUE(value.hasValue()) << U8(names[n]);
        // The loop above ran from 60 down to 0, so names[n] carries the value 60 - n.
        EXPECT_EQ(*value, ToString(static_cast<int32>(60 - n)));
    }
    EXPECT_EQ(reader.getValue(L"Z.k"), Optional<String>(String(L"upper")));
    EXPECT_EQ(reader.getValue(L"z.k.x"), Optional<String>(String(L"dotted")));
    // Near misses: "z." is only a prefix of real names, and 6 is divisible by 3, so the file holds
    // "z.K6" and not "z.k6".
    EXPECT_FALSE(reader.getValue(L"z.").hasValue());
    EXPECT_FALSE(reader.getValue(L"z.k6").hasValue());
}

// A configuration of 200,000 keys, all in one section, parses in a moment and still finds the
// one key given twice, on its own line. (Checking each key against all earlier ones took
// minutes; the bound only catches that.)
TEST_F(INIReaderFile, ManyKeysStillParseAndDuplicatesAreStillFound)
{
    constexpr int keys = 200000;
    std::string text = "[Big]\n";
    // The longest lines take 17 bytes, but the shorter ones bring the total to about 3.18 million,
    // under the 3.2 million reserved.
    text.reserve(keys * 16);
    for (int i = 0; i < keys; ++i)
    {
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    }
    // The measured time covers writing the file as well as parsing it, since open() does both.
    const auto start = std::chrono::steady_clock::now();
    const INIReader reader = open(text);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(reader.isOpened());
    EXPECT_LT(elapsed, std::chrono::seconds(15));
    EXPECT_EQ(reader.getValue(L"Big.key0"), Optional<String>(String(L"0")));
    EXPECT_EQ(reader.getValue(L"Big.key199999"), Optional<String>(String(L"199999")));

    // The same key in another section is another entry; again in its own section it stops the parse.
    LogCapture capture;
    const INIReader duplicate = open(text + "[Other]\nkey7=x\n[Big2]\nkey5=y\nkey5=z\n", "duplicate.ini");
    EXPECT_FALSE(duplicate.isOpened());
    ASSERT_EQ(capture.indices(), (std::vector<uint32>{48, 42}));
    EXPECT_TRUE(capture.entries[0].text.endsWith(String(L"(" + ToString(keys + 6) + L"): error: duplicate key name")))
        << U8(capture.entries[0].text);
}

TEST_F(INIReaderFile, OpeningAgainReplacesTheTableForEveryCopy)
{
    writeFile("first.ini", "[A]\nx=1\n");
    writeFile("second.ini", "[B]\ny=2\n");
    INIReader reader(L"first.ini", false);
    // A copy shares the table with its source. Although this one is const, its answers change
    // whenever reader opens another file.
    const INIReader copy = reader;
    ASSERT_TRUE(copy.isOpened());
    EXPECT_EQ(copy.path(), L"first.ini");

    ASSERT_TRUE(reader.open(L"second.ini"));
    EXPECT_FALSE(copy.getValue(L"A.x").hasValue());
    EXPECT_EQ(copy.getValue(L"B.y"), Optional<String>(String(L"2")));
    EXPECT_EQ(copy.path(), L"second.ini");

    // A failed open does not keep the previous table: second.ini's entries are gone for the copy
    // too.
    EXPECT_FALSE(reader.open(L"missing.ini"));
    EXPECT_FALSE(copy.isOpened());
    EXPECT_FALSE(copy.getValue(L"B.y").hasValue());
}

// This runs without the fixture, so a default-constructed reader must answer lookups with no
// engine, logger or file behind it.
TEST(INIReader, AnEmptyReaderAnswersNone)
{
    const INIReader reader;
    EXPECT_FALSE(reader.isOpened());
    EXPECT_FALSE(reader.getValue(L"").hasValue());
    EXPECT_FALSE(reader.getOpt(L"Window.bDisplaySplash").hasValue());
}
