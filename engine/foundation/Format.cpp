/*
 * Turns numbers and mixed argument lists into decimal text. Format passes its arguments one after
 * another to the FormatValue overloads, which share one FormatBuffer: most append to its text,
 * while a precision argument only changes how later doubles are written. Integers get their digits
 * from WideIntFormatter, doubles from ToString, and byte counts go back through Format with a
 * precision chosen by magnitude.
 */
#include "engine/foundation/Format.hpp"

#include <charconv>
#include <cmath>

namespace zarn
{
    namespace
    {
        // "00" "01" ... "99": two digits per division by 100.
        struct DigitPairs
        {
            wchar_t units[200];
            constexpr DigitPairs() : units()
            {
                // The pair for i starts at 2 * i, so 47 has '4' at index 94 and '7' at 95.
                for (int i = 0; i < 100; ++i)
                {
                    units[2 * i] = static_cast<wchar_t>(L'0' + i / 10);
                    units[2 * i + 1] = static_cast<wchar_t>(L'0' + i % 10);
                }
            }
        };
        constexpr DigitPairs digitPairs;

        void AppendSigned(String& text, int64 value)
        {
            // Negating after the cast to unsigned wraps instead of overflowing, so the lowest
            // int64, which has no positive counterpart, still gives 9223372036854775808.
            const uint64 magnitude = value < 0 ? 0 - static_cast<uint64>(value) : static_cast<uint64>(value);
            WideIntFormatter formatter(magnitude);
            if (value < 0)
            {
                formatter.prependMinus();
            }
            text.append(formatter.begin(), formatter.end());
        }

        // Largest decimal count accepted; more than 348 digits in all is outside the contract.
        constexpr int32 MaxDecimals = 348;
    }

    // Digits come out lowest first, hence the backward filling: 12345 writes "45", then "23", then
    // "1".
    WideIntFormatter::WideIntFormatter(uint64 value) noexcept
        : m_begin(m_buffer + BufferSize)
    {
        while (value >= 100)
        {
            const uint64 pair = value % 100;
            value /= 100;
            *--m_begin = digitPairs.units[2 * pair + 1];
            *--m_begin = digitPairs.units[2 * pair];
        }
        // Below 100 now. A single digit is written alone to avoid a leading zero, and a value of 0
        // still yields "0".
        if (value >= 10)
        {
            *--m_begin = digitPairs.units[2 * value + 1];
            *--m_begin = digitPairs.units[2 * value];
        }
        else
        {
            *--m_begin = static_cast<wchar_t>(L'0' + value);
        }
    }

    void FormatValue(FormatBuffer& buffer, int64 value)
    {
        AppendSigned(buffer.text, value);
    }

    void FormatValue(FormatBuffer& buffer, uint64 value)
    {
        const WideIntFormatter formatter(value);
        buffer.text.append(formatter.begin(), formatter.end());
    }

    void FormatValue(FormatBuffer& buffer, double value)
    {
        buffer.text.append(ToString(value, buffer.decimalPlaces));
    }

    void FormatValue(FormatBuffer& buffer, DecimalPlaces places)
    {
        // Stays in force until the next DecimalPlaces: 1.23456, DecimalPlaces(1), 1.23456 gives
        // "1.23456" and then "1.2".
        buffer.decimalPlaces = places.value;
    }

    void FormatValue(FormatBuffer& buffer, wchar_t unit)
    {
        buffer.text.push_back(unit);
    }

    void FormatValue(FormatBuffer& buffer, const wchar_t* text)
    {
        buffer.text.append(text);
    }

    void FormatValue(FormatBuffer& buffer, const String& text)
    {
        buffer.text.append(text);
    }

    void FormatValue(FormatBuffer& buffer, StringView text)
    {
        buffer.text.append(text.view());
    }

    String ToString(int32 value)
    {
        String text;
        AppendSigned(text, value);
        return text;
    }

    String ToString(double value, int32 decimals)
    {
        if (std::isnan(value))
        {
            return String(L"nan");
        }
        if (std::isinf(value))
        {
            return String(value < 0 ? L"-inf" : L"inf");
        }
        // The clamp also bounds the output, so the fixed array below can hold even the largest
        // double.
        decimals = decimals < 0 ? 0 : (decimals > MaxDecimals ? MaxDecimals : decimals);

        // |value| rounded to `decimals` places, correctly rounded: at most 309
        // integer digits, the point and the decimals.
        char digits[309 + 1 + MaxDecimals + 8];
        const auto [end, error] =
            std::to_chars(digits, digits + sizeof(digits), std::fabs(value), std::chars_format::fixed, decimals);
        if (error != std::errc())
        {
            return String();
        }

        // Without trailing zeros after a point, then without a trailing point.
        const char* last = end;
        // Only text with a point may lose zeros; without this test 100 at 0 decimals would become
        // "1". The point stops the loop, so integer zeros survive: "100.00" becomes "100".
        if (decimals > 0)
        {
            while (last[-1] == '0')
            {
                --last;
            }
            if (last[-1] == '.')
            {
                --last;
            }
        }

        // Tested on the rounded text, not on value: -0.001 at 2 decimals has become "0" and must
        // not get a minus.
        const bool isZero = (last - digits == 1 && digits[0] == '0');
        String text;
        text.reserve(static_cast<std::size_t>(last - digits) + 1);
        if (std::signbit(value) && !isZero)
        {
            text.push_back(L'-');
        }
        for (const char* c = digits; c != last; ++c)
        {
            text.push_back(static_cast<wchar_t>(*c));
        }
        return text;
    }

    String Pad(int32 value, PadSpec pad)
    {
        return Pad(ToString(value), pad);
    }

    String Pad(const String& text, PadSpec pad)
    {
        // A negative width would turn into a huge unsigned one, so it counts as 0.
        return text.paddedLeft(pad.width < 0 ? 0 : static_cast<uint32>(pad.width), pad.fill);
    }

    String FormatDataSize(int64 bytes)
    {
        static constexpr const wchar_t* units[] = {L"B", L"KiB", L"MiB", L"GiB", L"TiB", L"PiB", L"EiB", L"ZiB", L"YiB"};
        // Larger numbers get fewer decimals: 1536 is not below 1024, becomes 1.5 and prints as
        // "1.5KiB", while 150000 becomes 146.48 and prints as "146KiB". A negative count passes
        // the first test at once and stays in bytes.
        double x = static_cast<double>(bytes);
        for (const wchar_t* unit : units)
        {
            // The unit is chosen before rounding: 1048575 bytes give 1024KiB.
            if (x < 10.0)
            {
                return Format(DecimalPlaces(2), x, unit);
            }
            if (x < 100.0)
            {
                return Format(DecimalPlaces(1), x, unit);
            }
            if (x < 1024.0)
            {
                return Format(DecimalPlaces(0), x, unit);
            }
            // 1/1024 is a power of two, so this scaling adds no rounding error.
            x *= (1.0 / 1024.0);
        }
        return String();
    }

    Optional<bool> ParseBool(const String& text)
    {
        const String word = text.trimmed().lowercased();
        if (word == L"true")
        {
            return true;
        }
        if (word == L"false")
        {
            return false;
        }
        return none;
    }

    void LogWithNumber(LogLevel level, const wchar_t* text, uint32 number)
    {
        Log(level, Format(text, number));
    }
}
