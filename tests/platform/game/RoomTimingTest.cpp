// The room's timing: a Room driven through the room frame's order (the timer, the characters'
// walk, the message window, the grid's upkeep, then the routine, the choice or the scene) with
// every frame recorded: the step that ran, the timer it saw, the frame columns and rows of the
// furniture and the characters, what is visible, the veil, the sounds started (and how they
// reach the sound component) and the flags.
// Each record is held to tables of spans (a field's value, or its value and slope, over a range
// of frames) counted from anchors: the frames in which a walk or a click the player chose ended
// a step, which no table can fix.
#include "tests/platform/renderer2d/FrameTest.hpp"
#include "tests/platform/game/SoundCalls.hpp"
#include "tests/support/CapturedFramesOnly.hpp"
#include "tests/support/InjectedInput.hpp"

#include "engine/foundation/FileArchive.hpp"
#include "engine/runtime/system/CSystem.hpp"
#include "engine/runtime/assets/SoundAsset.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "game/Room.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::test;
using namespace zarn::game;

namespace
{
    // The sprites followed: the furniture by object id, then the child and the neighbour.
    constexpr int ChildSprite = ObjectCount;
    constexpr int NeighbourSprite = ObjectCount + 1;
    constexpr int SpriteCount = ObjectCount + 2;
    const char* const SpriteNames[SpriteCount] = { "-",      "radio",  "diary", "shelf",   "waste bin", "bed",
                                                   "school bag", "closet", "CD case", "mirror", "child", "neighbour" };

    // One frame as the room ran it.
    struct FrameRecord
    {
        int routineRan = -1; // the routine step that ran this frame, -1 none
        int sceneRan = -1;   // the scene step that ran this frame, -1 none
        int t = 0;           // the timer after this frame's decrease, as the step saw it
        int column[SpriteCount] = {};
        int row[SpriteCount] = {};
        int visible[SpriteCount] = {};
        int alpha[SpriteCount] = {}; // the tint's alpha
        int x[SpriteCount] = {};     // the x position in thousandths of a cell
        int veil = -1;               // the alpha of the one veil drawn, -1 none, -2 more than one
        std::vector<std::string> sounds;
        std::vector<std::string> soundCalls; // the calls that reached the sound component, as CallsOfFrame names them
        int choosing = 0;
        int chosen = 0;      // chosenObjects[d]
        int routineNext = 0; // the routine step after the frame
        int dayStatus = 0;
        int mirrorOffered = 0;
        int cdOffered = 0;
    };

    enum class Field
    {
        RoutineStep,
        SceneStep,
        Timer,
        Column,
        Row,
        Visible,
        Alpha,
        X,
        Veil,
        Choosing,
        Chosen,
        RoutineNext,
        MirrorOffered,
        CDOffered,
    };

    int Value(const FrameRecord& r, Field field, int sprite)
    {
        switch (field)
        {
        case Field::RoutineStep: return r.routineRan;
        case Field::SceneStep: return r.sceneRan;
        case Field::Timer: return r.t;
        case Field::Column: return r.column[sprite];
        case Field::Row: return r.row[sprite];
        case Field::Visible: return r.visible[sprite];
        case Field::Alpha: return r.alpha[sprite];
        case Field::X: return r.x[sprite];
        case Field::Veil: return r.veil;
        case Field::Choosing: return r.choosing;
        case Field::Chosen: return r.chosen;
        case Field::RoutineNext: return r.routineNext;
        case Field::MirrorOffered: return r.mirrorOffered;
        case Field::CDOffered: return r.cdOffered;
        }
        return INT_MIN;
    }

    std::string FieldName(Field field, int sprite)
    {
        const char* const names[] = { "routine step", "scene step", "t",     "column", "row",     "visible", "alpha",
                                      "x",            "veil",       "choosing", "chosen", "next routine step",
                                      "mirror offered", "CD case offered" };
        std::string name = names[static_cast<int>(field)];
        if (field >= Field::Column && field <= Field::X)
            name = std::string(SpriteNames[sprite]) + " " + name;
        return name;
    }

    // An anchor: frame 0 (before the first frame), or the frame before the first one in which a
    // routine ('r') or scene ('s') step ran, the last frame of the step before it.
    struct Anchor
    {
        char kind = 0;
        int step = 0;
    };
    constexpr Anchor Start{};

    std::string AnchorName(const Anchor& a)
    {
        if (a.kind == 0)
            return "start";
        return std::string("before ") + (a.kind == 'r' ? "routine" : "scene") + " step " + std::to_string(a.step);
    }

    // The anchor's frame in the record so far, -1 while the step has not run.
    int AnchorFrame(const std::vector<FrameRecord>& record, const Anchor& a)
    {
        if (a.kind == 0)
            return 0;
        for (size_t f = 1; f < record.size(); ++f)
        {
            const int ran = a.kind == 'r' ? record[f].routineRan : record[f].sceneRan;
            if (ran == a.step)
                return static_cast<int>(f) - 1;
        }
        return -1;
    }

    constexpr int End = INT_MAX; // a span's end: the last frame of the record
    constexpr int NotChecked = -1;

    // Over the frames anchor + from … anchor + to, the field is value + slope × (frame − first).
    struct Span
    {
        Anchor anchor;
        int from, to;
        Field field;
        int sprite;
        int value;
        int slope = 0;
    };

    struct SoundAt
    {
        Anchor anchor;
        int offset;
        std::string name;
    };

    // A click of the left button in the frame anchor + offset.
    struct Click
    {
        Anchor anchor;
        int offset;
    };

    // How the player plays a trace.
    struct Script
    {
        std::vector<Click> clicks;
        // Read on: a click in each frame before which the routine's paragraph (steps 10, 12) or
        // its night text (27-30) is shown whole.
        bool readOn = false;
        // The pointer rests on this object's hit rectangle (0: in a corner).
        int pointAt = 0;
    };

    // What a trace must show.
    struct Expected
    {
        std::vector<Span> spans;
        std::vector<SoundAt> sounds;
        std::vector<std::string> steps; // the steps in the order they ran, repeats of one step as one
        Anchor endAnchor;
        int endOffset; // the record's last frame, or NotChecked
    };

    class Listener final : public FrameListener
    {
    public:
        void soundEffectStarted(const String& name) override { sounds.emplace_back(name.begin(), name.end()); }
        void veilDrawn(int32 alpha) override { veils.push_back(alpha); }

        std::vector<std::string> sounds;
        std::vector<int> veils;
    };

    // The calls of the frame that reached the sound component, volume changes left aside: "play
    // seDiary 0.00000" (the fade), "one-shot seShelf 0.30000" (the volume) or "stop room music
    // 1.00000" (the fade).
    std::vector<std::string> CallsOfFrame(const std::map<uint32, std::string>& names)
    {
        std::vector<std::string> calls;
        for (const SoundCall& c : TakeSoundCalls())
            if (c.kind != SoundCall::Kind::Volume)
                calls.push_back(Describe(names, c));
        return calls;
    }

    // How a sound effect the routine or a scene starts reaches the sound component: played from
    // its start with no fade, but the shelf's drag sound a one-shot at 0.3.
    std::string HowStarted(const std::string& name)
    {
        return name == "seShelf" ? "one-shot seShelf 0.30000" : "play " + name + " 0.00000";
    }

    // A room of the test's own, on the game's archive, at window scale 3, with the game's sound
    // effects registered (once a process, as the game does) and, when asked, its music.
    struct TestRoom
    {
        explicit TestRoom(bool withMusic = false)
        {
            run.archive = FileArchive(L"/1010");
            run.music = withMusic ? MakeMusic(run.archive) : std::make_unique<Music>();
            static const bool registered = (RegisterSoundEffects(), true);
            (void)registered;
            cycle.W = 720;
            cycle.H = 576;
            cycle.centre = Point{ 360, 288 };
            cycle.fullWindow = Rect(0, 0, 720, 576);
            room = std::make_unique<Room>(run, cycle);
        }

        GameRun run;
        Cycle cycle;
        std::unique_ptr<Room> room;
    };

    FrameRecord Snapshot(Room& room)
    {
        FrameRecord r;
        for (int s = 1; s < SpriteCount; ++s)
        {
            const RoomObject& o = s == ChildSprite       ? room.child
                                  : s == NeighbourSprite ? room.neighbour
                                                         : room.object(s);
            r.column[s] = Room::Column(o);
            r.row[s] = o.frame.h != 0 ? o.frame.y / o.frame.h : 0;
            r.visible[s] = o.visible ? 1 : 0;
            r.alpha[s] = o.tint.a;
            r.x[s] = static_cast<int>(std::lround(o.position.x * 1000));
        }
        r.choosing = room.choosing ? 1 : 0;
        r.chosen = room.day >= 0 ? room.chosenObjects.ids[room.day] : 0;
        r.routineNext = room.routineStep;
        r.dayStatus = room.dayStatus;
        r.mirrorOffered = room.dayOptions.count(Mirror) > 0 ? 1 : 0;
        r.cdOffered = room.dayOptions.count(CDCase) > 0 ? 1 : 0;
        return r;
    }

    // Runs the room frame by frame until `done` holds after a frame (or 4000 frames went by);
    // record[0] is the state before the first frame.
    std::vector<FrameRecord> Trace(Room& room, const Script& script, const std::function<bool(const Room&)>& done)
    {
        InputInjection injection;
        Listener listener;
        ObservingSound sound;
        std::map<uint32, std::string> names = SoundNames(room.run);
        names[room.run.music->room.id()] = "room music";
        SetFrameListener(&listener);
        std::vector<FrameRecord> record{ Snapshot(room) };
        bool pressedBefore = false;
        for (int frame = 1; frame <= 4000; ++frame)
        {
            bool press = false;
            for (const Click& c : script.clicks)
            {
                const int anchor = AnchorFrame(record, c.anchor);
                press = press || (anchor >= 0 && frame == anchor + c.offset);
            }
            if (script.readOn && !pressedBefore && room.dayStatus == DayRunning && !room.choosing)
            {
                const int step = room.routineStep;
                press = press || ((step == 10 || step == 12) && room.message().isComplete())
                        || (step >= 27 && step <= 30 && room.second.isComplete());
            }
            const Point pointer = script.pointAt != 0 ? room.object(script.pointAt).hitRect(room.grid).center()
                                                      : Point{ 4, 4 };
            injection.input.next(pointer, press);
            pressedBefore = press;
            listener.sounds.clear();
            listener.veils.clear();
            TakeSoundCalls();

            room.timer = std::max(room.timer - 1, 0);
            room.animation = (room.animation + 1) % 3600;
            room.child.update();
            if (room.neighbour.visible)
                room.neighbour.update();
            room.drawMessage();
            room.upkeepGrid();
            const int t = room.timer;
            int routineRan = -1, sceneRan = -1;
            if (room.dayStatus == DayRunning)
            {
                if (!room.choosing)
                {
                    routineRan = room.routineStep;
                    room.routine();
                }
                else if (room.chosenObjects.ids[room.day] == 0)
                {
                    room.choice();
                }
                else
                {
                    sceneRan = room.sceneStep;
                    room.scene(room.chosenObjects.ids[room.day]);
                }
            }

            FrameRecord r = Snapshot(room);
            r.routineRan = routineRan;
            r.sceneRan = sceneRan;
            r.t = t;
            r.sounds = listener.sounds;
            r.soundCalls = CallsOfFrame(names);
            r.veil = listener.veils.empty() ? -1 : listener.veils.size() == 1 ? listener.veils[0] : -2;
            record.push_back(r);
            if (done(room))
                break;
        }
        SetFrameListener(nullptr);
        return record;
    }

    std::vector<std::string> StepsRun(const std::vector<FrameRecord>& record)
    {
        std::vector<std::string> steps;
        for (size_t f = 1; f < record.size(); ++f)
        {
            const FrameRecord& r = record[f];
            std::string step = r.routineRan >= 0 ? "r" + std::to_string(r.routineRan)
                               : r.sceneRan >= 0 ? "s" + std::to_string(r.sceneRan)
                                                 : (r.choosing ? "choice" : "");
            if (!step.empty() && (steps.empty() || steps.back() != step))
                steps.push_back(step);
        }
        return steps;
    }

    std::string Join(const std::vector<std::string>& parts)
    {
        std::string all;
        for (const std::string& p : parts)
            all += (all.empty() ? "" : " ") + p;
        return all;
    }

    // Holds the record to the table; each failure names the span and its first frame that differs.
    void Check(const std::vector<FrameRecord>& record, const Expected& expected)
    {
        const int last = static_cast<int>(record.size()) - 1;
        EXPECT_EQ(Join(StepsRun(record)), Join(expected.steps)) << "the steps in the order they ran";

        const int endAnchor = AnchorFrame(record, expected.endAnchor);
        if (expected.endOffset != NotChecked)
        {
            ASSERT_GE(endAnchor, 0) << AnchorName(expected.endAnchor) << " never came";
            EXPECT_EQ(last, endAnchor + expected.endOffset)
                << "the trace ends at " << AnchorName(expected.endAnchor) << " + " << last - endAnchor
                << ", expected + " << expected.endOffset;
        }

        for (const Span& s : expected.spans)
        {
            const int anchor = AnchorFrame(record, s.anchor);
            const std::string what = FieldName(s.field, s.sprite) + " over " + AnchorName(s.anchor) + " + "
                                     + std::to_string(s.from) + " … " + (s.to == End ? "end" : std::to_string(s.to));
            if (anchor < 0)
            {
                ADD_FAILURE() << what << ": the anchor never came";
                continue;
            }
            const int first = anchor + s.from;
            const int to = s.to == End ? last : anchor + s.to;
            if (first < 0 || to > last || first > to)
            {
                ADD_FAILURE() << what << ": frames " << first << " … " << to << " outside the record (0 … " << last << ")";
                continue;
            }
            for (int f = first; f <= to; ++f)
            {
                const int want = s.value + s.slope * (f - first);
                const int got = Value(record[f], s.field, s.sprite);
                if (got != want)
                {
                    ADD_FAILURE() << what << ": at + " << f - anchor << " it is " << got << ", expected " << want;
                    break;
                }
            }
        }

        std::vector<std::string> soundsHeard, soundsExpected;
        for (int f = 0; f <= last; ++f)
            for (const std::string& name : record[f].sounds)
                soundsHeard.push_back(name + " at frame " + std::to_string(f));
        for (const SoundAt& s : expected.sounds)
        {
            const int anchor = AnchorFrame(record, s.anchor);
            soundsExpected.push_back(s.name + " at frame " + (anchor < 0 ? std::string("?") : std::to_string(anchor + s.offset)));
        }
        EXPECT_EQ(Join(soundsHeard), Join(soundsExpected)) << "the sounds started";

        // How they reached the sound component, the music left aside.
        std::vector<std::string> callsHeard, callsExpected;
        for (int f = 0; f <= last; ++f)
            for (const std::string& call : record[f].soundCalls)
                if (call.find("music") == std::string::npos)
                    callsHeard.push_back(call + " at frame " + std::to_string(f));
        for (const SoundAt& s : expected.sounds)
        {
            const int anchor = AnchorFrame(record, s.anchor);
            callsExpected.push_back(HowStarted(s.name) + " at frame "
                                    + (anchor < 0 ? std::string("?") : std::to_string(anchor + s.offset)));
        }
        EXPECT_EQ(Join(callsHeard), Join(callsExpected)) << "the sound effects' calls";
    }

    // A room on its first day while the chosen object's scene begins: the child up and visible
    // at (2, 2), the text of the routine gone, the timer run down.
    void BeginScene(Room& room, int id)
    {
        room.startDay();
        room.child.visible = true;
        if (id == CDCase)
        {
            room.object(CDCase).visible = true;
            room.dayOptions.add(CDCase);
        }
        room.choosing = true;
        room.chosenObjects.ids[room.day] = id;
        room.chosenObjects.entryCount = 1;
        room.timer = 0;
    }

    bool SceneOver(const Room& room) { return !room.choosing; }

    std::vector<std::string> Steps(char kind, std::initializer_list<int> steps)
    {
        std::vector<std::string> names;
        for (int s : steps)
            names.push_back(std::string(1, kind) + std::to_string(s));
        return names;
    }

    std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    const Anchor Arrival{ 's', 3 }; // the frame in which the child reaches the object

    // While it lives, frames run unpaced and none is drawn or presented, not even one that draws
    // into a render texture, unless a capture asks for it: the scenes are traced by the
    // components' calls and the room's state, no pixel is read.
    class Undrawn final : public CapturedFramesOnly
    {
    public:
        Undrawn() : CapturedFramesOnly(g_engine->graphics, false, false)
        {
            g_engine->graphics = this;
            static_cast<CSystem*>(g_engine->system)->setFramePacing(false);
        }
        ~Undrawn() override
        {
            static_cast<CSystem*>(g_engine->system)->setFramePacing(true);
            g_engine->graphics = m_inner;
        }
    };

    class RoomTimingTest : public FrameTest
    {
    };
}

TEST_F(RoomTimingTest, EachSceneKeepsTheTimesOfItsSteps)
{
    using F = Field;
    const int Child = ChildSprite;
    const Anchor secondWalk{ 's', 9 };  // the diary: the child is at (1, 7)
    const Anchor binToBed{ 's', 10 };   // the waste bin: the child is at (2, 2)
    const std::vector<std::string> opening = Steps('s', { 0, 1, 2 });

    struct Case
    {
        const char* what;
        int id;
        Script script;
        Expected expected;
    };
    const Case cases[] = {
        { "radio", Radio, {},
          { { { Arrival, 0, 138, F::Visible, Child, 0 }, { Arrival, 139, 139, F::Visible, Child, 1 },
              { Arrival, 139, 139, F::Row, Child, 0 },
              { Arrival, 1, 1, F::SceneStep, 0, 3 }, { Arrival, 2, 60, F::SceneStep, 0, 4 },
              { Arrival, 61, 139, F::SceneStep, 0, 5 },
              { Arrival, 1, 1, F::Timer, 0, 1 }, { Arrival, 2, 60, F::Timer, 0, 59, -1 },
              { Arrival, 61, 139, F::Timer, 0, 79, -1 },
              { Arrival, 0, 138, F::Row, Radio, 7 }, { Arrival, 139, 139, F::Row, Radio, 0 },
              { Arrival, 0, 20, F::Column, Radio, 0 }, { Arrival, 21, 40, F::Column, Radio, 1 },
              { Arrival, 41, 100, F::Column, Radio, 2 }, { Arrival, 101, 119, F::Column, Radio, 3 },
              { Arrival, 120, 138, F::Column, Radio, 4 }, { Arrival, 139, 139, F::Column, Radio, 1 },
              { Arrival, 0, 138, F::Choosing, 0, 1 }, { Arrival, 139, 139, F::Choosing, 0, 0 } },
            { { Arrival, 102, "seRadio1" }, { Arrival, 105, "seRadio" } },
            opening + Steps('s', { 3, 4, 5 }),
            Arrival, 139 } },
        { "diary", Diary, {},
          { { { Arrival, 1, 1, F::SceneStep, 0, 3 }, { Arrival, 2, 40, F::SceneStep, 0, 4 },
              { Arrival, 41, 99, F::SceneStep, 0, 5 }, { Arrival, 100, 138, F::SceneStep, 0, 6 },
              { Arrival, 139, 156, F::SceneStep, 0, 7 },
              { secondWalk, 1, 214, F::SceneStep, 0, 9 }, { secondWalk, 215, 272, F::SceneStep, 0, 10 },
              { Arrival, 2, 40, F::Timer, 0, 39, -1 }, { Arrival, 41, 99, F::Timer, 0, 59, -1 },
              { Arrival, 100, 138, F::Timer, 0, 39, -1 }, { Arrival, 139, 156, F::Timer, 0, 19, -1 },
              { secondWalk, 1, 214, F::Timer, 0, 214, -1 }, { secondWalk, 215, 272, F::Timer, 0, 59, -1 },
              { Arrival, 1, 156, F::Row, Child, 0 },
              { Arrival, 0, 98, F::Visible, Child, 1 }, { Arrival, 99, 155, F::Visible, Child, 0 },
              { Arrival, 156, 156, F::Visible, Child, 1 }, { secondWalk, 0, 272, F::Visible, Child, 1 },
              { Arrival, 0, 40, F::Column, Diary, 0 }, { Arrival, 41, 55, F::Column, Diary, 3 },
              { Arrival, 56, 70, F::Column, Diary, 2 }, { Arrival, 71, 85, F::Column, Diary, 1 },
              { Arrival, 86, 98, F::Column, Diary, 0 }, { Arrival, 99, 118, F::Column, Diary, 5 },
              { Arrival, 119, 156, F::Column, Diary, 6 }, { secondWalk, 0, 272, F::Column, Diary, 6 },
              { Arrival, 0, 155, F::Row, Diary, 1 }, { Arrival, 156, 156, F::Row, Diary, 0 },
              { secondWalk, 0, 272, F::Row, Diary, 0 },
              { secondWalk, 50, 54, F::Column, Child, 3 }, { secondWalk, 55, 79, F::Column, Child, 4 },
              { secondWalk, 80, 104, F::Column, Child, 5 }, { secondWalk, 105, 213, F::Column, Child, 6 },
              { secondWalk, 214, 272, F::Column, Child, 0 },
              { Arrival, 0, 156, F::Choosing, 0, 1 }, { secondWalk, 0, 271, F::Choosing, 0, 1 },
              { secondWalk, 272, 272, F::Choosing, 0, 0 } },
            {},
            opening + Steps('s', { 3, 4, 5, 6, 7, 8, 9, 10 }),
            secondWalk, 272 } },
        // The child reaches the shelf; 597 frames later the choice flag is cleared.
        { "shelf", Shelf, {},
          { { { Arrival, 1, 1, F::SceneStep, 0, 3 }, { Arrival, 2, 40, F::SceneStep, 0, 4 },
              { Arrival, 41, 559, F::SceneStep, 0, 5 }, { Arrival, 560, 597, F::SceneStep, 0, 6 },
              { Arrival, 2, 40, F::Timer, 0, 39, -1 }, { Arrival, 41, 559, F::Timer, 0, 519, -1 },
              { Arrival, 560, 597, F::Timer, 0, 39, -1 },
              { Arrival, 0, 558, F::Visible, Child, 0 }, { Arrival, 559, 597, F::Visible, Child, 1 },
              { Arrival, 1, 597, F::Row, Child, 3 },
              { Arrival, 0, 59, F::Column, Shelf, 1 }, { Arrival, 60, 99, F::Column, Shelf, 2 },
              { Arrival, 100, 139, F::Column, Shelf, 1 }, { Arrival, 140, 179, F::Column, Shelf, 3 },
              { Arrival, 180, 219, F::Column, Shelf, 1 }, { Arrival, 220, 259, F::Column, Shelf, 2 },
              { Arrival, 260, 299, F::Column, Shelf, 1 }, { Arrival, 300, 339, F::Column, Shelf, 3 },
              { Arrival, 340, 379, F::Column, Shelf, 1 }, { Arrival, 380, 419, F::Column, Shelf, 2 },
              { Arrival, 420, 459, F::Column, Shelf, 1 }, { Arrival, 460, 499, F::Column, Shelf, 3 },
              { Arrival, 500, 539, F::Column, Shelf, 1 }, { Arrival, 540, 558, F::Column, Shelf, 2 },
              { Arrival, 559, 597, F::Column, Shelf, 0 },
              { Arrival, 0, 40, F::X, Shelf, 5900 }, { Arrival, 560, 597, F::X, Shelf, 3421 },
              { Arrival, 0, 596, F::Choosing, 0, 1 }, { Arrival, 597, 597, F::Choosing, 0, 0 } },
            { { Arrival, 66, "seShelf" }, { Arrival, 146, "seShelf" }, { Arrival, 226, "seShelf" },
              { Arrival, 306, "seShelf" }, { Arrival, 386, "seShelf" }, { Arrival, 466, "seShelf" },
              { Arrival, 546, "seShelf" } },
            opening + Steps('s', { 3, 4, 5, 6 }),
            Arrival, 597 } },
        // The text is taken at + 158; the first click completes its typing, the second clears it.
        { "waste bin", WasteBin, { { { Arrival, 160 }, { Arrival, 170 } } },
          { { { Arrival, 1, 1, F::SceneStep, 0, 3 }, { Arrival, 2, 40, F::SceneStep, 0, 4 },
              { Arrival, 41, 119, F::SceneStep, 0, 5 }, { Arrival, 120, 158, F::SceneStep, 0, 6 },
              { Arrival, 159, 170, F::SceneStep, 0, 7 }, { Arrival, 171, 171, F::SceneStep, 0, 8 },
              { binToBed, 1, 78, F::SceneStep, 0, 10 },
              { Arrival, 2, 40, F::Timer, 0, 39, -1 }, { Arrival, 41, 119, F::Timer, 0, 79, -1 },
              { Arrival, 120, 158, F::Timer, 0, 39, -1 }, { binToBed, 1, 78, F::Timer, 0, 79, -1 },
              { Arrival, 1, 118, F::Row, Child, 0 }, { Arrival, 119, 171, F::Row, Child, 1 },
              { Arrival, 0, 171, F::Visible, Child, 1 }, { binToBed, 0, 78, F::Visible, Child, 0 },
              { Arrival, 0, 59, F::Column, WasteBin, 0 }, { Arrival, 60, 79, F::Column, WasteBin, 1 },
              { Arrival, 80, 99, F::Column, WasteBin, 2 }, { Arrival, 100, 171, F::Column, WasteBin, 3 },
              { binToBed, 0, 78, F::Column, WasteBin, 3 },
              { Arrival, 0, 59, F::X, WasteBin, 200 }, { Arrival, 60, 79, F::X, WasteBin, 300 },
              { Arrival, 80, 171, F::X, WasteBin, 1400 }, { binToBed, 0, 78, F::X, WasteBin, 1400 },
              { binToBed, 0, 78, F::Row, Bed, 9 },
              { binToBed, 0, 16, F::Column, Bed, 4 }, { binToBed, 17, 32, F::Column, Bed, 3 },
              { binToBed, 33, 48, F::Column, Bed, 2 }, { binToBed, 49, 64, F::Column, Bed, 1 },
              { binToBed, 65, 78, F::Column, Bed, 0 },
              { Arrival, 0, 171, F::Column, Mirror, 0 }, { binToBed, 0, 0, F::Column, Mirror, 0 },
              { binToBed, 1, 19, F::Column, Mirror, 1 }, { binToBed, 20, 39, F::Column, Mirror, 2 },
              { binToBed, 40, 59, F::Column, Mirror, 3 }, { binToBed, 60, 78, F::Column, Mirror, 4 },
              { binToBed, 0, 77, F::Choosing, 0, 1 }, { binToBed, 78, 78, F::Choosing, 0, 0 },
              { binToBed, 0, 77, F::MirrorOffered, 0, 0 }, { binToBed, 78, 78, F::MirrorOffered, 0, 1 },
              { binToBed, 78, 78, F::RoutineNext, 0, 18 } },
            { { Arrival, 80, "seTrashcan" } },
            opening + Steps('s', { 3, 4, 5, 6, 7, 8, 9, 10 }),
            binToBed, 78 } },
        { "school bag", SchoolBag, { { { Arrival, 180 }, { Arrival, 190 } } },
          { { { Arrival, 1, 1, F::SceneStep, 0, 3 }, { Arrival, 2, 40, F::SceneStep, 0, 4 },
              { Arrival, 41, 139, F::SceneStep, 0, 5 }, { Arrival, 140, 178, F::SceneStep, 0, 6 },
              { Arrival, 179, 190, F::SceneStep, 0, 7 },
              { Arrival, 2, 40, F::Timer, 0, 39, -1 }, { Arrival, 41, 139, F::Timer, 0, 99, -1 },
              { Arrival, 140, 178, F::Timer, 0, 39, -1 },
              { Arrival, 1, 190, F::Row, Child, 1 },
              { Arrival, 0, 59, F::Column, SchoolBag, 0 }, { Arrival, 60, 79, F::Column, SchoolBag, 1 },
              { Arrival, 80, 99, F::Column, SchoolBag, 2 }, { Arrival, 100, 119, F::Column, SchoolBag, 3 },
              { Arrival, 120, 190, F::Column, SchoolBag, 4 },
              { Arrival, 0, 189, F::Choosing, 0, 1 }, { Arrival, 190, 190, F::Choosing, 0, 0 } },
            {},
            opening + Steps('s', { 3, 4, 5, 6, 7 }),
            Arrival, 190 } },
        { "closet", Closet, { { { Arrival, 160 }, { Arrival, 170 } } },
          { { { Arrival, 1, 1, F::SceneStep, 0, 3 }, { Arrival, 2, 40, F::SceneStep, 0, 4 },
              { Arrival, 41, 119, F::SceneStep, 0, 5 }, { Arrival, 120, 158, F::SceneStep, 0, 6 },
              { Arrival, 159, 170, F::SceneStep, 0, 7 }, { Arrival, 171, 249, F::SceneStep, 0, 8 },
              { Arrival, 250, 287, F::SceneStep, 0, 9 },
              { Arrival, 2, 40, F::Timer, 0, 39, -1 }, { Arrival, 41, 119, F::Timer, 0, 79, -1 },
              { Arrival, 120, 158, F::Timer, 0, 39, -1 }, { Arrival, 171, 249, F::Timer, 0, 79, -1 },
              { Arrival, 250, 287, F::Timer, 0, 39, -1 },
              { Arrival, 1, 287, F::Row, Child, 2 },
              { Arrival, 0, 59, F::Column, Closet, 0 }, { Arrival, 60, 79, F::Column, Closet, 1 },
              { Arrival, 80, 99, F::Column, Closet, 2 }, { Arrival, 100, 190, F::Column, Closet, 3 },
              { Arrival, 191, 210, F::Column, Closet, 2 }, { Arrival, 211, 230, F::Column, Closet, 1 },
              { Arrival, 231, 287, F::Column, Closet, 0 },
              { Arrival, 0, 157, F::Visible, CDCase, 0 }, { Arrival, 158, 287, F::Visible, CDCase, 1 },
              { Arrival, 0, 157, F::CDOffered, 0, 0 }, { Arrival, 158, 287, F::CDOffered, 0, 1 },
              { Arrival, 0, 286, F::Choosing, 0, 1 }, { Arrival, 287, 287, F::Choosing, 0, 0 } },
            { { Arrival, 40, "seCloset" }, { Arrival, 170, "seCloset" } },
            opening + Steps('s', { 3, 4, 5, 6, 7, 8, 9 }),
            Arrival, 287 } },
    };
    // The doll, the CD case and the mirror: the child turns, 40 frames later the text; a click
    // while it is typed completes it, the next one ends the scene.
    struct TextCase
    {
        const char* what;
        int id;
        int row;
    };
    const TextCase textCases[] = { { "doll", Bed, 3 }, { "CD case", CDCase, 2 }, { "mirror", Mirror, 0 } };

    frames([&] {
        Undrawn undrawn;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            TestRoom test;
            BeginScene(*test.room, c.id);
            Check(Trace(*test.room, c.script, SceneOver), c.expected);
        }
        for (const TextCase& c : textCases)
        {
            SCOPED_TRACE(c.what);
            TestRoom test;
            BeginScene(*test.room, c.id);
            const Script script{ { { Arrival, 41 }, { Arrival, 50 } } };
            const Expected expected{
                { { Arrival, 1, 1, F::SceneStep, 0, 3 }, { Arrival, 2, 40, F::SceneStep, 0, 4 },
                  { Arrival, 41, 50, F::SceneStep, 0, 5 }, { Arrival, 2, 40, F::Timer, 0, 39, -1 },
                  { Arrival, 1, 50, F::Row, ChildSprite, c.row },
                  { Arrival, 0, 49, F::Choosing, 0, 1 }, { Arrival, 50, 50, F::Choosing, 0, 0 } },
                {},
                opening + Steps('s', { 3, 4, 5 }),
                Arrival,
                50
            };
            Check(Trace(*test.room, script, SceneOver), expected);
        }
    });
}

// The fifth day with the doll: the whole routine, the scene between its steps 14 and 15, and the
// neighbour's night. The player clicks in the first frame of the sleep, reads on as soon as each
// text is whole and chooses the doll ten frames into the choice.
TEST_F(RoomTimingTest, TheFifthDayWithoutTheShelfEndsWithTheNeighboursNight)
{
    using F = Field;
    const int Child = ChildSprite;
    const int Neighbour = NeighbourSprite;
    const Anchor atDiary{ 'r', 6 };
    const Anchor question{ 'r', 13 }; // the click that closes the page
    const Anchor atBed{ 'r', 17 };
    const Anchor neighbourAtBed{ 'r', 26 };

    const Expected expected{
        {
            // Fade-in, sleep with the early click (the wait is 96 frames), waking.
            { Start, 1, 119, F::RoutineStep, 0, 0 }, { Start, 120, 120, F::RoutineStep, 0, 1 },
            { Start, 121, 216, F::RoutineStep, 0, 2 }, { Start, 217, 264, F::RoutineStep, 0, 3 },
            { Start, 265, 302, F::RoutineStep, 0, 4 }, { Start, 303, 303, F::RoutineStep, 0, 5 },
            { Start, 1, 119, F::Timer, 0, 119, -1 }, { Start, 120, 120, F::Timer, 0, 0 },
            { Start, 121, 121, F::Timer, 0, 179 }, { Start, 122, 216, F::Timer, 0, 95, -1 },
            { Start, 217, 264, F::Timer, 0, 63, -1 }, { Start, 265, 302, F::Timer, 0, 39, -1 },
            { Start, 1, 119, F::Veil, 0, 248, -2 }, { Start, 120, 302, F::Veil, 0, -1 },
            { Start, 0, 263, F::Row, Bed, 9 }, { Start, 264, 302, F::Row, Bed, 5 },
            { Start, 0, 121, F::Column, Bed, 0 }, { Start, 122, 137, F::Column, Bed, 1 },
            { Start, 138, 153, F::Column, Bed, 0 }, { Start, 154, 231, F::Column, Bed, 1 },
            { Start, 232, 247, F::Column, Bed, 2 }, { Start, 248, 263, F::Column, Bed, 3 },
            { Start, 264, 302, F::Column, Bed, 2 },
            { Start, 0, 263, F::Visible, Child, 0 }, { Start, 264, 302, F::Visible, Child, 1 },
            // At the diary: it opens, the date is taken 138 frames after the arrival.
            { atDiary, 1, 1, F::RoutineStep, 0, 6 }, { atDiary, 2, 40, F::RoutineStep, 0, 7 },
            { atDiary, 41, 99, F::RoutineStep, 0, 8 }, { atDiary, 100, 138, F::RoutineStep, 0, 9 },
            { atDiary, 139, 139, F::RoutineStep, 0, 10 },
            { atDiary, 2, 40, F::Timer, 0, 39, -1 }, { atDiary, 41, 99, F::Timer, 0, 59, -1 },
            { atDiary, 100, 138, F::Timer, 0, 39, -1 },
            { atDiary, 1, 139, F::Row, Child, 0 }, { atDiary, 0, 139, F::Veil, 0, -1 },
            { atDiary, 0, 54, F::Column, Diary, 0 }, { atDiary, 55, 69, F::Column, Diary, 1 },
            { atDiary, 70, 84, F::Column, Diary, 2 }, { atDiary, 85, 139, F::Column, Diary, 3 },
            { atDiary, 0, 139, F::Column, Bed, 2 }, { atDiary, 0, 139, F::Row, Bed, 5 },
            // The question 59 frames after the last click, the choice, the doll.
            { question, 1, 59, F::RoutineStep, 0, 13 }, { question, 60, 60, F::RoutineStep, 0, 14 },
            { question, 1, 59, F::Timer, 0, 59, -1 },
            { question, 0, 59, F::Choosing, 0, 0 }, { question, 60, 70, F::Choosing, 0, 1 },
            { question, 61, 69, F::Chosen, 0, 0 }, { question, 70, End, F::Chosen, 0, Bed },
            { question, 0, 70, F::Veil, 0, -1 },
            { Arrival, 1, 1, F::SceneStep, 0, 3 }, { Arrival, 2, 40, F::SceneStep, 0, 4 },
            { Arrival, 41, 50, F::SceneStep, 0, 5 }, { Arrival, 1, 50, F::Row, Child, 3 },
            { Arrival, 0, 49, F::Choosing, 0, 1 }, { Arrival, 50, 51, F::Choosing, 0, 0 },
            { Arrival, 51, 51, F::RoutineStep, 0, 15 }, { Arrival, 0, 51, F::Veil, 0, -1 },
            // Back in bed, asleep; the music stops, the dark of 253 frames, the room returns.
            { atBed, 1, 39, F::RoutineStep, 0, 17 }, { atBed, 40, 118, F::RoutineStep, 0, 18 },
            { atBed, 119, 156, F::RoutineStep, 0, 19 }, { atBed, 157, 282, F::RoutineStep, 0, 20 },
            { atBed, 283, 535, F::RoutineStep, 0, 21 }, { atBed, 536, 661, F::RoutineStep, 0, 22 },
            { atBed, 662, 815, F::RoutineStep, 0, 23 }, { atBed, 816, 816, F::RoutineStep, 0, 24 },
            { atBed, 1, 39, F::Timer, 0, 39, -1 }, { atBed, 40, 118, F::Timer, 0, 79, -1 },
            { atBed, 119, 156, F::Timer, 0, 39, -1 }, { atBed, 157, 282, F::Timer, 0, 126, -1 },
            { atBed, 283, 535, F::Timer, 0, 253, -1 }, { atBed, 536, 661, F::Timer, 0, 126, -1 },
            { atBed, 662, 815, F::Timer, 0, 154, -1 }, { atBed, 816, 816, F::Timer, 0, 1 },
            { atBed, 0, 38, F::Visible, Child, 1 }, { atBed, 39, End, F::Visible, Child, 0 },
            { atBed, 0, 38, F::Row, Bed, 5 }, { atBed, 39, End, F::Row, Bed, 9 },
            { atBed, 0, 38, F::Column, Bed, 2 }, { atBed, 39, 55, F::Column, Bed, 4 },
            { atBed, 56, 71, F::Column, Bed, 3 }, { atBed, 72, 87, F::Column, Bed, 2 },
            { atBed, 88, 103, F::Column, Bed, 1 }, { atBed, 104, End, F::Column, Bed, 0 },
            { atBed, 0, 156, F::Veil, 0, -1 }, { atBed, 157, 282, F::Veil, 0, 3, 2 },
            { atBed, 283, 535, F::Veil, 0, 255 }, { atBed, 536, 661, F::Veil, 0, 252, -2 },
            { atBed, 662, 816, F::Veil, 0, -1 },
            { atBed, 0, 660, F::Visible, Neighbour, 0 }, { atBed, 661, End, F::Visible, Neighbour, 1 },
            { atBed, 661, 691, F::Alpha, Neighbour, 0 }, { atBed, 692, End, F::Alpha, Neighbour, 255 },
            { atBed, 661, 815, F::Row, Neighbour, 4 }, { atBed, 816, 816, F::Row, Neighbour, 2 },
            { atBed, 661, 711, F::Column, Neighbour, 0 }, { atBed, 712, 732, F::Column, Neighbour, 1 },
            { atBed, 733, 753, F::Column, Neighbour, 2 }, { atBed, 754, 774, F::Column, Neighbour, 3 },
            { atBed, 775, 795, F::Column, Neighbour, 4 }, { atBed, 796, 815, F::Column, Neighbour, 5 },
            { atBed, 816, 816, F::Column, Neighbour, 0 },
            // At the bed the neighbour bends over it while the screen fades out; then the dark.
            { neighbourAtBed, 1, 395, F::RoutineStep, 0, 26 }, { neighbourAtBed, 1, 395, F::Timer, 0, 395, -1 },
            { neighbourAtBed, 0, End, F::Row, Neighbour, 0 },
            { neighbourAtBed, 0, 35, F::Column, Neighbour, 3 }, { neighbourAtBed, 36, 53, F::Column, Neighbour, 4 },
            { neighbourAtBed, 54, 71, F::Column, Neighbour, 3 }, { neighbourAtBed, 72, 89, F::Column, Neighbour, 5 },
            { neighbourAtBed, 90, 107, F::Column, Neighbour, 3 }, { neighbourAtBed, 108, 125, F::Column, Neighbour, 4 },
            { neighbourAtBed, 126, 143, F::Column, Neighbour, 3 }, { neighbourAtBed, 144, 161, F::Column, Neighbour, 5 },
            { neighbourAtBed, 162, 179, F::Column, Neighbour, 3 }, { neighbourAtBed, 180, 197, F::Column, Neighbour, 4 },
            { neighbourAtBed, 198, 215, F::Column, Neighbour, 3 }, { neighbourAtBed, 216, 233, F::Column, Neighbour, 5 },
            { neighbourAtBed, 234, 251, F::Column, Neighbour, 3 }, { neighbourAtBed, 252, 269, F::Column, Neighbour, 4 },
            { neighbourAtBed, 270, 287, F::Column, Neighbour, 3 }, { neighbourAtBed, 288, 305, F::Column, Neighbour, 5 },
            { neighbourAtBed, 306, 323, F::Column, Neighbour, 3 }, { neighbourAtBed, 324, 341, F::Column, Neighbour, 4 },
            { neighbourAtBed, 342, 359, F::Column, Neighbour, 3 }, { neighbourAtBed, 360, 377, F::Column, Neighbour, 5 },
            { neighbourAtBed, 378, End, F::Column, Neighbour, 3 },
            { neighbourAtBed, 1, 269, F::Veil, 0, -1 }, { neighbourAtBed, 270, 395, F::Veil, 0, 3, 2 },
            { neighbourAtBed, 396, End, F::Veil, 0, 255 },
            { neighbourAtBed, 396, End, F::Choosing, 0, 0 },
        },
        { { atDiary, 62, "seDiary" }, { atBed, 661, "seNeighbor" } },
        Steps('r', { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 10, 11, 12, 13, 14 }) + std::vector<std::string>{ "choice" }
            + Steps('s', { 0, 1, 2, 3, 4, 5 })
            + Steps('r', { 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30 }),
        // The night's texts follow the player's clicks: the end is checked below.
        Start,
        NotChecked,
    };

    frames([&] {
        Undrawn undrawn;
        TestRoom test(true);
        Room& room = *test.room;
        room.day = 3;
        room.startDay();
        ASSERT_EQ(room.day, 4);
        // A page of two paragraphs.
        room.diary.lines = { L"きのうは ゆきが ふった。", L"", L"あしたも ふるかな。" };
        room.diary.lineCount = 3;
        room.timer = 120;
        const Script script{ { { Start, 121 }, { question, 70 }, { Arrival, 41 }, { Arrival, 50 } }, true, Bed };
        const std::vector<FrameRecord> record =
            Trace(room, script, [](const Room& r) { return r.dayStatus == DayClosed; });
        Check(record, expected);
        // The room music stopped with a 1-second fade as the child sleeps on into the night.
        std::vector<std::string> music;
        for (size_t f = 0; f < record.size(); ++f)
            for (const std::string& call : record[f].soundCalls)
                if (call.find("music") != std::string::npos)
                    music.push_back(call + " at frame " + std::to_string(f));
        const int stopped = AnchorFrame(record, atBed) + 156; // step 19 taken at t = 2
        EXPECT_EQ(music, std::vector<std::string>{ "stop room music 1.00000 at frame " + std::to_string(stopped) });
        EXPECT_EQ(record.back().dayStatus, DayClosed) << "the last click ends the day at once";
        EXPECT_EQ(record.back().routineRan, 30);
    });
}

// A click in the first 83 frames of the sleep shortens the wait before the child wakes to 96
// frames from the click; a later click, or none, leaves the 179 frames of the sleep.
TEST_F(RoomTimingTest, AClickEarlyInTheSleepWakesTheChild96FramesLater)
{
    struct Case
    {
        int clickFrame; // the frame of the sleep clicked in, 1 its first; 0 none
        int wake;       // the frame of the sleep in which the child begins to wake (step 3 runs)
    };
    const Case cases[] = { { 0, 180 }, { 1, 97 }, { 2, 98 }, { 83, 179 }, { 84, 180 }, { 150, 180 } };
    frames([&] {
        Undrawn undrawn;
        for (const Case& c : cases)
        {
            SCOPED_TRACE("click in frame " + std::to_string(c.clickFrame) + " of the sleep");
            TestRoom test;
            Room& room = *test.room;
            room.startDay();
            room.timer = 120;
            Script script;
            // The sleep begins in frame 121: 119 frames of the fade-in, one of step 1.
            if (c.clickFrame > 0)
                script.clicks.push_back({ Start, 120 + c.clickFrame });
            const std::vector<FrameRecord> record =
                Trace(room, script, [](const Room& r) { return r.routineStep == 4; });
            const int sleep = AnchorFrame(record, { 'r', 2 });
            const int wake = AnchorFrame(record, { 'r', 3 });
            ASSERT_GE(sleep, 0);
            ASSERT_GE(wake, 0);
            EXPECT_EQ(wake + 1 - sleep, c.wake);
        }
    });
}
