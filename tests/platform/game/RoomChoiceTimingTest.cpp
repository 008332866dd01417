// The room while the player chooses, on the game's own frame loop: the glitter over the objects
// on offer, the log button and the diary log it opens, the calendar card under the pointer, the
// date label of every room frame and the main window's next mark. Every frame is recorded with
// the texts, pictures, veils and effects it drew, and held to tables of spans derived by hand.
#include "tests/platform/game/GameTrace.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/runtime/window/Window.hpp"
#include "game/IdList.hpp"

#include <algorithm>
#include <iterator>
#include <map>

using namespace zarn;
using namespace zarn::test;
using namespace zarn::game;

namespace
{
    class RoomChoiceTimingTest : public GameTraceTest
    {
    };

    const Color TextColour(237, 226, 209, 255);

    // The room as it stood after a frame.
    struct After
    {
        bool effectsPaused = false;
        bool logRequested = false;
    };

    // The player of a trace: the press of each frame (else the pointer resting at `pointer`),
    // changes made to the room after a frame, and the room's state after every frame.
    class Player
    {
    public:
        Player(FrameRecorder& rec, Room& room) : m_room(room)
        {
            rec.player = [this](int f) { return next(f); };
        }

        std::map<int, Press> press;
        Point pointer{ 4, 4 };
        std::map<int, std::function<void()>> change; // run after frame f
        std::vector<After> after;                    // after[f]: after frame f

        void click(int f, Point at) { press[f] = Press{ true, {}, at }; }
        // Q in frame f and yes in the dialog's next frame: the room's loop ends with frame f. A
        // room still running after that (a log that has not ended) is clicked on and asked to
        // quit until it does, so that a fault ends the trace instead of hanging it.
        void leaveAt(int f)
        {
            press[f] = Press{ false, { 'Q' } };
            press[f + 1] = Press{ false, { 'Z' } };
            m_limit = f + 1;
        }

    private:
        Press next(int f)
        {
            after.push_back({ g_engine->effect->isPaused(m_room.effects.id()), m_room.logRequested });
            const auto changed = change.find(f - 1);
            if (changed != change.end())
                changed->second();
            const auto found = press.find(f);
            if (found != press.end())
                return found->second;
            if (m_limit > 0 && f > m_limit)
                return (f - m_limit) % 2 == 1 ? Press{ true, { 'Q' } } : Press{ false, { 'Z' } };
            return Press{ false, {}, pointer };
        }

        Room& m_room;
        int m_limit = 0;
    };

    // The first day with the child asking what to do: the choice runs in every frame.
    void StartChoosing(Room& room, int day = 0)
    {
        room.day = day - 1;
        room.startDay();
        room.child.visible = true;
        room.choosing = true;
    }

    std::vector<const TextDrawn*> TextsOf(const Seen& s, const std::wstring& text)
    {
        std::vector<const TextDrawn*> found;
        for (const TextDrawn& t : s.texts)
            if (t.text == text)
                found.push_back(&t);
        return found;
    }

    std::vector<const EffectAdded*> Glitters(const Seen& s)
    {
        std::vector<const EffectAdded*> found;
        for (const EffectAdded& e : s.effects)
            if (e.kind == "glitter")
                found.push_back(&e);
        return found;
    }

    std::vector<const PictureDrawn*> PicturesOf(const Seen& s, uint32 texture)
    {
        std::vector<const PictureDrawn*> found;
        for (const PictureDrawn& p : s.pictures)
            if (p.texture == texture)
                found.push_back(&p);
        return found;
    }

    // A page of n lines, paragraphs of three lines with an empty line after each, as the diary's
    // pages are written.
    TextDocument PageOfLines(int n)
    {
        TextDocument page;
        for (int i = 0; i < n; ++i)
            page.lines[i] = i % 4 == 3 ? String() : L"行" + Format(i);
        page.lineCount = n;
        return page;
    }

    // The calendar's hover area's hit rectangle: the radio as the week begins, 0.33 further down,
    // raised 0.09·H, 33 × 36, depth 0.
    Rect CalendarHoverArea(const Room& room)
    {
        RoomObject area = MakeRoomObjects(3)[Radio];
        area.position.y += 0.33;
        area.heightOffset = -0.09 * 576;
        area.frame.w = 33;
        area.frame.h = 36;
        area.depth = 0;
        return area.hitRect(room.grid);
    }
}

// The glitter: in each frame whose animation count is a multiple of 180 (0 after 3599 included),
// one glitter per entry of the first seven of the day's offer that is not 0 and whose object is
// visible, in the offer's order, at the centre of the object's hit rectangle, opaque white, of
// size 3/3.0, into the room's effect group; no other frame and no frame outside the choice adds
// one. The count starts at 3590, so that frames 10 and 190 are the counts 0 and 180.
TEST_F(RoomChoiceTimingTest, TheOfferGlittersEvery180FramesOverItsFirstSevenVisibleObjects)
{
    struct Case
    {
        const char* name;
        int day;
        std::vector<int32> offer; // empty: the day's own
        int hidden;               // an object made invisible, 0 none
        int chosen;               // the object already chosen today, 0 none
        bool choosing;
        std::vector<int32> glitters; // the objects marked, in order
    };
    const Case cases[] = {
        { "the first day", 0, {}, 0, 0, true, { Radio, Shelf, WasteBin, Bed, SchoolBag, Closet } },
        { "an entry taken", 0, { Radio, Shelf, 0, Bed, SchoolBag, Closet }, 0, 0, true,
          { Radio, Shelf, Bed, SchoolBag, Closet } },
        { "the shelf hidden", 0, {}, Shelf, 0, true, { Radio, WasteBin, Bed, SchoolBag, Closet } },
        { "eight on offer", 0, { Radio, Shelf, WasteBin, Bed, SchoolBag, Closet, Mirror, Diary }, 0, 0, true,
          { Radio, Shelf, WasteBin, Bed, SchoolBag, Closet, Mirror } },
        { "the seventh day", 6, {}, 0, 0, true, { Diary } },
        { "the routine", 0, {}, 0, 0, false, {} },
        { "the scene of the radio", 0, {}, 0, Radio, true, {} },
    };
    traced([&] {
        ObservingEffects effects;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            TestRoom test;
            Room& room = *test.room;
            StartChoosing(room, c.day);
            room.choosing = c.choosing;
            room.chosenObjects.ids[room.day] = c.chosen;
            if (!c.offer.empty())
            {
                room.dayOptions.clear();
                for (size_t k = 0; k < c.offer.size(); ++k)
                    room.dayOptions.ids[k] = c.offer[k];
                room.dayOptions.entryCount = static_cast<int32>(c.offer.size());
            }
            if (c.hidden != 0)
                room.object(c.hidden).visible = false;
            room.animation = 3590;
            std::vector<Point> want;
            for (int32 id : c.glitters)
                want.push_back(room.object(id).hitRect(room.grid).center());

            FrameRecorder rec(room);
            Player player(rec, room);
            player.leaveAt(196);
            ASSERT_EQ(room.runRoom(), RoomPass::LeaveWeek);
            ASSERT_EQ(rec.last(), 196);
            Check(rec, 0, { { 1, 9, Field::Animation, 3591, 1 }, { 10, 195, Field::Animation, 0, 1 } }, "count");
            for (int f = 1; f <= 195; ++f)
            {
                const std::vector<const EffectAdded*> added = Glitters(rec.seen[f]);
                const size_t expected = f == 10 || f == 190 ? want.size() : 0;
                ASSERT_EQ(added.size(), expected) << "frame " << f;
                for (size_t k = 0; k < added.size(); ++k)
                {
                    const EffectAdded& g = *added[k];
                    EXPECT_EQ(g.group, room.effects.id()) << "frame " << f << ", glitter " << k;
                    EXPECT_EQ(g.at, Vec2(want[k].x, want[k].y)) << "frame " << f << ", glitter " << k;
                    EXPECT_EQ(g.colour, Color(255, 255, 255, 255)) << "frame " << f << ", glitter " << k;
                    EXPECT_DOUBLE_EQ(g.size, 1.0) << "frame " << f << ", glitter " << k;
                    EXPECT_TRUE(g.accepted) << "frame " << f << ", glitter " << k << ": the group runs";
                }
            }
        }
    });
}

// The log button: "ログ" in the small font, centred on (W·7/8, 0, W/6, H/14) = (630, 0, 120, 41),
// in the text colour at alpha 155, in every frame of the choice and in no other; a click on it
// asks for the log only while the player chooses, not in the routine nor in the scene after.
TEST_F(RoomChoiceTimingTest, TheLogButtonShowsAndAnswersOnlyWhileThePlayerChooses)
{
    struct Case
    {
        const char* name;
        bool choosing;
        int chosen;
        bool button; // drawn and answering
    };
    const Case cases[] = {
        { "the choice", true, 0, true },
        { "the routine", false, 0, false },
        { "the scene of the doll", true, Bed, false },
    };
    const Point onButton{ 690, 20 };
    traced([&] {
        ObservingFont font;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            TestRoom test;
            Room& room = *test.room;
            StartChoosing(room);
            room.choosing = c.choosing;
            room.chosenObjects.ids[0] = c.chosen;
            const Rect small = test.cycle.smallFont(L"ログ").region();
            FrameRecorder rec(room);
            Player player(rec, room);
            player.pointer = onButton;
            player.click(3, onButton);
            player.leaveAt(4); // before the log asked for in frame 3 begins
            ASSERT_EQ(room.runRoom(), RoomPass::LeaveWeek);
            ASSERT_EQ(rec.last(), 4);
            for (int f = 1; f <= 3; ++f)
            {
                const std::vector<const TextDrawn*> shown = TextsOf(rec.seen[f], L"ログ");
                ASSERT_EQ(shown.size(), c.button ? 1u : 0u) << "frame " << f;
                EXPECT_EQ(player.after[f].logRequested, c.button && f == 3) << "frame " << f;
                if (shown.empty())
                    continue;
                const TextDrawn& t = *shown[0];
                EXPECT_NEAR(t.rect.x + t.rect.w / 2, 630 + 120 / 2.0, 1.0) << "frame " << f;
                EXPECT_NEAR(t.rect.y + t.rect.h / 2, 41 / 2.0, 1.0) << "frame " << f;
                EXPECT_NEAR(t.rect.w, small.w, 1.0) << "frame " << f << ": the small font";
                EXPECT_NEAR(t.rect.h, small.h, 1.0) << "frame " << f << ": the small font";
                EXPECT_EQ(t.colour, Color(237, 226, 209, 155)) << "frame " << f;
            }
        }
    });
}

// The diary log, opened by a click on the log button in frame 3: the frame is asked for in the
// next pass and taken in the one after, whose room is the last frame before the log; from then
// on each frame shows the captured frame at (0, 0) in white, the veil (v·190)/255 and the page
// centred on the centre in the text colour at alpha a. a climbs by 10 from 0 while the log is
// asked for and falls by 10 after a click; v follows a upwards (a climbs to 260 before it is held
// at 255, so v ends at 265: 260 when first held, 265 when a is 255 + 10 once more); on the last
// page, once shown fully, v falls with a. A page is over when a falls below 0, 25 frames after a
// click on a page shown fully. P = (n + 1)/16 + 1 pages for n line feeds; page 0 begins with the
// date of the 24th + d and the weekday of d + 6. Q in the log asks nothing. The room's effects
// stand still through the log, the frame that ends it has resumed them, and the log button asks
// for the log again.
TEST_F(RoomChoiceTimingTest, TheDiaryLogFadesEachPageInAndOutOverTheCapturedFrame)
{
    // Over the page frames from … to: a = a0 + da·(j − from), v = v0 + dv·(j − from).
    struct Stretch
    {
        int from, to;
        int a0, da;
        int v0, dv;
    };
    struct Page
    {
        int click; // the page frame with the click
        int frames;
        std::vector<Stretch> stretches;
    };
    struct Case
    {
        const char* name;
        int day;
        int lines; // the page's line feeds
        const wchar_t* date;
        std::vector<Page> pages;
    };
    // A page shown fully and clicked on in its frame k: a climbs over frames 1 … 26 (0 … 250),
    // stands at 255 until k, falls from 245 over k + 1 … k + 25.
    const Case cases[] = {
        { "one page on the first day", 0, 14, L"12月24日　日曜日",
          { { 30, 55, { { 1, 26, 0, 10, 0, 10 }, { 27, 27, 255, 0, 260, 0 }, { 28, 30, 255, 0, 265, 0 },
                        { 31, 55, 245, -10, 245, -10 } } } } },
        { "two pages on the fourth day", 3, 15, L"12月27日　水曜日",
          { { 30, 55, { { 1, 26, 0, 10, 0, 10 }, { 27, 27, 255, 0, 260, 0 }, { 28, 30, 255, 0, 265, 0 },
                        { 31, 55, 245, -10, 265, 0 } } },
            { 27, 52, { { 1, 26, 0, 10, 265, 0 }, { 27, 27, 255, 0, 265, 0 }, { 28, 52, 245, -10, 245, -10 } } } } },
        // A click on the first page at a = 90 turns it back (it was not shown fully; v stays 90):
        // from 80 it is gone after frame 19, which draws a = 0. The next page climbs under v = 90
        // until a passes it.
        { "three pages on the seventh day, the first turned early", 6, 31, L"12月30日　土曜日",
          { { 10, 19, { { 1, 10, 0, 10, 0, 10 }, { 11, 19, 80, -10, 90, 0 } } },
            { 40, 65, { { 1, 10, 0, 10, 90, 0 }, { 11, 26, 100, 10, 100, 10 }, { 27, 27, 255, 0, 260, 0 },
                        { 28, 40, 255, 0, 265, 0 }, { 41, 65, 245, -10, 265, 0 } } },
            { 28, 53, { { 1, 26, 0, 10, 265, 0 }, { 27, 28, 255, 0, 265, 0 }, { 29, 53, 245, -10, 245, -10 } } } } },
    };
    const Point onButton{ 690, 20 };
    traced([&] {
        ObservingFont font;
        ObservingRenderer renderer;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            TestRoom test;
            Room& room = *test.room;
            StartChoosing(room, c.day);
            room.diary = PageOfLines(c.lines);
            // The pages: the date line, then the document's pages of P, page by page.
            const int P = static_cast<int>(c.pages.size());
            std::vector<std::wstring> texts(P);
            {
                TextDocument copy = room.diary;
                texts[0] = std::wstring(c.date) + L"\n";
                for (int i = 0; i < P && copy.cursor < copy.lineCount; ++i)
                {
                    const String page = copy.pages(P);
                    texts[i] += std::wstring(page.begin(), page.end());
                }
                ASSERT_EQ(copy.cursor, copy.lineCount) << "the pages hold the whole document";
            }

            const int logStart = 6; // the log's first frame: clicked in 3, asked for in 4, taken in 5
            std::vector<int> pageStart{ logStart };
            for (const Page& p : c.pages)
                pageStart.push_back(pageStart.back() + p.frames);
            const int logEnd = pageStart.back() - 1; // the last page's last frame
            FrameRecorder rec(room);
            Player player(rec, room);
            player.pointer = onButton;
            player.click(3, onButton);
            for (int i = 0; i < P; ++i)
                player.click(pageStart[i] + c.pages[i].click - 1, Point{ 4, 4 });
            player.press[logStart + 14] = Press{ false, { 'Q' }, onButton }; // the log runs its own loop
            player.click(logEnd + 5, onButton);
            player.leaveAt(logEnd + 6);
            ASSERT_EQ(room.runRoom(), RoomPass::LeaveWeek);
            ASSERT_EQ(rec.last(), logEnd + 6);

            const uint32 captured = room.captured.texture().id();
            const Size window = Window::Size(); // the frame captured is the whole client area
            for (int f = 1; f <= logEnd + 5; ++f)
            {
                const bool inLog = f >= logStart && f <= logEnd;
                EXPECT_EQ(PicturesOf(rec.seen[f], captured).size(), inLog ? 1u : 0u) << "frame " << f;
                EXPECT_EQ(player.after[f].effectsPaused, f >= logStart - 1 && f < logEnd) << "frame " << f;
                const std::vector<const TextDrawn*> button = TextsOf(rec.seen[f], L"ログ");
                EXPECT_EQ(button.size(), f < logStart - 1 || f >= logEnd ? 1u : 0u)
                    << "frame " << f << ": the button is drawn by the pass the log runs in, after it";
            }
            for (int i = 0; i < P; ++i)
            {
                SCOPED_TRACE("page " + std::to_string(i));
                const Page& page = c.pages[i];
                int covered = 0;
                for (const Stretch& s : page.stretches)
                {
                    for (int j = s.from; j <= s.to; ++j)
                    {
                        ++covered;
                        const int f = pageStart[i] + j - 1;
                        const Seen& seen = rec.seen[f];
                        const int a = s.a0 + s.da * (j - s.from), v = s.v0 + s.dv * (j - s.from);
                        EXPECT_EQ(seen.veils, std::vector<int>{ v * 190 / 255 }) << "page frame " << j;
                        const std::vector<const PictureDrawn*> frame = PicturesOf(seen, captured);
                        ASSERT_EQ(frame.size(), 1u) << "page frame " << j;
                        EXPECT_EQ(frame[0]->textureSize, window);
                        EXPECT_EQ(frame[0]->left(), 0.0) << "page frame " << j;
                        EXPECT_EQ(frame[0]->top(), 0.0) << "page frame " << j;
                        EXPECT_EQ(frame[0]->width(), window.width) << "page frame " << j;
                        EXPECT_EQ(frame[0]->height(), window.height) << "page frame " << j;
                        EXPECT_EQ(frame[0]->colour, Color(255, 255, 255, 255)) << "page frame " << j;
                        std::vector<const TextDrawn*> shown;
                        for (const TextDrawn& t : seen.texts)
                            if (t.text != L"ログ")
                                shown.push_back(&t);
                        ASSERT_EQ(shown.size(), a > 0 ? 1u : 0u) << "page frame " << j << ": the page alone";
                        if (a == 0)
                            continue;
                        EXPECT_EQ(shown[0]->text, texts[i]) << "page frame " << j;
                        EXPECT_EQ(shown[0]->colour, WithAlpha(TextColour, a)) << "page frame " << j;
                        EXPECT_NEAR(shown[0]->rect.x + shown[0]->rect.w / 2, 360, 1.0) << "page frame " << j;
                        EXPECT_NEAR(shown[0]->rect.y + shown[0]->rect.h / 2, 288, 1.0) << "page frame " << j;
                    }
                }
                EXPECT_EQ(covered, page.frames);
            }
            // After the log: the room again, the button asking once more.
            EXPECT_EQ(Veil(rec.seen[logEnd + 1]), -1);
            EXPECT_FALSE(player.after[logEnd + 4].logRequested);
            EXPECT_TRUE(player.after[logEnd + 5].logRequested) << "the button works again";
        }
    });
}

// The page count: P = (n + 1)/16 + 1 for n line feeds, each page shown once, whole.
TEST_F(RoomChoiceTimingTest, TheLogHasOnePagePerSixteenLinesCountedFromItsLineFeeds)
{
    struct Case
    {
        int lines;
        int pages;
    };
    const Case cases[] = { { 0, 1 }, { 14, 1 }, { 15, 2 }, { 30, 2 }, { 31, 3 }, { 47, 4 } };
    const Point onButton{ 690, 20 };
    traced([&] {
        ObservingFont font;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.lines) + " line feeds");
            TestRoom test;
            Room& room = *test.room;
            StartChoosing(room);
            room.diary = PageOfLines(c.lines);
            FrameRecorder rec(room);
            Player player(rec, room);
            player.pointer = onButton;
            player.click(3, onButton);
            // Each page is clicked on once shown fully: 55 frames a page.
            for (int i = 0; i < 6; ++i)
                player.click(6 + 55 * i + 29, Point{ 4, 4 });
            const int end = 6 + 55 * c.pages - 1;
            player.leaveAt(end + 2);
            ASSERT_EQ(room.runRoom(), RoomPass::LeaveWeek);
            ASSERT_EQ(rec.last(), end + 2);
            // The page of each page's second frame (alpha 10), and the same page through its frames.
            std::vector<std::wstring> shown;
            for (int i = 0; i < c.pages; ++i)
            {
                for (int j = 2; j <= 54; ++j)
                {
                    const TextDrawn* page = nullptr;
                    for (const TextDrawn& t : rec.seen[6 + 55 * i + j - 1].texts)
                        if (t.text != L"ログ")
                            page = &t;
                    ASSERT_NE(page, nullptr) << "page " << i << ", frame " << j;
                    if (j == 2)
                        shown.push_back(page->text);
                    EXPECT_EQ(page->text, shown.back()) << "page " << i << ", frame " << j;
                }
            }
            for (size_t i = 1; i < shown.size(); ++i)
                EXPECT_NE(shown[i], shown[i - 1]) << "page " << i << " is a page of its own";
            EXPECT_EQ(shown.at(0).rfind(L"12月24日　日曜日\n", 0), 0u);
            EXPECT_TRUE(rec.seen[end + 1].veils.empty()) << "the log is over after its last page";
            EXPECT_FALSE(player.after[end + 1].effectsPaused);
        }
    });
}

// The calendar card: while the pointer rests on the calendar's hover area, the card fades in by
// 1/20 a frame (fadeIn 2/20, draw 1/20 down), and it fades out by 1/20 a frame after; it is drawn
// in every frame of the choice, centred on the centre, its picture of the window's size scaled by
// the window scale. Twenty frames away first let its alpha sink to -0.75: the fade-in shows
// nothing for its first 14 frames (0 in the 14th), then 0.05 … 1 (held at 1 from the 34th); the
// fade-out draws 0.95 down to 0.05 and nothing from the 20th frame on.
TEST_F(RoomChoiceTimingTest, TheCalendarCardFadesInUnderThePointerAndOutAfterIt)
{
    traced([&] {
        ObservingRenderer renderer;
        TestRoom test;
        Room& room = *test.room;
        StartChoosing(room);
        const Point on = CalendarHoverArea(room).center();
        FrameRecorder rec(room);
        Player player(rec, room);
        for (int f = 21; f <= 60; ++f)
            player.press[f] = Press{ false, {}, on };
        player.leaveAt(90);
        ASSERT_EQ(room.runRoom(), RoomPass::LeaveWeek);
        ASSERT_EQ(rec.last(), 90);
        const uint32 card = room.calendar.texture.id();
        for (int f = 1; f <= 89; ++f)
        {
            double want = 0.0; // the alpha drawn; none at 0 or below
            if (f > 20 && f <= 60)
                want = std::min(1.0, -0.70 + 0.05 * (f - 20));
            else if (f > 60)
                want = 1.0 - 0.05 * (f - 60);
            std::vector<const PictureDrawn*> shown;
            for (const PictureDrawn* p : PicturesOf(rec.seen[f], card))
                if (p->colour.a > 0)
                    shown.push_back(p);
            ASSERT_EQ(shown.size(), want > 1e-9 ? 1u : 0u) << "frame " << f;
            if (shown.empty())
                continue;
            const PictureDrawn& p = *shown[0];
            EXPECT_EQ(p.textureSize, Size(720, 576)) << "frame " << f;
            EXPECT_NEAR(p.centre().x, 360, 0.5) << "frame " << f;
            EXPECT_NEAR(p.centre().y, 288, 0.5) << "frame " << f;
            EXPECT_NEAR(p.width(), 3 * 720, 0.5) << "frame " << f;
            EXPECT_NEAR(p.height(), 3 * 576, 0.5) << "frame " << f;
            EXPECT_EQ(Color(p.colour.r, p.colour.g, p.colour.b, 255), Color(255, 255, 255, 255)) << "frame " << f;
            // The alpha is a sum of doubles: a step may fall a hair short of its value.
            EXPECT_NEAR(p.colour.a, static_cast<int>(want * 255 + 1e-9), 1) << "frame " << f;
        }
    });
}

// The card's picture: the window's size in the background colour at alpha 180, with the calendar
// pasted on its middle (each half of the difference truncated), its colour channels multiplied by
// 205/255 and its alpha kept; at both window sizes.
TEST_F(RoomChoiceTimingTest, TheCalendarCardIsTheDimmedCalendarOnAVeilOfTheWholeWindow)
{
    traced([] {
        TestRoom test;
        const Image calendar = ArchiveImage(test.run, L"Assets/calendar.png");
        ASSERT_GT(calendar.width(), 0u);
        const int cw = static_cast<int>(calendar.width()), ch = static_cast<int>(calendar.height());
        for (const Size window : { Size(720, 576), Size(480, 384) })
        {
            const int W = static_cast<int>(window.width), H = static_cast<int>(window.height);
            SCOPED_TRACE(std::to_string(W) + " × " + std::to_string(H));
            const Image card = MakeCalendarCard(test.run, W, H);
            ASSERT_EQ(card.width(), window.width);
            ASSERT_EQ(card.height(), window.height);
            const int x0 = (W - cw) / 2, y0 = (H - ch) / 2;
            int wrong = 0;
            for (int y = 0; y < H && wrong < 5; ++y)
                for (int x = 0; x < W && wrong < 5; ++x)
                {
                    const Color got = card.at(x, y);
                    const bool onCalendar = x >= x0 && x < x0 + cw && y >= y0 && y < y0 + ch;
                    if (!onCalendar)
                    {
                        if (got != Color(10, 25, 44, 180))
                        {
                            ADD_FAILURE() << "veil pixel (" << x << ", " << y << ")";
                            ++wrong;
                        }
                        continue;
                    }
                    const Color src = calendar.at(x - x0, y - y0);
                    const auto dimmed = [](int value, int source) { return std::abs(value - source * 205 / 255) <= 1; };
                    if (!dimmed(got.r, src.r) || !dimmed(got.g, src.g) || !dimmed(got.b, src.b) || got.a != src.a)
                    {
                        ADD_FAILURE() << "calendar pixel (" << x << ", " << y << ")";
                        ++wrong;
                    }
                }
        }
    });
}

// The hover area's hit rectangle, corner by corner: each inner corner pixel starts the fade-in
// (the card drawn at 0.1 in that frame), each pixel just outside does not; outside the choice the
// card is not drawn at all. The alpha is put back to 0 between the points, as a day's start does.
TEST_F(RoomChoiceTimingTest, TheCalendarAnswersToItsHoverAreaOnlyAndOnlyWhileChoosing)
{
    traced([&] {
        ObservingRenderer renderer;
        TestRoom test;
        Room& room = *test.room;
        StartChoosing(room);
        const Rect r = CalendarHoverArea(room);
        const struct
        {
            Point at;
            bool inside;
        } points[] = {
            { { r.x, r.y }, true },
            { { r.x + r.w - 1, r.y }, true },
            { { r.x, r.y + r.h - 1 }, true },
            { { r.x + r.w - 1, r.y + r.h - 1 }, true },
            { { r.x - 1, r.y }, false },
            { { r.x + r.w, r.y + r.h - 1 }, false },
            { { r.x, r.y - 1 }, false },
            { { r.x + r.w - 1, r.y + r.h }, false },
        };
        const int count = static_cast<int>(std::size(points));
        FrameRecorder rec(room);
        Player player(rec, room);
        for (int k = 0; k < count; ++k)
        {
            player.press[2 * k + 1] = Press{ false, {}, points[k].at };
            player.change[2 * k + 2] = [&room] { room.calendar.alpha = 0.0; };
        }
        // The routine: the pointer on the calendar draws no card.
        const int routine = 2 * count + 1;
        player.change[routine - 1] = [&room] { room.calendar.alpha = 0.0; room.choosing = false; };
        for (int f = routine; f <= routine + 4; ++f)
            player.press[f] = Press{ false, {}, r.center() };
        player.leaveAt(routine + 5);
        ASSERT_EQ(room.runRoom(), RoomPass::LeaveWeek);
        const uint32 card = room.calendar.texture.id();
        for (int k = 0; k < count; ++k)
        {
            const std::vector<const PictureDrawn*> shown = PicturesOf(rec.seen[2 * k + 1], card);
            ASSERT_EQ(shown.size(), points[k].inside ? 1u : 0u)
                << "pointer at " << points[k].at.x << ", " << points[k].at.y;
            if (points[k].inside)
            {
                EXPECT_EQ(shown[0]->colour.a, 25) << "pointer at " << points[k].at.x << ", " << points[k].at.y;
            }
        }
        for (int f = routine; f <= routine + 4; ++f)
            EXPECT_TRUE(PicturesOf(rec.seen[f], card).empty()) << "routine frame " << f - routine;
    });
}

// The date label: the day's date (the 25th + d, the weekday of d + 7) in the small font, its
// top-left at (0.02·W, 0.96·H) = (14.4, 552.96), in the date colour (105, 95, 111), in every frame
// of the room: the routine, the choice, the scene after it and the day's closing fade.
TEST_F(RoomChoiceTimingTest, TheDateLabelShowsTheDayInEveryRoomFrame)
{
    struct Case
    {
        int day;
        const wchar_t* date;
        int object; // the object chosen in frame 21
    };
    const Case cases[] = {
        { 0, L"12月25日　月曜日", Radio },
        { 3, L"12月28日　木曜日", Closet },
        { 6, L"12月31日　日曜日", Diary },
    };
    traced([&] {
        ObservingFont font;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.date);
            TestRoom test;
            Room& room = *test.room;
            StartChoosing(room, c.day);
            room.choosing = false;
            const Rect small = test.cycle.smallFont(c.date).region();
            FrameRecorder rec(room);
            Player player(rec, room);
            player.change[10] = [&room] { room.choosing = true; };
            player.click(21, room.object(c.object).hitRect(room.grid).center());
            player.change[30] = [&room] { room.dayStatus = DayEndRequested; };
            player.leaveAt(41);
            ASSERT_EQ(room.runRoom(), RoomPass::LeaveWeek);
            ASSERT_EQ(rec.last(), 41);
            EXPECT_EQ(room.chosenObjects.ids[c.day], c.object);
            Check(rec, 0, { { 1, 30, Field::DayStatus, DayRunning }, { 31, 40, Field::DayStatus, DayClosing } },
                  "the day");
            for (int f = 1; f <= 40; ++f)
            {
                const std::vector<const TextDrawn*> label = TextsOf(rec.seen[f], c.date);
                ASSERT_EQ(label.size(), 1u) << "frame " << f;
                EXPECT_NEAR(label[0]->rect.x, 0.02 * 720, 0.5) << "frame " << f;
                EXPECT_NEAR(label[0]->rect.y, 0.96 * 576, 0.5) << "frame " << f;
                EXPECT_NEAR(label[0]->rect.h, small.h, 1.0) << "frame " << f << ": the small font";
                EXPECT_EQ(label[0]->colour, Color(105, 95, 111, 255)) << "frame " << f;
            }
        }
    });
}

// The main window's next mark, at (outer.x + outer.w - 46, outer.y + outer.h - 12) = (52 + 615 - 46,
// 69 + 91 - 12) in the text colour (bobbing down by up to 3): only when the window has a text, the
// timer is 0, and either no choice is open or today's object is chosen.
TEST_F(RoomChoiceTimingTest, TheNextMarkWaitsForTheTimerAndTheChoice)
{
    struct Case
    {
        const wchar_t* text;
        int timer; // after the frame's decrease
        bool choosing;
        int chosen;
        bool mark;
    };
    const Case cases[] = {
        { L"おはよう", 0, false, 0, true },  { L"", 0, false, 0, false },        { L"おはよう", 1, false, 0, false },
        { L"おはよう", 0, true, 0, false },  { L"おはよう", 0, true, Radio, true }, { L"おはよう", 7, true, Radio, false },
        { L"", 0, true, Radio, false },
    };
    traced([&] {
        ObservingRenderer renderer;
        TestRoom test;
        test.cycle.message.mark = zarn::Polygon({ Vec2(0, 0), Vec2(20, 0), Vec2(10, 10) });
        Room& room = *test.room;
        room.startDay();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string("timer ") + std::to_string(c.timer) + (c.choosing ? ", choosing" : "")
                         + ", chosen " + std::to_string(c.chosen) + (c.text[0] ? "" : ", no text"));
            room.message().clear();
            room.message().setText(c.text);
            room.message().typed = static_cast<int32>(room.message().text.length()) * room.message().speed;
            room.timer = c.timer;
            room.choosing = c.choosing;
            room.chosenObjects.ids[0] = c.chosen;
            g_shapesDrawn.clear();
            room.drawMessage();
            const std::vector<const ShapeDrawn*> marks = ShapesOf(g_shapesDrawn, ShapeDrawn::Kind::Polygon);
            ASSERT_EQ(marks.size(), c.mark ? 1u : 0u);
            if (!c.mark)
                continue;
            EXPECT_EQ(marks[0]->begin.x, 621.0f);
            EXPECT_GE(marks[0]->begin.y, 148.0f);
            EXPECT_LE(marks[0]->begin.y, 151.0f);
            EXPECT_EQ(marks[0]->colour, TextColour);
        }
        g_shapesDrawn.clear();
    });
}
