// The scene of the object chosen for the day, one step per frame of the room: the child walks
// to it, the object plays its animation and sounds, and most scenes tell something.
#include "game/Room.hpp"

#include "engine/runtime/SoundAsset.hpp"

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
    }

    void Room::scene(int32 id)
    {
        int32& t = timer;
        MessageWindow& window = message();
        RoomObject& o = object(id);

        // Steps every scene shares.
        if (sceneStep == 0)
        {
            if (window.setText(L""))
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
        const bool arrivalStep = sceneStep == 2 && id != Radio && id != Shelf;
        if (arrivalStep)
        {
            t = 2;
            if (!child.isBusy())
                sceneStep = 3;
            return;
        }
        const auto closing = [&] {
            if (Clicked() && window.setText(L""))
                choosing = false;
        };
        const auto textStep = [&](const wchar_t* text, int32 next) {
            if (t <= 1 && window.setText(text))
                sceneStep = next;
        };

        switch (id)
        {
        case Radio:
            switch (sceneStep)
            {
            case 2:
                t = 2;
                if (!child.isBusy())
                {
                    child.visible = false;
                    SetFurnitureRow(o, 7);
                    sceneStep = 3;
                }
                break;
            case 3:
                if (t == 1)
                {
                    sceneStep = 4;
                    t = 60;
                }
                break;
            case 4:
                SetColumn(o, (60 - t) / 20);
                if (t == 1)
                {
                    sceneStep = 5;
                    t = 80;
                }
                break;
            case 5:
                if (t < 40)
                    SetColumn(o, (100 - t) / 20);
                if (t == 38)
                    SoundAsset(L"seRadio1").play(Duration(0.0));
                if (t == 35)
                    SoundAsset(L"seRadio").play(Duration(0.0));
                if (t == 1)
                {
                    child.visible = true;
                    SetCharacterRow(child, 0);
                    SetFurnitureRow(o, 0);
                    SetColumn(o, 1);
                    choosing = false;
                    t = 2;
                }
                break;
            }
            break;

        case Diary:
            switch (sceneStep)
            {
            case 3:
                SetCharacterRow(child, 0);
                sceneStep = 4;
                t = 40;
                break;
            case 4:
                if (t == 1)
                {
                    sceneStep = 5;
                    t = 60;
                }
                break;
            case 5:
                SetColumn(o, t / 15);
                if (t == 1)
                {
                    child.visible = false;
                    SetColumn(o, 5);
                    sceneStep = 6;
                    t = 40;
                }
                break;
            case 6:
                SetColumn(o, (40 - t) / 20 + 5);
                if (t == 1)
                {
                    sceneStep = 7;
                    t = 20;
                }
                break;
            case 7:
                if (t == 2)
                {
                    child.visible = true;
                    SetFurnitureRow(o, 0);
                    walkChild(1, 7);
                    sceneStep = 8;
                }
                break;
            case 8:
                t = 2;
                if (!child.isBusy())
                {
                    sceneStep = 9;
                    t = 215;
                }
                break;
            case 9:
                if (t == 165)
                    SetColumn(child, 3);
                if (t == 160)
                    SetColumn(child, 4);
                if (t == 135)
                    SetColumn(child, 5);
                if (t == 110)
                    SetColumn(child, 6);
                if (t == 1)
                {
                    SetColumn(child, 0);
                    sceneStep = 10;
                    t = 60;
                }
                break;
            case 10:
                if (t == 2)
                    choosing = false;
                break;
            }
            break;

        case Shelf:
            switch (sceneStep)
            {
            case 2:
                t = 2;
                if (!child.isBusy())
                {
                    child.visible = false;
                    child.position = Vec2(5.0, 1.0);
                    SetColumn(o, 1);
                    o.pixelSnap = false;
                    sceneStep = 3;
                }
                break;
            case 3:
                SetCharacterRow(child, 3);
                sceneStep = 4;
                t = 40;
                break;
            case 4:
                if (t == 1)
                {
                    sceneStep = 5;
                    t = 520;
                }
                break;
            case 5:
            {
                if ((t - 20) % 160 == 0)
                    SetColumn(o, 2);
                if ((t + 20) % 80 == 0)
                    SetColumn(o, 1);
                if ((t + 60) % 160 == 0)
                    SetColumn(o, 3);
                // Pushed in 253 of the step's frames; the last one (t = 1) only ends the step.
                if (t > 1 && !(Column(o) == 1 && (t + 20) % 80 <= 76))
                {
                    const int32 r = (t - 20) % 80; // the sign of t - 20
                    if (r < 76)
                    {
                        o.position.x -= 0.0098;
                        if (r == 74 || r == -6)
                            SoundAsset(L"seShelf").playOneShot(0.3);
                    }
                }
                if (t == 1)
                {
                    child.visible = true;
                    SetCharacterRow(child, 3);
                    SetColumn(o, 0);
                    o.pixelSnap = true;
                    sceneStep = 6;
                    t = 40;
                }
                break;
            }
            case 6:
                if (t == 2)
                    choosing = false;
                break;
            }
            break;

        case WasteBin:
            switch (sceneStep)
            {
            case 3:
                SetCharacterRow(child, 0);
                sceneStep = 4;
                t = 40;
                break;
            case 4:
                if (t == 1)
                {
                    sceneStep = 5;
                    t = 80;
                }
                break;
            case 5:
                SetColumn(o, (80 - t) / 20);
                if (t == 60)
                    o.position.x += 0.1;
                if (t == 40)
                {
                    o.position.x += 1.1;
                    SoundAsset(L"seTrashcan").play(Duration(0.0));
                }
                if (t == 1)
                {
                    SetCharacterRow(child, 1);
                    sceneStep = 6;
                    t = 40;
                }
                break;
            case 6:
                textStep(WasteBinText, 7);
                break;
            case 7:
                if (Clicked() && window.setText(L""))
                    sceneStep = 8;
                break;
            case 8:
                walkChild(2, 2);
                sceneStep = 9;
                break;
            case 9:
                t = 2;
                if (!child.isBusy())
                {
                    sceneStep = 10;
                    child.visible = false;
                    RoomObject& bed = object(Bed);
                    SetFurnitureRow(bed, 9);
                    SetColumn(bed, 4);
                    t = 80;
                }
                break;
            case 10:
                SetColumn(object(Bed), t / 16);
                SetColumn(object(Mirror), (80 - t) / 20 + 1);
                if (t == 2)
                {
                    choosing = false;
                    dayOptions.add(Mirror);
                    routineStep = 18;
                }
                break;
            }
            break;

        case Bed:
            switch (sceneStep)
            {
            case 3:
                SetCharacterRow(child, 3);
                sceneStep = 4;
                t = 40;
                break;
            case 4:
                textStep(DollText, 5);
                break;
            case 5:
                closing();
                break;
            }
            break;

        case SchoolBag:
            switch (sceneStep)
            {
            case 3:
                SetCharacterRow(child, 1);
                sceneStep = 4;
                t = 40;
                break;
            case 4:
                if (t == 1)
                {
                    sceneStep = 5;
                    t = 100;
                }
                break;
            case 5:
                SetColumn(o, (100 - t) / 20);
                if (t == 1)
                {
                    sceneStep = 6;
                    t = 40;
                }
                break;
            case 6:
                textStep(SchoolBagText, 7);
                break;
            case 7:
                closing();
                break;
            }
            break;

        case Closet:
            switch (sceneStep)
            {
            case 3:
                SetCharacterRow(child, 2);
                sceneStep = 4;
                t = 40;
                break;
            case 4:
                if (t == 1)
                {
                    SoundAsset(L"seCloset").play(Duration(0.0));
                    sceneStep = 5;
                    t = 80;
                }
                break;
            case 5:
                SetColumn(o, (80 - t) / 20);
                if (t == 1)
                {
                    sceneStep = 6;
                    t = 40;
                }
                break;
            case 6:
                if (t <= 1 && window.setText(ClosetText))
                {
                    dayOptions.add(CDCase);
                    object(CDCase).visible = true;
                    sceneStep = 7;
                }
                break;
            case 7:
                if (Clicked() && window.setText(L""))
                {
                    SoundAsset(L"seCloset").play(Duration(0.0));
                    sceneStep = 8;
                    t = 80;
                }
                break;
            case 8:
                SetColumn(o, t / 20);
                if (t == 1)
                {
                    sceneStep = 9;
                    t = 40;
                }
                break;
            case 9:
                if (t == 2)
                    choosing = false;
                break;
            }
            break;

        case CDCase:
        case Mirror:
            switch (sceneStep)
            {
            case 3:
                SetCharacterRow(child, id == CDCase ? 2 : 0);
                sceneStep = 4;
                t = 40;
                break;
            case 4:
                textStep(id == CDCase ? CDCaseText : MirrorText, 5);
                break;
            case 5:
                closing();
                break;
            }
            break;

        default:
            choosing = false;
            break;
        }
    }
}
