// The unlock table of the tips: each row decides a case of its own. With every other tip already
// open, the next due tip is the row's when its condition holds for the week's choices and none
// when it fails; "some day" means any of the seven days.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "game/SaveFile.hpp"

using namespace zarn;
using namespace zarn::game;

TEST(TipUnlockTest, EachRowOfTheUnlockTableDecidesItsOwnCase)
{
    // Objects: 1 radio, 2 diary, 3 shelf, 4 waste bin, 5 doll, 6 school bag, 7 closet, 8 CD
    // case, 9 mirror; a week lists the object of each day, 0 for none.
    struct Case
    {
        int tip;
        std::initializer_list<int32> week;
        bool due;
    };
    const Case cases[] = {
        { 0, { 7, 7, 7, 7, 3, 1, 2 }, true },  // the shelf on the fifth day, the radio on the sixth
        { 0, { 7, 7, 7, 7, 3, 9, 0 }, false }, // the sixth not the radio
        { 0, { 7, 7, 7, 3, 1, 1, 0 }, false }, // the shelf a day early
        { 0, { 7, 7, 7, 7, 1, 3, 0 }, false }, // the two the wrong way round
        { 1, {}, true },                       // always
        { 1, { 3, 1, 4, 6, 8, 5, 9 }, true },
        { 2, { 7, 7, 7, 7, 3, 9 }, true },     // the sixth day not the radio
        { 2, {}, true },                       // no sixth day at all
        { 2, { 7, 7, 7, 7, 3, 1 }, false },
        { 3, { 4 }, true },                    // the waste bin on some day
        { 3, { 0, 0, 0, 0, 0, 0, 4 }, true },
        { 3, { 1, 2, 3, 5, 6, 7, 9 }, false },
        { 4, { 0, 0, 0, 6 }, true },           // the school bag
        { 4, { 1, 2, 3, 4, 5, 7, 9 }, false },
        { 5, {}, true },                       // always
        { 6, { 0, 0, 0, 0, 0, 8 }, true },     // the CD case
        { 6, { 1, 2, 3, 4, 5, 7, 9 }, false },
        { 7, { 0, 0, 0, 0, 3 }, true },        // the shelf on the fifth day
        { 7, { 3, 3, 3, 3, 1, 3, 3 }, false }, // the shelf on every other day
        { 8, { 0, 5 }, true },                 // the doll
        { 8, { 1, 2, 3, 4, 6, 7, 9 }, false },
        { 9, { 0, 0, 9 }, true },              // the mirror
        { 9, { 1, 2, 3, 4, 5, 6, 8 }, false },
    };
    for (const Case& c : cases)
    {
        IdList week(40);
        int32 d = 0;
        for (int32 id : c.week)
            week.ids[d++] = id;
        week.entryCount = d;
        IdList flags(40);
        for (int32 i = 0; i < 10; ++i)
            flags.ids[i] = i == c.tip ? 0 : 1;
        std::string days;
        for (int32 id : c.week)
            days += std::to_string(id) + " ";
        EXPECT_EQ(NextDueTip(flags, week), c.due ? c.tip : -1) << "tip " << c.tip << ", week " << days;
    }
}
