#pragma once
#include "engine/foundation/String.hpp"

namespace zarn
{
    // The weekday character of day d, day 0 being a Monday: "月" … "日"; empty for a negative d.
    String WeekdayKanji(int32 day);
}
