#pragma once
// Calendar dates and local wall-clock time with a small pattern language
// ("yyyy/M/d HH:mm:ss", "yyyyMMdd-HHmmss-SSS").

#include <iosfwd>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    struct Date
    {
        int32 year = 0;
        int32 month = 0; // 1-12
        int32 day = 0;   // 1-31

        constexpr Date() noexcept = default;
        constexpr Date(int32 y, int32 m, int32 d) noexcept : year(y), month(m), day(d) {}

        // 0 = Sunday ... 6 = Saturday; negative only for negative years.
        int32 dayOfWeek() const noexcept;

        // "Sunday" ... "Saturday"; "null" when dayOfWeek is negative.
        String dayOfWeekName() const;

        // The one-character Japanese name (日 月 火 水 木 金 土); "null" when dayOfWeek is negative.
        String dayOfWeekNameJP() const;

        friend bool operator==(const Date&, const Date&) = default;
    };

    struct DateTime : Date
    {
        int32 hour = 0; // 0-23
        int32 minute = 0;
        int32 second = 0;
        int32 milliseconds = 0; // 0-999

        constexpr DateTime() noexcept = default;
        constexpr DateTime(int32 y, int32 mo, int32 d, int32 h = 0, int32 mi = 0, int32 s = 0, int32 ms = 0) noexcept
            : Date(y, mo, d), hour(h), minute(mi), second(s), milliseconds(ms)
        {
        }

        // The local time from the system.
        static DateTime Now();

        // The pattern with its letter runs replaced: yyyy yy y MMMM MMM MM M dd d
        // EEEE EEE E a HH H hh h mm ss S SS SSS. Other letter runs vanish; text in
        // single quotes is kept as is and two single quotes give one.
        String format(const String& pattern) const;

        friend bool operator==(const DateTime&, const DateTime&) = default;
    };

    // Writes dateTime.format("yyyy/M/d HH:mm:ss").
    std::wostream& operator<<(std::wostream& stream, const DateTime& dateTime);

    // Format argument kind: the pattern "yyyy/M/d HH:mm:ss".
    void FormatValue(FormatBuffer& buffer, const DateTime& dateTime);
}
