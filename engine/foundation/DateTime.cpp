/*
 * Works out weekdays and turns dates and times into text by a letter pattern. DateTime::format()
 * cuts the pattern into runs of one letter and TokenText() replaces each run, using the name
 * tables for months and weekdays. The stream operator and FormatValue() both go through format()
 * with the same fixed pattern, so logged times look alike on either path.
 */
#include <windows.h>

#include "engine/foundation/DateTime.hpp"

#include <ostream>

namespace zarn
{
    namespace
    {
        constexpr const wchar_t* monthNames[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                                 L"July",    L"August",   L"September", L"October", L"November", L"December"};

        // Index 0 is Sunday, as in dayOfWeek(). The eighth entry is the one WeekdayIndex() picks
        // for a negative result; the Japanese table needs the same layout.
        constexpr const wchar_t* weekdayNames[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                                   L"Thursday", L"Friday", L"Saturday", L"null"};

        constexpr const wchar_t* weekdayNamesJP[] = {L"\u65E5", L"\u6708", L"\u706B", L"\u6C34",
                                                     L"\u6728", L"\u91D1", L"\u571F", L"null"};

        constexpr const wchar_t* LogPattern = L"yyyy/M/d HH:mm:ss";

        int32 WeekdayIndex(const Date& date)
        {
            const int32 w = date.dayOfWeek();
            // The remainder takes the sign of its dividend in C++, so a date with a negative year
            // can give a negative weekday, which must not index the tables.
            return w < 0 ? 7 : w;
        }

        String MonthName(int32 month)
        {
            // A month outside 1 to 12 gives an empty text, which the three-letter form can still
            // cut safely.
            return (1 <= month && month <= 12) ? String(monthNames[month - 1]) : String();
        }

        String Padded(int32 value, int32 width)
        {
            return Pad(value, PadSpec{width, L'0'});
        }

        // Hours on a 12-hour clock show 12 at noon and midnight.
        int32 Hour12(int32 hour)
        {
            const int32 h = hour % 12;
            return h == 0 ? 12 : h;
        }

        bool IsAsciiLetter(wchar_t unit)
        {
            return (L'A' <= unit && unit <= L'Z') || (L'a' <= unit && unit <= L'z');
        }

        // The text of one letter run; a run that is no token gives nothing.
        String TokenText(const DateTime& t, const String& token)
        {
            // The token must not be empty; format() checks this before it calls. The letter's case
            // matters: M is the month and m the minute, H the 24-hour and h the 12-hour clock.
            const wchar_t letter = token[0];
            const std::size_t n = token.size();
            switch (letter)
            {
            case L'y':
                if (n == 4) return Padded(t.year, 4);
                if (n == 2) return Padded(t.year % 100, 2);
                if (n == 1) return ToString(t.year);
                break;
            case L'M':
                if (n == 4) return MonthName(t.month);
                if (n == 3) return String(MonthName(t.month).substr(0, 3));
                if (n == 2) return Padded(t.month, 2);
                if (n == 1) return ToString(t.month);
                break;
            case L'd':
                if (n == 2) return Padded(t.day, 2);
                if (n == 1) return ToString(t.day);
                break;
            case L'E':
                if (n == 4) return t.dayOfWeekName();
                if (n == 3) return String(t.dayOfWeekName().substr(0, 3));
                if (n == 1) return t.dayOfWeekNameJP();
                break;
            case L'a':
                if (n == 1) return String(t.hour <= 11 ? L"AM" : L"PM");
                break;
            case L'H':
                if (n == 2) return Padded(t.hour, 2);
                if (n == 1) return ToString(t.hour);
                break;
            case L'h':
                if (n == 2) return Padded(Hour12(t.hour), 2);
                if (n == 1) return ToString(Hour12(t.hour));
                break;
            case L'm':
                // Minutes and seconds have a two-letter form and no other, so a lone m or s
                // disappears from the output.
                if (n == 2) return Padded(t.minute, 2);
                break;
            case L's':
                if (n == 2) return Padded(t.second, 2);
                break;
            case L'S':
                // The shorter forms cut off digits and do not round: 987 ms gives 9, 98 or 987,
                // and 45 ms gives 0, 04 or 045.
                if (n == 1) return ToString(t.milliseconds / 100);
                if (n == 2) return Padded(t.milliseconds / 10, 2);
                if (n == 3) return Padded(t.milliseconds, 3);
                break;
            default:
                break;
            }
            return String();
        }
    }

    int32 Date::dayOfWeek() const noexcept
    {
        // Zeller-style congruence with January and February counted as months
        // 13 and 14 of the previous year; 0 is Sunday.
        const int32 m = month;
        const int32 d = day;
        if (m == 1 || m == 2)
        {
            const int32 y = year - 1;
            // The 164 is 8 + 13 * 12, which is the month shift already multiplied in. For 1
            // January 2000, y is 1999 and the sum is 1999 + 35 + 4 + 499 + 1 - 19 = 2519, whose
            // remainder 6 is Saturday.
            return (y + (13 * m + 164) / 5 + y / 400 + y / 4 + d - y / 100) % 7;
        }
        const int32 y = year;
        // For 1 March 2024 the sum is 9 + 5 + 506 + 1 + 2024 - 20 = 2525, and the remainder 5 is
        // Friday. Month and day are not checked.
        return ((13 * m + 8) / 5 + y / 400 + y / 4 + d + y - y / 100) % 7;
    }

    String Date::dayOfWeekName() const
    {
        return String(weekdayNames[WeekdayIndex(*this)]);
    }

    String Date::dayOfWeekNameJP() const
    {
        return String(weekdayNamesJP[WeekdayIndex(*this)]);
    }

    DateTime DateTime::Now()
    {
        SYSTEMTIME local;
        ::GetLocalTime(&local);
        // The system's own weekday is left out, since dayOfWeek() derives it from the date.
        return DateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                        local.wMilliseconds);
    }

    // Letters form tokens, other characters are copied, and single quotes enclose literal letters.
    // At 15:00 the pattern h 'o''clock' gives 3 o'clock. A quote left open makes the remaining
    // letters literal.
    String DateTime::format(const String& pattern) const
    {
        String output;
        String token;
        bool literal = false;
        wchar_t previous = 0;

        const auto flush = [&]() {
            if (!token.empty())
            {
                output.append(TokenText(*this, token));
                token.clear();
            }
        };

        for (std::size_t i = 0; i < pattern.size(); ++i)
        {
            const wchar_t unit = pattern[i];
            if (!IsAsciiLetter(unit))
            {
                // A token ends at any character that is not an ASCII letter, and its text must go
                // out before that character does. Flushing at the opening quote also means that no
                // token is pending inside a literal.
                flush();
                if (unit == L'\'')
                {
                    // A doubled quote stands for one quote character, inside a literal or outside,
                    // and leaves the mode as it was. The extra step skips its second half.
                    if (i + 1 < pattern.size() && pattern[i + 1] == L'\'')
                    {
                        output.push_back(L'\'');
                        ++i;
                    }
                    else
                    {
                        literal = !literal;
                    }
                }
                else
                {
                    output.push_back(unit);
                }
            }
            else if (literal)
            {
                output.push_back(unit);
            }
            else
            {
                // A change of letter starts a new token even without a separator, so HHmm is read
                // as HH and mm.
                if (!token.empty() && unit != previous)
                {
                    flush();
                }
                token.push_back(unit);
            }
            previous = pattern[i];
        }
        // Puts out a token that reaches the end of the pattern, such as the ss of LogPattern.
        flush();
        return output;
    }

    std::wostream& operator<<(std::wostream& stream, const DateTime& dateTime)
    {
        const String text = dateTime.format(LogPattern);
        // write() is unformatted output, so a field width or fill set on the stream has no effect
        // on the text.
        return stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    void FormatValue(FormatBuffer& buffer, const DateTime& dateTime)
    {
        buffer.text.append(dateTime.format(LogPattern));
    }
}
