/*
 * Builds text for output: markup escapes, numbers in a radix and Base64. The signed and
 * hexadecimal forms both rest on ToStringRadix, and the ByteArray form of Base64Encode passes its
 * bytes to the pointer form.
 */
#include "engine/foundation/StringUtility.hpp"

#include "engine/foundation/ByteArray.hpp"

namespace zarn
{
    String EscapeHTML(const String& text)
    {
        String result;
        // A lower bound, since each entity is longer than the character it replaces.
        result.reserve(text.size());
        for (const wchar_t unit : text)
        {
            switch (unit)
            {
            case L'"': result.append(L"&quot;"); break;
            case L'&': result.append(L"&amp;"); break;
            case L'\'': result.append(L"&apos;"); break;
            case L'<': result.append(L"&lt;"); break;
            case L'>': result.append(L"&gt;"); break;
            default: result.push_back(unit); break;
            }
        }
        return result;
    }

    String ToStringRadix(uint32 value, uint32 radix)
    {
        static constexpr wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
        // 32 binary digits plus room for a sign.
        wchar_t buffer[33];
        wchar_t* const end = buffer + 33;
        wchar_t* begin = end;
        // Digits come out lowest first, so the buffer is filled from its end backwards: 255 in
        // radix 16 stores 'f' twice. Testing after the first digit makes 0 give "0" instead of
        // empty text.
        do
        {
            *--begin = digits[value % radix];
            value /= radix;
        } while (value != 0);
        return String(begin, end);
    }

    String ToStringRadixSigned(int32 value, uint32 radix)
    {
        if (radix == 10 && value < 0)
        {
            // Negating as unsigned avoids the overflow that -value would have for the smallest
            // int32, whose magnitude is 2147483648.
            const uint32 magnitude = 0u - static_cast<uint32>(value);
            return L'-' + ToStringRadix(magnitude, 10);
        }
        return ToStringRadix(static_cast<uint32>(value), radix);
    }

    String ToHex(uint8 value)
    {
        return ToStringRadix(value, 16);
    }

    String Base64Encode(const uint8* data, std::size_t size)
    {
        static constexpr wchar_t alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // Four characters per started group of three bytes, all preset to '='. The tail code below
        // overwrites just the characters that carry data, so the padding is already in place.
        String result(4 * ((size + 2) / 3), L'=');
        wchar_t* out = result.data();
        std::size_t i = 0;
        for (; i + 3 <= size; i += 3)
        {
            const uint32 group = (uint32{data[i]} << 16) | (uint32{data[i + 1]} << 8) | data[i + 2];
            *out++ = alphabet[(group >> 18) & 0x3F];
            *out++ = alphabet[(group >> 12) & 0x3F];
            *out++ = alphabet[(group >> 6) & 0x3F];
            *out++ = alphabet[group & 0x3F];
        }
        const std::size_t left = size - i;
        // Eight bits fill two characters: byte 0x4D gives indexes 19 and 16, so the text is
        // "TQ==".
        if (left == 1)
        {
            const uint32 b0 = data[i];
            *out++ = alphabet[b0 >> 2];
            *out++ = alphabet[(b0 & 3) << 4];
        }
        else if (left == 2)
        {
            // Sixteen bits fill three characters: 0x4D 0x61 gives indexes 19, 22 and 4, so the
            // text is "TWE=".
            const uint32 b0 = data[i];
            const uint32 b1 = data[i + 1];
            *out++ = alphabet[b0 >> 2];
            *out++ = alphabet[((b0 << 4) & 0x3F) | (b1 >> 4)];
            *out++ = alphabet[(b1 & 0x0F) << 2];
        }
        return result;
    }

    String Base64Encode(const ByteArray& bytes)
    {
        return Base64Encode(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }
}
