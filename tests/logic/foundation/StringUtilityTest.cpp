/*
 * Checks the string helpers by comparing their results with literal text: HTML escaping, numbers
 * written in a given radix, and Base64. The radix and Base64 tests with many inputs walk a local
 * table and stream the input into the failure message, so a bad row is named while the rows after
 * it still run. No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/StringUtility.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;

namespace
{
    TEST(EscapeHTML, EscapesExactlyFiveCharacters)
    {
        EXPECT_EQ(EscapeHTML(L"<a href=\"x\">Tom & Jerry's</a>"),
                  L"&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;");
        // Escaping is not idempotent: the ampersand of an existing entity is escaped again, so
        // text must go through this exactly once.
        EXPECT_EQ(EscapeHTML(L"&amp;"), L"&amp;amp;");
        EXPECT_EQ(EscapeHTML(L"a=b;\u65E5 #"), L"a=b;\u65E5 #");
        EXPECT_EQ(EscapeHTML(L""), L"");
    }

    struct RadixCase
    {
        uint32 value;
        uint32 radix;
        const wchar_t* expected;
    };

    TEST(Radix, UnsignedDigits)
    {
        const RadixCase cases[] = {
            {255, 2, L"11111111"},
            {255, 16, L"ff"},
            {0, 10, L"0"},
            {35, 36, L"z"},
            {36, 36, L"10"},
            {4294967295u, 16, L"ffffffff"},
            {4294967295u, 2, L"11111111111111111111111111111111"}, // 32 digits fill the buffer
            {4294967295u, 10, L"4294967295"},
        };
        for (const RadixCase& c : cases)
        {
            EXPECT_EQ(ToStringRadix(c.value, c.radix), c.expected) << c.value << " radix " << c.radix;
        }
    }

    struct SignedRadixCase
    {
        int32 value;
        uint32 radix;
        const wchar_t* expected;
    };

    TEST(Radix, SignedDigits)
    {
        // Radix 10 writes a sign, while the rows in radix 2 and 16 show the two's complement bits
        // as an unsigned number: -2 in radix 2 is 31 ones and a zero.
        const SignedRadixCase cases[] = {
            {-1, 10, L"-1"},
            {-1, 16, L"ffffffff"},
            {INT_MIN, 10, L"-2147483648"},
            {INT_MIN, 16, L"80000000"},
            {123, 10, L"123"},
            {-2, 2, L"11111111111111111111111111111110"},
        };
        for (const SignedRadixCase& c : cases)
        {
            EXPECT_EQ(ToStringRadixSigned(c.value, c.radix), c.expected) << c.value << " radix " << c.radix;
        }
    }

    TEST(Radix, HexOfByteIsNeverPadded)
    {
        EXPECT_EQ(ToHex(10), L"a");
        EXPECT_EQ(ToHex(255), L"ff");
        EXPECT_EQ(ToHex(0), L"0");
        EXPECT_EQ(ToHex(16), L"10");
    }

    struct Base64Case
    {
        std::vector<uint8> bytes;
        const wchar_t* expected;
    };

    TEST(Base64, EncodesWithPadding)
    {
        // One leftover byte gives two padding signs, two give one. FB FF reaches both symbols that
        // are neither letter nor digit: its bits split into 111110, 111111 and 1111 filled up with
        // 00, which are 62, 63 and 60, written +, / and 8.
        const Base64Case cases[] = {
            {{}, L""},
            {{'f'}, L"Zg=="},
            {{'f', 'o'}, L"Zm8="},
            {{'f', 'o', 'o'}, L"Zm9v"},
            {{'f', 'o', 'o', 'b', 'a', 'r'}, L"Zm9vYmFy"},
            {{0xFB, 0xFF}, L"+/8="},
            {{0xFF}, L"/w=="},
            {{0, 0, 0}, L"AAAA"},
        };
        for (const Base64Case& c : cases)
        {
            EXPECT_EQ(Base64Encode(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes.size() << " bytes";
        }
    }

    TEST(Base64, EncodesAWholeByteArray)
    {
        const uint8 bytes[] = {'f', 'o', 'o', 'b', 'a', 'r'};
        ByteArray array(bytes, 6);
        // The position does not matter: every byte is encoded.
        array.skip(4);
        EXPECT_EQ(Base64Encode(array), L"Zm9vYmFy");
        // No bytes give empty text, without any padding.
        EXPECT_EQ(Base64Encode(ByteArray()), L"");
    }
}
