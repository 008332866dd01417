/*
 * Checks how dates and times turn into text and how weekdays are computed. Most tests walk a table
 * of inputs and expected results through DateTime::format() or Date::dayOfWeek(), and each failure
 * message names the case. The length of a run of equal pattern letters selects the form of a
 * field, quotes mark literal text, and letter runs without a meaning vanish from the output. Apart
 * from the test of the current time, all inputs are fixed values, so the results do not depend on
 * the clock.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/foundation/DateTime.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;

namespace
{
    struct FormatCase
    {
        DateTime time;
        const wchar_t* pattern;
        const wchar_t* expected;
    };

    // Month, day, hour, minute and second have one digit each and the milliseconds two, so missing
    // or unwanted zero padding shows in the output.
    const DateTime friday(2017, 6, 2, 9, 5, 3, 45);

    TEST(DateTime, FormatsTokens)
    {
        // Numeric fields are padded but not cut: year 5 gives 0005 and year 12345 keeps its five
        // digits. Runs of S take the leading digits of the three-digit milliseconds without
        // rounding, so 7 is read as 007 and gives 0, 00 and 007, while 999 gives 9, 99 and 999.
        const FormatCase cases[] = {
            {friday, L"yyyyMMdd-HHmmss-SSS", L"20170602-090503-045"},
            {friday, L"yyyy/M/d HH:mm:ss", L"2017/6/2 09:05:03"},
            {friday, L"EEEE EEE E", L"Friday Fri \u91D1"},
            {friday, L"MMMM MMM", L"June Jun"},
            {friday, L"yy y", L"17 2017"},
            {friday, L"d.M.yy", L"2.6.17"},
            {friday, L"HHmm", L"0905"}, // adjacent runs of different letters
            {friday, L"H", L"9"},
            {DateTime(5, 1, 1), L"yyyy", L"0005"},
            {DateTime(12345, 1, 1), L"yyyy", L"12345"},
            {DateTime(2017, 1, 1, 0, 0, 0, 7), L"S SS SSS", L"0 00 007"},
            {DateTime(2017, 1, 1, 0, 0, 0, 999), L"S SS SSS", L"9 99 999"},
            {DateTime(2017, 12, 24), L"MMMM MMM MM", L"December Dec 12"},
        };
        for (const FormatCase& c : cases)
        {
            EXPECT_EQ(c.time.format(c.pattern), c.expected) << testing::PrintToString(String(c.pattern));
        }
    }

    TEST(DateTime, TwelveHourClockShowsTwelveAtNoonAndMidnight)
    {
        // The hour is taken modulo 12, with 0 shown as 12: 0:30 becomes 12 AM, 12:00 becomes 12 PM
        // and 13:00 becomes 1 PM. The double letter only adds the padding, 9 to 09.
        const FormatCase cases[] = {
            {DateTime(2017, 6, 2, 12, 0, 0), L"hh a", L"12 PM"},
            {DateTime(2017, 6, 2, 0, 30, 0), L"hh a", L"12 AM"},
            {DateTime(2017, 6, 2, 23, 0, 0), L"hh a", L"11 PM"},
            {DateTime(2017, 6, 2, 11, 59, 0), L"hh a", L"11 AM"},
            {DateTime(2017, 6, 2, 13, 0, 0), L"h a", L"1 PM"},
            {DateTime(2017, 6, 2, 0, 0, 0), L"h", L"12"},
            {DateTime(2017, 6, 2, 9, 0, 0), L"hh", L"09"},
        };
        for (const FormatCase& c : cases)
        {
            EXPECT_EQ(c.time.format(c.pattern), c.expected) << "hour " << c.time.hour;
        }
    }

    TEST(DateTime, QuotesAndUnknownRuns)
    {
        // A run of a known letter in an unsupported length gives nothing: HHH:mm leaves just the
        // colon and the minutes, and a single m or s vanishes although a single H works.
        // Characters that are not letters pass through, so Q1x keeps its 1.
        const FormatCase cases[] = {
            {friday, L"'at' H", L"at 9"},
            {friday, L"''", L"'"},
            {friday, L"H 'o''clock'", L"9 o'clock"}, // a doubled quote inside literal text
            {friday, L"'yyyy", L"yyyy"},             // an unclosed literal runs to the end
            {friday, L"yyy", L""},
            {friday, L"m", L""},
            {friday, L"s", L""},
            {friday, L"HHH:mm", L":05"},
            {friday, L"Q1x", L"1"},
            {friday, L"", L""},
            {friday, L"\u65E5 #", L"\u65E5 #"},
        };
        for (const FormatCase& c : cases)
        {
            EXPECT_EQ(c.time.format(c.pattern), c.expected) << testing::PrintToString(String(c.pattern));
        }
    }

    // The expected day counts from 0 for Sunday to 6 for Saturday.
    struct WeekdayCase
    {
        Date date;
        int32 expected;
    };

    TEST(Date, DayOfWeek)
    {
        // The dates cover the century rule for leap years: 2000 has a 29 February, 1900 and 2100
        // have none. For example, 1 January 2100 is a Friday (5), and 31 + 28 = 59 days later (5 +
        // 59) mod 7 gives 1, a Monday.
        const WeekdayCase cases[] = {
            {{2000, 1, 1}, 6},  {{2000, 3, 1}, 3},  {{2017, 6, 2}, 5},   {{2000, 2, 29}, 2},
            {{1900, 1, 1}, 1},  {{1970, 1, 1}, 4},  {{2024, 2, 29}, 4},  {{2023, 12, 31}, 0},
            {{2100, 3, 1}, 1},  {{2016, 2, 1}, 1},
        };
        for (const WeekdayCase& c : cases)
        {
            EXPECT_EQ(c.date.dayOfWeek(), c.expected) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        }
    }

    TEST(Date, WeekdayNames)
    {
        EXPECT_EQ(Date(2023, 12, 31).dayOfWeekName(), L"Sunday");
        EXPECT_EQ(Date(2000, 1, 1).dayOfWeekName(), L"Saturday");
        EXPECT_EQ(Date(2000, 1, 1).dayOfWeekNameJP(), L"\u571F");
        EXPECT_EQ(Date(2023, 12, 31).dayOfWeekNameJP(), L"\u65E5");

        // Negative years can give a negative remainder, which names "null".
        const Date negative(-10, 3, 1);
        // Makes sure that this date really gives a negative weekday; otherwise the checks below
        // would not reach the case they are meant for.
        ASSERT_LT(negative.dayOfWeek(), 0);
        EXPECT_EQ(negative.dayOfWeekName(), L"null");
        EXPECT_EQ(negative.dayOfWeekNameJP(), L"null");
        // EEE takes the first three letters of whatever the name is, here of "null".
        EXPECT_EQ(DateTime(-10, 3, 1).format(L"EEE"), L"nul");
    }

    TEST(DateTime, StreamAndFormatUseTheLogPattern)
    {
        std::wostringstream stream;
        stream << friday;
        EXPECT_EQ(stream.str(), L"2017/6/2 09:05:03");
        EXPECT_EQ(Format(L"start ", friday), L"start 2017/6/2 09:05:03");
    }

    TEST(DateTime, NowIsAPlausibleLocalTime)
    {
        // The clock is read once, so all fields checked below belong to the same moment. A second
        // of 60 is let through, as a clock may count a leap second that way.
        const DateTime now = DateTime::Now();
        EXPECT_GE(now.year, 2020);
        EXPECT_GE(now.month, 1);
        EXPECT_LE(now.month, 12);
        EXPECT_GE(now.day, 1);
        EXPECT_LE(now.day, 31);
        EXPECT_LE(now.hour, 23);
        EXPECT_LE(now.minute, 59);
        EXPECT_LE(now.second, 60);
        EXPECT_LE(now.milliseconds, 999);
    }
}
