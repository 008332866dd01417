// The id list, the weekday character, the fraction blend and the fading picture's alpha.
#include <gtest/gtest.h>

#include <vector>

#include "game/FadingPicture.hpp"
#include "game/IdList.hpp"
#include "game/LerpByFraction.hpp"
#include "game/WeekdayKanji.hpp"

using namespace zarn;

namespace
{
    // Writes the slots directly and sets the count separately, so the two can disagree. Slots past
    // the given ones keep the zero of a new list; at most 40 values fit.
    IdList WithSlots(const std::vector<int32>& slots, int32 entryCount)
    {
        IdList list;
        for (std::size_t i = 0; i < slots.size(); ++i)
            list.ids[i] = slots[i];
        list.entryCount = entryCount;
        return list;
    }

    std::vector<int32> Front(const IdList& list, std::size_t n)
    {
        return std::vector<int32>(list.ids.begin(), list.ids.begin() + n);
    }
}

TEST(IdListTest, AddTakesNonZeroIdsUpToTheCapacity)
{
    IdList list;
    EXPECT_EQ(list.capacity, 40);
    EXPECT_EQ(list.count(0), 40) << "every slot empty";
    EXPECT_FALSE(list.add(0));
    EXPECT_EQ(list.entryCount, 0);
    for (int32 i = 1; i <= 40; ++i)
        ASSERT_TRUE(list.add(i));
    EXPECT_FALSE(list.add(41));
    EXPECT_EQ(list.entryCount, 40);
    EXPECT_EQ(list.ids[39], 40);
    list.clear();
    EXPECT_EQ(list.entryCount, 0);
    EXPECT_EQ(list.count(0), 40);
}

TEST(IdListTest, CountLooksAtEverySlot)
{
    const IdList list = WithSlots({ 1, 0, 1, 7 }, 0); // written directly, as the tip flags are
    EXPECT_EQ(list.count(1), 2);
    EXPECT_EQ(list.count(7), 1);
    // Three of the 40 slots hold an id, which leaves 37; the entry count of 0 plays no part.
    EXPECT_EQ(list.count(0), 37);
    EXPECT_EQ(list.count(5), 0);
}

TEST(IdListTest, CompactSortsTheKeptIdsToTheFrontAndCountsThem)
{
    struct Case
    {
        const char* what;
        std::vector<int32> slots;
        int32 entryCount;
        std::vector<int32> front;
        int32 countAfter;
    };
    const Case cases[] = {
        { "duplicates kept", { 3, 0, 1, 3 }, 3, { 1, 3, 3, 0 }, 3 },
        // A day's choice zeroes its option without lowering the count.
        { "an entry zeroed in place", { 1, 0, 4, 5, 6, 7 }, 6, { 1, 4, 5, 6, 7, 0 }, 5 },
        { "ids outside 1 to 999 dropped", { 1000, 2, -5 }, 3, { 2, 0, 0 }, 1 },
        { "empty", {}, 0, { 0, 0 }, 0 },
    };
    for (const Case& c : cases)
    {
        IdList list = WithSlots(c.slots, c.entryCount);
        list.compact();
        // The trailing zeros in front check that compact clears the slots it moved ids out of: 1,
        // 0, 4, 5, 6, 7 must not end in a second 7.
        EXPECT_EQ(Front(list, c.front.size()), c.front) << c.what;
        EXPECT_EQ(list.entryCount, c.countAfter) << c.what;
    }
}

TEST(IdListTest, AnAddAfterCompactingKeepsEveryLiveId)
{
    IdList options;
    for (const int32 id : { 1, 3, 4, 5, 6, 7 })
        options.add(id);
    options.ids[1] = 0; // object 3 chosen
    options.compact();
    // The count is 5 again after compact, so 9 lands right behind 7.
    ASSERT_TRUE(options.add(9));
    EXPECT_EQ(Front(options, 7), (std::vector<int32>{ 1, 4, 5, 6, 7, 9, 0 }));
}

TEST(WeekdayKanjiTest, DaysRunFromMondayAndNegativeDaysHaveNone)
{
    // The table fits the C++ remainder, which keeps the sign of the dividend: 13 % 7 is 6, -1 % 7
    // is -1 and has no character, and -7 % 7 is 0, the same as day 0.
    const std::pair<int32, String> cases[] = {
        { 0, L"月" }, { 1, L"火" }, { 2, L"水" }, { 3, L"木" }, { 4, L"金" }, { 5, L"土" }, { 6, L"日" },
        { 7, L"月" }, { 13, L"日" }, { -1, L"" }, { -6, L"" }, { -7, L"月" },
    };
    for (const auto& [day, kanji] : cases)
        EXPECT_EQ(WeekdayKanji(day), kanji) << day;
}

TEST(LerpByFractionTest, TheFractionMovesFromBTowardA)
{
    struct Case
    {
        double a, b, t, result;
    };
    // Only the part of t above its floor counts, as b + (a - b) * fraction: 2.25 gives 20 - 10 *
    // 0.25 = 17.5, and -0.25 has the fraction 0.75, which gives 12.5.
    const Case cases[] = {
        { 10, 20, 2.25, 17.5 }, { 10, 20, 3.0, 20.0 }, { 10, 20, 0.5, 15.0 }, { 10, 20, -0.25, 12.5 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LerpByFraction(c.a, c.b, c.t), c.result) << c.t;
}

TEST(FadingPictureTest, FadeInRaisesTheAlphaToOne)
{
    FadingPicture picture;
    int calls = 0;
    // Only false results are counted, so 10 means the eleventh call returned true. The limit of
    // 100 ends the loop if the fade never finishes.
    while (!picture.fadeIn() && calls < 100)
        ++calls;
    EXPECT_EQ(calls, 10) << "2/20 per call: above 1 on the eleventh";
    EXPECT_EQ(picture.alpha, 1.0);
}
