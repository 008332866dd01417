// The splash and the title screen on the game's own frame loops, frame by frame: the logo's tint,
// size and place and its point filtering; the title picture at both window scales with the menu's
// and the maker's fonts; the rising particles and steam lines added behind the title and the
// frames between them; the title music's fade-in and stop and the choice sound.
#include "tests/platform/game/GameTrace.hpp"

#include "engine/foundation/Random.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"
#include "engine/runtime/assets/SoundAsset.hpp"
#include "engine/runtime/window/Window.hpp"

#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::test;
using namespace zarn::game;

namespace
{
    class TitleTimingTest : public GameTraceTest
    {
    };

    // The pictures of a frame drawn from a texture of the size.
    std::vector<const PictureDrawn*> PicturesOf(const Seen& s, const Size& size)
    {
        std::vector<const PictureDrawn*> found;
        for (const PictureDrawn& p : s.pictures)
            if (p.textureSize == size)
                found.push_back(&p);
        return found;
    }

    // The one picture of the size in a frame, or why there is not one.
    ::testing::AssertionResult OnePicture(const Seen& s, const Size& size, const PictureDrawn*& picture)
    {
        const auto found = PicturesOf(s, size);
        if (found.size() != 1)
            return ::testing::AssertionFailure() << found.size() << " pictures of the size drawn";
        picture = found[0];
        return ::testing::AssertionSuccess();
    }

    // Whether the picture covers the rectangle of the size centred on the point, and is tinted so.
    ::testing::AssertionResult DrawnAs(const PictureDrawn& p, double w, double h, const Vec2& centre, const Color& tint)
    {
        std::ostringstream out;
        const double tolerance = 1e-3;
        if (std::abs(p.width() - w) > tolerance || std::abs(p.height() - h) > tolerance)
            out << "size " << p.width() << " × " << p.height() << ", expected " << w << " × " << h << "; ";
        if (std::abs(p.centre().x - centre.x) > tolerance || std::abs(p.centre().y - centre.y) > tolerance)
            out << "centre (" << p.centre().x << ", " << p.centre().y << "), expected (" << centre.x << ", "
                << centre.y << "); ";
        if (p.colour != tint)
            out << "tint " << ColorText(p.colour) << ", expected " << ColorText(tint);
        if (out.str().empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << out.str();
    }

    // The window's client area at the size while it lives, then the size it had.
    class WindowSized
    {
    public:
        WindowSized(int32 w, int32 h) : m_w(Window::Width()), m_h(Window::Height()) { Window::Resize(w, h, true); }
        ~WindowSized() { Window::Resize(m_w, m_h, true); }
        WindowSized(const WindowSized&) = delete;
        WindowSized& operator=(const WindowSized&) = delete;

    private:
        int32 m_w, m_h;
    };

    // The pixel-stage sampler in use at every textured rectangle or quad drawn, with the size of
    // the texture drawn, while it lives.
    class SamplerAtDraw final : public ForwardingRenderer2D
    {
    public:
        SamplerAtDraw() : ForwardingRenderer2D(g_engine->renderer2D) { g_engine->renderer2D = this; }
        ~SamplerAtDraw() override { g_engine->renderer2D = m_inner; }

        void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                             const Color& colour) override
        {
            seen.push_back({ texture.size(), m_inner->getSamplerStates(ShaderStage::PS)[0] });
            m_inner->addTexturedRect(texture, rect, uv, colour);
        }
        void addTexturedQuad(const Texture& texture, const Float2 p[4], const FloatRect& uv,
                             const Color& colour) override
        {
            seen.push_back({ texture.size(), m_inner->getSamplerStates(ShaderStage::PS)[0] });
            m_inner->addTexturedQuad(texture, p, uv, colour);
        }

        std::vector<std::pair<Size, SamplerState>> seen;
    };

    // A title cycle's shared resources for a window W × H, as every cycle makes them.
    void MakeCycle(Cycle& cycle, int32 W, int32 H)
    {
        cycle.W = W;
        cycle.H = H;
        cycle.centre = Point{ W / 2, H / 2 };
        cycle.fullWindow = Rect(0, 0, W, H);
        cycle.uiFont = Font(H * 13 / 480, L"メイリオ");
        cycle.smallFont = Font(static_cast<int32>(H * 9.8 / 480.0), L"メイリオ");
    }

    std::string CallText(const SoundCall& c)
    {
        const char* const kinds[] = { "play", "one-shot", "stop", "volume" };
        std::ostringstream out;
        out << kinds[static_cast<int>(c.kind)] << " of " << c.sound << " (" << c.value << ")";
        return out.str();
    }

    std::string CallsText(const std::vector<SoundCall>& calls)
    {
        std::string text;
        for (const SoundCall& c : calls)
            text += (text.empty() ? "" : ", ") + CallText(c);
        return text.empty() ? "none" : text;
    }

    ::testing::AssertionResult SameCalls(const std::vector<SoundCall>& got, const std::vector<SoundCall>& want)
    {
        bool same = got.size() == want.size();
        for (size_t i = 0; same && i < got.size(); ++i)
            same = got[i].kind == want[i].kind && got[i].sound == want[i].sound
                   && std::abs(got[i].value - want[i].value) < 1e-9;
        if (same)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << CallsText(got) << ", expected " << CallsText(want);
    }

    const Color White{ 255, 255, 255, 255 };
    const Color TextColour{ 237, 226, 209, 255 };
}

// The splash's logo, frame by frame at the counter c = 80 − frame: alpha 345 − 3·|c| while
// |c| > 30, else opaque (108 rising by 3 to 252 over 49 frames, 61 opaque frames, 252 falling by 3
// to 18 over 79), white, at half its size whatever the window, centred on the window's centre; it
// is drawn with point filtering, and the sampler in use before comes back after.
TEST_F(TitleTimingTest, TheSplashLogoFadesInStaysAndFadesOutAtHalfSizeOnTheCentre)
{
    const Size windows[] = { { 720, 576 }, { 480, 384 } };
    tracedUndrawn([&] {
        for (const Size& window : windows)
        {
            SCOPED_TRACE(std::to_string(window.width) + " × " + std::to_string(window.height));
            WindowSized sized(window.width, window.height);
            ASSERT_EQ(Window::Width(), window.width);
            ASSERT_EQ(Window::Height(), window.height);
            TestRoom test;
            const Size logo = ArchiveTexture(test.run, L"Assets/circleLogo.png").size();
            ASSERT_GT(logo.width, 0);
            const SamplerState before = SamplerState::ClampLinear; // not the engine's default: a restore shows
            Graphics2D::SetSamplerState(before);
            ObservingRenderer renderer;
            SamplerAtDraw samplers;
            FrameRecorder rec(test.run);
            RunSplash(test.run);
            EXPECT_EQ(Graphics2D::GetSamplerState(), before) << "the sampler is restored";
            Graphics2D::SetSamplerState(SamplerState::WrapLinear);
            ASSERT_EQ(rec.last(), 189);

            const auto alpha = [&](const Seen& s) {
                const auto found = PicturesOf(s, logo);
                return found.empty() ? -1 : found.size() > 1 ? -2 : int(found[0]->colour.a);
            };
            CheckRuns(rec, 0, { { 0, 0, -1 }, { 1, 49, 108, 3 }, { 50, 110, 255 }, { 111, 189, 252, -3 } }, alpha,
                      "logo alpha");
            const Vec2 centre(window.width / 2, window.height / 2);
            for (int f = 1; f <= 189; ++f)
            {
                const PictureDrawn* p = nullptr;
                ASSERT_TRUE(OnePicture(rec.seen[f], logo, p)) << "frame " << f;
                const Color tint{ 255, 255, 255, p->colour.a };
                ASSERT_TRUE(DrawnAs(*p, 0.5 * logo.width, 0.5 * logo.height, centre, tint)) << "frame " << f;
            }
            int drawn = 0, pointFiltered = 0;
            for (const auto& [size, sampler] : samplers.seen)
                if (size == logo)
                {
                    ++drawn;
                    pointFiltered += sampler == SamplerState::WrapPoint ? 1 : 0;
                }
            EXPECT_EQ(drawn, 189);
            EXPECT_EQ(pointFiltered, drawn) << "logo draws with point filtering";
        }
    });
}

// The title picture in every frame of the screen, fade-in, menu and fade-out alike: scaled by
// 0.7·H/720, centred at (cx, int(0.64·cy)), white; at scale 3 (576 high) 0.56 at (360, 184), at
// scale 2 (384 high) 0.3733… at (240, 122). The menu's entries are drawn with the menu font
// (H·14/480) and "Presented by Vorrel" with the small font (int(H·9.8/480)), in the text colour.
TEST_F(TitleTimingTest, TheTitlePictureAndTheMenusFontsAtBothScales)
{
    struct Case
    {
        int32 scale, W, H;
    };
    const Case cases[] = { { 3, 720, 576 }, { 2, 480, 384 } };
    tracedUndrawn([&] {
        ObservingFont font;
        for (const Case& c : cases)
        {
            SCOPED_TRACE("window scale " + std::to_string(c.scale));
            WindowSized sized(c.W, c.H);
            TestRoom test;
            test.run.windowScale = c.scale;
            MakeCycle(test.cycle, c.W, c.H);
            const Size title = ArchiveTexture(test.run, L"Assets/titleLogo.png").size();
            ASSERT_GT(title.width, 0);
            const Font menuFont(c.H * 14 / 480, L"メイリオ");
            const int32 cx = c.W / 2, cy = c.H / 2;
            ObservingRenderer renderer;
            FrameRecorder rec(test.run);
            const int loop = 11; // the frame before the title's first pass shows
            // "はじめる" in the menu's sixth frame: its rectangle's top is int(cy + 1.8·(H/13)).
            const Point start{ cx, static_cast<int32>(cy + 1.8 * (c.H / 13)) + c.H / 32 };
            rec.script[loop + 125] = { true, {}, start };
            ASSERT_EQ(RunTitle(test.run, test.cycle), 0);
            ASSERT_EQ(rec.last(), loop + 252);

            const double scale = 0.7 * c.H / 720;
            const Vec2 centre(cx, static_cast<int32>(0.64 * cy));
            for (int f = 0; f <= loop; ++f)
                EXPECT_TRUE(PicturesOf(rec.seen[f], title).empty()) << "music fade-in frame " << f;
            for (int k = 1; k <= 252; ++k)
            {
                const PictureDrawn* p = nullptr;
                ASSERT_TRUE(OnePicture(rec.seen[loop + k], title, p)) << "title frame " << k;
                ASSERT_TRUE(DrawnAs(*p, scale * title.width, scale * title.height, centre, White))
                    << "title frame " << k;
            }

            // The fonts: each text drawn covers what its font gives it; the small font's and the
            // menu font's differ in height, so the rectangle tells which drew it.
            const String maker = L"Presented by Vorrel";
            const Rect small = test.cycle.smallFont(maker).region();
            ASSERT_NE(small.h, menuFont(maker).region().h);
            ASSERT_NE(small.h, test.cycle.uiFont(maker).region().h);
            for (int k = 120; k <= 125; ++k)
            {
                const Seen& frame = rec.seen[loop + k];
                for (const wchar_t* entry : { L"はじめる", L"Tips", L"おわる" })
                {
                    const TextDrawn* t = FindText(frame, entry);
                    ASSERT_NE(t, nullptr) << "menu frame " << k;
                    const Rect r = menuFont(String(entry)).region();
                    EXPECT_NEAR(t->rect.w, r.w, 1.0) << "menu frame " << k;
                    EXPECT_NEAR(t->rect.h, r.h, 1.0) << "menu frame " << k;
                    EXPECT_EQ(t->colour, TextColour) << "menu frame " << k;
                }
                const TextDrawn* t = FindText(frame, L"Presented by Vorrel");
                ASSERT_NE(t, nullptr) << "menu frame " << k;
                EXPECT_NEAR(t->rect.w, small.w, 1.0) << "menu frame " << k;
                EXPECT_NEAR(t->rect.h, small.h, 1.0) << "menu frame " << k;
                EXPECT_EQ(t->colour, TextColour) << "menu frame " << k;
            }
        }
    });
}

// A long title run, no input for its first 2000 frames, then "はじめる" and its fade-out: every
// effect goes to the one title group at (0, int(1.04·H)) = (0, 599), none in the music's
// fade-in. The counters start at 60: the first rising particles come in the 105th frame (the
// counter climbs to 164 first), the first steam line in the 37th (to 96); after each, the counter
// is 164 − r (r in 142 … 163) or 96 − r (r in 40 … 95) and climbs back over r frames, so the next
// follows 143 … 164 or 41 … 96 frames later. The counters go on through the fade-out but for its
// last frame, which leaves the screen.
TEST_F(TitleTimingTest, TheTitleAddsItsEffectsAtTheirIntervalsThroughTheFadeOut)
{
    tracedUndrawn([] {
        TestRoom test;
        ObservingEffects effects;
        FrameRecorder rec(test.run);
        const int loop = 11;
        const int choice = 2000;
        rec.script[loop + choice] = { true, {}, { 360, int(288 + 1.8 * 44) + 18 } };
        ASSERT_EQ(RunTitle(test.run, test.cycle), 0);
        const int last = choice + 127; // the fade-out's last frame
        ASSERT_EQ(rec.last(), loop + last);

        std::vector<int> rise, steam;
        std::set<uint32> groups;
        for (int f = 0; f <= rec.last(); ++f)
            for (const EffectAdded& e : rec.seen[f].effects)
            {
                SCOPED_TRACE("frame " + std::to_string(f - loop) + " of the title, " + e.kind);
                ASSERT_GT(f, loop) << "an effect in the music's fade-in";
                ASSERT_TRUE(e.kind == "rise" || e.kind == "steam");
                (e.kind == "rise" ? rise : steam).push_back(f - loop);
                groups.insert(e.group);
                EXPECT_TRUE(e.accepted);
                EXPECT_EQ(e.at.x, 0.0);
                EXPECT_EQ(e.at.y, 599.0);
            }
        EXPECT_EQ(groups.size(), 1u) << "one group";
        struct Kind
        {
            const char* name;
            const std::vector<int>& frames;
            int first, shortest, longest;
        };
        for (const Kind& k : { Kind{ "rise", rise, 105, 143, 164 }, Kind{ "steam", steam, 37, 41, 96 } })
        {
            SCOPED_TRACE(k.name);
            ASSERT_FALSE(k.frames.empty());
            EXPECT_EQ(k.frames.front(), k.first);
            for (size_t i = 1; i < k.frames.size(); ++i)
            {
                const int gap = k.frames[i] - k.frames[i - 1];
                EXPECT_TRUE(gap >= k.shortest && gap <= k.longest)
                    << gap << " frames after the one in frame " << k.frames[i - 1];
            }
            // The fade-out's frames but its last still count: the next would have come by then.
            EXPECT_GT(k.frames.back() + k.longest, last - 1) << "the last one in frame " << k.frames.back();
            EXPECT_LT(k.frames.back(), last) << "none in the frame that leaves";
        }
        EXPECT_GT(steam.back(), choice) << "steam lines go on in the fade-out";
    });
}

// The counters alone, a frame at a time over many frames, the engine's generator seeded: every
// gap from 143 to 164 frames between rising particles and from 41 to 96 between steam lines
// occurs, and no other; the first come in the 105th and the 37th frame; all at (0, int(1.04·H)).
TEST_F(TitleTimingTest, TheSpawnIntervalsCoverTheirWholeRangesAndNoMore)
{
    tracedUndrawn([] {
        std::seed_seq seeds{ 65u, 102u };
        GetThreadRandomEngine().seed(seeds);
        ObservingEffects observed;
        Effect group;
        group.pause(); // the effects are made and dropped: only their additions count here
        TitleSpawnCounters counters;
        struct Kind
        {
            const char* name;
            int first, shortest, longest;
            std::vector<int> frames;
        };
        Kind kinds[] = { { "rise", 105, 143, 164, {} }, { "steam", 37, 41, 96, {} } };
        for (const int H : { 576, 384 })
        {
            SCOPED_TRACE("H " + std::to_string(H));
            const double y = static_cast<int32>(1.04 * H);
            for (int frame = 1; frame <= (H == 576 ? 160000 : 200); ++frame)
            {
                g_effectsAdded.clear();
                counters.spawn(group, H);
                for (const EffectAdded& e : g_effectsAdded)
                {
                    ASSERT_EQ(e.group, group.id());
                    ASSERT_EQ(e.at.x, 0.0);
                    ASSERT_EQ(e.at.y, y) << "frame " << frame;
                    if (H == 576)
                        (e.kind == "rise" ? kinds[0] : kinds[1]).frames.push_back(frame);
                }
            }
            counters = TitleSpawnCounters{};
        }
        for (const Kind& k : kinds)
        {
            SCOPED_TRACE(k.name);
            ASSERT_GT(k.frames.size(), 500u);
            EXPECT_EQ(k.frames.front(), k.first);
            std::set<int> gaps;
            for (size_t i = 1; i < k.frames.size(); ++i)
                gaps.insert(k.frames[i] - k.frames[i - 1]);
            std::set<int> want;
            for (int g = k.shortest; g <= k.longest; ++g)
                want.insert(g);
            EXPECT_EQ(gaps, want);
        }
    });
}

// The title music: when silent, it starts at volume 0 and rises by a tenth of 0.4 in each of the
// next 10 frames, before the title's first pass. "はじめる" and "Tips" play seChoseMenu (from its
// start, no fade) in the frame they are clicked; the fade-out's last frame stops the music with a
// 1-second fade after "はじめる", not after "Tips" (the tips viewer plays on from it). "おわる"
// leaves in its frame with no sound and no stop.
TEST_F(TitleTimingTest, TheTitleMusicFadesInAndTheChoiceDecidesTheSounds)
{
    struct Case
    {
        const char* entry;
        int32 selection;
        int row; // the entry's centre row: H/13 = 44 apart from int(288 + 1.8·44) + 18
    };
    const Case cases[] = { { "はじめる", 0, 385 }, { "Tips", 1, 429 }, { "おわる", 2, 473 } };
    tracedUndrawn([&] {
        ObservingSound sound;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.entry);
            TestRoom test;
            const uint32 music = test.run.music->title.id();
            const uint32 chose = SoundAsset(L"seChoseMenu").id();
            ASSERT_FALSE(test.run.music->title.isPlaying());
            FrameRecorder rec(test.run);
            const int loop = 11;
            const int click = loop + 125;
            rec.script[click] = { true, {}, { 360, c.row } };
            ASSERT_EQ(RunTitle(test.run, test.cycle), c.selection);
            const std::vector<SoundCall> afterLast = TakeSoundCalls();
            const int last = c.selection == 2 ? click - 1 : click + 127;
            ASSERT_EQ(rec.last(), last);

            using K = SoundCall::Kind;
            std::vector<std::vector<SoundCall>> want(rec.last() + 1);
            want[0] = { { K::Volume, music, 0.0 }, { K::Play, music, 0.0 } };
            for (int j = 1; j <= 10; ++j)
                want[j] = { { K::Volume, music, 0.4 * j / 10 } };
            if (c.selection != 2)
                want[click] = { { K::Play, chose, 0.0 } };
            if (c.selection == 0)
                want[last].push_back({ K::Stop, music, 1.0 });
            for (int f = 0; f <= rec.last(); ++f)
                EXPECT_TRUE(SameCalls(rec.seen[f].soundCalls, want[f])) << "frame " << f;
            EXPECT_TRUE(SameCalls(afterLast, {})) << "after the screen";
            if (c.selection == 1)
            {
                EXPECT_TRUE(test.run.music->title.isPlaying()) << "the music plays on into the tips viewer";
            }
        }
    });
}

// F4 ends a title cycle with the music playing: the next cycle's title neither plays it again
// nor touches its volume, and its first pass shows in the frame after the first update.
TEST_F(TitleTimingTest, TheTitleAfterF4LeavesThePlayingMusicAlone)
{
    tracedUndrawn([] {
        ObservingSound sound;
        TestRoom test;
        const uint32 music = test.run.music->title.id();
        {
            FrameRecorder rec(test.run);
            rec.script[11 + 20] = { false, { 0x73 } };
            ASSERT_EQ(RunTitle(test.run, test.cycle), -1);
            ASSERT_EQ(rec.last(), 11 + 19);
            using K = SoundCall::Kind;
            EXPECT_TRUE(SameCalls(rec.seen[0].soundCalls, { { K::Volume, music, 0.0 }, { K::Play, music, 0.0 } }))
                << "the first title starts the music";
        }
        ASSERT_TRUE(test.run.music->title.isPlaying());
        FrameRecorder rec(test.run);
        rec.script[30] = { false, { 0x73 } };
        ASSERT_EQ(RunTitle(test.run, test.cycle), -1);
        ASSERT_EQ(rec.last(), 29);
        EXPECT_EQ(Veil(rec.seen[1]), 238) << "the first pass at once";
        for (int f = 0; f <= rec.last(); ++f)
            EXPECT_TRUE(SameCalls(rec.seen[f].soundCalls, {})) << "frame " << f;
        EXPECT_TRUE(SameCalls(TakeSoundCalls(), {})) << "after the screen";
    });
}
