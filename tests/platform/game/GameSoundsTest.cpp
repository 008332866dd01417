// The game's sounds as they reach the sound component: the ten sound effects at the volumes they
// are registered with, the six pieces of music at their base volumes and which of them loop, the
// unlock pass's one-shot down to the frames and volume its voice gets, and the music the endings
// stop with a 1-second fade.
#include "tests/platform/game/GameTrace.hpp"
#include "tests/logic/sound/FakeVoice.hpp"

#include "engine/audio/xaudio2/CXAudio28.hpp"
#include "engine/runtime/assets/SoundAsset.hpp"

#include <cstdio>

using namespace zarn;
using namespace zarn::test;
using namespace zarn::game;

namespace
{
    struct EffectCase
    {
        const wchar_t* name;
        const wchar_t* path;
        double volume;
    };
    const EffectCase SoundEffects[] = {
        { L"seDiary", L"Assets/sound/se_old_pack00/paper01.wav", 1.0 },
        { L"seChoseMenu", L"Assets/sound/freeSound/game01/game01/button01b.mp3", 0.3 },
        { L"seTrashcan", L"Assets/sound/se_old_pack00/puu40.wav", 0.4 },
        { L"seShelf", L"Assets/sound/se_old_pack00/drag01.wav", 1.0 },
        { L"seRadio", L"Assets/sound/se_old_pack00/crash14.wav", 0.2 },
        { L"seRadio1", L"Assets/sound/original/SE/gatyan2.wav", 0.1 },
        { L"seCloset", L"Assets/sound/original/SE/osiire.wav", 0.3 },
        { L"seGetTips", L"Assets/sound/pocketsound/soundlogo38.mp3", 0.5 },
        { L"seChose", L"Assets/sound/freeSound/game01/game01/button03b.mp3", 0.2 },
        { L"seNeighbor", L"Assets/sound/pocketsound/cancel7.mp3", 0.7 },
    };

    // The sound component, handing the plays and one-shots of one sound also to a sound of the
    // same wave and volume on a component whose voices record what reaches them (while it lives).
    class VoicesOfOneSound final : public ForwardingSound
    {
    public:
        explicit VoicesOfOneSound(uint32 watched) : ForwardingSound(g_engine->sound), m_watched(watched)
        {
            started = component.initWithPlatform(&platform, false, nullptr, 0x3);
            Wave wave = m_inner->getWave(watched);
            id = component.create(std::move(wave), LoopPoints(0), 2.0, false);
            component.setVolumeLR(id, m_inner->getVolumeLR(watched));
            g_engine->sound = this;
        }
        ~VoicesOfOneSound() override { g_engine->sound = m_inner; }

        bool play(uint32 id_, const Duration& fade) override
        {
            if (id_ == m_watched)
                component.play(id, fade);
            return m_inner->play(id_, fade);
        }
        bool playOneShot(uint32 id_, const StereoVolume& volume, double speed) override
        {
            if (id_ == m_watched)
                component.playOneShot(id, volume, speed);
            return m_inner->playOneShot(id_, volume, speed);
        }

        FakePlatform platform;
        CXAudio28 component;
        bool started = false;
        uint32 id = 0;

    private:
        uint32 m_watched;
    };

    class GameSoundsTest : public GameTraceTest
    {
    };
}

// The ten sound effects, each its own member of the archive, get the volume of their table
// once registered; the six pieces of music are made at their base volumes and all but the
// staff roll's loop from their first sample to 10 ms before their end.
TEST_F(GameSoundsTest, TheSoundEffectsAndTheMusicReachTheComponentAtTheirVolumes)
{
    struct MusicCase
    {
        const char* what;
        GameSound Music::*music;
        double volume;
        bool looped;
    };
    const MusicCase musicCases[] = {
        { "title", &Music::title, 0.4, true },  { "room", &Music::room, 0.45, true },
        { "bad end", &Music::badEnd, 0.2, true }, { "wind", &Music::wind, 0.35, true },
        { "tips", &Music::tips, 0.45, true },    { "staff roll", &Music::staffRoll, 0.45, false },
    };
    tracedUndrawn([&] {
        TestRoom test;
        {
            // Registering again sets the volumes again on the sounds already loaded.
            ObservingSound sound;
            TakeSoundCalls();
            RegisterSoundEffects();
            const std::vector<SoundCall> calls = TakeSoundCalls();
            ASSERT_EQ(calls.size(), std::size(SoundEffects));
            for (size_t i = 0; i < calls.size(); ++i)
            {
                const EffectCase& e = SoundEffects[i];
                const std::wstring wide = e.name;
                SCOPED_TRACE(std::string(wide.begin(), wide.end()));
                const uint32 id = SoundAsset(e.name).id();
                EXPECT_EQ(calls[i].kind, SoundCall::Kind::Volume);
                EXPECT_EQ(calls[i].sound, id);
                EXPECT_DOUBLE_EQ(calls[i].value, e.volume);
                EXPECT_DOUBLE_EQ(g_engine->sound->getVolumeLR(id).left, e.volume);
                EXPECT_DOUBLE_EQ(g_engine->sound->getVolumeLR(id).right, e.volume);
                ArchivedFileReader reader = test.run.archive.load(e.path);
                const Wave member(reader);
                ASSERT_FALSE(member.isEmpty());
                EXPECT_EQ(g_engine->sound->getWave(id).size(), member.size()) << "the sound of its own member";
                EXPECT_FALSE(g_engine->sound->isLoop(id));
            }
        }

        ObservingSound sound;
        TakeSoundCalls();
        const std::unique_ptr<Music> music = MakeMusic(test.run.archive);
        const std::vector<SoundCall> calls = TakeSoundCalls();
        std::vector<SoundCall> volumes;
        for (const SoundCall& c : calls)
            if (c.kind == SoundCall::Kind::Volume)
                volumes.push_back(c);
        EXPECT_EQ(volumes.size(), calls.size()) << "nothing played or stopped";
        ASSERT_EQ(volumes.size(), std::size(musicCases));
        for (size_t i = 0; i < volumes.size(); ++i)
        {
            const MusicCase& c = musicCases[i];
            SCOPED_TRACE(c.what);
            const GameSound& piece = (*music).*c.music;
            ASSERT_FALSE(piece.isEmpty());
            EXPECT_EQ(volumes[i].sound, piece.id());
            EXPECT_DOUBLE_EQ(volumes[i].value, c.volume);
            EXPECT_DOUBLE_EQ(g_engine->sound->getVolumeLR(piece.id()).left, c.volume);
            EXPECT_DOUBLE_EQ(piece.baseVolume, c.volume);
            EXPECT_EQ(g_engine->sound->isLoop(piece.id()), c.looped);
            if (c.looped)
            {
                const Wave& wave = g_engine->sound->getWave(piece.id());
                const LoopRange loop = g_engine->sound->getLoopPoints(piece.id());
                EXPECT_EQ(loop.begin, 0);
                EXPECT_EQ(loop.end, static_cast<int64>(wave.samplingRate() * (wave.lengthSec() - 0.01)));
            }
        }
        for (GameSound* piece : { &music->title, &music->room, &music->badEnd, &music->wind, &music->tips,
                                  &music->staffRoll })
            piece->stop(Duration(0.0));
    });
}

// The unlock pass with one tip due: seGetTips 61 frames into the announcement, once, as a
// one-shot at 0.3 (not played on its own voice, not at its own 0.5). Its one-shot voice gets the
// whole wave of the asset, to its end, at 0.3 on both channels; the frames it plays are the
// asset's own.
TEST_F(GameSoundsTest, TheUnlockPassesSeGetTipsIsAOneShotAt0_3DownToItsVoice)
{
    tracedUndrawn([] {
        ObservingSound sound;
        TestRoom test;
        test.run.tipFlags.ids[1] = 0; // due after any ending
        const uint32 getTips = SoundAsset(L"seGetTips").id();
        VoicesOfOneSound voices(getTips);
        ASSERT_TRUE(voices.started);
        FrameRecorder rec(test.run);
        IdList week(40);
        RunUnlockPass(test.run, test.cycle, week);
        rec.update();
        EXPECT_EQ(test.run.tipFlags.ids[1], 1);
        EXPECT_EQ(CallsHeard(rec, SoundNames(test.run)), std::vector<std::string>{ "62: one-shot seGetTips 0.30000" });

        std::vector<FakeVoice*> shots;
        for (const auto& v : voices.platform.voices)
            if (!v->callback)
                shots.push_back(v.get());
        ASSERT_EQ(shots.size(), 1u) << "one voice of its own";
        FakeVoice& shot = *shots[0];
        EXPECT_TRUE(shot.started);
        const auto volumes = shot.callsOf(VoiceCall::SetChannelVolumes);
        ASSERT_EQ(volumes.size(), 1u);
        EXPECT_FLOAT_EQ(volumes[0].value, 0.3f);
        EXPECT_FLOAT_EQ(volumes[0].value2, 0.3f);
        const Wave& asset = g_engine->sound->getWave(getTips);
        const auto submits = shot.callsOf(VoiceCall::Submit);
        ASSERT_EQ(submits.size(), 1u);
        EXPECT_EQ(submits[0].frames, asset.size());
        EXPECT_TRUE(submits[0].endOfStream);
        const uint32 n = std::min<uint32>(asset.size(), 4410);
        ASSERT_GT(n, 0u);
        shot.play(n);
        ASSERT_EQ(shot.heard.size(), n);
        int peak = 0;
        for (uint32 i = 0; i < n; ++i)
        {
            ASSERT_EQ(shot.heard[i].left, asset[i].left) << "frame " << i;
            ASSERT_EQ(shot.heard[i].right, asset[i].right) << "frame " << i;
            peak = std::max({ peak, std::abs(static_cast<int>(asset[i].left)), std::abs(static_cast<int>(asset[i].right)) });
        }
        EXPECT_GT(peak, 0) << "the frames played are not silence";
        FakeVoice* own = voices.platform.mainVoice();
        ASSERT_NE(own, nullptr);
        EXPECT_FALSE(own->started) << "the asset's own voice stays silent";
    });
}

// The endings' music: the room's stopped with a 1-second fade as the fifth-day ending and the bad
// sequence begin; the bad-end music faded in over 35 frames, and stopped with a 1-second fade by
// the click that ends the line (one while it waits at count 63, not one before); the wind faded
// in over 20 frames and stopped with a 1-second fade after the sequence's last frame. No other
// call reaches the sound component.
TEST_F(GameSoundsTest, TheEndingsStopTheirMusicWithAOneSecondFade)
{
    tracedUndrawn([] {
        ObservingSound sound;
        {
            SCOPED_TRACE("the fifth-day ending");
            TestRoom test;
            Room& room = *test.room;
            room.day = 4;
            room.chosenObjects.ids[4] = Bed;
            FrameRecorder rec(room);
            const int text = 36; // the frame before the line's first
            rec.script[text + 100] = { true, {} }; // the count at 80: nothing
            rec.script[text + 120] = { true, {} }; // the line's count has stood at 63 since + 117
            RunFifthDayEnding(room);
            rec.update();
            ASSERT_EQ(rec.last(), text + 120 + 62 + 1);
            const std::map<uint32, std::string> names = SoundNames(test.run);
            std::vector<std::string> expected{ "0: stop room 1.00000", "0: volume bad end 0.00000", "0: play bad end 0.00000" };
            for (int k = 1; k <= 35; ++k)
                expected.push_back(std::to_string(k) + ": " + Describe(names, { SoundCall::Kind::Volume, test.run.music->badEnd.id(), 0.2 * k / 35 }));
            expected.push_back(std::to_string(text + 120) + ": stop bad end 1.00000");
            EXPECT_EQ(CallsHeard(rec, names), expected);
        }
        {
            SCOPED_TRACE("the bad sequence");
            TestRoom test;
            Room& room = *test.room;
            room.day = 5;
            room.chosenObjects.ids[4] = Shelf;
            room.chosenObjects.ids[5] = Mirror;
            FrameRecorder rec(room);
            RunBadSequence(room);
            const int shown = rec.last();
            rec.update();
            ASSERT_GT(shown, 21 + 253);
            const std::map<uint32, std::string> names = SoundNames(test.run);
            std::vector<std::string> expected{ "0: stop room 1.00000", "0: volume wind 0.00000", "0: play wind 0.00000" };
            for (int k = 1; k <= 20; ++k)
                expected.push_back(std::to_string(k) + ": " + Describe(names, { SoundCall::Kind::Volume, test.run.music->wind.id(), 0.35 * k / 20 }));
            expected.push_back(std::to_string(shown + 1) + ": stop wind 1.00000");
            EXPECT_EQ(CallsHeard(rec, names), expected);
        }
    });
}
