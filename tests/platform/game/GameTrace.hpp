#pragma once
// Tracing the game's own frame loops: an input component of the test's own ends every engine
// frame, records what the frame showed with the room's state after it, and sets what the player
// does in the next one. What a frame shows is told by the game's frame listener (veils, message
// texts and their places, sound effects started) and, for the tests that install them, by
// observers over the engine's components: the texts drawn and where (ObservingFont), the
// pictures and shapes drawn (ObservingRenderer), the effects added (ObservingEffects) and the
// calls that reach the sound component (ObservingSound).
#include "tests/platform/renderer2d/FrameTest.hpp"
#include "tests/support/CapturedFramesOnly.hpp"
#include "tests/support/ForwardingEffect.hpp"
#include "tests/support/ForwardingFont.hpp"
#include "tests/support/ForwardingRenderer2D.hpp"
#include "tests/support/InjectedInput.hpp"
#include "tests/platform/game/SoundCalls.hpp"

#include "engine/foundation/FileArchive.hpp"
#include "engine/graphics/font/IZarnetFont.hpp"
#include "engine/runtime/system/CSystem.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "game/GameEffects.hpp"
#include "game/Room.hpp"

#include <array>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zarn::test
{
    using namespace zarn::game;

    // A textured rectangle or quad drawn: its texture (id and size), its corners in the order the
    // renderer takes them (a rectangle's from the top-left, clockwise), its texture region and tint.
    struct PictureDrawn
    {
        uint32 texture = 0;
        Size textureSize;
        std::array<Float2, 4> corners;
        FloatRect uv;
        Color colour;

        double left() const { return std::min({ corners[0].x, corners[1].x, corners[2].x, corners[3].x }); }
        double right() const { return std::max({ corners[0].x, corners[1].x, corners[2].x, corners[3].x }); }
        double top() const { return std::min({ corners[0].y, corners[1].y, corners[2].y, corners[3].y }); }
        double bottom() const { return std::max({ corners[0].y, corners[1].y, corners[2].y, corners[3].y }); }
        double width() const { return right() - left(); }
        double height() const { return bottom() - top(); }
        Vec2 centre() const { return Vec2((left() + right()) / 2, (top() + bottom()) / 2); }
    };

    // A filled rectangle, a rectangle's frame (its inner rectangle and thickness), a line or a
    // polygon (the message window's next mark: where its offset put it).
    struct ShapeDrawn
    {
        enum class Kind
        {
            Rect,
            RectFrame,
            Line,
            Polygon,
        };
        Kind kind = Kind::Rect;
        FloatRect rect;       // a rectangle, or a frame's inner rectangle
        Float2 begin, end;    // a line; a polygon's offset in begin
        float32 thickness = 0.0f;
        Color colour;
    };

    // An effect handed to a group: its kind, the point it was made at, and a glitter's colour and size.
    struct EffectAdded
    {
        std::string kind; // "glitter", "steam", "rise" or "other"
        uint32 group = 0;
        Vec2 at;
        Color colour;
        double size = 0.0;
        bool accepted = false; // the group took it (it was not paused)
    };

    inline std::vector<PictureDrawn> g_picturesDrawn; // main thread only, as the next two
    inline std::vector<ShapeDrawn> g_shapesDrawn;
    inline std::vector<EffectAdded> g_effectsAdded;
    // The 2D renderer, seeing every textured rectangle and quad, filled rectangle, frame, line and
    // polygon drawn, while it lives.
    class ObservingRenderer final : public ForwardingRenderer2D
    {
    public:
        ObservingRenderer() : ForwardingRenderer2D(g_engine->renderer2D) { g_engine->renderer2D = this; }
        ~ObservingRenderer() override { g_engine->renderer2D = m_inner; }

        void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                             const Color& colour) override
        {
            g_picturesDrawn.push_back({ texture.id(), texture.size(),
                                        { Float2{ rect.left, rect.top }, Float2{ rect.right, rect.top },
                                          Float2{ rect.right, rect.bottom }, Float2{ rect.left, rect.bottom } },
                                        uv, colour });
            m_inner->addTexturedRect(texture, rect, uv, colour);
        }
        void addTexturedQuad(const Texture& texture, const Float2 p[4], const FloatRect& uv,
                             const Color& colour) override
        {
            g_picturesDrawn.push_back({ texture.id(), texture.size(), { p[0], p[1], p[2], p[3] }, uv, colour });
            m_inner->addTexturedQuad(texture, p, uv, colour);
        }
        void addRect(const FloatRect& rect, const Color& colour) override
        {
            g_shapesDrawn.push_back({ ShapeDrawn::Kind::Rect, rect, {}, {}, 0.0f, colour });
            m_inner->addRect(rect, colour);
        }
        void addRectFrame(const FloatRect& inner, float32 thickness, const Color& colour) override
        {
            g_shapesDrawn.push_back({ ShapeDrawn::Kind::RectFrame, inner, {}, {}, thickness, colour });
            m_inner->addRectFrame(inner, thickness, colour);
        }
        void addLine(const Float2& begin, const Float2& end, float32 thickness, const Color colours[2]) override
        {
            g_shapesDrawn.push_back({ ShapeDrawn::Kind::Line, {}, begin, end, thickness, colours[0] });
            m_inner->addLine(begin, end, thickness, colours);
        }
        void addPolygon(const std::vector<const Vec2*>& points, const Optional<Float2>& offset,
                        const std::vector<uint32>& indices, const Color* colours, uint32 colourMode) override
        {
            g_shapesDrawn.push_back(PolygonAt(offset, colours));
            m_inner->addPolygon(points, offset, indices, colours, colourMode);
        }
        void addPolygon(const std::vector<Vec2>& points, const Optional<Float2>& offset,
                        const std::vector<uint32>& indices, const Color* colours, uint32 colourMode) override
        {
            g_shapesDrawn.push_back(PolygonAt(offset, colours));
            m_inner->addPolygon(points, offset, indices, colours, colourMode);
        }

    private:
        static ShapeDrawn PolygonAt(const Optional<Float2>& offset, const Color* colours)
        {
            return { ShapeDrawn::Kind::Polygon, {}, offset ? *offset : Float2{ 0, 0 }, {}, 0.0f, colours[0] };
        }
    };

    // The effect component, seeing every effect handed to a group while it lives.
    class ObservingEffects final : public ForwardingEffect
    {
    public:
        ObservingEffects() : ForwardingEffect(g_engine->effect) { g_engine->effect = this; }
        ~ObservingEffects() override { g_engine->effect = m_inner; }

        void add(uint32 id, std::unique_ptr<IEffect>& effect) override
        {
            EffectAdded added;
            added.kind = "other";
            added.group = id;
            if (const auto* glitter = dynamic_cast<const effGlitter*>(effect.get()))
            {
                added.kind = "glitter";
                added.at = Vec2(glitter->x, glitter->y);
                added.colour = glitter->colour;
                added.size = glitter->size;
            }
            else if (const auto* steam = dynamic_cast<const effSteamLine*>(effect.get()))
            {
                added.kind = "steam";
                added.at = steam->base;
            }
            else if (const auto* rise = dynamic_cast<const effRiseParticles*>(effect.get()))
            {
                added.kind = "rise";
                added.at = rise->base;
            }
            m_inner->add(id, effect);
            added.accepted = !effect;
            g_effectsAdded.push_back(added);
        }
    };

    struct Shown
    {
        std::wstring text;
        Point at;
    };

    struct TextDrawn
    {
        std::wstring text;
        RectF rect;
        Color colour;
    };
    inline std::vector<TextDrawn> g_textsDrawn; // the texts of the frame being built (main thread only)

    // The font component, seeing every text drawn (not invisible ones) and where, while it lives.
    class ObservingFont final : public ForwardingFont
    {
    public:
        ObservingFont() : ForwardingFont(g_engine->font) { g_engine->font = this; }
        ~ObservingFont() override { g_engine->font = m_inner; }

        RectF draw(uint32 id, const String& text, const Vec2& pos, double spacing, const Color& c) override
        {
            const RectF rect = m_inner->draw(id, text, pos, spacing, c);
            if (c.a > 0)
                g_textsDrawn.push_back({ std::wstring(text.begin(), text.end()), rect, c });
            return rect;
        }
    };

    // One engine frame: what it presented and the room's state after the pass that drew it.
    struct Seen
    {
        std::vector<TextDrawn> texts; // every text drawn
        std::vector<int> veils;
        std::vector<std::string> sounds;
        std::vector<Shown> messages;
        std::vector<PictureDrawn> pictures; // with an ObservingRenderer
        std::vector<ShapeDrawn> shapes;     // with an ObservingRenderer
        std::vector<EffectAdded> effects;   // with ObservingEffects
        std::vector<SoundCall> soundCalls;  // with an ObservingSound
        int timer = 0;
        int routineStep = 0;
        int dayStatus = 0;
        int day = 0;
        int animation = 0;
        double roomMusic = 0.0; // the volumes of the room, wind and bad-end music
        double windMusic = 0.0;
        double badEndMusic = 0.0;
    };

    // What the player does in a frame: the left button down, keys down, where the pointer is.
    struct Press
    {
        bool click = false;
        std::vector<uint8> keys;
        Point pointer{ 4, 4 }; // a spot where nothing reacts
    };

    class FrameRecorder final : public InjectedInput, public FrameListener
    {
    public:
        explicit FrameRecorder(Room& room) : FrameRecorder(&room, room.run) {}
        explicit FrameRecorder(GameRun& run) : FrameRecorder(nullptr, run) {}
        FrameRecorder(Room* room, GameRun& run) : m_room(room), m_run(run)
        {
            g_textsDrawn.clear();
            g_picturesDrawn.clear();
            g_shapesDrawn.clear();
            g_effectsAdded.clear();
            TakeSoundCalls();
            m_original = g_engine->input;
            g_engine->input = this;
            SetFrameListener(this);
            apply(1);
        }
        ~FrameRecorder() override
        {
            SetFrameListener(nullptr);
            g_engine->input = m_original;
        }
        FrameRecorder(const FrameRecorder&) = delete;
        FrameRecorder& operator=(const FrameRecorder&) = delete;

        // Frame f (counted over the whole record) is played with the press set here, or else
        // with what the player decides from the room as it stands.
        std::map<int, Press> script;
        std::function<Press(int)> player;
        // seen[f]: the frame f presented; seen[0] is the frame presented first, before any pass.
        std::vector<Seen> seen;

        int last() const { return static_cast<int>(seen.size()) - 1; }

        void soundEffectStarted(const String& name) override { m_now.sounds.emplace_back(name.begin(), name.end()); }
        void veilDrawn(int32 alpha) override { m_now.veils.push_back(alpha); }
        void messageDrawn(const String& shown, const Point& at) override
        {
            m_now.messages.push_back({ std::wstring(shown.begin(), shown.end()), at });
        }

        // The end of an engine frame (System::Update reads the input last).
        void update() override
        {
            Seen s = m_now;
            s.texts.swap(g_textsDrawn);
            s.pictures.swap(g_picturesDrawn);
            s.shapes.swap(g_shapesDrawn);
            s.effects.swap(g_effectsAdded);
            s.soundCalls = TakeSoundCalls();
            if (m_room)
            {
                s.timer = m_room->timer;
                s.routineStep = m_room->routineStep;
                s.dayStatus = m_room->dayStatus;
                s.day = m_room->day;
                s.animation = m_room->animation;
            }
            s.roomMusic = m_run.music->room.getVolumeLeft();
            s.windMusic = m_run.music->wind.getVolumeLeft();
            s.badEndMusic = m_run.music->badEnd.getVolumeLeft();
            seen.push_back(s);
            m_now = Seen();
            apply(static_cast<int>(seen.size()));
        }

    private:
        void apply(int frame)
        {
            const auto found = script.find(frame);
            const Press press = found != script.end() ? found->second : player ? player(frame) : Press{};
            next(press.pointer, press.click);
            for (int k = 2; k < 256; ++k)
                keys().current[k] = 0;
            for (uint8 k : press.keys)
                keys().current[k] = 1;
        }

        Room* m_room;
        GameRun& m_run;
        IZarnetInput* m_original = nullptr;
        Seen m_now;
    };

    // The one veil of a frame, -1 none, -2 more than one.
    inline int Veil(const Seen& s) { return s.veils.empty() ? -1 : s.veils.size() == 1 ? s.veils[0] : -2; }

    enum class Field
    {
        Veil,
        Timer,
        RoutineStep,
        DayStatus,
        Day,
        Animation,
        Messages, // the number of message texts drawn
    };

    inline int Value(const Seen& s, Field f)
    {
        switch (f)
        {
        case Field::Veil: return Veil(s);
        case Field::Timer: return s.timer;
        case Field::RoutineStep: return s.routineStep;
        case Field::DayStatus: return s.dayStatus;
        case Field::Day: return s.day;
        case Field::Animation: return s.animation;
        case Field::Messages: return static_cast<int>(s.messages.size());
        }
        return INT_MIN;
    }

    inline const char* Name(Field f)
    {
        const char* const names[] = { "veil", "timer", "routine step", "day status", "day", "animation", "texts drawn" };
        return names[static_cast<int>(f)];
    }

    // Over the frames from … to (counted from an anchor frame), the field is value + slope × (f − from).
    struct Span
    {
        int from, to;
        Field field;
        int value;
        int slope = 0;
    };

    // Over the frames from … to (counted from an anchor frame), the value read from each frame is
    // value + slope × (f − from).
    struct Run
    {
        int from, to;
        int value;
        int slope = 0;
    };

    inline void CheckRuns(const FrameRecorder& rec, int anchor, const std::vector<Run>& runs,
                          const std::function<int(const Seen&)>& read, const std::string& what)
    {
        for (const Run& r : runs)
        {
            const int first = anchor + r.from, to = anchor + r.to;
            const std::string span = what + " over + " + std::to_string(r.from) + " … " + std::to_string(r.to);
            if (first < 0 || to > rec.last())
            {
                ADD_FAILURE() << span << ": outside the record (0 … " << rec.last() << ", anchor " << anchor << ")";
                continue;
            }
            for (int f = first; f <= to; ++f)
            {
                const int want = r.value + r.slope * (f - first);
                const int got = read(rec.seen[f]);
                if (got != want)
                {
                    ADD_FAILURE() << span << ": at + " << f - anchor << " it is " << got << ", expected " << want;
                    break;
                }
            }
        }
    }

    inline void Check(const FrameRecorder& rec, int anchor, const std::vector<Span>& spans, const char* what)
    {
        for (const Span& s : spans)
            CheckRuns(rec, anchor, { { s.from, s.to, s.value, s.slope } },
                      [&](const Seen& seen) { return Value(seen, s.field); },
                      std::string(what) + ": " + Name(s.field));
    }

    // A room of the test's own, on the game's archive, at window scale 3, with the game's music and
    // its sound effects registered.
    struct TestRoom
    {
        TestRoom()
        {
            run.archive = FileArchive(L"/1010");
            run.music = MakeMusic(run.archive);
            static const bool registered = (RegisterSoundEffects(), true); // once a process, as the game does
            (void)registered;
            for (int32 tip = 0; tip < TipCount; ++tip)
                run.tipTitles[tip] = TipTitles[tip];
            for (int32 tip = 0; tip < TipCount; ++tip)
                run.tipFlags.ids[tip] = 1; // no tip due: the unlock pass after an ending shows nothing
            cycle.W = 720;
            cycle.H = 576;
            cycle.centre = Point{ 360, 288 };
            cycle.fullWindow = Rect(0, 0, 720, 576);
            cycle.uiFont = Font(24, L"UmePlus P Gothic", FontStyle::Regular);
            cycle.smallFont = Font(static_cast<int32>(576 * 9.8 / 480.0), L"メイリオ");
            room = std::make_unique<Room>(run, cycle);
        }
        ~TestRoom()
        {
            for (GameSound* music : { &run.music->title, &run.music->room, &run.music->badEnd, &run.music->wind,
                                      &run.music->tips, &run.music->staffRoll })
                music->stop(Duration(0.0));
        }

        GameRun run;
        Cycle cycle;
        std::unique_ptr<Room> room;
    };

    // While it lives, the frames nobody captures are recorded and dropped, neither drawn nor
    // presented (a frame that draws into a render texture is drawn, unless no pixel is read at
    // all): the long endings are traced by what the game does, not by what reaches the screen.
    class UnseenFramesDropped final : public CapturedFramesOnly
    {
    public:
        explicit UnseenFramesDropped(bool renderTextures = true) : CapturedFramesOnly(g_engine->graphics, false, renderTextures)
        {
            g_engine->graphics = this;
        }
        ~UnseenFramesDropped() override { g_engine->graphics = m_inner; }
    };

    inline const TextDrawn* FindText(const Seen& s, const std::wstring& text)
    {
        for (const TextDrawn& t : s.texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }

    // The frames run unpaced: only their order and count matter here.
    class GameTraceTest : public FrameTest
    {
    protected:
        void SetUp() override
        {
            FrameTest::SetUp();
            static_cast<CSystem*>(g_engine->system)->setFramePacing(false);
        }
        void TearDown() override
        {
            static_cast<CSystem*>(g_engine->system)->setFramePacing(true);
            FrameTest::TearDown();
        }
        // The steps on the main thread, with the frames nobody captures dropped.
        void traced(const std::function<void()>& steps)
        {
            frames([&] {
                UnseenFramesDropped dropped;
                steps();
            });
        }
        // The steps of a trace that reads no pixel, only the components' calls: no frame is
        // drawn, not even one that draws into a render texture, unless a capture asks for it.
        void tracedUndrawn(const std::function<void()>& steps)
        {
            frames([&] {
                UnseenFramesDropped dropped(false);
                steps();
            });
        }
    };

    // Every sound call of the record, "frame: call".
    inline std::vector<std::string> CallsHeard(const FrameRecorder& rec, const std::map<uint32, std::string>& names)
    {
        std::vector<std::string> heard;
        for (int f = 0; f <= rec.last(); ++f)
            for (const SoundCall& c : rec.seen[f].soundCalls)
                heard.push_back(std::to_string(f) + ": " + Describe(names, c));
        return heard;
    }

    // A player who clicks once as soon as a frame has drawn the main window with its whole text.
    inline std::function<Press(int)> ClickingOnceEachTextIsWhole(const FrameRecorder& rec, Room& room)
    {
        auto pressed = std::make_shared<bool>(false);
        return [&rec, &room, pressed](int) {
            const MessageWindow& m = room.message();
            const bool drawn = !rec.seen.empty() && !rec.seen.back().messages.empty();
            *pressed = !*pressed && drawn && !m.text.empty() && m.isComplete();
            return Press{ *pressed, {} };
        };
    }

    // The shapes of the kind among those drawn.
    inline std::vector<const ShapeDrawn*> ShapesOf(const std::vector<ShapeDrawn>& shapes, ShapeDrawn::Kind kind)
    {
        std::vector<const ShapeDrawn*> found;
        for (const ShapeDrawn& shape : shapes)
            if (shape.kind == kind)
                found.push_back(&shape);
        return found;
    }
}
