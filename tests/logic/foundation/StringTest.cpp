/*
 * Pins down the edge cases of the engine's string and view types: searching, trimming, case
 * mapping, padding, replacing, wrapping and concatenation. Most tests compare a returned string
 * with the expected text, many through tables of cases that print their input on failure. Empty
 * and null inputs get particular attention, because the operations treat them differently: an
 * empty view is counted at each position, yet an empty search replaces nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/foundation/String.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;

namespace
{
    struct CountCase
    {
        const wchar_t* text;
        const wchar_t* view;
        uint32 expected;
    };

    TEST(String, CountsOverlappingOccurrences)
    {
        // The search moves on by one unit after a match, so "aa" is found in "aaaa" at 0, 1 and 2.
        const CountCase cases[] = {
            {L"ab", L"", 2},     // an empty view counts every position but the end
            {L"", L"", 0},       //
            {L"aaaa", L"aa", 3}, // overlapping matches count
            {L"aaa", L"a", 3},   //
            {L"abcabc", L"bc", 2},
            {L"abc", L"x", 0},
            {L"ab", L"abc", 0},
        };
        for (const CountCase& c : cases)
        {
            EXPECT_EQ(String(c.text).count(c.view), c.expected) << "text " << testing::PrintToString(String(c.text))
                                                                << " view " << testing::PrintToString(String(c.view));
        }
    }

    TEST(String, StartsWithAndEndsWith)
    {
        const String text(L"abc");
        EXPECT_TRUE(text.startsWith(L""));
        EXPECT_TRUE(text.endsWith(L""));
        EXPECT_TRUE(text.startsWith(L"ab"));
        EXPECT_TRUE(text.endsWith(L"bc"));
        EXPECT_TRUE(text.startsWith(L"abc"));
        EXPECT_TRUE(text.endsWith(L"abc"));
        EXPECT_FALSE(text.startsWith(L"bc"));
        EXPECT_FALSE(text.endsWith(L"ab"));
        EXPECT_FALSE(text.startsWith(L"abcd"));
        EXPECT_FALSE(text.endsWith(L"zabc"));
        // A null view behaves as an empty one, which is a prefix even of an empty string.
        EXPECT_TRUE(String().startsWith(StringView(nullptr)));
    }

    TEST(String, TrimsControlsAndSpaceButNotOtherWhiteSpace)
    {
        // The literal is split after \x85 because a hex escape takes in every hex digit that
        // follows, and the letter a is one. The space between a and b stays, since only the ends
        // are trimmed.
        EXPECT_EQ(String(L"\t\n\r \x7F\x85" L"a b\x9F \x01").trimmed(), L"a b");
        EXPECT_EQ(String(L"\u00A0a\u3000").trimmed(), L"\u00A0a\u3000");
        // The no-break space is not trimmable, so it stops the trimming from both sides.
        EXPECT_EQ(String(L" \u00A0 ").trimmed(), L"\u00A0");
        EXPECT_EQ(String(L"    ").trimmed(), L"");
        EXPECT_EQ(String().trimmed(), L"");
    }

    TEST(String, IsTrimmableBoundaries)
    {
        // Two ranges are trimmable, 0x00 to 0x20 and 0x7F to 0x9F; the checks sit on their edges
        // and just outside them.
        EXPECT_TRUE(IsTrimmable(0x00));
        EXPECT_TRUE(IsTrimmable(0x20));
        EXPECT_FALSE(IsTrimmable(0x21));
        EXPECT_FALSE(IsTrimmable(0x7E));
        EXPECT_TRUE(IsTrimmable(0x7F));
        EXPECT_TRUE(IsTrimmable(0x9F));
        EXPECT_FALSE(IsTrimmable(0xA0));
        EXPECT_FALSE(IsTrimmable(0x3000));
    }

    TEST(String, CaseMappingTouchesOnlyAsciiLetters)
    {
        // The characters @, [, ` and { are the direct neighbours of the two ASCII letter ranges
        // and would expose an off-by-one; the accented and full-width letters have case pairs that
        // must stay untouched.
        EXPECT_EQ(String(L"AbZ@[`{\u00C0\u00E0\uFF21\uFF41").lowercased(), L"abz@[`{\u00C0\u00E0\uFF21\uFF41");
        EXPECT_EQ(String(L"aBz@[`{\u00C0\u00E0\uFF21\uFF41").uppercased(), L"ABZ@[`{\u00C0\u00E0\uFF21\uFF41");
    }

    TEST(String, PaddedLeft)
    {
        EXPECT_EQ(String(L"123").paddedLeft(5, L'0'), L"00123");
        EXPECT_EQ(String(L"123").paddedLeft(3, L'0'), L"123");
        // The width is a minimum, so longer text is not cut.
        EXPECT_EQ(String(L"123456").paddedLeft(5, L'0'), L"123456");
        EXPECT_EQ(String().paddedLeft(2, L'*'), L"**");
    }

    TEST(String, ReplacesUnits)
    {
        EXPECT_EQ(String(L"a/b/c").replaced(L'/', L'\\'), L"a\\b\\c");
    }

    struct ReplaceCase
    {
        const wchar_t* text;
        const wchar_t* search;
        const wchar_t* replacement;
        const wchar_t* expected;
    };

    TEST(String, ReplacesTextWithoutOverlapOrRescanning)
    {
        // The search resumes after the matched text, not one unit later as in counting: "aaa" with
        // "aa" replaced by "b" matches at 0, continues at 2 and gives "ba".
        const ReplaceCase cases[] = {
            {L"aaaa", L"aa", L"b", L"bb"},
            {L"aaa", L"aa", L"b", L"ba"},
            {L"a__b", L"_", L"<_>", L"a<_><_>b"}, // adjacent matches, longer replacement
            {L"aa", L"a", L"aa", L"aaaa"},        // the replacement is not searched again
            {L"abc", L"x", L"y", L"abc"},
            {L"abcabc", L"abc", L"", L""},
            {L"", L"a", L"b", L""},
            {L"abc", L"", L"x", L"abc"}, // an empty search finds nothing to replace
            {L"abc", L"", L"", L"abc"},
            {L"", L"", L"x", L""},
        };
        for (const ReplaceCase& c : cases)
        {
            EXPECT_EQ(String(c.text).replaced(String(c.search), String(c.replacement)), c.expected)
                << "text " << testing::PrintToString(String(c.text));
        }
    }

    TEST(String, RemovedIfCallsThePredicateOncePerUnitInOrder)
    {
        // Recording the units guards callers whose predicate keeps state, which a repeated or
        // reordered call would upset.
        std::vector<wchar_t> seen;
        const String result = String(L"a1b2").removed_if([&](wchar_t unit) {
            seen.push_back(unit);
            return L'0' <= unit && unit <= L'9';
        });
        EXPECT_EQ(result, L"ab");
        EXPECT_EQ(seen, (std::vector<wchar_t>{L'a', L'1', L'b', L'2'}));
    }

    TEST(String, RemovedIfWithEmptyCallableThrows)
    {
        // The text must not be empty, because the exception comes from calling the empty function
        // on a unit.
        EXPECT_THROW(String(L"a").removed_if(std::function<bool(wchar_t)>()), std::bad_function_call);
    }

    TEST(String, HardWrapped)
    {
        // A break is put in only when another unit follows a full line, so exactly three units get
        // none at the end.
        EXPECT_EQ(String(L"abcdefg").hardWrapped(3), L"abc\ndef\ng");
        EXPECT_EQ(String(L"abc").hardWrapped(3), L"abc");
        // The carriage return is dropped and takes no width, while the line feed starts a new
        // count: "ab", then "cde", then "f".
        EXPECT_EQ(String(L"ab\r\ncdef").hardWrapped(3), L"ab\ncde\nf");
        EXPECT_EQ(String(L"a\rb").hardWrapped(10), L"ab");
        // With width 0 each line is full from the start, so a break goes before every unit, the
        // first included.
        EXPECT_EQ(String(L"ab").hardWrapped(0), L"\na\nb");
    }

    TEST(String, ViewOfNullPointerIsEmptyAndKeepsThePointer)
    {
        const StringView view(nullptr);
        EXPECT_EQ(view.length(), 0u);
        EXPECT_EQ(view.data(), nullptr);

        const String text(L"xyz");
        const StringView ofString(text);
        // The view points into the string's own buffer and copies nothing, so it must not outlive
        // the string or a change to it.
        EXPECT_EQ(ofString.data(), text.data());
        EXPECT_EQ(ofString.length(), 3u);
    }

    TEST(String, ConcatenationKeepsTheEngineType)
    {
        const String text(L"bc");
        EXPECT_EQ(L'a' + text, L"abc");
        EXPECT_EQ(text + L'd', L"bcd");
        // Mixed with std::wstring, the result still offers the engine's operations.
        EXPECT_TRUE((text + std::wstring(L"de")).endsWith(L"cde"));
        // std::wstring has no startsWith, so this compiles only if the mixed sum is the engine's
        // type with the standard string on the left as well.
        EXPECT_TRUE((std::wstring(L"ab") + text).startsWith(L"abb"));
        EXPECT_EQ(String(L"x") + String(L"y") + L"z", L"xyz");
    }
}
