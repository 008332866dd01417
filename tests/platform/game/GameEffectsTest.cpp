// The game's effects drawn on the engine's frame (pixels read back), and its music and sound
// assets on the real sound component.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include "engine/audio/Wave.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/Random.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/renderer2d/ShapeDrawing.hpp"
#include "engine/runtime/window/Window.hpp"
#include "engine/runtime/assets/SoundAsset.hpp"
#include "engine/runtime/system/System.hpp"
#include "game/GameEffects.hpp"
#include "game/GameSound.hpp"
#include "game/GameSoundLoader.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

using namespace zarn;
using namespace zarn::test;

namespace
{
    // Pixels of the rectangle that differ from the background by more than a little.
    int ChangedPixels(const Image& frame, int x0, int y0, int x1, int y1)
    {
        int changed = 0;
        for (int y = std::max(y0, 0); y < std::min<int>(y1, frame.height()); ++y)
            for (int x = std::max(x0, 0); x < std::min<int>(x1, frame.width()); ++x)
            {
                const Color& c = frame.at(x, y);
                changed += std::abs(c.r - FrameBackground.r) + std::abs(c.g - FrameBackground.g)
                                   + std::abs(c.b - FrameBackground.b) > 12
                    ? 1
                    : 0;
            }
        return changed;
    }

    void Reseed()
    {
        std::seed_seq seeds{ 5, 1, 24 };
        GetThreadRandomEngine() = RandomEngine(seeds);
    }

    class GameEffectsTest : public FrameTest
    {
    };
}

TEST(GlitterTimeline, TheArmsGrowThenShrinkFourTimesAsFast)
{
    struct Case
    {
        double t, arm;
        int alpha;
    };
    // At 0.38 the arms have stopped growing: 0.38, not the 0.381 of a growth that went on.
    const Case cases[] = { { 0.0, 0.001, 255 }, { 0.2, 0.201, 156 }, { 0.379, 0.380, 69 }, { 0.38, 0.38, 68 },
                           { 0.4, 0.30, 58 },   { 0.45, 0.10, 34 } };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(effGlitter::ArmScale(c.t), c.arm, 1e-9) << c.t;
        EXPECT_EQ(effGlitter::Alpha(c.t), c.alpha) << c.t;
    }
}

TEST_F(GameEffectsTest, AGlitterIsACrossAtItsPointAndEndsAfter045Seconds)
{
    frames([] {
        Graphics::SetBackground(FrameBackground);
        System::Update();
        effGlitter glitter(200, 150, Color(255, 255, 255, 255), 3.0);
        bool going = true;
        const Image frame = Frame([&] { going = glitter.update(0.2); });
        EXPECT_TRUE(going);
        ASSERT_FALSE(frame.isEmpty());
        // The vertical bar: 4 texels wide at scale 1.5 and 36 tall at 3 x 0.201: about 6 x 22.
        const Color centre = frame.at(200, 150);
        EXPECT_GT(centre.r + centre.g + centre.b, 3 * 120) << ColorText(centre);
        EXPECT_GT(ChangedPixels(frame, 198, 140, 202, 144), 0) << "the vertical arm";
        EXPECT_GT(ChangedPixels(frame, 190, 148, 194, 152), 0) << "the horizontal arm";
        EXPECT_EQ(ChangedPixels(frame, 0, 0, 150, 100), 0) << "nothing far from the point";
        EXPECT_FALSE(glitter.update(0.45));
    });
}

TEST_F(GameEffectsTest, SteamAndRisingParticlesDriftUpFadeAndEnd)
{
    frames([] {
        Graphics::SetBackground(FrameBackground);
        System::Update();
        Reseed();
        effSteamLine steam(Vec2(0, 400));
        ASSERT_EQ(Window::Width(), 640) << "the test window";
        EXPECT_EQ(steam.particles.count, 640 / 12);
        for (int32 i = 0; i < steam.particles.count; ++i)
        {
            const Vec2 v = steam.particles.velocities[i];
            EXPECT_GE(v.x, -0.5 * 640 / 720);
            EXPECT_LT(v.x, 0.5 * 640 / 720);
            EXPECT_GE(v.y, -0.5 * 640 / 720);
            EXPECT_LT(v.y, -0.2 * 640 / 720);
            EXPECT_NEAR(steam.particles.positions[i].y, 400, 20);
        }
        // Drawn along its base line, and nowhere near the top of the window.
        const Image frame = Frame([&] { steam.update(1.0); });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_GT(ChangedPixels(frame, 0, 350, 640, 450), 100);
        EXPECT_EQ(ChangedPixels(frame, 0, 0, 640, 200), 0);

        effRiseParticles rising(Vec2(0, 400));
        EXPECT_EQ(rising.particles.count, 3);
        for (int32 s : rising.particles.spreads)
            EXPECT_TRUE(s == 640 * 5 / 720 || s == 640 * 6 / 720 || (s >= 640 * 6 / 720 && s <= 640 * 10 / 720)) << s;

        // Long past their fade, the alphas only fall and stay above 0 after every update (a
        // byte that wrapped below 0 would start the fade again); both end at 6.5 s.
        const auto fadesDown = [](const RisingParticles& p, std::vector<uint8>& before, int k) {
            for (int32 i = 0; i < p.count; ++i)
            {
                const uint8 a = p.colors[i].a;
                ASSERT_GE(a, 1) << "particle " << i << ", update " << k;
                ASSERT_LE(a, before[i]) << "particle " << i << ", update " << k;
                before[i] = a;
            }
        };
        std::vector<uint8> steamAlphas, risingAlphas;
        for (const Color& c : steam.particles.colors)
            steamAlphas.push_back(c.a);
        for (const Color& c : rising.particles.colors)
            risingAlphas.push_back(c.a);
        for (int k = 0; k < 600; ++k)
        {
            steam.update(6.0);
            rising.update(6.0);
            fadesDown(steam.particles, steamAlphas, k);
            fadesDown(rising.particles, risingAlphas, k);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        EXPECT_TRUE(steam.update(6.49));
        EXPECT_FALSE(steam.update(6.5));
        EXPECT_TRUE(rising.update(6.49));
        EXPECT_FALSE(rising.update(6.5));
        System::Update();
    });
}

// The particles as they are born, over many effects: a steam particle's grey 120 … 190 and alpha
// 7 … 40, a rising one's grey 170 … 220 and alpha 155, or 50 one time in four; the rising soft
// radius W·r/720 with r = 5 one time in twelve, 6 one in four, 7 … 10 one in six each. The fade
// begins only after 2.8 s (steam) and 4.8 s (rising): an update at that time lowers no alpha, one
// just after lowers some.
TEST_F(GameEffectsTest, ParticlesAreBornInTheirRangesAndBeginToFadeAtTheirTimes)
{
    frames([] {
        System::Update();
        Reseed();
        const int W = Window::Width();
        ASSERT_EQ(W, 640) << "the test window";
        std::map<int, int> steamGreys, steamAlphas, risingGreys, risingAlphas, spreads;
        int steamCount = 0, risingCount = 0;
        std::vector<std::unique_ptr<effSteamLine>> steams;
        std::vector<std::unique_ptr<effRiseParticles>> risings;
        for (int k = 0; k < 100; ++k)
        {
            steams.push_back(std::make_unique<effSteamLine>(Vec2(0, 400)));
            for (const Color& c : steams.back()->particles.colors)
            {
                EXPECT_TRUE(c.r == c.g && c.g == c.b) << "a grey";
                ++steamGreys[c.r];
                ++steamAlphas[c.a];
                ++steamCount;
            }
        }
        for (int k = 0; k < 2000; ++k)
        {
            risings.push_back(std::make_unique<effRiseParticles>(Vec2(0, 400)));
            const RisingParticles& p = risings.back()->particles;
            for (int32 i = 0; i < p.count; ++i)
            {
                EXPECT_TRUE(p.colors[i].r == p.colors[i].g && p.colors[i].g == p.colors[i].b) << "a grey";
                ++risingGreys[p.colors[i].r];
                ++risingAlphas[p.colors[i].a];
                ++spreads[p.spreads[i]];
                ++risingCount;
            }
        }
        const auto range = [](const std::map<int, int>& seen) {
            return std::make_pair(seen.begin()->first, seen.rbegin()->first);
        };
        EXPECT_EQ(range(steamGreys), std::make_pair(120, 190));
        EXPECT_EQ(range(steamAlphas), std::make_pair(7, 40));
        EXPECT_EQ(range(risingGreys), std::make_pair(170, 220));
        EXPECT_EQ(risingAlphas.size(), 2u);
        EXPECT_NEAR(risingAlphas[50] / double(risingCount), 0.25, 0.03);
        EXPECT_NEAR(risingAlphas[155] / double(risingCount), 0.75, 0.03);
        // r 5 … 10 at W = 640: 4, 5, 6, 7, 8, 8.
        const std::map<int, double> shares{ { 4, 1.0 / 12 }, { 5, 1.0 / 4 }, { 6, 1.0 / 6 }, { 7, 1.0 / 6 },
                                            { 8, 1.0 / 3 } };
        EXPECT_EQ(spreads.size(), shares.size());
        for (const auto& [spread, share] : shares)
            EXPECT_NEAR(spreads[spread] / double(risingCount), share, 0.02) << "soft radius " << spread;

        const auto alphas = [](const RisingParticles& p) {
            std::vector<int> a;
            for (const Color& c : p.colors)
                a.push_back(c.a);
            return a;
        };
        const auto lowered = [&](auto& effects, double at) {
            int count = 0;
            for (auto& e : effects)
            {
                const std::vector<int> before = alphas(e->particles);
                e->update(at);
                const std::vector<int> after = alphas(e->particles);
                for (std::size_t i = 0; i < before.size(); ++i)
                    count += after[i] < before[i] ? 1 : 0;
            }
            return count;
        };
        steams.resize(20);
        risings.resize(20);
        EXPECT_EQ(lowered(steams, 2.8), 0) << "steam at 2.8 s";
        EXPECT_GT(lowered(steams, 2.81), 0) << "steam just after 2.8 s";
        EXPECT_EQ(lowered(risings, 4.8), 0) << "rising particles at 4.8 s";
        EXPECT_GT(lowered(risings, 4.81), 0) << "rising particles just after 4.8 s";
        System::Update();
    });
}

// A steam particle is the circle shadow it stands for, drawn once into a texture: the same soft
// circle as the shadow drawn in place, at whole and at fractional positions.
TEST_F(GameEffectsTest, SteamParticleIsTheCircleShadowItStandsFor)
{
    frames([] {
        Graphics::SetBackground(FrameBackground);
        System::Update();
        const Color colour(250, 240, 230, 255);
        for (const Vec2 centre : { Vec2(200.0, 200.0), Vec2(400.5, 180.25) })
        {
            SCOPED_TRACE(::testing::Message() << centre.x << ", " << centre.y);
            Reseed();
            effSteamLine steam(Vec2(0, 200));
            RisingParticles& p = steam.particles;
            p.count = 1;
            p.positions[0] = centre;
            p.velocities[0] = Vec2(0, 0);
            p.colors[0] = colour; // before its fade (2.8 s), at full strength from 1 s on
            const Image particle = Frame([&] { steam.update(1.0); });
            const Image shadow = Frame([&] {
                Circle(centre, 12).drawShadow(Vec2(0, 0), 40.0, 12.0, ColorF(colour));
            });
            ASSERT_FALSE(particle.isEmpty());
            ASSERT_FALSE(shadow.isEmpty());
            int worst = 0, drawn = 0;
            for (int y = int(centre.y) - 50; y <= int(centre.y) + 50; ++y)
                for (int x = int(centre.x) - 50; x <= int(centre.x) + 50; ++x)
                {
                    const Color& a = particle.at(x, y);
                    const Color& b = shadow.at(x, y);
                    worst = std::max({ worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b) });
                    drawn += b != FrameBackground;
                }
            EXPECT_LE(worst, 3) << "largest difference of a channel";
            EXPECT_GT(drawn, 4000) << "the shadow covers its disc";
            EXPECT_TRUE(PixelWithin(particle, int(centre.x), int(centre.y), shadow.at(int(centre.x), int(centre.y)), 2));
        }
    });
}

// Steam and rising particles drawn through the soft layer are the picture drawn in place within
// the layer's tolerance. In the steam, where 60 particles overlap in one cluster (most of the way
// to opaque at its heart) and fade out: 8 levels of a channel at most, and at most one pixel in ten
// more than 3 off. On the rising particles' small discs, whose 4-pixel soft edge the
// half-resolution layer holds in two texels: 36 levels at most, on those edges. Away from the
// effects the background is exact. (A layer that drew the picture exactly as in place passes.)
TEST_F(GameEffectsTest, SoftEffectsThroughTheLayerAreThePictureDrawnInPlace)
{
    frames([] {
        Graphics::SetBackground(FrameBackground);
        System::Update();
        const auto draw = [](bool throughTheLayer) {
            Reseed();
            effSteamLine steam(Vec2(0, 240));
            effRiseParticles rising(Vec2(0, 240));
            RisingParticles& p = steam.particles;
            for (int32 i = 0; i < p.count; ++i)
            {
                p.positions[i] = Vec2(260 + 2.5 * (i % 10), 200 + 3.25 * (i / 10));
                p.colors[i].a = static_cast<uint8>(20 + i % 21);
            }
            for (int32 i = 0; i < rising.particles.count; ++i)
                rising.particles.positions[i] = Vec2(120 + 200 * i, 400);
            SoftLayer layer;
            return Frame([&] {
                if (throughTheLayer)
                {
                    EXPECT_TRUE(layer.begin(FrameBackground));
                }
                steam.update(1.5);
                rising.update(1.5);
                if (throughTheLayer)
                    layer.end();
            });
        };
        const Image inPlace = draw(false);
        const Image layered = draw(true);
        ASSERT_FALSE(inPlace.isEmpty());
        ASSERT_FALSE(layered.isEmpty());
        int worstSteam = 0, worstRising = 0, steam = 0, steamBeyond3 = 0;
        int backgroundDiffers = 0;
        for (int y = 0; y < int(inPlace.height()); ++y)
            for (int x = 0; x < int(inPlace.width()); ++x)
            {
                const Color& a = layered.at(x, y);
                const Color& b = inPlace.at(x, y);
                const int d = std::max({ std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b) });
                const bool drawn = b != FrameBackground;
                if (y < 320)
                {
                    worstSteam = std::max(worstSteam, d);
                    steam += drawn;
                    steamBeyond3 += d > 3;
                }
                else
                {
                    worstRising = std::max(worstRising, d);
                }
                // Two pixels from anything drawn in place, the magnified background is the background.
                bool nearDrawn = false;
                for (int v = std::max(y - 2, 0); v <= std::min(y + 2, int(inPlace.height()) - 1) && !nearDrawn; ++v)
                    for (int u = std::max(x - 2, 0); u <= std::min(x + 2, int(inPlace.width()) - 1) && !nearDrawn; ++u)
                        nearDrawn = inPlace.at(u, v) != FrameBackground;
                backgroundDiffers += !nearDrawn && a != FrameBackground;
            }
        EXPECT_GT(steam, 6000) << "the cluster covers its discs";
        EXPECT_LE(worstSteam, 8) << "largest difference of a channel in the steam";
        EXPECT_LE(steamBeyond3, steam / 10) << "pixels of the steam more than 3 levels off";
        EXPECT_LE(worstRising, 36) << "largest difference of a channel on the rising particles' edges";
        EXPECT_EQ(backgroundDiffers, 0) << "pixels of the background away from the effects that differ";
        EXPECT_GT(ChangedPixels(inPlace, 0, 320, 640, 480), 30) << "the rising particles are drawn";
        EXPECT_GT(inPlace.at(272, 208).r - FrameBackground.r, 60) << "the cluster's heart is nearly opaque";
    });
}

// The layer is drawn at half the window's resolution and magnified with linear filtering: a hard
// edge drawn through it becomes a ramp over the two pixels beside it, a quarter and three
// quarters of the way, and the layer covers the whole frame (what was drawn before is gone).
TEST_F(GameEffectsTest, TheSoftLayerIsHalfTheWindowsResolutionMagnifiedOverTheFrame)
{
    frames([] {
        Graphics::SetBackground(FrameBackground);
        System::Update();
        const Color white(255, 255, 255, 255);
        SoftLayer layer;
        const Image frame = Frame([&] {
            Rect(20, 20, 60, 60).draw(white); // before the layer: covered
            ASSERT_TRUE(layer.begin(FrameBackground));
            Rect(400, 100, 100, 100).draw(white);
            layer.end();
        });
        ASSERT_FALSE(frame.isEmpty());
        const auto level = [&](double f) {
            const auto mix = [f](int from) { return static_cast<uint8>(std::lround(from + f * (255 - from))); };
            return Color(mix(FrameBackground.r), mix(FrameBackground.g), mix(FrameBackground.b), 255);
        };
        struct Case
        {
            int x, y;
            double white;
        };
        // Across the left and right edges on row 150, and down across the top edge on column 450.
        const Case cases[] = { { 397, 150, 0.0 },  { 398, 150, 0.0 },  { 399, 150, 0.25 }, { 400, 150, 0.75 },
                               { 401, 150, 1.0 },  { 498, 150, 1.0 },  { 499, 150, 0.75 }, { 500, 150, 0.25 },
                               { 501, 150, 0.0 },  { 450, 98, 0.0 },   { 450, 99, 0.25 },  { 450, 100, 0.75 },
                               { 450, 101, 1.0 },  { 50, 50, 0.0 } };
        for (const Case& c : cases)
            EXPECT_TRUE(PixelWithin(frame, c.x, c.y, level(c.white), 2)) << c.white;
    });
}

TEST_F(StartedEngineTest, MusicHasABaseVolumeABlockingFadeInAndAWholeLoop)
{
    runAsMainThread([] {
        ASSERT_TRUE(System::Update());
        const FileArchive archive(L"/1010");
        ASSERT_TRUE(archive.isOpened());
        const GameSound silent(archive, L"Assets/sound/original/original/kaze.wav", -1.0);
        EXPECT_FALSE(silent.isEmpty());
        EXPECT_EQ(silent.baseVolume, 0.0) << "a negative volume is 0";
        EXPECT_EQ(silent.getVolumeLeft(), 0.0);

        GameSound wind(archive, L"Assets/sound/original/original/kaze.wav", 0.35);
        EXPECT_DOUBLE_EQ(wind.getVolumeLeft(), 0.35);
        const int32 before = System::FrameCount();
        EXPECT_TRUE(wind.fadeIn(10));
        EXPECT_EQ(System::FrameCount() - before, 11) << "n + 1 frames";
        EXPECT_DOUBLE_EQ(wind.getVolumeLeft(), 0.35) << "exactly the base volume after the last step";
        EXPECT_TRUE(wind.isPlaying());

        wind.loopWhole();
        EXPECT_TRUE(wind.isLoop());
        const double rate = wind.getWave().samplingRate();
        EXPECT_NEAR(double(wind.loopEndSample()), (wind.lengthSec() - 0.01) * rate, 2.0);
        EXPECT_EQ(wind.loopBeginSample(), 0u);
        wind.stop();
    });
}

TEST_F(StartedEngineTest, GameSoundAssetsLoadFromTheArchiveOnFirstUse)
{
    runAsMainThread([] {
        ASSERT_TRUE(System::Update());
        EXPECT_TRUE(SoundAsset::Register(L"testPaper", MakeGameSoundAsset(L"/1010", L"Assets/sound/se_old_pack00/paper01.wav",
                                                                         LoopPoints{}, { L"game" })));
        const SoundAsset paper(L"testPaper");
        EXPECT_FALSE(paper.isEmpty());
        EXPECT_GT(paper.lengthSec(), 0.3);

        SoundAssetData missing = MakeGameSoundAsset(L"/1010", L"Assets/sound/none.wav", LoopPoints{}, {});
        EXPECT_FALSE(missing.preload()) << "the null sound is no success";
        EXPECT_TRUE(missing.sound.isEmpty());
    });
}
