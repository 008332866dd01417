#include "game/WeekdayKanji.hpp"

namespace zarn
{
    String WeekdayKanji(int32 day)
    {
        static const wchar_t* const Names[7] = { L"月", L"火", L"水", L"木", L"金", L"土", L"日" };
        const int32 r = day % 7; // truncated toward zero: negative for a negative day
        return r < 0 ? String() : String(Names[r]);
    }
}
