/*
 * Checks the exact text made from integers, doubles, mixed argument lists, padded values and byte
 * counts, and the opposite direction for ParseBool. The larger groups are tables of input and
 * expected text walked by one loop. Doubles are rounded to a maximum number of decimals, five
 * unless DecimalPlaces says otherwise, and lose trailing zeros. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "engine/foundation/Format.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;

namespace
{
    struct IntCase
    {
        int32 value;
        const wchar_t* expected;
    };

    TEST(Format, DecimalIntegers)
    {
        // The rows sit on both sides of a change in digit count, such as 9 and 10 or 99 and 100.
        // INT_MIN has no positive counterpart in 32 bits, so plain negation before taking the
        // digits would overflow.
        const IntCase cases[] = {
            {0, L"0"},        {9, L"9"},          {10, L"10"},
            {99, L"99"},      {100, L"100"},      {12345, L"12345"},
            {-7, L"-7"},      {-100, L"-100"},    {INT_MAX, L"2147483647"},
            {INT_MIN, L"-2147483648"},
        };
        for (const IntCase& c : cases)
        {
            EXPECT_EQ(Format(c.value), c.expected);
            EXPECT_EQ(ToString(c.value), c.expected);
        }
    }

    TEST(Format, WideIntFormatterHoldsTwentyDigitsAndASign)
    {
        // The largest uint64 has 20 digits, so with the sign the formatter must hold 21
        // characters.
        WideIntFormatter formatter(std::numeric_limits<uint64>::max());
        formatter.prependMinus();
        EXPECT_EQ(String(formatter.begin(), formatter.end()), L"-18446744073709551615");
    }

    TEST(Format, OtherIntegerWidths)
    {
        // This value is above INT_MAX; read as a signed 32-bit number it would print as
        // -294967296.
        EXPECT_EQ(Format(uint32{4000000000u}), L"4000000000");
        EXPECT_EQ(Format(std::numeric_limits<int64>::min()), L"-9223372036854775808");
        // An eight-bit value is printed as a number, not taken as a character code.
        EXPECT_EQ(Format(uint8{200}), L"200");
    }

    struct DoubleCase
    {
        double value;
        int32 decimals;
        const wchar_t* expected;
    };

    TEST(Format, FixedPointDoubles)
    {
        const double inf = std::numeric_limits<double>::infinity();
        // The value is rounded first, then trailing zeros and a bare point are dropped: 12.3456
        // with 2 gives 12.35, and 100.0 with 5 gives 100. Zeros of the integer part must stay.
        const DoubleCase cases[] = {
            {3.14159265, 5, L"3.14159"},
            {2.5, 5, L"2.5"},
            {100.0, 5, L"100"},
            {100.0, 0, L"100"},
            {123.0, 0, L"123"},
            {-0.0000001, 5, L"0"}, // rounds to zero: no sign
            {1e-9, 5, L"0"},
            {-1e-9, 5, L"0"},
            {-0.0, 2, L"0"},
            {0.05, 1, L"0.1"},
            {0.001, 2, L"0"},
            {0.001, 3, L"0.001"},
            {12.3456, 2, L"12.35"},
            {-12.3456, 0, L"-12"},
            {-2.5, 5, L"-2.5"},
            {0.7, -3, L"1"}, // negative decimals count as 0
            {1e21, 2, L"1000000000000000000000"},
            {inf, 5, L"inf"},
            {-inf, 5, L"-inf"},
            {std::nan(""), 5, L"nan"},
        };
        for (const DoubleCase& c : cases)
        {
            EXPECT_EQ(ToString(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
        }
        // 0.5 is a tie at 0 decimals, so the two calls are compared with each other and neither
        // rounding result is prescribed.
        EXPECT_EQ(ToString(0.5, -3), ToString(0.5, 0));
    }

    TEST(Format, LargeDoublesKeepAllIntegerDigits)
    {
        const String text = ToString(1e300, 5);
        EXPECT_EQ(text.size(), 301u);
        // A double cannot hold 1e300 exactly. The digits after the first zeros belong to the
        // stored value and must not be replaced by zeros.
        EXPECT_TRUE(text.startsWith(L"10000000000000000525047602552044202487044685811081591549158541155118"));
        EXPECT_TRUE(text.endsWith(L"540160"));
    }

    TEST(Format, MixedArgumentsInOrder)
    {
        // The pieces are joined without separators, and the double is rounded to five decimals.
        EXPECT_EQ(Format(L"a", 1, L'b', String(L"c"), 2.123456789), L"a1bc2.12346");
        // DecimalPlaces only affects the doubles after it.
        EXPECT_EQ(Format(1.23456789, L' ', DecimalPlaces(1), 1.23456789, L' ', 2.0), L"1.23457 1.2 2");
        EXPECT_EQ(Format(L""), L"");
        EXPECT_EQ(Format(), L"");
        EXPECT_EQ(ConcatWide(L"ab", L"cd"), L"abcd");
        EXPECT_EQ(FormatPieces(L"<", String(L"x"), L">"), L"<x>");
    }

    struct PadCase
    {
        int32 value;
        int32 width;
        const wchar_t* expected;
    };

    TEST(Format, PadPutsTheFillInFrontOfTheSign)
    {
        // The sign counts towards the width and the fill goes before the whole text, so -5 at
        // width 3 gets one zero. The width is a minimum: 12345 at width 2 is not cut.
        const PadCase cases[] = {
            {7, 2, L"07"},
            {-5, 3, L"0-5"},
            {12345, 2, L"12345"},
            {0, 3, L"000"},
            {5, 0, L"5"},
        };
        for (const PadCase& c : cases)
        {
            EXPECT_EQ(Pad(c.value, PadSpec{c.width, L'0'}), c.expected) << c.value << " width " << c.width;
        }
        EXPECT_EQ(Pad(String(L"ab"), PadSpec{4, L' '}), L"  ab");
    }

    struct DataSizeCase
    {
        int64 bytes;
        const wchar_t* expected;
    };

    TEST(Format, DataSizeChoosesTheUnitBeforeRounding)
    {
        // The unit follows from the exact count. 1048575 is one byte short of 1 MiB, so it stays
        // in KiB, and 1023.999 then rounds to 1024. Small values may keep a decimal, as in 1.5KiB,
        // while 117.7 MiB becomes 118MiB.
        const DataSizeCase cases[] = {
            {0, L"0B"},
            {5, L"5B"},
            {99, L"99B"},
            {1023, L"1023B"},
            {1024, L"1KiB"},
            {1536, L"1.5KiB"},
            {2047, L"2KiB"},
            {10239, L"10KiB"},
            {1048575, L"1024KiB"},
            {1048576, L"1MiB"},
            {123456789, L"118MiB"},
            {std::numeric_limits<int64>::max(), L"8EiB"},
            {-5, L"-5B"},
            {-1000000, L"-1000000B"}, // negative counts always stay in bytes
        };
        for (const DataSizeCase& c : cases)
        {
            EXPECT_EQ(FormatDataSize(c.bytes), c.expected) << c.bytes;
        }
    }

    TEST(Format, ParseBoolAcceptsOnlyTheTwoWords)
    {
        struct Case
        {
            const wchar_t* text;
            // The empty state separates unrecognised text from a real false.
            Optional<bool> expected;
        };
        // Blanks, tabs and line breaks around the word are trimmed and case is ignored, but
        // nothing inside or attached to the word is forgiven.
        const Case cases[] = {
            {L" TRUE ", true},  {L"\tFalse\n", false}, {L"true", true}, {L"false", false}, {L"yes", none},
            {L"1", none},       {L"", none},           {L"ture", none}, {L"t rue", none},  {L"true!", none},
            {L"\u3000true", none}, // full-width space is not trimmed
        };
        for (const Case& c : cases)
        {
            EXPECT_TRUE(ParseBool(c.text) == c.expected) << testing::PrintToString(String(c.text));
        }
    }
}
