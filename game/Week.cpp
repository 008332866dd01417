// The week: the room set up once, the start of every day (the diary page, the date card), and
// the room's frame loop with the choice of the day's object and the diary log.
#include "game/Room.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/graphics/renderer2d/ShapeDrawing.hpp"
#include "engine/runtime/window/MessageBox.hpp"
#include "engine/runtime/system/System.hpp"
#include "game/GameEffects.hpp"
#include "game/YesNoDialog.hpp"

#include <algorithm>

namespace zarn::game
{
    namespace
    {
        // One row of the room's furniture table, which MakeRoomObjects turns into a RoomObject.
        struct ObjectSetup
        {
            // Counts rows of the furniture sheet: it is multiplied by FurnitureRowHeight to give
            // the top of the frame, so two objects may share a picture row.
            int32 row;
            int32 frameWidth;
            double x, y;
            bool visible;
            // Whether upkeepGrid marks the object's cell as blocked; this counts only while the
            // object is visible.
            bool blocks;
        };

        // Index = object id; the closet's and the CD case's height offsets depend on the scale.
        constexpr ObjectSetup ObjectTable[ObjectCount] = {
            { 0, 33, 0.0, 2.0, false, true },
            { 0, 66, 7.65, 0.35, true, true },
            { 1, 66, 5.2, 3.76, true, true },
            { 2, 66, 5.9, 0.6, true, true },
            { 4, 33, 0.2, 5.0, true, true },
            { 5, 66, 0.03, 1.25, true, true },
            { 8, 33, 7.6, 7.0, true, true },
            { 6, 66, 6.7, 8.9, true, false },
            { 6, 66, 6.7, 8.9, false, false },
            { 3, 33, 1.48, 0.285, true, true },
        };

        // Indexed by object id, in step with ObjectTable. Entry 0 is empty because choice accepts
        // only ids above 0.
        const wchar_t* const ObjectNames[ObjectCount] = {
            L"", L"ラジオ", L"日記", L"棚", L"ゴミ箱", L"人形", L"ランドセル", L"押入れ", L"ＣＤケース", L"鏡",
        };
    }

    std::array<RoomObject, ObjectCount> MakeRoomObjects(int32 s)
    {
        std::array<RoomObject, ObjectCount> objects;
        for (int32 id = 0; id < ObjectCount; ++id)
        {
            const ObjectSetup& setup = ObjectTable[id];
            RoomObject& o = objects[id];
            o.position = Vec2(setup.x, setup.y);
            o.frame = Rect(0, FurnitureRowHeight * setup.row, setup.frameWidth, FurnitureRowHeight);
            o.tint = Color(255, 255, 255, 255);
            o.visible = setup.visible;
            o.blocks = setup.blocks;
            o.pixelSnap = true;
            o.heightOffset = 0.0;
        }
        objects[Shelf].heightOffset = 1.0;
        // At scale 2 this is -2 - 0.16438 * 73 * 2, about -26.
        objects[Closet].heightOffset = -s - 0.16438 * 73 * s;
        // The copy must follow the closet's height offset, since it replaces everything the table
        // gave the CD case. Tint and visible are then set again, so the case starts hidden and
        // fully transparent.
        objects[CDCase] = objects[Closet];
        objects[CDCase].tint = Color(255, 255, 255, 0);
        objects[CDCase].visible = false;
        Room::SetColumn(objects[Bed], 1);
        return objects;
    }

    RoomGrid MakeRoomGrid(int32 s, int32 centreY)
    {
        // The row is cut down to a whole number: a centreY of 240 gives 148.8, hence 148.
        RoomGrid grid(0.0, 11 * s, static_cast<int32>(0.62 * centreY));
        grid.drawScale = s;
        grid.depthMin = 10;
        grid.depthMax = 999;
        return grid;
    }

    Image MakeCalendarCard(const GameRun& run, int32 W, int32 H)
    {
        Image card(W, H, WithAlpha(run.backgroundColour, 180));
        const Image calendarPicture = ArchiveImage(run, L"Assets/calendar.png");
        // Half the space left over on each axis centres the picture: 400 pixels on a card 640 wide
        // start at 120.
        calendarPicture.pasteInto(card,
                                  Point{ (W - static_cast<int32>(calendarPicture.width())) / 2,
                                         (H - static_cast<int32>(calendarPicture.height())) / 2 },
                                  Color(205, 205, 205, 255));
        return card;
    }

    // The grid is built from the parameters rather than from s and cy, so it does not depend on
    // the order in which the members are declared.
    Room::Room(GameRun& run_, Cycle& cycle_)
        : run(run_)
        , cycle(cycle_)
        , s(run_.windowScale)
        , W(cycle_.W)
        , H(cycle_.H)
        , cx(cycle_.centre.x)
        , cy(cycle_.centre.y)
        , grid(MakeRoomGrid(run_.windowScale, cycle_.centre.y))
    {
        furniture = ArchiveTexture(run, L"Assets/furniture a1.png");
        childSheet = ArchiveTexture(run, L"Assets/character1.png");
        neighbourSheet = ArchiveTexture(run, L"Assets/neighbor/0315rinjin1.png");
        roomPicture = ArchiveTexture(run, L"Assets/room.png");

        calendar.texture = Texture(MakeCalendarCard(run, W, H));
        calendar.scale = s;

        messageOuter = Rect(static_cast<int32>(0.146 * cx), static_cast<int32>(0.24 * cy),
                            static_cast<int32>(1.71 * cx), static_cast<int32>(0.318 * cy));
        messageInner = messageOuter.stretched(-7);

        neighbour.frame = Rect(0, 0, 48, 32);
        child.visible = false;
        neighbour.visible = false;

        second.mark = cycle.message.mark;
        // The diary is kept out of the week's choices; startDay puts it in as the sole option on
        // day 6.
        dayOptions.clear();
        for (int32 id : { 1, 3, 4, 5, 6, 7 })
            dayOptions.add(id);
        for (int32 id = 0; id < ObjectCount; ++id)
            names[id] = ObjectNames[id];

        objects = MakeRoomObjects(s);

        // The calendar's hover area borrows the radio's place, so the objects must have been made
        // by now. The changes below touch the copy alone and leave the radio where it is.
        calendarArea = objects[Radio];
        calendarArea.position.y += 0.33;
        calendarArea.heightOffset = -0.09 * H;
        calendarArea.frame.w = 33;
        calendarArea.frame.h = 36;
        calendarArea.depth = 0;

        logButton = Rect((W * 7) / 8, 0, W / 6, H / 14);
    }

    void Room::drawMessage()
    {
        message().draw(cycle.uiFont, cx, messageInner.y + H / 80, run.textColour, true);
        // The mark waits for the timer and is held back while an object is still to be chosen,
        // because the text is then the question under the mouse and a click means choosing, not
        // reading on.
        if (!message().text.empty() && timer == 0 && (!choosing || chosenObjects.ids[day] != 0))
            message().drawNextMark(Point{ messageOuter.x + messageOuter.w - 46, messageOuter.y + messageOuter.h - 12 },
                                   run.textColour);
    }

    void Room::drawSecondWindow()
    {
        second.draw(cycle.uiFont, cx, messageInner.y + H / 80, run.textColour, true);
        const Rect& outer = messageOuter;
        second.drawNextMark(Point{ outer.x + outer.w - 46, outer.y + outer.h - 12 }, run.textColour);
    }

    // Runs once a frame while the day has no chosen object. A click stores the id under the day,
    // and from the next pass framePass calls scene with it instead of coming here.
    void Room::choice()
    {
        // A slot holding 0 is empty or used up; the range test also keeps the id within objects.
        const auto selectable = [&](int32 k) {
            const int32 id = dayOptions.ids[k];
            return id > 0 && id < ObjectCount && objects[id].visible;
        };
        // The counter wraps at 3600, a multiple of 180, so the glitter keeps its even rhythm
        // across the wrap.
        if (animation % 180 == 0)
        {
            for (int32 k = 0; k < 7; ++k)
            {
                if (!selectable(k))
                    continue;
                const Point centre = objects[dayOptions.ids[k]].hitRect(grid).center();
                effects.add<effGlitter>(centre.x, centre.y, Color(255, 255, 255, 255), s / 3.0);
            }
        }
        for (int32 k = 0; k < 7; ++k)
        {
            if (!selectable(k))
                continue;
            const int32 id = dayOptions.ids[k];
            if (!objects[id].hitRect(grid).mouseOver())
                continue;
            message().clear();
            message().setText(names[id] + L"を えらぶ？");
            // The text is set anew on each frame the mouse stays over the object, so typed is put
            // straight to its end value: 9 characters at a speed of 3 give 27.
            message().typed = static_cast<int32>(message().text.length()) * message().speed;
            if (Clicked())
            {
                message().clear();
                chosenObjects.ids[day] = id;
                chosenObjects.entryCount += 1;
                // Clearing the slot stops the same object from being offered again from this list
                // on a later day.
                dayOptions.ids[k] = 0;
            }
            // The first slot under the mouse wins, so a single click cannot choose two objects
            // whose rectangles overlap.
            break;
        }
        const Point logCentre = logButton.center();
        cycle.smallFont(L"ログ").drawAt(Vec2(logCentre.x, logCentre.y), WithAlpha(run.textColour, 155));
        // framePass tests this flag before it calls choice, so the log opens on the next pass.
        if (!logRequested && logButton.leftClicked())
            logRequested = true;
        if (calendarArea.hitRect(grid).mouseOver())
            calendar.fadeIn();
        calendar.draw(Vec2(cx, cy));
    }

    // Shows the diary over a still picture of the room in a frame loop of its own. Until the
    // picture can be taken it returns with logRequested still set, so framePass calls it again on
    // the next frame.
    void Room::diaryLog()
    {
        captured.request();
        if (!captured.take())
            return;
        effects.pause();
        const String all = diary.allText();
        const int32 lineFeeds = static_cast<int32>(std::count(all.begin(), all.end(), L'\n'));
        // Sixteen lines go to a page: 20 line feeds give 21 / 16 = 1 as the last index, hence two
        // pages.
        const int32 lastPage = (lineFeeds + 1) / 16;
        const int32 pageCount = lastPage + 1;
        // Paging moves the cursor, so it is done on a copy and the diary keeps its reading
        // position.
        TextDocument copy = diary;
        copy.cursor = 0;
        std::vector<String> pages(pageCount);
        // The heading is a day behind the date card: on day 3 it gets 27 and 9, the card 28 and
        // 10.
        pages[0] = DateText(24 + day, day + 6) + L"\n";
        for (int32 i = 0; i < pageCount && copy.cursor < copy.lineCount; ++i)
            pages[i] += copy.pages(pageCount);

        // Kept outside the page loop so that the room stays dark while one page's text fades out
        // and the next fades in.
        int32 veil = 0;
        bool running = true;
        for (int32 i = 0; i < pageCount && running; ++i)
        {
            int32 alpha = 0;
            bool shownFully = false;
            // Within this loop the flag gives the direction of the fade: true raises alpha, a
            // click makes it false and lowers it. It has to be set again for each page.
            logRequested = true;
            const DrawableText text = cycle.uiFont(pages[i]);
            const Rect region = text.region(Point{ 0, 0 }, 1.0);
            for (;;)
            {
                if (!System::Update())
                {
                    running = false;
                    break;
                }
                captured.texture().draw(Vec2(0, 0), run.white);
                DrawVeil(run, cycle, (veil * 190) / 255);
                text.draw(Vec2(cx - region.w / 2, cy - region.h / 2), WithAlpha(run.textColour, alpha));
                if (Clicked())
                    logRequested = false;
                alpha += logRequested ? 10 : -10;
                // The veil rises with the text but does not sink with it. Alpha is clamped only
                // further down, so the veil can reach 265, drawn as 265 * 190 / 255 = 197.
                if (alpha > veil && alpha > 0)
                    veil = alpha;
                // Only the last page, once fully shown, takes the veil down with its text, which
                // brings the room back.
                if (alpha < veil && i == lastPage && shownFully)
                    veil = alpha;
                if (alpha > 255)
                {
                    alpha = 255;
                    shownFully = true;
                }
                // From 255 the text falls by 10 a frame and passes zero on the 26th, ending the
                // page.
                if (alpha < 0)
                    break;
            }
        }
        // Without this framePass would open the log again on its next pass, for instance after the
        // loop ended through System::Update.
        logRequested = false;
        effects.resume();
    }

    // Moves the week on by one day and resets what the previous day's scenes may have changed. The
    // day is raised before the test for day 6 and before loadDiaryPage reads it.
    void Room::startDay()
    {
        child.position = Vec2(2.0, 2.0);
        child.heightOffset = 1.0;
        SetCharacterRow(child, 1);
        child.visible = false;
        day += 1;
        routineStep = 0;
        dayStatus = DayRunning;
        animation = 0;
        SetColumn(object(Diary), 0);
        SetColumn(object(Shelf), 0);
        // The same x as in ObjectTable; y is left as it is.
        object(Shelf).position.x = 5.9;
        SetColumn(object(Bed), 0);
        SetFurnitureRow(object(Bed), 9);
        calendar.alpha = 0.0;
        effects.clear();
        message().clear();
        if (day == 6)
        {
            dayOptions.clear();
            dayOptions.add(Diary);
        }
        choosing = false;
        sceneStep = 0;
        dayOptions.compact();
    }

    // Rebuilds the grid's state each frame from where things stand now. It must run before
    // DrawInDepthOrder, which reads the depths set here. Hidden objects are skipped, so they block
    // nothing.
    void Room::upkeepGrid()
    {
        grid.clearDistances();
        child.updateDepth(grid);
        if (neighbour.visible)
            neighbour.updateDepth(grid);
        for (RoomObject& o : objects)
        {
            if (!o.visible)
                continue;
            o.updateDepth(grid);
            o.updateCell();
            if (o.blocks)
                grid.blockCells(o.position.x, o.position.y);
        }
        const RoomObject& bed = object(Bed);
        // The bed takes up a second cell, one further along y.
        grid.blockCells(bed.position.x, bed.position.y + 1.0);
    }

    // RunWeek asks this before startDay raises the day, so day is the one just finished. Reaching
    // day 6 takes the shelf on day 4 and the radio on day 5; as choice clears the slot of a chosen
    // object, both must be left alone until then.
    WeekRoute Room::routeAfterDay() const
    {
        if (day == 4 && chosenObjects.ids[4] != Shelf)
            return WeekRoute::FifthDayEnding;
        if (day == 5 && chosenObjects.ids[5] != Radio)
            return WeekRoute::BadSequence;
        if (day == 6)
            return WeekRoute::TrueEnding;
        return WeekRoute::NextDay;
    }

    bool Room::loadDiaryPage()
    {
        const int32 d = day;
        diary = TextDocument();
        bool loaded = diary.load(run.archive, L"Assets/Diary/" + Format(d) + L".txt");
        // The lower bound keeps d - 1 a valid index. A radio chosen on day 2 makes day 3 load
        // 3.txt and then the broken radio's page; days 5 and 6 have just their own file.
        if (d >= 1 && d <= 4)
        {
            const int32 before = chosenObjects.ids[d - 1];
            if (loaded && before == Radio)
                loaded = diary.load(run.archive, L"Assets/Diary/brokenRadio1to4.txt");
            if (loaded && before == Shelf)
                loaded = diary.load(run.archive, L"Assets/Diary/movedShelf.txt");
        }
        return loaded;
    }

    void Room::dateCard()
    {
        message().setText(DateText(25 + day, day + 7));
        // Counts frames down: 199 to 180 show nothing and ignore clicks, 179 to 1 show the date.
        int32 c = 200;
        while (System::Update())
        {
            c -= 1;
            if (c < 1)
                break;
            if (c >= 180)
                continue;
            // A click still draws this frame, under a veil of 252, and the next count ends the
            // loop.
            if (Clicked())
                c = 0;
            message().draw(cycle.uiFont, cx, cy - 20, run.textColour, true);
            // The veil grows from 16 at 59 to 248 at 1.
            if (c < 60)
                DrawVeil(run, cycle, 252 - 4 * c);
        }
    }

    namespace
    {
        void DrawInDepthOrder(Room& room)
        {
            const RoomGrid& grid = room.grid;
            // Lower depths are drawn first and so lie behind. At equal depth the furniture covers
            // the characters, and a depth outside 10 to 998 is not drawn at all.
            for (int32 j = grid.depthMin; j < grid.depthMax; ++j)
            {
                if (room.child.depth == j)
                    room.child.draw(grid, room.childSheet);
                if (room.neighbour.visible && room.neighbour.depth == j)
                    room.neighbour.draw(grid, room.neighbourSheet);
                for (const RoomObject& o : room.objects)
                {
                    if (o.depth == j)
                        o.draw(grid, room.furniture);
                }
            }
        }
    }

    RoomPass Room::framePass()
    {
        if (KeyQ.clicked())
        {
            effects.pause();
            if (YesNoDialog(L"タイトルに戻りますか？"))
                return RoomPass::LeaveWeek;
            effects.resume();
        }
        // Tested at the top of a pass, so the fully dark frame that set this status has been shown
        // before the room is left.
        if (dayStatus == DayClosed)
            return RoomPass::DayClosed;
        timer = std::max(timer - 1, 0);
        animation = (animation + 1) % 3600;
        child.update();
        if (neighbour.visible)
            neighbour.update();
        drawMessage();
        {
            PointFiltering pointFiltering;
            const double roomHeight = roomPicture.height();
            roomPicture.scale(s, s).drawAt(
                Vec2(cx + grid.offset.x, cy + grid.offset.y - static_cast<int32>(0.258 * s * roomHeight) - 1), run.white);
        }
        cycle.smallFont(DateText(25 + day, day + 7)).draw(Vec2(0.02 * W, 0.96 * H), run.dateColour);
        upkeepGrid();
        DrawInDepthOrder(*this);
        effects.update();
        if (logRequested)
            diaryLog();

        // Timer 127 starts the veil at 1 in this same pass; each later pass adds 2, until timer 0
        // gives 255 and closes the day.
        if (dayStatus == DayEndRequested)
        {
            timer = 127;
            dayStatus = DayClosing;
        }
        if (dayStatus == DayClosing)
        {
            DrawVeil(run, cycle, 255 - 2 * timer);
            if (timer == 0)
                dayStatus = DayClosed;
        }
        // Once the day is closing, neither the choice nor a scene runs any more, so nothing can
        // restart it under the veil.
        if (dayStatus == DayRunning)
        {
            if (choosing)
            {
                const int32 chosen = chosenObjects.ids[day];
                if (chosen == 0)
                    choice();
                else
                    scene(chosen);
            }
            else
            {
                routine();
            }
        }
        return RoomPass::Continue;
    }

    RoomPass Room::runRoom()
    {
        timer = 120;
        while (System::Update())
        {
            const RoomPass pass = framePass();
            if (pass != RoomPass::Continue)
                return pass;
        }
        return RoomPass::LeaveWeek;
    }

    RoomPass Room::runDay()
    {
        startDay();
        // Needs the day raised by startDay, and comes before the date card so that a missing file
        // ends the day at once.
        if (!loadDiaryPage())
            return RoomPass::DiaryMissing;
        System::Sleep(1000);
        dateCard();
        message().clear();
        // Music still playing from the day before goes on without a new fade.
        if (!run.music->room.isPlaying())
            run.music->room.fadeIn(40);
        return runRoom();
    }

    // Alternates between asking for the route and playing a day. Endings and leaving the week
    // break out to the music stop below; an unreadable diary returns directly and ends the game.
    Outcome RunWeek(GameRun& run, Cycle& cycle)
    {
        Room room(run, cycle);
        for (;;)
        {
            const WeekRoute route = room.routeAfterDay();
            if (route == WeekRoute::FifthDayEnding)
            {
                RunFifthDayEnding(room);
                break;
            }
            if (route == WeekRoute::BadSequence)
            {
                RunBadSequence(room);
                break;
            }
            if (route == WeekRoute::TrueEnding)
            {
                RunTrueEnding(room);
                break;
            }
            const RoomPass day = room.runDay();
            if (day == RoomPass::DiaryMissing)
            {
                MessageBox::Show(L"日記ファイルが読み込めませんでした。");
                return Outcome::EndGame;
            }
            if (day == RoomPass::LeaveWeek)
                break;
            room.diary = TextDocument();
            if (!System::Update())
                break;
        }
        run.music->room.stop(Duration(1.0));
        return Outcome::Continue;
    }
}
