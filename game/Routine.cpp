// The daily routine, one step per frame of the room: the child wakes, reads the diary, asks what
// to do, and after the object's scene goes back to bed; on the fifth day without the shelf the
// night goes on with the neighbour's visit. The routine step indexes a table of step functions.
#include "game/Room.hpp"

#include "engine/foundation/Format.hpp"

#include <iterator>

namespace zarn::game
{
    namespace
    {
        String Ellipses(int32 n) { return String(static_cast<size_t>(n), L'\u2026'); }

        void Veil(const Room& room, int32 alpha) { DrawVeil(room.run, room.cycle, alpha); }

        // Steps of every day.

        void FadeIn(Room& room)
        {
            // The timer counts down, so the veil thins: 50 gives an alpha of 110, and the last
            // frame, at 1, gives 12.
            Veil(room, 2 * room.timer + 10);
            if (room.timer == 1)
                room.routineStep = 1;
        }

        void StartSleep(Room& room)
        {
            room.routineStep = 2;
            room.timer = 180;
        }

        // The sleeping child breathes; a click early in the wait shortens it.
        void Sleep(Room& room)
        {
            int32& t = room.timer;
            // Columns 1, 0, 1 in turn: t / 16 is 5 from 95 to 80, 4 down to 64 and 3 down to 49.
            if (t >= 49 && t <= 95)
                Room::SetColumn(room.object(Bed), (t / 16) % 2);
            // t refers to the room's timer, so this shortens the wait itself. It lands on 96, just
            // above the breathing range, which is therefore still played in full.
            if (Clicked() && t > 96)
                t = 96;
            room.stepOnAtTimerEnd(room.routineStep, 64);
        }

        void WakeUp(Room& room)
        {
            RoomObject& bed = room.object(Bed);
            // Counts up from the 64 that Sleep sets: column 1 down to timer 49, 2 down to 33, 3
            // down to 17. At 16 the step ends early, and the column 4 computed here is replaced by
            // the one set below.
            Room::SetColumn(bed, (64 - room.timer) / 16 + 1);
            if (room.timer == 16)
            {
                room.child.visible = true;
                Room::SetFurnitureRow(bed, 5);
                Room::SetColumn(bed, 2);
                room.routineStep = 4;
                room.timer = 40;
            }
        }

        void WalkToDiary(Room& room)
        {
            if (room.timer == 2)
            {
                const RoomObject& diary = room.object(Diary);
                // One cell further along y than the diary, since the child stands in front of it
                // and not on its cell.
                room.walkChild(diary.cell.x, diary.cell.y + 1);
                room.routineStep = 5;
            }
        }

        void ArriveAtDiary(Room& room)
        {
            if (room.arrived(room.child))
                room.routineStep = 6;
        }

        void FaceDiary(Room& room)
        {
            Room::SetCharacterRow(room.child, 0);
            room.routineStep = 7;
            room.timer = 40;
        }

        // The 60 is the start value OpenDiary reckons with; the two have to change together.
        void WaitBeforeOpening(Room& room) { room.stepOnAtTimerEnd(room.routineStep, 60); }

        void OpenDiary(Room& room)
        {
            // Columns 0 to 3, fifteen frames apiece: timer 45 gives 1, 30 gives 2, 15 gives 3. The
            // sound at 38 falls in column 1.
            Room::SetColumn(room.object(Diary), (60 - room.timer) / 15);
            if (room.timer == 38)
                PlaySoundEffect(L"seDiary");
            room.stepOnAtTimerEnd(room.routineStep, 40);
        }

        // The date the page was written, the day before.
        void ShowDate(Room& room)
        {
            // day counts from 0, so the first day passes 24 and 6, the fifth 28 and 10.
            if (room.showTextAtTimerEnd(DateText(24 + room.day, room.day + 6)))
                room.routineStep = 10;
        }

        void ShowNextParagraph(Room& room)
        {
            // The order of the tests matters: nextParagraph moves the diary's cursor on, so it may
            // run only once a click has cleared the text before it.
            if (room.clickedAndCleared() && room.message().setText(room.diary.nextParagraph(3)))
                room.routineStep = 11;
        }

        void CheckPageEnd(Room& room)
        {
            // Steps 10 and 11 alternate until the cursor reaches the line count; only then does
            // the routine go on to close the page.
            if (room.diary.cursor < room.diary.lineCount)
            {
                room.routineStep = 10;
            }
            else
            {
                room.routineStep = 12;
                room.timer = 2;
            }
        }

        void CloseLastParagraph(Room& room)
        {
            if (Clicked())
            {
                // The pause before the question in step 13. If the message does not take the empty
                // text, the step stays and another click tries again.
                room.timer = 60;
                if (room.message().setText(L""))
                    room.routineStep = 13;
            }
        }

        void AskWhatToDo(Room& room)
        {
            if (room.showTextAtTimerEnd(L"きょうは なにをしよう ？"))
                room.routineStep = 14;
        }

        // The room's frame runs the choice and then the scene until the scene clears the flag.
        void LetThePlayerChoose(Room& room)
        {
            room.choosing = true;
            // Set ahead of time: the routine resumes here when the scene is over. The waste bin's
            // scene overwrites it with 18, because there the child is already in bed and steps 15
            // to 17 would repeat the walk.
            room.routineStep = 15;
        }

        void WalkBackToBed(Room& room)
        {
            room.walkChild(2, 2);
            room.routineStep = 16;
            room.timer = 2;
        }

        void ArriveAtBed(Room& room)
        {
            if (room.child.isBusy())
            {
                // Holds the timer up for as long as the child walks; the wait of 40 frames starts
                // only after the arrival.
                room.timer = 2;
            }
            else if (room.message().setText(L""))
            {
                room.routineStep = 17;
                room.timer = 40;
            }
        }

        void GetIntoBed(Room& room)
        {
            // The empty text makes this a plain wait for the timer set by ArriveAtBed.
            if (room.showTextAtTimerEnd(L""))
            {
                room.putChildToBed();
                // The step is set here and not left to putChildToBed, since the waste bin's scene
                // makes the same call and then goes on with its own step 10.
                room.routineStep = 18;
            }
        }

        void FallAsleep(Room& room)
        {
            // Runs backwards with the timer: 47 gives column 2, 31 gives 1, and below 16 the bed
            // rests on column 0.
            Room::SetColumn(room.object(Bed), room.timer / 16);
            room.stepOnAtTimerEnd(room.routineStep, 40);
        }

        // The day ends with the fade of the room's frame, or on the fifth day without the shelf
        // the neighbour's night begins.
        void EndDay(Room& room)
        {
            if (room.message().setText(L"") && room.timer == 2)
            {
                room.routineStep = 20;
                // Day 4 is the fifth, and entry 4 holds that day's choice. The shelf chosen on an
                // earlier day does not count: only the fifth entry is looked at.
                if (room.day != 4 || room.chosenObjects.ids[4] == Shelf)
                {
                    room.dayStatus = DayEndRequested;
                }
                else
                {
                    room.run.music->room.stop(Duration(1.0));
                    // Start value for FadeToDark, whose veil is then 255 - 2 * 127 = 1 and reaches
                    // 253 at timer 1.
                    room.timer = 127;
                }
            }
        }

        // The neighbour's night (the fifth day without the shelf).

        void FadeToDark(Room& room)
        {
            Veil(room, 255 - 2 * room.timer);
            room.stepOnAtTimerEnd(room.routineStep, 254);
        }

        void StayDark(Room& room)
        {
            Veil(room, 255);
            room.stepOnAtTimerEnd(room.routineStep, 127);
        }

        // The room returns; at its end the neighbour stands unseen at its door.
        void RoomReturns(Room& room)
        {
            // The reverse of FadeToDark: from the 127 set by StayDark the alpha falls from 254 to
            // 2.
            Veil(room, 2 * room.timer);
            if (room.stepOnAtTimerEnd(room.routineStep, 155))
            {
                RoomCharacter& neighbour = room.neighbour;
                neighbour.position = Vec2(3.0, 1.0);
                neighbour.visible = true;
                // Visible but fully transparent: the neighbour is in place from now on and shows
                // only when DoorOpens restores the alpha.
                neighbour.tint = Color(255, 255, 255, 0);
                neighbour.framesPerStep = 36.0;
                // Negative offsets raise the sprite; at s = 3 this is 38.4 screen pixels. The
                // factor s keeps the height in proportion to the room.
                neighbour.heightOffset = -0.4 * 32 * room.s;
                Room::SetCharacterRow(neighbour, 4);
                PlaySoundEffect(L"seNeighbor");
            }
        }

        void DoorOpens(Room& room)
        {
            // The step starts at 155, so about 30 frames pass with nothing to see. Then columns 0
            // to 5 follow, 21 frames apart: timer 104 gives 1, 20 gives 5.
            if (room.timer < 125)
            {
                room.neighbour.tint = Color(255, 255, 255, 255);
                Room::SetColumn(room.neighbour, (125 - room.timer) / 21);
            }
            room.stepOnAtTimerEnd(room.routineStep, 2);
        }

        void NeighbourWalksToBed(Room& room)
        {
            RoomCharacter& neighbour = room.neighbour;
            if (room.stepOnAtTimerEnd(room.routineStep, 2))
            {
                // The door's animation left the sprite on column 5; the walk begins from 0 on
                // another row.
                Room::SetColumn(neighbour, 0);
                Room::SetCharacterRow(neighbour, 2);
                neighbour.walkTo(room.grid, 1, 2);
            }
        }

        void NeighbourArrives(Room& room)
        {
            RoomCharacter& neighbour = room.neighbour;
            if (room.arrived(neighbour))
            {
                Room::SetCharacterRow(neighbour, 0);
                Room::SetColumn(neighbour, 3);
                // Shifted directly after the walk, to a place between cells that walkTo, given
                // whole cells here, does not reach.
                neighbour.position.x -= 0.47;
                neighbour.heightOffset = -0.55 * 32 * room.s;
                room.routineStep = 26;
                room.timer = 396;
            }
        }

        // The neighbour bends over the bed while the screen fades out.
        void NeighbourAtBed(Room& room)
        {
            const int32 t = room.timer;
            if (t < 127)
                Veil(room, 255 - 2 * t);
            // One cycle of 72 frames, a change every 18: column 4 when t is a multiple of 72, then
            // 3, 5 and 3 again at 54, 36 and 18 above the next multiple. The last 126 frames run
            // under the thickening veil.
            if (t % 72 == 0)
                Room::SetColumn(room.neighbour, 4);
            if ((t + 18) % 72 == 0 || (t + 54) % 72 == 0)
                Room::SetColumn(room.neighbour, 3);
            if ((t + 36) % 72 == 0)
                Room::SetColumn(room.neighbour, 5);
            if (t == 1)
            {
                room.second.setText(L"……ぐちゃ……ごりっ……");
                room.routineStep = 27;
            }
        }

        // Steps 27-30: the sounds in the dark, one text a click; the last click ends the day at once.
        void SoundsInTheDark(Room& room)
        {
            Veil(room, 255);
            room.drawSecondWindow();
            if (!Clicked())
                return;
            // The step as it was before the click; it selects the next text and, below, tells
            // whether this was the last one. Steps 28 and 29 both get the two lines of dots, step
            // 30 the empty text.
            const int32 step = room.routineStep;
            const String twoLines = Ellipses(16) + L"\n" + Ellipses(16);
            const String next = step == 27 ? String(L"……ぐっ……ぐちゃっ……ぐちゃ……")
                                : step == 30 ? String()
                                             : twoLines;
            if (room.second.setText(next))
            {
                if (step == 30)
                    room.dayStatus = DayClosed;
                // After step 30 this gives 31, one past the table, where routine() does nothing
                // more.
                room.routineStep += 1;
            }
        }

        using RoutineStep = void (*)(Room&);
        // The index is the step number that the functions write as a literal, and the waste bin's
        // scene sets 18 from outside. An entry added or removed in the middle shifts those after
        // it, and the literals have to follow. The repeated entry gives steps 27 to 30 one
        // function that tells them apart by routineStep.
        constexpr RoutineStep Steps[] = {
            FadeIn,             // 0
            StartSleep,
            Sleep,
            WakeUp,
            WalkToDiary,
            ArriveAtDiary,      // 5
            FaceDiary,
            WaitBeforeOpening,
            OpenDiary,
            ShowDate,
            ShowNextParagraph,  // 10
            CheckPageEnd,
            CloseLastParagraph,
            AskWhatToDo,
            LetThePlayerChoose,
            WalkBackToBed,      // 15
            ArriveAtBed,
            GetIntoBed,
            FallAsleep,
            EndDay,
            FadeToDark,         // 20
            StayDark,
            RoomReturns,
            DoorOpens,
            NeighbourWalksToBed,
            NeighbourArrives,   // 25
            NeighbourAtBed,
            SoundsInTheDark,
            SoundsInTheDark,
            SoundsInTheDark,
            SoundsInTheDark,    // 30
        };
    }

    // One call runs one step: a step that sets routineStep takes effect at the next call, so two
    // steps do not share a frame.
    void Room::routine()
    {
        // Past the last step (after the neighbour's night) nothing is left to do.
        if (routineStep >= 0 && routineStep < static_cast<int32>(std::size(Steps)))
            Steps[routineStep](*this);
    }
}
