// The true ending's pictures frame by frame: the rising effects of the staff roll's lead-in, made
// at fixed counts and drawn over its veil; the staff roll scrolling up, scaled by the window scale,
// under point filtering, its music faded in and stopped after; the click that asks to skip it.
#include "tests/platform/game/GameTrace.hpp"

#include "engine/graphics/renderer2d/Graphics2D.hpp"

#include <cstdio>
#include <set>

using namespace zarn;
using namespace zarn::test;
using namespace zarn::game;

namespace
{
    // One call of the 2D renderer, in the order of the frame: the veil (the full window filled
    // with the background colour), a picture (its texture, rectangle and tint, the pixel stage's
    // first sampler at the time) or another shape.
    struct Drawn
    {
        enum class Kind
        {
            Veil,
            Picture,
            Other,
        };
        Kind kind = Kind::Other;
        uint32 texture = 0;
        Size textureSize;
        FloatRect rect;
        Color colour;
        SamplerState sampler;
    };

    // The 2D renderer's calls by the record's frame they show in (while it lives).
    class DrawnInOrder final : public ForwardingRenderer2D
    {
    public:
        explicit DrawnInOrder(const FrameRecorder& rec)
            : ForwardingRenderer2D(g_engine->renderer2D), m_rec(rec)
        {
            g_engine->renderer2D = this;
        }
        ~DrawnInOrder() override { g_engine->renderer2D = m_inner; }

        // drawn[f]: the calls of the frame f, in order.
        std::vector<std::vector<Drawn>> drawn;

        const std::vector<Drawn>& of(int frame) const
        {
            static const std::vector<Drawn> none;
            return frame >= 0 && frame < static_cast<int>(drawn.size()) ? drawn[frame] : none;
        }

        void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                             const Color& colour) override
        {
            picture(texture, rect, colour);
            m_inner->addTexturedRect(texture, rect, uv, colour);
        }
        void addTexturedQuad(const Texture& texture, const Float2 p[4], const FloatRect& uv,
                             const Color& colour) override
        {
            const FloatRect box{ std::min({ p[0].x, p[1].x, p[2].x, p[3].x }), std::min({ p[0].y, p[1].y, p[2].y, p[3].y }),
                                 std::max({ p[0].x, p[1].x, p[2].x, p[3].x }), std::max({ p[0].y, p[1].y, p[2].y, p[3].y }) };
            picture(texture, box, colour);
            m_inner->addTexturedQuad(texture, p, uv, colour);
        }
        void addRect(const FloatRect& rect, const Color& colour) override
        {
            const bool veil = rect.left == 0 && rect.top == 0 && rect.right == 720 && rect.bottom == 576
                              && colour.r == 10 && colour.g == 25 && colour.b == 44;
            Drawn d;
            d.kind = veil ? Drawn::Kind::Veil : Drawn::Kind::Other;
            d.rect = rect;
            d.colour = colour;
            now().push_back(d);
            m_inner->addRect(rect, colour);
        }
        void addCircle(const Float2& centre, float32 r, uint32 mode, const Color& colour) override
        {
            now().push_back(Drawn{});
            m_inner->addCircle(centre, r, mode, colour);
        }
        void addSprite(const Optional<Texture>& texture, const Sprite& sprite, const Optional<Float2>& offset,
                       const Optional<Color>& colour) override
        {
            now().push_back(Drawn{});
            m_inner->addSprite(texture, sprite, offset, colour);
        }
        void addSpriteRange(const Optional<Texture>& texture, const Sprite& sprite, uint32 start, uint32 count,
                            const Optional<Float2>& offset, const Optional<Color>& colour) override
        {
            now().push_back(Drawn{});
            m_inner->addSpriteRange(texture, sprite, start, count, offset, colour);
        }

    private:
        std::vector<Drawn>& now()
        {
            const size_t frame = m_rec.seen.size();
            if (drawn.size() <= frame)
                drawn.resize(frame + 1);
            return drawn[frame];
        }
        void picture(const Texture& texture, const FloatRect& rect, const Color& colour)
        {
            Drawn d;
            d.kind = Drawn::Kind::Picture;
            d.texture = texture.id();
            d.textureSize = texture.size();
            d.rect = rect;
            d.colour = colour;
            d.sampler = m_inner->getSamplerStates(ShaderStage::PS)[0];
            now().push_back(d);
        }

        const FrameRecorder& m_rec;
    };

    // The roll's pictures drawn in a frame (the roll told by its size).
    std::vector<Drawn> RollsDrawn(const DrawnInOrder& order, int frame, const Size& roll)
    {
        std::vector<Drawn> found;
        for (const Drawn& d : order.of(frame))
            if (d.kind == Drawn::Kind::Picture && d.textureSize == roll)
                found.push_back(d);
        return found;
    }

    // The roll of pass i as it must be drawn: scaled by s = 3 in both directions, centred at
    // (cx, y/4) with y = R·s − 3·s·i, white; the pixel stage filtering by point.
    void ExpectRollOfPass(const DrawnInOrder& order, int frame, const Size& roll, int i, const std::string& what)
    {
        const int s = 3, R = 2 * static_cast<int>(roll.height);
        const int y = R * s - 3 * s * i;
        const std::vector<Drawn> rolls = RollsDrawn(order, frame, roll);
        ASSERT_EQ(rolls.size(), 1u) << what << ": the roll drawn once";
        const Drawn& d = rolls[0];
        EXPECT_NEAR((d.rect.left + d.rect.right) / 2.0, 360.0, 0.01) << what;
        EXPECT_NEAR((d.rect.top + d.rect.bottom) / 2.0, static_cast<double>(y / 4), 0.01) << what << ", y = " << y;
        EXPECT_NEAR(d.rect.right - d.rect.left, static_cast<double>(roll.width * s), 0.01) << what;
        EXPECT_NEAR(d.rect.bottom - d.rect.top, static_cast<double>(roll.height * s), 0.01) << what;
        EXPECT_EQ(d.colour, (Color{ 255, 255, 255, 255 })) << what;
        EXPECT_EQ(d.sampler, SamplerState::WrapPoint) << what << ": point filtering";
    }

    // The passes of the roll when nobody skips it: o from R down by 3 until o < −6R/9.
    int RollPasses(int R)
    {
        int passes = 0;
        for (int o = R;;)
        {
            ++passes;
            o -= 3;
            if (o < (-6 * R) / 9)
                return passes;
        }
    }

    class EndingsPictureTest : public GameTraceTest
    {
    };
}

// The true ending, clicked on as soon as each text is whole. The lead-in counts c from 322 down,
// one a frame: at c = 300, 275, … 125 (lead-in frames 23, 48, … 198) a rising effect and a steam
// line join the room's effects at (0, int(H·c·1.04/322)), in that order, and at no other count;
// they are drawn after the veil 252 − c and before the second veil of c < 100, over which nothing
// is drawn. The staff roll begins 12 frames after the lead-in (one update, then the music's
// fade-in of 10 frames, 11 updates): pass i draws the roll once, 3 × its size, centred at
// (360, y/4), y = R·3 − 9·i, white, with point filtering, until o = R − 3·i falls below −6R/9.
// The music: the room's stopped with a 1-second fade as the ending begins, the wind faded in over
// 20 frames and stopped with a 1-second fade at c = 100, the staff roll's faded in over 10 frames
// and stopped with a 1-second fade once the roll is over; nothing else reaches the sound component.
TEST_F(EndingsPictureTest, TheLeadInsEffectsRiseOverItsVeilAndTheStaffRollScrollsUpUnderItsMusic)
{
    tracedUndrawn([] {
        ObservingEffects effects;
        ObservingSound sound;
        TestRoom test;
        Room& room = *test.room;
        room.day = 6;
        room.chosenObjects.ids[4] = Shelf;
        room.chosenObjects.ids[5] = Radio;
        room.chosenObjects.ids[6] = Diary;
        const Texture rollTexture = ArchiveTexture(test.run, L"Assets/stuffed_roll.png");
        const Size roll = rollTexture.size();
        ASSERT_GT(roll.height, 9u);
        FrameRecorder rec(room);
        DrawnInOrder order(rec);
        rec.player = ClickingOnceEachTextIsWhole(rec, room);
        RunTrueEnding(room);
        rec.update(); // what the ending did after its last frame

        int leadIn = -1; // the last frame of the sequence's loop, whose main window is drawn
        for (int f = 22; f <= rec.last() && leadIn < 0; ++f)
            if (rec.seen[f].messages.empty())
                leadIn = f - 1;
        ASSERT_GT(leadIn, 21 + 253);
        ASSERT_LE(leadIn + 322, rec.last());

        // The effects added, frame by frame over the whole ending.
        const std::set<int> madeAt{ 300, 275, 250, 225, 200, 175, 150, 125 };
        for (int f = 0; f <= rec.last(); ++f)
        {
            const int m = f - leadIn, c = 323 - m;
            const std::vector<EffectAdded>& added = rec.seen[f].effects;
            if (m < 1 || m > 322 || madeAt.count(c) == 0)
            {
                EXPECT_TRUE(added.empty()) << "no effect in frame " << f << " (lead-in frame " << m << ")";
                continue;
            }
            SCOPED_TRACE("lead-in frame " + std::to_string(m) + ", c = " + std::to_string(c));
            ASSERT_EQ(added.size(), 2u);
            const Vec2 at(0, static_cast<int>(576 * c * 1.04 / 322));
            EXPECT_EQ(added[0].kind, "rise");
            EXPECT_EQ(added[1].kind, "steam");
            for (const EffectAdded& e : added)
            {
                EXPECT_EQ(e.group, room.effects.id()) << e.kind;
                EXPECT_TRUE(e.accepted) << e.kind;
                EXPECT_EQ(e.at, at) << e.kind;
            }
        }

        // The order of the lead-in's frames: the last picture, the veil 252 − c, the effects over
        // it, and below c = 100 the second veil last.
        for (int m = 1; m <= 322; ++m)
        {
            const int c = 323 - m;
            const std::vector<Drawn>& calls = order.of(leadIn + m);
            std::vector<size_t> veils;
            for (size_t k = 0; k < calls.size(); ++k)
                if (calls[k].kind == Drawn::Kind::Veil)
                    veils.push_back(k);
            ASSERT_EQ(veils.size(), (c < 252 ? 1u : 0u) + (c < 100 ? 1u : 0u)) << "lead-in frame " << m;
            if (c < 100)
            {
                EXPECT_EQ(veils.back(), calls.size() - 1) << "nothing over the second veil, lead-in frame " << m;
                EXPECT_EQ(calls.back().colour.a, static_cast<int>(2.55 * (100 - c))) << "lead-in frame " << m;
            }
            const bool drawnOver = madeAt.count(c) > 0 || c == 99; // effects surely alive
            if (c >= 252 || !drawnOver)
                continue;
            std::set<uint32> picture; // the sequence's picture and frame, drawn before the veil
            for (size_t k = 0; k < veils[0]; ++k)
                if (calls[k].kind == Drawn::Kind::Picture)
                    picture.insert(calls[k].texture);
            EXPECT_FALSE(picture.empty()) << "the last picture under the veil, lead-in frame " << m;
            const size_t over = (c < 100 ? veils[1] : calls.size()) - veils[0] - 1;
            EXPECT_GT(over, 0u) << "the effects drawn over the veil, lead-in frame " << m;
            for (size_t k = veils[0] + 1; k < calls.size(); ++k)
                EXPECT_EQ(picture.count(calls[k].texture), 0u) << "the sequence over the veil, lead-in frame " << m;
        }

        // The staff roll's passes.
        const int R = 2 * static_cast<int>(roll.height);
        const int passes = RollPasses(R);
        const int rollStart = leadIn + 322 + 11 + 1; // the frame before its first pass shows
        ASSERT_LE(rollStart + passes + 1, rec.last());
        for (int f = 0; f <= rec.last(); ++f)
        {
            const int i = f - rollStart - 1;
            if (i < 0 || i >= passes)
                EXPECT_TRUE(RollsDrawn(order, f, roll).empty()) << "no roll in frame " << f << " (roll pass " << i << ")";
            else
                ExpectRollOfPass(order, f, roll, i, "roll pass " + std::to_string(i));
            if (HasFailure())
                return;
        }

        // Every call that reached the sound component, by frame.
        const std::map<uint32, std::string> names = SoundNames(test.run);
        const std::vector<std::string> heard = CallsHeard(rec, names);
        std::vector<std::string> expected;
        const auto expect = [&](int f, SoundCall::Kind kind, const GameSound& music, double value) {
            expected.push_back(std::to_string(f) + ": " + Describe(names, { kind, music.id(), value }));
        };
        const Music& music = *test.run.music;
        expect(0, SoundCall::Kind::Stop, music.room, 1.0);
        expect(0, SoundCall::Kind::Volume, music.wind, 0.0);
        expect(0, SoundCall::Kind::Play, music.wind, 0.0);
        for (int k = 1; k <= 20; ++k)
            expect(k, SoundCall::Kind::Volume, music.wind, 0.35 * k / 20);
        expect(leadIn + 223, SoundCall::Kind::Stop, music.wind, 1.0); // c = 100
        expect(rollStart - 11, SoundCall::Kind::Volume, music.staffRoll, 0.0);
        expect(rollStart - 11, SoundCall::Kind::Play, music.staffRoll, 0.0);
        for (int k = 1; k <= 10; ++k)
            expect(rollStart - 11 + k, SoundCall::Kind::Volume, music.staffRoll, 0.45 * k / 10);
        expect(rollStart + passes, SoundCall::Kind::Stop, music.staffRoll, 1.0); // with the last pass
        EXPECT_EQ(heard, expected);
    });
}

// A click in any pass of the roll asks "スタッフロールをスキップしますか？" with the roll stopped
// under the question: no (X) goes on with the next pass where the roll stood, yes (Z) ends it at
// once and its music is stopped with a 1-second fade. The roll shows from the 13th frame (the
// music's fade-in is 11 updates, the loop's first update 1), one pass a frame.
TEST_F(EndingsPictureTest, AClickAsksToSkipTheStaffRollYesEndsItAndNoGoesOnWhereItStood)
{
    struct Answer
    {
        int pass;   // the roll's pass clicked in
        int frames; // the question's frames, the last one answered
        bool yes;
    };
    struct Case
    {
        const char* what;
        std::vector<Answer> answers;
    };
    const Case cases[] = {
        { "no, then the roll to its end", { { 40, 3, false } } },
        { "no twice, then yes", { { 0, 1, false }, { 10, 2, false }, { 60, 4, true } } },
        { "yes in the first pass", { { 0, 2, true } } },
    };
    tracedUndrawn([&] {
        ObservingFont font;
        ObservingSound sound;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            TestRoom test;
            Room& room = *test.room;
            const Texture rollTexture = ArchiveTexture(test.run, L"Assets/stuffed_roll.png");
            const Size roll = rollTexture.size();
            const int passes = RollPasses(2 * static_cast<int>(roll.height));
            const SamplerState before = Graphics2D::GetSamplerState();
            ASSERT_NE(before, SamplerState::WrapPoint);

            // What each frame must show: the roll's pass, or the question (-1).
            std::vector<int> shows(12, -2); // the music's fade-in and the loop's first update: nothing
            size_t next = 0;
            bool ended = false;
            FrameRecorder rec(room);
            for (int i = 0; i < passes && !ended; ++i)
            {
                shows.push_back(i);
                if (next < c.answers.size() && c.answers[next].pass == i)
                {
                    const Answer& a = c.answers[next++];
                    rec.script[static_cast<int>(shows.size()) - 1] = { true, {} };
                    for (int k = 0; k < a.frames; ++k)
                        shows.push_back(-1);
                    rec.script[static_cast<int>(shows.size()) - 1] = { false, { static_cast<uint8>(a.yes ? 'Z' : 'X') } };
                    ended = a.yes;
                }
            }
            DrawnInOrder order(rec);
            RunStaffRoll(room);
            rec.update(); // what the roll did after its last frame
            EXPECT_EQ(Graphics2D::GetSamplerState(), before) << "the sampler state restored";

            ASSERT_EQ(rec.last(), static_cast<int>(shows.size()) - 1) << "the frames of the roll";
            const std::wstring question = L"スタッフロールをスキップしますか？";
            for (int f = 0; f <= rec.last(); ++f)
            {
                const std::string what = "frame " + std::to_string(f);
                const bool asked = FindText(rec.seen[f], question) != nullptr;
                EXPECT_EQ(asked, shows[f] == -1) << what << ": the question";
                if (shows[f] >= 0)
                    ExpectRollOfPass(order, f, roll, shows[f], what + ", roll pass " + std::to_string(shows[f]));
                else
                    EXPECT_TRUE(RollsDrawn(order, f, roll).empty()) << what;
                if (HasFailure())
                    return;
            }
            const std::map<uint32, std::string> names = SoundNames(test.run);
            std::vector<std::string> stops;
            for (int f = 0; f <= rec.last(); ++f)
                for (const SoundCall& call : rec.seen[f].soundCalls)
                    if (call.kind == SoundCall::Kind::Stop)
                        stops.push_back(std::to_string(f) + ": " + Describe(names, call));
            // With the last frame shown: the last pass, or the question answered yes.
            EXPECT_EQ(stops, std::vector<std::string>{ std::to_string(rec.last()) + ": stop staff roll 1.00000" });
        }
    });
}
