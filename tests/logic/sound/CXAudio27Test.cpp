// What the XAudio2 2.7 back end does apart from 2.8, on the fake voice platform: how full
// the queue may be before a pass asked for nothing feeds, and tempo and pitch of a 3-D
// sound, which never reach its stretcher on either back end.

#include <cstring>
#include <memory>

#include "engine/audio/xaudio2/CXAudio27.hpp"
#include "engine/audio/xaudio2/CXAudio28.hpp"
#include "tests/logic/sound/SoundTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::FakeVoice;
        using test::NumberedWave;
        using test::VoiceCall;

        enum class BackEnd
        {
            V27,
            V28
        };

        // Holds one back end at a time, driven through the base class that both share, so that one
        // test body can run over either version.
        class XAudio2BackEndOnFake : public test::SoundTest
        {
        protected:
            // The returned reference is good until the component is reset or start() is called
            // again. The loops reset it at the end of each round, since assigning here would build
            // the new back end while the old one still exists.
            XAudio2Component& start(BackEnd backEnd)
            {
                if (backEnd == BackEnd::V27)
                    component = std::make_unique<CXAudio27>();
                else
                    component = std::make_unique<CXAudio28>();
                EXPECT_TRUE(component->initWithPlatform(&platform, false, nullptr, 0x3));
                return *component;
            }
            void TearDown() override
            {
                // The component was given a pointer to the fixture's platform, so it goes before
                // the base class tears down.
                component.reset();
                test::SoundTest::TearDown();
            }

            std::unique_ptr<XAudio2Component> component;
        };

        // A pass that feeds adds a submit call to the voice's record, so a count going from 1 to 2
        // shows that the second pass fed.
        std::size_t Submits(const FakeVoice& voice)
        {
            return voice.callsOf(VoiceCall::Submit).size();
        }

        // At 44.1 kHz the target is 1470 frames: 2.8 rests above 735 queued, 2.7 above 1323.
        TEST_F(XAudio2BackEndOnFake, APassAskedForNothingFeedsBelowTheBackEndsShare)
        {
            // The rows sit close on both sides of each limit: 1324 and 1322 queued around 1323,
            // which is nine tenths of 1470, and 736 and 734 around 735, which is half of it. With
            // 600 played, 870 are left: 2.7 feeds and 2.8 does not.
            const struct
            {
                BackEnd backEnd;
                uint32 played;
                bool feeds;
            } cases[] = {
                { BackEnd::V27, 100, false }, // 1370 queued
                { BackEnd::V27, 146, false }, // 1324
                { BackEnd::V27, 148, true },  // 1322
                { BackEnd::V27, 600, true },  // 870
                { BackEnd::V27, 900, true },  // 570
                { BackEnd::V28, 100, false },
                { BackEnd::V28, 600, false },
                { BackEnd::V28, 734, false }, // 736 queued
                { BackEnd::V28, 736, true },  // 734 queued
                { BackEnd::V28, 900, true },
            };
            for (const auto& c : cases)
            {
                XAudio2Component& sound = start(c.backEnd);
                // A wave far longer than the 1470-frame target, so that a missing second submit
                // cannot come from running out of sound.
                const uint32 id = sound.create(NumberedWave(44100), LoopPoints(0), 2.0, false);
                ASSERT_NE(id, 0u);
                ASSERT_TRUE(sound.play(id, Duration()));
                FakeVoice& voice = *platform.mainVoice();
                // The argument is the number of bytes the voice asks for. Even at 0 the first pass
                // fills the empty queue up to the target, and the two checks below pin that level,
                // so what is queued later is 1470 minus the frames played.
                voice.callback->OnVoiceProcessingPassStart(0);
                ASSERT_EQ(Submits(voice), 1u);
                ASSERT_EQ(voice.callsOf(VoiceCall::Submit)[0].frames, 1470u);
                voice.play(c.played);
                voice.callback->OnVoiceProcessingPassStart(0);
                EXPECT_EQ(Submits(voice) == 2u, c.feeds)
                    << (c.backEnd == BackEnd::V27 ? "2.7" : "2.8") << " with " << 1470 - c.played << " queued";
                component.reset();
            }
        }

        // A 3-D voice plays mono float frames: stretching them as 16-bit stereo would be noise.
        TEST_F(XAudio2BackEndOnFake, TempoAndPitchOfAThreeDSoundAreIgnored)
        {
            for (BackEnd backEnd : { BackEnd::V27, BackEnd::V28 })
            {
                XAudio2Component& sound = start(backEnd);
                const uint32 positional = sound.create(NumberedWave(4410), LoopPoints(0), 2.0, true);
                const uint32 plain = sound.create(NumberedWave(4410), LoopPoints(0), 2.0, false);
                // Set before playing, so the values would already count for the first frames if
                // they were kept. The getters then show the neutral 1.0 and 0.0: the calls are
                // dropped, not stored for later.
                sound.setTempo(positional, 0.5);
                sound.setPitchSemitones(positional, 3.0);
                EXPECT_EQ(sound.getTempo(positional), 1.0);
                EXPECT_EQ(sound.getPitchSemitones(positional), 0.0);
                EXPECT_FALSE(sound.record(positional)->mainVoice().stretchActive);
                // The frames reaching the voice are the mono float form, unchanged.
                ASSERT_TRUE(sound.play(positional, Duration()));
                // The cast holds because the component was initialised with the fake platform,
                // whose voices are of this type.
                FakeVoice& voice = *static_cast<FakeVoice*>(sound.record(positional)->mainVoice().voice);
                EXPECT_EQ(voice.format.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
                voice.run(4410);
                Wave expected = NumberedWave(4410);
                expected.convertToMonoFloat();
                // Guards the indexing below. The comparison covers the first 4000 of the 4410
                // frames.
                ASSERT_GE(voice.heard.size(), 4000u);
                // Compared byte for byte, without a tolerance, so even a slight change to a frame
                // would show.
                for (std::size_t i = 0; i < 4000; ++i)
                    ASSERT_EQ(std::memcmp(&voice.heard[i], &expected[static_cast<uint32>(i)], sizeof(WaveSample)), 0)
                        << "frame " << i;
                // A plain sound keeps what it was given.
                sound.setTempo(plain, 0.5);
                sound.setPitchSemitones(plain, 3.0);
                // The same values are kept here, which shows that the neutral answers above come
                // from the sound being 3-D and not from setters that do nothing.
                EXPECT_EQ(sound.getTempo(plain), 0.5);
                EXPECT_EQ(sound.getPitchSemitones(plain), 3.0);
                component.reset();
            }
        }
    }
}
