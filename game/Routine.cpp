// The daily routine, one step per frame of the room: the child wakes, reads the diary, asks what
// to do, and after the object's scene goes back to bed; on the fifth day without the shelf the
// night goes on with the neighbour's visit.
#include "game/Room.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/runtime/SoundAsset.hpp"

namespace zarn::game
{
    namespace
    {
        String Ellipses(int32 n) { return String(static_cast<size_t>(n), L'\u2026'); }
    }

    void Room::routine()
    {
        int32& t = timer;
        RoomObject& bed = object(Bed);
        RoomObject& diaryObject = object(Diary);
        MessageWindow& window = message();
        const bool fifthDay = day == 4;

        switch (routineStep)
        {
        case 0:
            DrawVeil(run, cycle, 2 * t + 10);
            if (t == 1)
                routineStep = 1;
            break;
        case 1:
            routineStep = 2;
            t = 180;
            break;
        case 2:
            if (t >= 49 && t <= 95)
                SetColumn(bed, (t / 16) % 2);
            if (Clicked() && t > 96)
                t = 96;
            if (t == 1)
            {
                routineStep = 3;
                t = 64;
            }
            break;
        case 3:
            SetColumn(bed, (64 - t) / 16 + 1);
            if (t == 16)
            {
                child.visible = true;
                SetFurnitureRow(bed, 5);
                SetColumn(bed, 2);
                routineStep = 4;
                t = 40;
            }
            break;
        case 4:
            if (t == 2)
            {
                walkChild(diaryObject.cell.x, diaryObject.cell.y + 1);
                routineStep = 5;
            }
            break;
        case 5:
            t = 2;
            if (!child.isBusy())
                routineStep = 6;
            break;
        case 6:
            SetCharacterRow(child, 0);
            routineStep = 7;
            t = 40;
            break;
        case 7:
            if (t == 1)
            {
                routineStep = 8;
                t = 60;
            }
            break;
        case 8:
            SetColumn(diaryObject, (60 - t) / 15);
            if (t == 38)
                SoundAsset(L"seDiary").play(Duration(0.0));
            if (t == 1)
            {
                routineStep = 9;
                t = 40;
            }
            break;
        case 9:
            if (t <= 1 && window.setText(DateText(24 + day, day + 6)))
                routineStep = 10;
            break;
        case 10:
            if (Clicked() && window.setText(L"") && window.setText(diary.nextParagraph(3)))
                routineStep = 11;
            break;
        case 11:
            if (diary.cursor < diary.lineCount)
            {
                routineStep = 10;
            }
            else
            {
                routineStep = 12;
                t = 2;
            }
            break;
        case 12:
            if (Clicked())
            {
                t = 60;
                if (window.setText(L""))
                    routineStep = 13;
            }
            break;
        case 13:
            if (t <= 1 && window.setText(L"きょうは なにをしよう ？"))
                routineStep = 14;
            break;
        case 14:
            choosing = true;
            routineStep = 15;
            break;
        case 15:
            walkChild(2, 2);
            routineStep = 16;
            t = 2;
            break;
        case 16:
            if (child.isBusy())
            {
                t = 2;
            }
            else if (window.setText(L""))
            {
                routineStep = 17;
                t = 40;
            }
            break;
        case 17:
            if (t <= 1 && window.setText(L""))
            {
                child.visible = false;
                SetFurnitureRow(bed, 9);
                SetColumn(bed, 4);
                t = 80;
                routineStep = 18;
            }
            break;
        case 18:
            SetColumn(bed, t / 16);
            if (t == 1)
            {
                routineStep = 19;
                t = 40;
            }
            break;
        case 19:
            if (window.setText(L"") && t == 2)
            {
                routineStep = 20;
                if (!fifthDay || chosenObjects.ids[4] == Shelf)
                {
                    dayStatus = DayEndRequested;
                }
                else
                {
                    run.music->room.stop(Duration(1.0));
                    t = 127;
                }
            }
            break;

        // The neighbour's night (the fifth day without the shelf).
        case 20:
            DrawVeil(run, cycle, 255 - 2 * t);
            if (t == 1)
            {
                routineStep = 21;
                t = 254;
            }
            break;
        case 21:
            DrawVeil(run, cycle, 255);
            if (t == 1)
            {
                routineStep = 22;
                t = 127;
            }
            break;
        case 22:
            DrawVeil(run, cycle, 2 * t);
            if (t == 1)
            {
                neighbour.position = Vec2(3.0, 1.0);
                neighbour.visible = true;
                neighbour.tint = Color(255, 255, 255, 0);
                neighbour.framesPerStep = 36.0;
                neighbour.heightOffset = -0.4 * 32 * s;
                SetCharacterRow(neighbour, 4);
                SoundAsset(L"seNeighbor").play(Duration(0.0));
                routineStep = 23;
                t = 155;
            }
            break;
        case 23:
            if (t < 125)
            {
                neighbour.tint = Color(255, 255, 255, 255);
                SetColumn(neighbour, (125 - t) / 21);
            }
            if (t == 1)
            {
                routineStep = 24;
                t = 2;
            }
            break;
        case 24:
            if (t == 1)
            {
                SetColumn(neighbour, 0);
                SetCharacterRow(neighbour, 2);
                neighbour.walkTo(grid, 1, 2);
                routineStep = 25;
                t = 2;
            }
            break;
        case 25:
            t = 2;
            if (!neighbour.isBusy())
            {
                SetCharacterRow(neighbour, 0);
                SetColumn(neighbour, 3);
                neighbour.position.x -= 0.47;
                neighbour.heightOffset = -0.55 * 32 * s;
                routineStep = 26;
                t = 396;
            }
            break;
        case 26:
            if (t < 127)
                DrawVeil(run, cycle, 255 - 2 * t);
            if (t % 72 == 0)
                SetColumn(neighbour, 4);
            if ((t + 18) % 72 == 0 || (t + 54) % 72 == 0)
                SetColumn(neighbour, 3);
            if ((t + 36) % 72 == 0)
                SetColumn(neighbour, 5);
            if (t == 1)
            {
                second.setText(L"……ぐちゃ……ごりっ……");
                routineStep = 27;
            }
            break;
        case 27:
        case 28:
        case 29:
        case 30:
        {
            DrawVeil(run, cycle, 255);
            drawSecondWindow();
            if (!Clicked())
                break;
            const String twoLines = Ellipses(16) + L"\n" + Ellipses(16);
            const String next = routineStep == 27 ? String(L"……ぐっ……ぐちゃっ……ぐちゃ……")
                                : routineStep == 30 ? String()
                                                    : twoLines;
            if (second.setText(next))
            {
                if (routineStep == 30)
                    dayStatus = DayClosed;
                routineStep += 1;
            }
            break;
        }
        default:
            break;
        }
    }
}
