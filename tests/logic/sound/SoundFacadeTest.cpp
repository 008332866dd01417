// The Sound facade without its component: a sound that outlives the registry (a static) or
// whose component's slot is already empty (teardown) plays and reports nothing, and its last
// copy releases nothing.

#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/Wave.hpp"
#include "engine/audio/xaudio2/Sound.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // Every facade call on a sound that has no component behind it.
        void UseEveryMethod(const Sound& sound)
        {
            Sound::SetMasterVolume(0.5);
            EXPECT_EQ(Sound::GetMasterVolume(), 0.0);
            sound.play(Duration(0.1));
            EXPECT_FALSE(sound.isPlaying());
            EXPECT_EQ(sound.posSample(), 0u);
            EXPECT_TRUE(sound.getWave().isEmpty());
            EXPECT_EQ(sound.lengthSec(), 0.0);
            sound.setLoop(true);
            sound.setLoopBySec(true, 0.0, 1.0);
            EXPECT_FALSE(sound.isLoop());
            EXPECT_EQ(sound.loopBeginSample(), 0u);
            EXPECT_EQ(sound.loopEndSample(), 0u);
            sound.setPosSample(100);
            sound.setVolume(0.25);
            sound.setVolumeLR(0.25, 0.75);
            EXPECT_EQ(sound.getVolumeLeft(), 0.0);
            EXPECT_EQ(sound.getVolumeRight(), 0.0);
            sound.setSpeed(1.5);
            EXPECT_EQ(sound.getSpeed(), 0.0);
            sound.playOneShot(0.5);
            sound.stop(Duration(0.1));
        }
    }

    TEST(SoundFacade, ASoundOutlivingTheRegistryDoesNothing)
    {
        Sound kept;
        {
            ZarnetEngine engine;
            kept = Sound();
        }
        ASSERT_EQ(g_engine, nullptr);
        UseEveryMethod(kept);
        // Made without a registry: the null sound, and nothing is created.
        const Sound made(L"/999999", LoopPoints(0), SoundKind::Plain, 2.0);
        EXPECT_TRUE(made.isEmpty());
        UseEveryMethod(made);
    }

    TEST(SoundFacade, ASoundWhoseComponentIsGoneDoesNothing)
    {
        auto engine = std::make_unique<ZarnetEngine>();
        auto sound = std::make_unique<Sound>();
        // As the registry's teardown leaves it while the consumers of slot 30 are destroyed.
        IZarnetSound* component = engine->sound;
        engine->sound = nullptr;
        UseEveryMethod(*sound);
        sound.reset();
        engine->sound = component;
        engine.reset();
    }
}
