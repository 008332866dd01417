// The week on the game's own frame loops: the room's loop (its timer's start, Q and its dialog,
// the day's end fade), the next day's start with its date card and the room music's fade-in, and
// the endings. An input component of the test's own ends every engine frame: it records what the
// frame showed (the veils, the message windows' texts and their places, the sounds started) with
// the room's state after it, and sets what the player does in the next one.
#include <windows.h>
#undef MessageBox

#include "tests/platform/game/GameTrace.hpp"

#include "engine/foundation/BinaryReader.hpp"
#include "engine/runtime/window/PlatformMessageBox.hpp"
#include "engine/runtime/window/Window.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>

using namespace zarn;
using namespace zarn::test;
using namespace zarn::game;

namespace
{
    class WeekTimingTest : public GameTraceTest
    {
    };

    // The message boxes shown, as a responder answers them (on the thread that serves the window).
    struct BoxShown
    {
        std::wstring caption, text;
        uint32 style = 0;
        int32 answer = 0;
    };
    std::mutex g_boxesLock;
    std::vector<BoxShown> g_boxesShown;

    int32 AnswerAndRecordBox(const String& text, const String& caption, uint32 style)
    {
        const int32 answer = DefaultMessageBoxAnswer(text, caption, style);
        const std::lock_guard<std::mutex> lock(g_boxesLock);
        g_boxesShown.push_back({ std::wstring(caption.begin(), caption.end()), std::wstring(text.begin(), text.end()),
                                 style, answer });
        return answer;
    }

    // The input component, counting the frames that end; the first asks the application to end,
    // so that a game that went on past its box ends at once.
    class FramesCounted final : public InjectedInput
    {
    public:
        FramesCounted() : m_original(g_engine->input) { g_engine->input = this; }
        ~FramesCounted() override { g_engine->input = m_original; }

        void update() override
        {
            if (++frames == 1)
                System::Exit();
        }

        int frames = 0;

    private:
        IZarnetInput* m_original;
    };
}

// The room's loop from its start: the timer stands at 120, so that the fade-in of the routine's
// first step draws 2·t + 10 from 248 down. Q opens the dialog with the day frozen under it; no
// goes on where the day stood, yes leaves the week.
TEST_F(WeekTimingTest, TheRoomLoopStartsAt120AndQAsksBeforeItLeaves)
{
    tracedUndrawn([] {
        TestRoom test;
        Room& room = *test.room;
        room.startDay();
        RoomPass end = RoomPass::Continue;
        FrameRecorder rec(room);
        rec.script[10] = { false, { 'Q' } };
        rec.script[12] = { false, { 'X' } };
        rec.script[20] = { false, { 'Q' } };
        rec.script[23] = { false, { 'Z' } };
        end = room.runRoom();
        EXPECT_EQ(end, RoomPass::LeaveWeek);
        ASSERT_EQ(rec.last(), 22) << "yes in the dialog's third frame leaves at once";
        using F = Field;
        Check(rec, 0,
              { { 0, 0, F::Timer, 120 }, { 0, 0, F::Veil, -1 },
                // The fade-in; frame 10 and 11 are the dialog's, the room's state stands.
                { 1, 9, F::Timer, 119, -1 }, { 1, 9, F::Veil, 248, -2 }, { 1, 9, F::Animation, 1, 1 },
                { 10, 11, F::Timer, 111 }, { 10, 11, F::Veil, -1 }, { 10, 11, F::Animation, 9 },
                { 12, 19, F::Timer, 110, -1 }, { 12, 19, F::Veil, 230, -2 }, { 12, 19, F::Animation, 10, 1 },
                { 20, 22, F::Timer, 103 }, { 20, 22, F::Veil, -1 }, { 1, 22, F::RoutineStep, 0 },
                { 0, 22, F::DayStatus, DayRunning } },
              "Q");
    });
}

// The day's end: the routine's last step asks for it when t = 2; the next frame sets the timer
// to 127 and draws the veil 255 − 2·timer from 1 up to 255 over 128 frames; the frame after the
// last one ends the loop. The next day starts at once: its date card shows 20 empty frames,
// then the date centred 20 pixels above the centre for 179 frames, the last 59 under the veil
// 252 − 4·c; the room music, when it is not playing, fades in over 40 frames with nothing drawn;
// then the room loop begins again with its timer at 120.
TEST_F(WeekTimingTest, TheDayFadesOutOver128FramesAndTheNextBeginsWithItsDateCard)
{
    tracedUndrawn([] {
        TestRoom test;
        Room& room = *test.room;
        room.startDay();
        ASSERT_TRUE(room.loadDiaryPage());
        room.routineStep = 19; // the last step of a day: the text cleared, the day's end at t = 2
        FrameRecorder rec(room);
        ASSERT_EQ(room.runRoom(), RoomPass::DayClosed);
        using F = Field;
        Check(rec, 0,
              { { 1, 117, F::RoutineStep, 19 }, { 1, 117, F::DayStatus, DayRunning }, { 1, 118, F::Veil, -1 },
                { 118, 118, F::DayStatus, DayEndRequested }, { 118, 118, F::RoutineStep, 20 },
                { 119, 245, F::DayStatus, DayClosing }, { 246, 246, F::DayStatus, DayClosed },
                { 119, 246, F::Timer, 127, -1 }, { 119, 246, F::Veil, 1, 2 } },
              "day end");
        EXPECT_EQ(rec.last(), 246) << "the loop ends in the frame after the fade";
        const int closed = rec.last();

        ASSERT_EQ(room.routeAfterDay(), WeekRoute::NextDay);
        const int card = closed + 1; // the first frame of the date card's loop (the last pass drew nothing)
        const int roomStart = card + 242; // the next room loop's first pass
        rec.script[roomStart + 3] = { false, { 'Q' } };
        rec.script[roomStart + 4] = { false, { 'Z' } };
        ASSERT_EQ(room.runDay(), RoomPass::LeaveWeek);
        EXPECT_EQ(rec.last(), roomStart + 3) << "the day left by Q in its fourth room frame";
        Check(rec, card,
              { { 0, 200, F::Day, 1 }, { 0, 20, F::Messages, 0 }, { 21, 199, F::Messages, 1 },
                { 200, 241, F::Messages, 0 }, { 0, 140, F::Veil, -1 }, { 141, 199, F::Veil, 16, 4 },
                { 200, 241, F::Veil, -1 } },
              "date card");
        Check(rec, roomStart,
              { { 0, 2, F::Timer, 119, -1 }, { 0, 2, F::Veil, 248, -2 }, { 0, 2, F::RoutineStep, 0 },
                { 0, 2, F::Animation, 1, 1 } },
              "the next room loop");
        // The room music: volume 0 when it starts, then base volume × j / 40 after the j-th frame.
        for (int j = 0; j <= 40 && card + 200 + j <= rec.last(); ++j)
            EXPECT_NEAR(rec.seen[card + 200 + j].roomMusic, 0.45 * j / 40, 1e-6) << "music fade-in, frame " << j;
        // The date: the whole text once typed, centred 20 pixels above the centre.
        const std::wstring date = L"12月26日　火曜日";
        ASSERT_LE(card + 199, rec.last());
        const Shown& whole = rec.seen[card + 199].messages.at(0);
        EXPECT_EQ(whole.text, date);
        const Rect region = test.cycle.uiFont(String(date.c_str())).region(whole.at, 1.0);
        EXPECT_NEAR(region.x + region.w / 2.0, 360, 1.0) << "the card's centre x";
        EXPECT_NEAR(region.y + region.h / 2.0, 268, 1.0) << "the card's centre y";

        // The third day, the music playing: a click in the card's 50th frame shows it once more
        // under the veil 252 and ends it; the room's first pass follows the empty frame after.
        const int card2 = rec.last() + 1;
        rec.script[card2 + 50] = { true, {} };
        rec.script[card2 + 52 + 1] = { false, { 'Q' } };
        rec.script[card2 + 52 + 2] = { false, { 'Z' } };
        ASSERT_EQ(room.runDay(), RoomPass::LeaveWeek);
        EXPECT_EQ(rec.last(), card2 + 53);
        Check(rec, card2,
              { { 0, 51, F::Day, 2 }, { 1, 49, F::Veil, -1 }, { 50, 50, F::Veil, 252 }, { 50, 50, F::Messages, 1 },
                { 51, 51, F::Messages, 0 }, { 51, 51, F::Veil, -1 },
                { 52, 52, F::Timer, 119 }, { 52, 52, F::Veil, 248 } },
              "a click in the date card");
        EXPECT_EQ(rec.seen.at(card2 + 50).messages.at(0).text, L"12月27日　水曜日");
    });
}

// The fifth day without the shelf: a 35-frame fade-in of the bad-end music (36 updates, nothing
// drawn), then the one line centred on the centre; its count stands at 63 until a click, then
// the veil 255 − 4·c fades it out over 62 frames and the ending is over.
TEST_F(WeekTimingTest, TheFifthDayEndingWaitsForAClickAndFadesOutOver62Frames)
{
    tracedUndrawn([] {
        TestRoom test;
        Room& room = *test.room;
        room.day = 4;
        room.chosenObjects.ids[4] = Bed;
        ASSERT_EQ(room.routeAfterDay(), WeekRoute::FifthDayEnding);
        FrameRecorder rec(room);
        const int text = 36; // the frame before the line's first: 36 of the music's fade-in
        const int click = 150; // the line's 150th frame
        rec.script[text + click] = { true, {} };
        RunFifthDayEnding(room);
        using F = Field;
        ASSERT_EQ(rec.last(), text + click + 62);
        Check(rec, 0,
              { { 0, text, F::Messages, 0 }, { 0, text, F::Veil, -1 } },
              "music fade-in");
        Check(rec, text,
              { { 1, click + 62, F::Messages, 1 }, { 1, click, F::Veil, -1 }, { click + 1, click + 62, F::Veil, 7, 4 } },
              "the line");
        for (int j = 0; j <= 35; ++j)
            EXPECT_NEAR(rec.seen[j].badEndMusic, 0.2 * j / 35, 1e-6) << "bad-end music fade-in, frame " << j;
        const Shown& line = rec.seen[text + click].messages.at(0);
        const std::wstring words = L"その後、あなたがめざめることはなかった";
        EXPECT_EQ(line.text, words);
        const Rect region = test.cycle.uiFont(String(words.c_str())).region(line.at, 1.0);
        EXPECT_NEAR(region.x + region.w / 2.0, 360, 1.0) << "the line's centre x";
        EXPECT_NEAR(region.y + region.h / 2.0, 288, 1.0) << "the line's centre y";
    });
}

// The sixth day without the radio: the wind fades in over 20 frames (21 updates, nothing drawn);
// the sequence shows after 76 empty frames, fades in over 126 frames (2·|127 − c| from 252
// down), plays with no veil until its last picture, and fades out over 126 frames.
TEST_F(WeekTimingTest, TheBadSequenceFadesInAfter76EmptyFramesAndOutAfterItsLastPicture)
{
    tracedUndrawn([] {
        TestRoom test;
        Room& room = *test.room;
        room.day = 5;
        room.chosenObjects.ids[4] = Shelf;
        room.chosenObjects.ids[5] = Mirror;
        ASSERT_EQ(room.routeAfterDay(), WeekRoute::BadSequence);
        FrameRecorder rec(room);
        RunBadSequence(room);
        const int loop = 21; // the frame before the sequence's loop draws: 21 of the wind's fade-in
        using F = Field;
        Check(rec, loop, { { 1, 76, F::Veil, -1 }, { 77, 202, F::Veil, 252, -2 } }, "fade-in");
        int played = 0;
        while (loop + 203 + played <= rec.last() && Veil(rec.seen[loop + 203 + played]) == 0)
            ++played;
        EXPECT_GT(played, 0) << "the sequence plays at count 127";
        Check(rec, loop + 202 + played, { { 1, 126, F::Veil, 2, 2 } }, "fade-out");
        EXPECT_EQ(rec.last(), loop + 202 + played + 126) << "the ending is over with the fade-out";
        for (int j = 0; j <= 20; ++j)
            EXPECT_NEAR(rec.seen[j].windMusic, 0.35 * j / 20, 1e-6) << "wind fade-in, frame " << j;
    });
}

// The true ending, clicked on as soon as each text is whole: the sequence fades in after 126
// frames of the empty window; the mother's speech fills its pauses (the shouted line, ten lines,
// two lines, each block cleared); the lead-in draws 252 − c from c = 251 and the second veil
// 2.55·(100 − c) under 100; the staff roll fades in over 34 frames and out over its last ninth;
// the closing text begins 90 frames after its loop at (cx/6, cy + 58·H/200) and ends with a
// click once the document is read.
TEST_F(WeekTimingTest, TheTrueEndingsSpeechLeadInStaffRollAndClosingText)
{
    tracedUndrawn([] {
        TestRoom test;
        Room& room = *test.room;
        room.day = 6;
        room.chosenObjects.ids[4] = Shelf;
        room.chosenObjects.ids[5] = Radio;
        room.chosenObjects.ids[6] = Diary;
        ASSERT_EQ(room.routeAfterDay(), WeekRoute::TrueEnding);
        FrameRecorder rec(room);
        rec.player = ClickingOnceEachTextIsWhole(rec, room);
        RunTrueEnding(room);
        using F = Field;
        const int loop = 21;
        Check(rec, loop,
              { { 1, 126, F::Veil, -1 }, { 1, 126, F::Messages, 1 }, { 127, 252, F::Veil, 252, -2 },
                { 253, 253, F::Veil, -1 } },
              "the sequence's fade-in");
        // The texts drawn whole, in order, one entry per text.
        std::vector<std::wstring> texts;
        int leadIn = -1; // the last frame of the sequence's loop
        for (int f = loop + 1; f <= rec.last(); ++f)
        {
            if (rec.seen[f].messages.empty())
            {
                leadIn = f - 1;
                break;
            }
            const std::wstring& t = rec.seen[f].messages[0].text;
            if (!t.empty() && (texts.empty() || texts.back() != t))
                texts.push_back(t);
            EXPECT_EQ(rec.seen[f].messages[0].at, (Point{ 360 / 7, 288 + 62 * 576 / 200 })) << "frame " << f;
        }
        ASSERT_GT(leadIn, loop + 253);
        // Whole texts only: drop the prefixes typed on the way.
        std::vector<std::wstring> whole;
        for (size_t i = 0; i < texts.size(); ++i)
            if (i + 1 == texts.size() || texts[i + 1].compare(0, texts[i].size(), texts[i]) != 0)
                whole.push_back(texts[i]);
        ASSERT_EQ(whole.size(), 13u) << "the shouted line, ten lines, two lines";
        EXPECT_EQ(whole[0], L"×××！！");

        std::vector<Span> lead{ { 1, 71, F::Veil, -1 }, { 72, 223, F::Veil, 1, 1 } };
        Check(rec, leadIn, lead, "lead-in");
        for (int m = 224; m <= 322 && leadIn + m <= rec.last(); ++m)
        {
            const int c = 323 - m;
            const std::vector<int> want{ 252 - c, static_cast<int>(2.55 * (100 - c)) };
            EXPECT_EQ(rec.seen[leadIn + m].veils, want) << "lead-in at c = " << c;
        }
        for (int m = 1; m <= 322 && leadIn + m <= rec.last(); ++m)
            EXPECT_TRUE(rec.seen[leadIn + m].messages.empty()) << "lead-in frame " << m;

        // The staff roll: 1 + 11 frames of the music's fade-in, then its own loop.
        const Texture roll = ArchiveTexture(test.run, L"Assets/stuffed_roll.png");
        const int R = 2 * static_cast<int>(roll.height());
        ASSERT_GT(R, 18);
        const int rollStart = leadIn + 322 + 11 + 1; // the frame before its first pass shows
        int passes = 0;
        for (int o = R; ; )
        {
            ++passes;
            o -= 3;
            if (o < (-6 * R) / 9)
                break;
        }
        for (int i = 0; i < passes && rollStart + 1 + i <= rec.last(); ++i)
        {
            const int o = R - 3 * i, f = 3 * i;
            std::vector<int> want;
            if (o < (-5 * R) / 9)
                want.push_back(255 - ((6 * R) / 9 + o) * 255 / (R / 9));
            if (f < 100)
                want.push_back(static_cast<int>(2.5 * (100 - R + o)));
            EXPECT_EQ(rec.seen[rollStart + 1 + i].veils, want) << "staff roll pass " << i;
            EXPECT_TRUE(rec.seen[rollStart + 1 + i].messages.empty()) << "staff roll pass " << i;
        }
        EXPECT_EQ(Veil(rec.seen[rollStart + 1]), 250) << "the roll's first veil";
        EXPECT_EQ(rec.seen[rollStart + 34].veils, std::vector<int>{ 2 }) << "the roll's last fade-in veil";
        EXPECT_TRUE(rec.seen[rollStart + 35].veils.empty());

        // The closing text: its loop's first frame shows after the roll's last pass.
        const int closing = rollStart + passes + 1; // the frame before its first pass shows
        ASSERT_LE(closing + 94, rec.last());
        // Its counter starts at 100 and falls by one a pass: the first paragraph is set in the pass
        // at 10 (the 91st, after its window drew), and types a character every third frame.
        for (int j = 1; j <= 93; ++j)
            EXPECT_EQ(rec.seen[closing + j].messages.at(0).text, L"") << "closing frame " << j;
        for (int f = closing + 1; f <= rec.last() - 1; ++f)
        {
            ASSERT_EQ(rec.seen[f].messages.size(), 1u) << "closing frame " << f - closing;
            EXPECT_EQ(rec.seen[f].messages[0].at, (Point{ 360 / 6, 288 + 58 * 576 / 200 })) << "closing frame " << f - closing;
        }
        EXPECT_TRUE(rec.seen[rec.last()].messages.empty()) << "the click that ends it draws nothing more";
        // The paragraphs, three lines at most, in the document's order, each drawn whole.
        TextDocument closingText;
        ASSERT_TRUE(closingText.load(test.run.archive, L"Assets/trueend/ending.txt"));
        std::vector<std::wstring> paragraphs;
        while (closingText.cursor < closingText.lineCount)
        {
            const String p = closingText.nextParagraph(3);
            paragraphs.emplace_back(p.begin(), p.end());
        }
        std::vector<std::wstring> shownWhole;
        for (int f = closing + 1; f <= rec.last() - 1; ++f)
        {
            const std::wstring& t = rec.seen[f].messages[0].text;
            if (!t.empty() && std::find(paragraphs.begin(), paragraphs.end(), t) != paragraphs.end()
                && (shownWhole.empty() || shownWhole.back() != t))
                shownWhole.push_back(t);
        }
        EXPECT_EQ(shownWhole, paragraphs);
        ASSERT_GE(paragraphs.size(), 2u);
        EXPECT_EQ(rec.seen[closing + 94].messages.at(0).text, paragraphs[0].substr(0, 1))
            << "the first paragraph's first character shows in the 94th frame";
    });
}

// The route after each day: the fifth day's object must be the shelf, the sixth day's the radio;
// after the seventh the true ending; any earlier day goes on.
TEST_F(WeekTimingTest, TheRouteChecksAfterTheFifthSixthAndSeventhDays)
{
    struct Case
    {
        int day;          // the day that has just ended
        int fifth, sixth; // the objects of the fifth and sixth days
        WeekRoute route;
    };
    const Case cases[] = {
        { -1, 0, 0, WeekRoute::NextDay },
        { 3, 0, 0, WeekRoute::NextDay },
        { 4, Shelf, 0, WeekRoute::NextDay },
        { 4, Radio, 0, WeekRoute::FifthDayEnding },
        { 4, Bed, 0, WeekRoute::FifthDayEnding },
        { 4, Diary, 0, WeekRoute::FifthDayEnding },
        { 5, Shelf, Radio, WeekRoute::NextDay },
        { 5, Shelf, Shelf, WeekRoute::BadSequence },
        { 5, Shelf, Mirror, WeekRoute::BadSequence },
        { 5, Shelf, CDCase, WeekRoute::BadSequence },
        { 6, Shelf, Radio, WeekRoute::TrueEnding },
    };
    tracedUndrawn([&] {
        for (const Case& c : cases)
        {
            TestRoom test;
            Room& room = *test.room;
            room.day = c.day;
            room.chosenObjects.ids[4] = c.fifth;
            room.chosenObjects.ids[5] = c.sixth;
            EXPECT_EQ(room.routeAfterDay(), c.route) << "after day " << c.day << ", objects " << c.fifth << ", " << c.sixth;
        }
    });
}

// The day's diary page: the day's file, and on the second to fifth days the broken-radio or the
// moved-shelf text after it when the radio or the shelf was chosen the day before. The seventh
// day offers only the diary; the others what the week has left.
TEST_F(WeekTimingTest, TheDiaryPageGainsTheTextOfTheDayBeforesObject)
{
    struct Case
    {
        int day;    // the day whose page is loaded
        int before; // the object of the day before
        const wchar_t* added;
    };
    const Case cases[] = {
        { 0, 0, nullptr },
        { 1, Radio, L"brokenRadio1to4" },
        { 1, Shelf, L"movedShelf" },
        { 1, Bed, nullptr },
        { 2, Closet, nullptr },
        { 3, Shelf, L"movedShelf" },
        { 4, Radio, L"brokenRadio1to4" },
        { 4, Shelf, L"movedShelf" },
        { 5, Radio, nullptr },
        { 5, Shelf, nullptr },
        { 6, Radio, nullptr },
    };
    tracedUndrawn([&] {
        for (const Case& c : cases)
        {
            SCOPED_TRACE("day " + std::to_string(c.day) + ", object before " + std::to_string(c.before));
            TestRoom test;
            Room& room = *test.room;
            room.day = c.day - 1;
            if (c.day >= 1)
                room.chosenObjects.ids[c.day - 1] = c.before;
            room.startDay();
            ASSERT_EQ(room.day, c.day);
            ASSERT_TRUE(room.loadDiaryPage());
            TextDocument page, added;
            ASSERT_TRUE(page.load(test.run.archive, L"Assets/Diary/" + String(std::to_wstring(c.day).c_str()) + L".txt"));
            std::vector<String> want(page.lines.begin(), page.lines.begin() + page.lineCount);
            if (c.added)
            {
                ASSERT_TRUE(added.load(test.run.archive, String(L"Assets/Diary/") + c.added + L".txt"));
                want.insert(want.end(), added.lines.begin(), added.lines.begin() + added.lineCount);
                EXPECT_GT(added.lineCount, 0);
            }
            EXPECT_EQ(std::vector<String>(room.diary.lines.begin(), room.diary.lines.begin() + room.diary.lineCount), want);
        }

        TestRoom test;
        Room& room = *test.room;
        for (int day = 0; day <= 5; ++day)
        {
            room.startDay();
            EXPECT_EQ(room.dayOptions.count(Diary), 0) << "day " << day;
            EXPECT_EQ(room.dayOptions.entryCount, 6) << "day " << day << ": radio, shelf, waste bin, doll, bag, closet";
        }
        room.startDay();
        ASSERT_EQ(room.day, 6);
        EXPECT_EQ(room.dayOptions.entryCount, 1);
        EXPECT_EQ(room.dayOptions.ids[0], Diary);
    });
}

// The choice: with the pointer on an object its name and "を えらぶ？" show whole in the next
// frame, at once; a click chooses it (its count raised, its entry taken from the offer, the window
// cleared) and its scene begins in the frame after. The calendar card shows while the pointer
// rests on the calendar.
TEST_F(WeekTimingTest, TheChoiceShowsTheHoveredNameWholeAndAClickChoosesIt)
{
    tracedUndrawn([] {
        TestRoom test;
        Room& room = *test.room;
        room.startDay();
        room.child.visible = true;
        room.choosing = true;
        room.timer = 0;
        FrameRecorder rec(room);
        const Point onRadio = room.object(Radio).hitRect(room.grid).center();
        for (int f = 1; f <= 6; ++f)
            rec.script[f] = Press{ f == 5, {}, onRadio };
        rec.update(); // seen[0]
        for (int f = 1; f <= 6; ++f)
        {
            ASSERT_EQ(room.framePass(), RoomPass::Continue);
            rec.update();
            if (f == 4)
            {
                EXPECT_EQ(room.message().text, String(L"ラジオを えらぶ？"));
            }
        }
        ASSERT_GE(rec.last(), 6);
        EXPECT_EQ(rec.seen[1].messages.at(0).text, L"") << "the name is set after the window is drawn";
        EXPECT_EQ(rec.seen[2].messages.at(0).text, L"ラジオを えらぶ？") << "whole at once";
        EXPECT_EQ(room.chosenObjects.ids[0], Radio);
        EXPECT_EQ(room.chosenObjects.entryCount, 1);
        EXPECT_EQ(room.dayOptions.count(Radio), 0);
        EXPECT_EQ(room.sceneStep, 1) << "the scene's first step ran in the frame after the click";
    });
}

// Each scene's walk ends on its target cell, counted from the object's cell (its position to the
// nearest whole cell) as the week begins: the radio (8, 0) + (0, 2), the diary (5, 4) + (0, 1),
// the shelf (6, 1) + (1, 0), the waste bin (0, 5) + (0, 1), the doll (0, 1) + (2, 1), the school
// bag (8, 7) + (−2, 0), the closet (7, 9) + (0, −1), the CD case at the closet's, the mirror
// (1, 0) + (1, 2). (The shelf's arrival places the child at (5.0, 1.0) behind it in the same frame.)
TEST_F(WeekTimingTest, EachScenesWalkEndsOnItsTargetCell)
{
    struct Case
    {
        int id;
        int x, y; // the target cell
    };
    const Case cases[] = { { Radio, 8, 2 },    { Diary, 5, 5 },  { Shelf, 5, 1 },  { WasteBin, 0, 6 }, { Bed, 2, 2 },
                           { SchoolBag, 6, 7 }, { Closet, 7, 8 }, { CDCase, 7, 8 }, { Mirror, 2, 2 } };
    tracedUndrawn([&] {
        for (const Case& c : cases)
        {
            SCOPED_TRACE("object " + std::to_string(c.id));
            TestRoom test;
            Room& room = *test.room;
            room.startDay();
            room.child.visible = true;
            if (c.id == CDCase)
                room.object(CDCase).visible = true;
            room.choosing = true;
            room.chosenObjects.ids[0] = c.id;
            room.timer = 0;
            FrameRecorder rec(room);
            rec.update();
            int frames = 0;
            while (room.sceneStep < 3 && frames < 2000)
            {
                room.framePass();
                rec.update();
                ++frames;
            }
            ASSERT_EQ(room.sceneStep, 3) << "the child arrives";
            EXPECT_EQ(static_cast<int>(std::lround(room.child.position.x)), c.x);
            EXPECT_EQ(static_cast<int>(std::lround(room.child.position.y)), c.y);
            EXPECT_NEAR(room.child.position.x, c.x, 1e-9);
            EXPECT_NEAR(room.child.position.y, c.y, 1e-9);
        }
    });
}

// Without its archive, missing (no such resource) or unreadable (a copy cut inside its
// directory), the game says "Assets.zrc のロードに失敗しました。" in a box of one OK button
// captioned with the window's title, "Hollowpane", and ends there: no frame, the window as it was.
TEST_F(WeekTimingTest, WithoutItsArchiveTheGameShowsOneBoxAndEnds)
{
    {
        BinaryReader archive(L"/1010");
        std::vector<char> head(200);
        ASSERT_EQ(archive.read(head.data(), int64(head.size())), int64(head.size()));
        std::ofstream("cut.zrc", std::ios::binary).write(head.data(), std::streamsize(head.size()));
    }
    const String cut = L"cut.zrc"; // in the test's own work folder
    ASSERT_FALSE(FileArchive(cut).isOpened());
    for (const String& path : { String(L"/1099"), cut })
    {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        g_boxesShown.clear();
        int framesRun = -1;
        int32 width = 0, height = 0;
        frames([&] {
            const String title = Window::GetTitle();
            width = Window::Width();
            height = Window::Height();
            SetMessageBoxResponder(AnswerAndRecordBox);
            {
                FramesCounted counted;
                RunGame(path);
                framesRun = counted.frames;
            }
            SetMessageBoxResponder(nullptr);
            EXPECT_EQ(Window::Width(), width) << "the window is not resized";
            EXPECT_EQ(Window::Height(), height);
            Window::SetTitle(title);
        });
        EXPECT_EQ(framesRun, 0) << "the game ends with its box";
        const std::lock_guard<std::mutex> lock(g_boxesLock);
        ASSERT_EQ(g_boxesShown.size(), 1u);
        const BoxShown& box = g_boxesShown[0];
        EXPECT_EQ(box.text, L"Assets.zrc のロードに失敗しました。");
        EXPECT_EQ(box.caption, L"Hollowpane");
        EXPECT_EQ(box.style & MB_TYPEMASK, UINT(MB_OK)) << "one button, OK";
        EXPECT_EQ(box.answer, IDOK);
    }
}

// The splash's counter: 80 less one a frame, 205 more on a click, over at −110 or below. It thus
// lasts 189 drawn frames, and a click ends it in the frame it comes.
TEST_F(WeekTimingTest, TheSplashLasts189FramesOrEndsOnAClick)
{
    tracedUndrawn([] {
        for (const int click : { 0, 1, 40, 189 })
        {
            SCOPED_TRACE("click in frame " + std::to_string(click));
            TestRoom test;
            FrameRecorder rec(test.run);
            if (click > 0)
                rec.script[click] = { true, {} };
            RunSplash(test.run);
            EXPECT_EQ(rec.last(), click > 0 ? click - 1 : 189) << "frames drawn";
        }
    });
}

// The title: the music's fade-in (11 updates), the fade-in veil 2·countdown from 238 down to 2,
// the menu from the 120th frame: without unlocked tips "はじめる" and "おわる" one row of H/10
// apart (Tips neither drawn nor clickable), with any unlocked all three, H/13 apart, each centred
// on its rectangle (x int(0.8·cx), y as the layout, width int(0.4·cx), height H/16), "Presented
// by Vorrel" at (int(1.7·cx), int(1.95·cy)). A click on "はじめる" plays seChoseMenu and fades
// out over 127 frames (255 − 2·countdown from 3); the screen reports 0.
TEST_F(WeekTimingTest, TheTitleFadesInShowsItsMenuAndFadesOutAfterAChoice)
{
    struct Case
    {
        int unlocked;
        int startY, tipsY, endY; // the entries' centre rows (0: not drawn)
    };
    // H = 576, cy = 288: H/10 = 57, H/13 = 44, H/16 = 36.
    const Case cases[] = {
        { 0, int(288 + 1.6 * 57) + 18, 0, int(288 + 2.6 * 57) + 18 },
        { 1, int(288 + 1.8 * 44) + 18, int(288 + 2.8 * 44) + 18, int(288 + 3.8 * 44) + 18 },
        { 10, int(288 + 1.8 * 44) + 18, int(288 + 2.8 * 44) + 18, int(288 + 3.8 * 44) + 18 },
    };
    tracedUndrawn([&] {
        ObservingFont font;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.unlocked) + " tips unlocked");
            TestRoom test;
            test.cycle.smallFont = Font(12, L"UmePlus P Gothic", FontStyle::Regular);
            for (int32 tip = 0; tip < TipCount; ++tip)
                test.run.tipFlags.ids[tip] = tip < c.unlocked ? 1 : 0;
            FrameRecorder rec(test.run);
            const int loop = 11; // the frame before the title's first pass shows
            const Point start{ 360, c.startY };
            rec.script[loop + 125] = { true, {}, start };
            const int32 selection = RunTitle(test.run, test.cycle);
            EXPECT_EQ(selection, 0);
            using F = Field;
            Check(rec, loop,
                  { { 1, 119, F::Veil, 238, -2 }, { 120, 125, F::Veil, -1 }, { 126, 252, F::Veil, 3, 2 } },
                  "title");
            EXPECT_EQ(rec.last(), loop + 252) << "the last fade-out frame is presented, then the screen ends";
            for (int k = 1; k <= 119; ++k)
                EXPECT_EQ(FindText(rec.seen[loop + k], L"はじめる"), nullptr) << "fade-in frame " << k;
            for (int k = 120; k <= 125; ++k)
            {
                const Seen& frame = rec.seen.at(loop + k);
                const struct
                {
                    const wchar_t* text;
                    int centreX, centreY;
                } entries[] = { { L"はじめる", 360, c.startY },
                                { L"Tips", 360, c.tipsY },
                                { L"おわる", 360, c.endY },
                                { L"Presented by Vorrel", int(1.7 * 360), int(1.95 * 288) } };
                for (const auto& e : entries)
                {
                    const TextDrawn* t = FindText(frame, e.text);
                    if (e.centreY == 0)
                    {
                        EXPECT_EQ(t, nullptr) << "menu frame " << k;
                        continue;
                    }
                    ASSERT_NE(t, nullptr) << "menu frame " << k;
                    EXPECT_NEAR(t->rect.x + t->rect.w / 2, e.centreX, 1.0) << "menu frame " << k;
                    EXPECT_NEAR(t->rect.y + t->rect.h / 2, e.centreY, 1.0) << "menu frame " << k;
                }
            }
            for (int f = 0; f <= rec.last(); ++f)
                EXPECT_EQ(rec.seen[f].sounds, f == loop + 125 ? std::vector<std::string>{ "seChoseMenu" }
                                                               : std::vector<std::string>{})
                    << "frame " << f;
        }
    });
}

// A click in the fade-in shows the menu in the next frame; F4 at the menu or in the fade-in
// switches the window scale (3 → 2 → 3) and leaves the screen with no choice in the frame it goes
// down, not while it is held (F4 held down since before the title switches nothing); the next
// title does not fade the music in again.
TEST_F(WeekTimingTest, AClickInTheTitlesFadeInShowsTheMenuAndF4SwitchesTheScale)
{
    tracedUndrawn([] {
        ObservingFont font;
        TestRoom test;
        test.cycle.smallFont = Font(12, L"UmePlus P Gothic", FontStyle::Regular);
        const int loop = 11;
        {
            FrameRecorder rec(test.run);
            for (int f = 1; f <= loop + 20; ++f)
                rec.script[f] = { false, { 0x73 } }; // down in the music's fade-in, held into the title
            rec.script[loop + 30] = { true, {} };
            rec.script[loop + 40] = { false, { 0x73 } };
            EXPECT_EQ(RunTitle(test.run, test.cycle), -1);
            EXPECT_EQ(test.run.windowScale, 2);
            EXPECT_EQ(rec.last(), loop + 39) << "F4 leaves in its frame";
            using F = Field;
            Check(rec, loop, { { 1, 30, F::Veil, 238, -2 }, { 31, 39, F::Veil, -1 } }, "a click in the fade-in");
            EXPECT_EQ(FindText(rec.seen[loop + 30], L"はじめる"), nullptr);
            EXPECT_NE(FindText(rec.seen[loop + 31], L"はじめる"), nullptr);
        }
        {
            // The title music plays on: no fade-in of it this time.
            ASSERT_TRUE(test.run.music->title.isPlaying());
            FrameRecorder rec(test.run);
            rec.script[5] = { false, { 0x73 } };
            EXPECT_EQ(RunTitle(test.run, test.cycle), -1);
            EXPECT_EQ(test.run.windowScale, 3);
            EXPECT_EQ(rec.last(), 4);
            EXPECT_EQ(Veil(rec.seen.at(1)), 238);
        }
    });
}

// The unlock pass after a fifth-day ending with no tip open: tips 1 and 2, each announced by
// "Tips 「title」\nを解放しました" centred on the centre after 60 empty frames (4·n + 240 in all, n
// the text's length), seGetTips as it shows, the last 59 frames under the veil 255 − 4·j; then
// the save holds the two.
TEST_F(WeekTimingTest, TheUnlockPassAnnouncesTheTwoLowestDueTipsAndSavesThem)
{
    const wchar_t* const titles[TipCount] = {
        L"イマジナリーフレンド", L"男子小学生、公営住宅から転落、自殺か　神奈川",
        L"河口ありさのありありアワー 12月30日放送", L"子どもの貧困", L"ある子供たちの会話",
        L"「まったり亭」ギルドチャット", L"歌詞カードから", L"木曜のノック", L"おにいちゃんへ", L"ある母の話",
    };
    for (int32 i = 0; i < TipCount; ++i)
        EXPECT_EQ(std::wstring(TipTitles[i]), std::wstring(titles[i])) << "tip " << i;
    tracedUndrawn([&] {
        TestRoom test;
        for (int32 i = 0; i < TipCount; ++i)
        {
            test.run.tipTitles[i] = TipTitles[i];
            test.run.tipFlags.ids[i] = 0;
        }
        IdList week(40);
        const int32 objects[] = { Bed, SchoolBag, Closet, WasteBin, Radio };
        for (int32 d = 0; d < 5; ++d)
            week.ids[d] = objects[d];
        week.entryCount = 5;
        FrameRecorder rec(test.run);
        RunUnlockPass(test.run, test.cycle, week);
        using F = Field;
        int base = 0; // the frame of the pass's first update
        for (const int tip : { 1, 2 })
        {
            SCOPED_TRACE("tip " + std::to_string(tip));
            const std::wstring text = L"Tips 「" + std::wstring(titles[tip]) + L"」\nを解放しました";
            const int n = static_cast<int>(text.size());
            const int loop = base + 1;
            Check(rec, loop,
                  { { 0, 60, F::Messages, 0 }, { 0, 60, F::Veil, -1 }, { 61, 4 * n + 239, F::Messages, 1 },
                    { 61, 4 * n + 180, F::Veil, -1 }, { 4 * n + 181, 4 * n + 239, F::Veil, 19, 4 } },
                  "unlock");
            for (int k = 0; k <= 4 * n + 239 && loop + k <= rec.last(); ++k)
                EXPECT_EQ(rec.seen[loop + k].sounds,
                          k == 61 ? std::vector<std::string>{ "seGetTips" } : std::vector<std::string>{})
                    << "frame " << k;
            ASSERT_LE(loop + 4 * n + 180, rec.last());
            const Shown& whole = rec.seen[loop + 4 * n + 180].messages.at(0);
            EXPECT_EQ(whole.text, text);
            const Rect region = test.cycle.uiFont(String(text.c_str())).region(whole.at, 1.0);
            EXPECT_NEAR(region.x + region.w / 2.0, 360, 1.0);
            EXPECT_NEAR(region.y + region.h / 2.0, 288, 1.0);
            base = loop + 4 * n + 240;
        }
        EXPECT_EQ(rec.last(), base - 1) << "the second pass's last frame ends the record";
        for (int32 i = 0; i < TipCount; ++i)
            EXPECT_EQ(test.run.tipFlags.ids[i], i == 1 || i == 2 ? 1 : 0) << "tip " << i;
        std::ifstream save("Save/savedata.bin", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(save)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), 40u);
        for (int32 i = 0; i < TipCount; ++i)
            EXPECT_EQ(bytes[4 * i], i == 1 || i == 2 ? 1 : 0) << "saved tip " << i;
    });
}

// The neighbour's night: when the room has come back (step 22 at t = 1) the neighbour stands at
// (3.0, 1.0), invisible-tinted, 36 frames a step, its height offset −0.4 × 32 × the scale, in
// row 4, and seNeighbor plays; the door opens; then it walks to the cell (1, 2), where it stands
// 0.47 to the left in row 0, column 3, its height offset −0.55 × 32 × the scale.
TEST_F(WeekTimingTest, TheNeighbourEntersAt3_1AndWalksToTheCell1_2AtItsOwnPace)
{
    tracedUndrawn([] {
        TestRoom test;
        Room& room = *test.room;
        room.day = 3;
        room.startDay();
        room.chosenObjects.ids[4] = Bed;
        room.routineStep = 22;
        room.timer = 2;
        FrameRecorder rec(room);
        rec.update();
        ASSERT_EQ(room.framePass(), RoomPass::Continue);
        rec.update();
        ASSERT_EQ(room.routineStep, 23);
        EXPECT_EQ(rec.seen[1].sounds, std::vector<std::string>{ "seNeighbor" });
        EXPECT_TRUE(room.neighbour.visible);
        EXPECT_DOUBLE_EQ(room.neighbour.position.x, 3.0);
        EXPECT_DOUBLE_EQ(room.neighbour.position.y, 1.0);
        EXPECT_EQ(room.neighbour.tint.a, 0);
        EXPECT_DOUBLE_EQ(room.neighbour.framesPerStep, 36.0);
        EXPECT_DOUBLE_EQ(room.neighbour.heightOffset, -0.4 * 32 * 3);
        EXPECT_EQ(room.neighbour.frame.y / room.neighbour.frame.h, 4);
        EXPECT_EQ(room.timer, 155);
        // Step 24 ends with the walk's start; the walk ends at (1, 2).
        int frames = 0;
        while (room.routineStep < 25 && frames++ < 400)
            room.framePass();
        ASSERT_EQ(room.routineStep, 25);
        EXPECT_EQ(room.neighbour.frame.y / room.neighbour.frame.h, 2);
        EXPECT_TRUE(room.neighbour.isBusy()) << "the walk has begun";
        frames = 0;
        while (room.neighbour.isBusy() && frames++ < 3000)
            room.framePass();
        // Arrived at (1, 2) in this frame: 0.47 to the left, bent over the bed.
        EXPECT_EQ(room.routineStep, 26);
        EXPECT_NEAR(room.neighbour.position.x, 1.0 - 0.47, 1e-9);
        EXPECT_DOUBLE_EQ(room.neighbour.position.y, 2.0);
        EXPECT_EQ(room.neighbour.frame.y / room.neighbour.frame.h, 0);
        EXPECT_EQ(Room::Column(room.neighbour), 3);
        EXPECT_DOUBLE_EQ(room.neighbour.heightOffset, -0.55 * 32 * 3);
        EXPECT_EQ(room.timer, 396);
        EXPECT_GT(frames, 36) << "at 36 frames a step, the walk takes more than one step's time";
    });
}
