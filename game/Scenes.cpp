// The scene of the object chosen for the day, one step per frame of the room: the child walks
// to it, the object plays its animation and sounds, and most scenes tell something. Steps 0-2
// are shared; each object has its own function for the steps after them.
#include "game/Room.hpp"


namespace zarn::game
{
    namespace
    {
        const wchar_t* const WasteBinText = L"ゴミばこを たおしちゃった。\nおかあさんに おこられるかな。";
        const wchar_t* const DollText =
            L"おにいちゃん。\nおかあさんが つくってくれた ぼくの おにいちゃん。\nずっと いっしょだよ。";
        const wchar_t* const SchoolBagText = L"ふゆやすみの しゅくだいが はいってる。\nまだ ぜんぜん やってない。";
        const wchar_t* const ClosetText = L"いしょうケースの よこに ＣＤケースが ある。";
        const wchar_t* const CDCaseText =
            L"おかあさんの すきな うたの ＣＤ。\nかしカードに なにか かいてある。\nおかあさんの じだ。";
        const wchar_t* const MirrorText = L"かがみに だれか うつってる。\n……ぼくだ。";

        // The cell the child walks to for an object: its cell moved by (dx, dy).
        struct Target
        {
            int32 dx;
            int32 dy;
        };
        constexpr Target Targets[ObjectCount] = {
            { 0, 0 }, { 0, 2 }, { 0, 1 }, { 1, 0 }, { 0, 1 }, { 2, 1 }, { -2, 0 }, { 0, -1 }, { 0, -1 }, { 1, 2 },
        };

        // Step 3 of every scene but the radio's: the child turns to row `row`; step 4, timer 40.
        void TurnChild(Room& room, int32 row)
        {
            Room::SetCharacterRow(room.child, row);
            room.sceneStep = 4;
            room.timer = 40;
        }

        // Steps 3 and 4 of the scenes that animate their object: the child turns to row `row`, 40
        // frames go by, then step 5 begins with the timer at `timer`; true in the frame it begins.
        bool TurnAndWait(Room& room, int32 row, int32 timer)
        {
            if (room.sceneStep != 3)
                return room.stepOnAtTimerEnd(room.sceneStep, timer);
            TurnChild(room, row);
            return false;
        }

        // When t = 2 the scene ends.
        void EndAtTimer2(Room& room)
        {
            if (room.timer == 2)
                room.choosing = false;
        }

        // The last step of a text scene: a click clears the text, and once it is taken the scene ends.
        void CloseText(Room& room)
        {
            if (room.clickedAndCleared())
                room.choosing = false;
        }

        // The radio: the child sits at it, turns it on and breaks it (it stays broken all week).
        void RadioScene(Room& room, RoomObject& radio)
        {
            RoomCharacter& child = room.child;
            int32& step = room.sceneStep;
            const int32 t = room.timer;
            switch (step)
            {
            case 2:
                if (room.arrived(child))
                {
                    child.visible = false;
                    Room::SetFurnitureRow(radio, 7);
                    step = 3;
                }
                break;
            case 3:
                room.stepOnAtTimerEnd(step, 60);
                break;
            case 4:
                Room::SetColumn(radio, (60 - t) / 20);
                room.stepOnAtTimerEnd(step, 80);
                break;
            case 5:
                if (t < 40)
                    Room::SetColumn(radio, (100 - t) / 20);
                if (t == 38)
                    PlaySoundEffect(L"seRadio1");
                if (t == 35)
                    PlaySoundEffect(L"seRadio");
                if (t == 1)
                {
                    child.visible = true;
                    Room::SetCharacterRow(child, 0);
                    Room::SetFurnitureRow(radio, 0);
                    Room::SetColumn(radio, 1);
                    room.choosing = false;
                    room.timer = 2;
                }
                break;
            }
        }

        // The diary: the child takes it from the table, walks to (1, 7) and reads it there.
        void DiaryScene(Room& room, RoomObject& diary)
        {
            RoomCharacter& child = room.child;
            int32& step = room.sceneStep;
            const int32 t = room.timer;
            switch (step)
            {
            case 3:
            case 4:
                TurnAndWait(room, 0, 60);
                break;
            case 5:
                Room::SetColumn(diary, t / 15);
                if (room.stepOnAtTimerEnd(step, 40))
                {
                    child.visible = false;
                    Room::SetColumn(diary, 5);
                }
                break;
            case 6:
                Room::SetColumn(diary, (40 - t) / 20 + 5);
                room.stepOnAtTimerEnd(step, 20);
                break;
            case 7:
                if (t == 2)
                {
                    child.visible = true;
                    Room::SetFurnitureRow(diary, 0);
                    room.walkChild(1, 7);
                    step = 8;
                }
                break;
            case 8:
                if (room.arrived(child))
                {
                    step = 9;
                    room.timer = 215;
                }
                break;
            case 9:
                if (t == 165)
                    Room::SetColumn(child, 3);
                if (t == 160)
                    Room::SetColumn(child, 4);
                if (t == 135)
                    Room::SetColumn(child, 5);
                if (t == 110)
                    Room::SetColumn(child, 6);
                if (room.stepOnAtTimerEnd(step, 60))
                    Room::SetColumn(child, 0);
                break;
            case 10:
                EndAtTimer2(room);
                break;
            }
        }

        // One frame of the push (step 5 of the shelf's scene): the shelf's frames, its move and
        // the drag sound.
        void PushShelf(Room& room, RoomObject& shelf)
        {
            const int32 t = room.timer;
            if ((t - 20) % 160 == 0)
                Room::SetColumn(shelf, 2);
            if ((t + 20) % 80 == 0)
                Room::SetColumn(shelf, 1);
            if ((t + 60) % 160 == 0)
                Room::SetColumn(shelf, 3);
            // Pushed in 253 of the step's frames; the last one (t = 1) only ends the step.
            if (t > 1 && !(Room::Column(shelf) == 1 && (t + 20) % 80 <= 76))
            {
                const int32 r = (t - 20) % 80; // the sign of t - 20
                if (r < 76)
                {
                    shelf.position.x -= 0.0098;
                    if (r == 74 || r == -6)
                        PlaySoundEffectOneShot(L"seShelf", 0.3);
                }
            }
        }

        // The shelf: the child pushes it to the left, in front of the stain on the wall.
        void ShelfScene(Room& room, RoomObject& shelf)
        {
            RoomCharacter& child = room.child;
            int32& step = room.sceneStep;
            switch (step)
            {
            case 2:
                if (room.arrived(child))
                {
                    child.visible = false;
                    child.position = Vec2(5.0, 1.0);
                    Room::SetColumn(shelf, 1);
                    shelf.pixelSnap = false;
                    step = 3;
                }
                break;
            case 3:
            case 4:
                TurnAndWait(room, 3, 520);
                break;
            case 5:
                PushShelf(room, shelf);
                if (room.stepOnAtTimerEnd(step, 40))
                {
                    child.visible = true;
                    Room::SetCharacterRow(child, 3);
                    Room::SetColumn(shelf, 0);
                    shelf.pixelSnap = true;
                }
                break;
            case 6:
                EndAtTimer2(room);
                break;
            }
        }

        // The waste bin: the child knocks it over, says so and goes to bed himself; something
        // shows in the mirror, which can be chosen from the next day on.
        void WasteBinScene(Room& room, RoomObject& bin)
        {
            RoomCharacter& child = room.child;
            int32& step = room.sceneStep;
            const int32 t = room.timer;
            switch (step)
            {
            case 3:
            case 4:
                TurnAndWait(room, 0, 80);
                break;
            case 5:
                Room::SetColumn(bin, (80 - t) / 20);
                if (t == 60)
                    bin.position.x += 0.1;
                if (t == 40)
                {
                    bin.position.x += 1.1;
                    PlaySoundEffect(L"seTrashcan");
                }
                if (room.stepOnAtTimerEnd(step, 40))
                    Room::SetCharacterRow(child, 1);
                break;
            case 6:
                if (room.showTextAtTimerEnd(WasteBinText))
                    step = 7;
                break;
            case 7:
                if (room.clickedAndCleared())
                    step = 8;
                break;
            case 8:
                room.walkChild(2, 2);
                step = 9;
                break;
            case 9:
                if (room.arrived(child))
                {
                    step = 10;
                    room.putChildToBed();
                }
                break;
            case 10:
                Room::SetColumn(room.object(Bed), t / 16);
                Room::SetColumn(room.object(Mirror), (80 - t) / 20 + 1);
                if (t == 2)
                {
                    room.choosing = false;
                    room.dayOptions.add(Mirror);
                    room.routineStep = 18;
                }
                break;
            }
        }

        // The school bag: the child opens it and tells about the homework.
        void SchoolBagScene(Room& room, RoomObject& bag)
        {
            int32& step = room.sceneStep;
            switch (step)
            {
            case 3:
            case 4:
                TurnAndWait(room, 1, 100);
                break;
            case 5:
                Room::SetColumn(bag, (100 - room.timer) / 20);
                room.stepOnAtTimerEnd(step, 40);
                break;
            case 6:
                if (room.showTextAtTimerEnd(SchoolBagText))
                    step = 7;
                break;
            case 7:
                CloseText(room);
                break;
            }
        }

        // The closet: the child opens it, finds the CD case (choosable from now on) and closes it.
        void ClosetScene(Room& room, RoomObject& closet)
        {
            int32& step = room.sceneStep;
            const int32 t = room.timer;
            switch (step)
            {
            case 3:
            case 4:
                if (TurnAndWait(room, 2, 80))
                    PlaySoundEffect(L"seCloset");
                break;
            case 5:
                Room::SetColumn(closet, (80 - t) / 20);
                room.stepOnAtTimerEnd(step, 40);
                break;
            case 6:
                if (room.showTextAtTimerEnd(ClosetText))
                {
                    room.dayOptions.add(CDCase);
                    room.object(CDCase).visible = true;
                    step = 7;
                }
                break;
            case 7:
                if (room.clickedAndCleared())
                {
                    PlaySoundEffect(L"seCloset");
                    step = 8;
                    room.timer = 80;
                }
                break;
            case 8:
                Room::SetColumn(closet, t / 20);
                room.stepOnAtTimerEnd(step, 40);
                break;
            case 9:
                EndAtTimer2(room);
                break;
            }
        }

        // The doll, the CD case and the mirror: the child turns to row `row` and tells `text`.
        void TextScene(Room& room, int32 row, const wchar_t* text)
        {
            switch (room.sceneStep)
            {
            case 3:
                TurnChild(room, row);
                break;
            case 4:
                if (room.showTextAtTimerEnd(text))
                    room.sceneStep = 5;
                break;
            case 5:
                CloseText(room);
                break;
            }
        }
    }

    void Room::scene(int32 id)
    {
        RoomObject& o = object(id);

        // Steps every scene shares: the text cleared, the walk, the arrival (the radio and the
        // shelf do something of their own on arrival).
        if (sceneStep == 0)
        {
            if (message().setText(L""))
                sceneStep = 1;
            return;
        }
        if (sceneStep == 1)
        {
            // The CD case is reached through the closet's cell.
            const RoomObject& from = id == CDCase ? object(Closet) : o;
            walkChild(from.cell.x + Targets[id].dx, from.cell.y + Targets[id].dy);
            sceneStep = 2;
            return;
        }
        if (sceneStep == 2 && id != Radio && id != Shelf)
        {
            if (arrived(child))
                sceneStep = 3;
            return;
        }

        switch (id)
        {
        case Radio:
            RadioScene(*this, o);
            break;
        case Diary:
            DiaryScene(*this, o);
            break;
        case Shelf:
            ShelfScene(*this, o);
            break;
        case WasteBin:
            WasteBinScene(*this, o);
            break;
        case Bed:
            TextScene(*this, 3, DollText);
            break;
        case SchoolBag:
            SchoolBagScene(*this, o);
            break;
        case Closet:
            ClosetScene(*this, o);
            break;
        case CDCase:
            TextScene(*this, 2, CDCaseText);
            break;
        case Mirror:
            TextScene(*this, 0, MirrorText);
            break;
        default:
            choosing = false;
            break;
        }
    }
}
