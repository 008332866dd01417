#pragma once
// The room of the week: its pictures, grid, furniture, the child and the neighbour, the day's
// state and the steps that run in the room's frame loop (the daily routine, the object scenes).

#include <array>

#include "engine/runtime/assets/Effect.hpp"
#include "game/FadingPicture.hpp"
#include "game/Game.hpp"
#include "game/RoomCharacter.hpp"
#include "game/RoomGrid.hpp"
#include "game/RoomObject.hpp"
#include "game/TextDocument.hpp"

namespace zarn::game
{
    // Object ids of the room.
    enum ObjectId : int32
    {
        NoObject = 0,
        Radio = 1,
        Diary = 2,
        Shelf = 3,
        WasteBin = 4,
        Bed = 5, // the bed with the doll
        SchoolBag = 6,
        Closet = 7,
        CDCase = 8,
        Mirror = 9,
        ObjectCount = 10,
    };

    // The day's state: running, end requested, closing fade, closed.
    enum DayStatus : int32
    {
        DayRunning = 0,
        DayEndRequested = 1,
        DayClosing = 2,
        DayClosed = 3,
    };

    inline constexpr int32 FurnitureRowHeight = 73;

    // How a pass of the room's frame loop, or the whole loop, ended.
    enum class RoomPass
    {
        Continue,  // the day goes on
        DayClosed, // the next day begins
        LeaveWeek, // back to the title, or the frame loop ended
        DiaryMissing, // the day's diary page could not be read
    };

    // Where the week goes after a day: the next day, or one of the endings.
    enum class WeekRoute
    {
        NextDay,
        FifthDayEnding,
        BadSequence,
        TrueEnding,
    };

    struct Room
    {
        Room(GameRun& run, Cycle& cycle);

        GameRun& run;
        Cycle& cycle;
        int32 s = 3; // the window scale
        int32 W = 0, H = 0, cx = 0, cy = 0;

        Texture furniture;
        Texture childSheet;
        Texture neighbourSheet;
        Texture roomPicture;
        FadingPicture calendar;
        Rect messageOuter, messageInner;
        RoomGrid grid;
        RoomCharacter child;
        RoomCharacter neighbour;
        Effect effects;
        MessageWindow second;
        int32 month = 12;
        IdList chosenObjects{ 40 };
        IdList dayOptions{ 40 };
        std::array<String, ObjectCount> names;
        std::array<RoomObject, ObjectCount> objects;
        RoomObject calendarArea;
        Rect logButton;
        bool logRequested = false;

        int32 day = -1;
        int32 dayStatus = DayRunning;
        bool choosing = false; // the choice flag
        int32 routineStep = 0;
        int32 sceneStep = 0;
        int32 timer = 0;
        int32 animation = 0; // 0 … 3599
        TextDocument diary;
        CapturedFrame captured;

        MessageWindow& message() { return cycle.message; }
        RoomObject& object(int32 id) { return objects[id]; }

        // Sprite rows and frame columns: furniture rows are 73 pixels high, the characters'
        // rows are their own frame height.
        static void SetColumn(RoomObject& o, int32 k) { o.frame.x = k * o.frame.w; }
        static void SetFurnitureRow(RoomObject& o, int32 r) { o.frame.y = FurnitureRowHeight * r; }
        static void SetCharacterRow(RoomObject& o, int32 r) { o.frame.y = r * o.frame.h; }
        static int32 Column(const RoomObject& o) { return o.frame.w != 0 ? o.frame.x / o.frame.w : 0; }

        // The main window at its place in the room; the mark when the text may be left.
        void drawMessage();
        void drawSecondWindow();

        // The start of the next day: the child, the day's counters, the furniture put back, the
        // choices of the seventh day.
        void startDay();
        // The grid's distances and blocks of this frame, and every sprite's depth.
        void upkeepGrid();

        // The route after the day that has just ended (day, -1 before the first).
        WeekRoute routeAfterDay() const;
        // The day's diary page and what the choice of the day before adds to it; false when a
        // file is missing.
        bool loadDiaryPage();
        // The date card of the day: drawn after 20 empty frames, ended early by a click.
        void dateCard();
        // One pass of the room's frame loop, run after System::Update: Q and its dialog, the
        // day's end, the timer, the characters, the drawing, the log, the day-end fade and the
        // routine, the choice or the scene.
        RoomPass framePass();
        // The room's frame loop of a day: the timer at 120, then one pass a frame until the day
        // closes or the week is left.
        RoomPass runRoom();
        // The next day: its start, its diary page, a second's wait, the date card, the room music
        // faded in when it is not playing, and the room's loop.
        RoomPass runDay();

        // One frame's steps.
        void routine();
        void scene(int32 id);
        void choice();
        void diaryLog();

        // Steps the routine and the scenes share, each true in the frame it is done. t is the
        // timer after this frame's decrease.
        // When t = 1: `step` (the routine's or the scene's) goes on to the next, the timer to newTimer.
        bool stepOnAtTimerEnd(int32& step, int32 newTimer)
        {
            if (timer != 1)
                return false;
            step += 1;
            timer = newTimer;
            return true;
        }
        // The timer held at 2 while who walks, so that the step after the walk acts at once;
        // true once the walk is over.
        bool arrived(const RoomCharacter& who)
        {
            timer = 2;
            return !who.isBusy();
        }
        // From t = 1 on, the main window's text: true when taken.
        bool showTextAtTimerEnd(const String& text) { return timer <= 1 && message().setText(text); }
        // A click, and the main window's text cleared: true when taken.
        bool clickedAndCleared() { return Clicked() && message().setText(L""); }
        // The child goes to bed: invisible, the bed in row 9, column 4 (the child in it); timer 80.
        void putChildToBed()
        {
            child.visible = false;
            SetFurnitureRow(object(Bed), 9);
            SetColumn(object(Bed), 4);
            timer = 80;
        }

        // The walk of the child to a cell.
        void walkChild(int32 x, int32 y) { child.walkTo(grid, x, y); }
    };

    // The furniture as every week begins, at the window scale s; the room's grid.
    std::array<RoomObject, ObjectCount> MakeRoomObjects(int32 s);
    RoomGrid MakeRoomGrid(int32 s, int32 centreY);
    // The calendar card's picture: the calendar on a veil of the whole W × H window.
    Image MakeCalendarCard(const GameRun& run, int32 W, int32 H);

    // The endings after the week, each followed by the unlock pass.
    void RunFifthDayEnding(Room& room);
    void RunBadSequence(Room& room);
    void RunTrueEnding(Room& room);
    // The true ending's staff roll (the roll scrolling up under its music, a click asking to skip
    // it), also run on its own by the tests.
    void RunStaffRoll(Room& room);
}
