/*
 * Checks conversion between the engine's wide text and bytes in UTF-8, in the system ANSI code
 * page and in a plain form with one byte per unit. Expected characters are mostly written as
 * escapes, so the comparison does not depend on how the compiler reads the source.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/foundation/TextConversion.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;

namespace
{
    // The ANSI conversions below assume the Japanese code page, which the test
    // environment selects through its locale.
    TEST(TextConversion, SystemCodePageIsJapanese)
    {
        EXPECT_EQ(::GetACP(), 932u);
    }

    struct Utf8Case
    {
        const char* bytes;
        const wchar_t* text;
    };

    TEST(TextConversion, Utf8BothWays)
    {
        const Utf8Case cases[] = {
            {"", L""},
            {"abc", L"abc"},
            {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", L"\u65E5\u672C\u8A9E"},
            {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"}, // a surrogate pair is two units
            {"a\xC3\xA9z", L"a\u00E9z"},
        };
        for (const Utf8Case& c : cases)
        {
            EXPECT_EQ(FromUTF8(c.bytes), c.text) << c.bytes;
            EXPECT_EQ(ToUTF8(StringView(c.text)), c.bytes) << c.bytes;
        }
    }

    TEST(TextConversion, InvalidUtf8BecomesReplacementCharacters)
    {
        // The literal is split because a hex escape swallows every hex digit after it, and b is
        // one. FF cannot occur in UTF-8, so it alone is replaced and its neighbours survive.
        const String text = FromUTF8("a\xFF" "b");
        EXPECT_EQ(text, L"a\uFFFDb");
    }

    TEST(TextConversion, EmbeddedZeroBytesAreKept)
    {
        const std::string bytes("a\0b", 3);
        // The explicit length keeps what follows the zero; a bare literal would end there.
        EXPECT_EQ(FromUTF8(bytes), String(L"a\0b", 3));
        EXPECT_EQ(ToUTF8(L"a\0b", 3), bytes);
    }

    TEST(TextConversion, AnsiCodePageBothWays)
    {
        const std::string shiftJis = "\x93\xFA\x96\x7B\x8C\xEA"; // 日本語
        EXPECT_EQ(Widen(shiftJis), L"\u65E5\u672C\u8A9E");
        EXPECT_EQ(Widen("\xB1"), L"\uFF71"); // half-width katakana
        EXPECT_EQ(Widen(""), L"");
        EXPECT_EQ(Narrow(StringView(L"\u65E5\u672C\u8A9E")), shiftJis);
        EXPECT_EQ(String(L"A\u65E5").narrow(), "A\x93\xFA");
        EXPECT_EQ(Narrow(StringView(L"")), "");
    }

    TEST(TextConversion, AsciiByteForUnit)
    {
        EXPECT_EQ(WidenAscii(std::string("A\x7F\0z", 4)), String(L"A\x7F\0z", 4));
        // U+0141 has the low byte 0x41, hence the second A.
        EXPECT_EQ(NarrowAscii(StringView(L"A\u0141\x7F")), "AA\x7F"); // the low byte of each unit
        EXPECT_EQ(NarrowAscii(StringView(L"")), "");
    }
}
