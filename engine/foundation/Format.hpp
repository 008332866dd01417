#pragma once
// Turning values into text: the variadic Format and the single-purpose
// formatters (decimal integers, doubles with bounded decimals, padding, byte
// counts, yes/no settings).

#include <concepts>
#include <type_traits>

#include "engine/foundation/Log.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // The state of one Format call: the text so far and the decimals for doubles.
    struct FormatBuffer
    {
        String text;
        int32 decimalPlaces = 5;
    };

    // A Format argument that sets the decimals of the doubles after it; appends nothing.
    struct DecimalPlaces
    {
        int32 value;
        explicit constexpr DecimalPlaces(int32 places) noexcept : value(places) {}
    };

    // A left-padding request.
    struct PadSpec
    {
        int32 width;
        wchar_t fill;
    };

    // Decimal digits of an unsigned 64-bit value, written backwards from the end
    // of a fixed buffer; the text is [begin, end). A caller that needs a sign
    // puts it in front of begin.
    class WideIntFormatter
    {
    public:
        explicit WideIntFormatter(uint64 value) noexcept;

        void prependMinus() noexcept { *--m_begin = L'-'; }

        const wchar_t* begin() const noexcept { return m_begin; }
        const wchar_t* end() const noexcept { return m_buffer + BufferSize; }
        uint32 size() const noexcept { return static_cast<uint32>(end() - m_begin); }

    private:
        static constexpr int BufferSize = 21; // 20 digits and a sign
        wchar_t m_buffer[BufferSize];
        wchar_t* m_begin;
    };

    // Argument kinds of Format. Integers are decimal with a minus sign for
    // negatives; doubles use the buffer's decimal places.
    void FormatValue(FormatBuffer& buffer, int64 value);
    void FormatValue(FormatBuffer& buffer, uint64 value);
    void FormatValue(FormatBuffer& buffer, double value);
    void FormatValue(FormatBuffer& buffer, DecimalPlaces places);
    void FormatValue(FormatBuffer& buffer, wchar_t unit);
    void FormatValue(FormatBuffer& buffer, const wchar_t* text);
    void FormatValue(FormatBuffer& buffer, const String& text);
    void FormatValue(FormatBuffer& buffer, StringView text);
    void FormatValue(FormatBuffer& buffer, bool) = delete;
    void FormatValue(FormatBuffer& buffer, char) = delete;

    template <class T>
        requires(std::integral<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, wchar_t> &&
                 !std::is_same_v<T, char> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                 !std::is_same_v<T, char32_t> && !std::is_same_v<T, int64> && !std::is_same_v<T, uint64>)
    void FormatValue(FormatBuffer& buffer, T value)
    {
        if constexpr (std::is_signed_v<T>)
        {
            FormatValue(buffer, static_cast<int64>(value));
        }
        else
        {
            FormatValue(buffer, static_cast<uint64>(value));
        }
    }

    // Appends every argument in order to a fresh FormatBuffer and returns its text.
    template <class... Args>
    String Format(const Args&... args)
    {
        FormatBuffer buffer;
        (FormatValue(buffer, args), ...);
        return std::move(buffer.text);
    }

    inline String ConcatWide(const wchar_t* a, const wchar_t* b)
    {
        return Format(a, b);
    }

    inline String FormatPieces(const wchar_t* a, const String& b, const wchar_t* c)
    {
        return Format(a, b, c);
    }

    // Decimal text of value.
    String ToString(int32 value);

    // Fixed-point text with at most `decimals` decimals: trailing zeros and a
    // trailing point removed, never "-0"; "inf", "-inf" and "nan" for non-finite values.
    String ToString(double value, int32 decimals);

    // Format of value, then padded on the left to pad.width with pad.fill.
    String Pad(int32 value, PadSpec pad);
    String Pad(const String& text, PadSpec pad);

    // A byte count with a binary unit and no space: "1023B", "1.5KiB", "1024KiB".
    String FormatDataSize(int64 bytes);

    // "true" or "false" after trimming and lower-casing; anything else gives none.
    Optional<bool> ParseBool(const String& text);

    // Logs text followed by the decimal number.
    void LogWithNumber(LogLevel level, const wchar_t* text, uint32 number);
}
