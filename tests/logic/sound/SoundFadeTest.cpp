// The fade and playback state machine: gains and voice volumes at chosen times of the fade
// clock, and what each request does to the voice (start, stop, re-creation, rewind).

#include <cmath>

#include "tests/logic/sound/SoundTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::FakeVoice;
        using test::FrameNumber;
        using test::NumberedWave;
        using test::VoiceCall;

        enum class Do
        {
            Step,
            Play,
            Pause,
            Stop,
        };

        // At `ms`, either one update step or a request with a fade of fadeMs; then the gain.
        struct FadeStep
        {
            // action runs at ms on the fade clock; gain and state are what the sound must report
            // right after it. fadeMs has no effect on a Step.
            uint32 ms;
            Do action;
            double fadeMs;
            double gain;
            int32 state;
        };

        class SoundFade : public test::SoundTest
        {
        protected:
            void request(SoundData28& sound, Do action, double fadeMs)
            {
                // A fade length above 0 picks the fading form of a request and 0 the immediate
                // one, so Do::Stop becomes FadeOutStop or Stop.
                const bool fade = fadeMs > 0;
                switch (action)
                {
                case Do::Step: sound.updateFade(); break;
                case Do::Play: sound.setFadeState(fade ? SoundData28::FadeIn : SoundData28::Play, fadeMs); break;
                case Do::Pause: sound.setFadeState(fade ? SoundData28::FadeOutPause : SoundData28::Pause, fadeMs); break;
                case Do::Stop: sound.setFadeState(fade ? SoundData28::FadeOutStop : SoundData28::Stop, fadeMs); break;
                }
            }

            void runScript(SoundData28& sound, const std::vector<FadeStep>& steps)
            {
                for (const FadeStep& step : steps)
                {
                    // The clock is set before the action, because both a request and an update
                    // take their time from it.
                    At(step.ms);
                    request(sound, step.action, step.fadeMs);
                    EXPECT_NEAR(sound.gain(), step.gain, 1e-9) << "at " << step.ms << " ms";
                    EXPECT_EQ(sound.state(), step.state) << "at " << step.ms << " ms";
                    // Looked up again at each step, since the end of a stop fade replaces the
                    // voice.
                    if (FakeVoice* voice = platform.mainVoice())
                    {
                        // The voice gets the square of the gain: a gain of 0.5 must arrive as a
                        // volume of 0.25.
                        EXPECT_FLOAT_EQ(voice->volume, static_cast<float>(step.gain * step.gain)) << "at " << step.ms << " ms";
                    }
                }
            }
        };

        TEST_F(SoundFade, FadeInStartsTheVoiceSilentAndRisesWithTheClock)
        {
            SoundData28& sound = make(NumberedWave(44100), LoopPoints(1));
            FakeVoice& voice = *platform.mainVoice();
            // The gain rises linearly over 1000 ms, so 250 ms give 0.25, and it stays at 1.0 after
            // the end. The state remains FadeIn even then; it is subState that changes to Settled.
            runScript(sound, {
                                 { 0, Do::Play, 1000, 0.0, SoundData28::FadeIn },
                                 { 250, Do::Step, 0, 0.25, SoundData28::FadeIn },
                                 { 500, Do::Step, 0, 0.5, SoundData28::FadeIn },
                                 { 1000, Do::Step, 0, 1.0, SoundData28::FadeIn },
                                 { 1700, Do::Step, 0, 1.0, SoundData28::FadeIn },
                             });
            // Started in the request, and never louder than the curve before that.
            ASSERT_FALSE(voice.calls.empty());
            // Finds the first Start, then requires every volume set before it to be 0. The fake's
            // volume begins at 1.0, so the script's first step passes only if the request really
            // set it to 0.
            std::size_t start = 0;
            while (start < voice.calls.size() && voice.calls[start].kind != VoiceCall::Start)
                ++start;
            ASSERT_LT(start, voice.calls.size());
            for (std::size_t i = 0; i < start; ++i)
            {
                if (voice.calls[i].kind == VoiceCall::SetVolume)
                {
                    EXPECT_EQ(voice.calls[i].value, 0.0f);
                }
            }
            EXPECT_EQ(voice.callsOf(VoiceCall::Start).size(), 1u);
            EXPECT_TRUE(sound.isPlaying());
            EXPECT_EQ(sound.subState(), SoundData28::Settled);
        }

        TEST_F(SoundFade, StopFadingFromAFadeInHoldsTheGainUntilTheCurveFallsBelowIt)
        {
            SoundData28& sound = make(NumberedWave(44100), LoopPoints(1));
            FakeVoice* first = platform.mainVoice();
            // The fade-out curve runs from 1 at 300 ms to 0 at 1300 ms, and the gain is the
            // smaller of the curve and the 0.3 reached so far. At 700 ms the curve is at 0.6, so
            // 0.3 holds; at 1000 ms they meet; at 1100 ms the curve gives 0.2. This avoids a jump
            // up to full volume when the stop begins.
            runScript(sound, {
                                 { 0, Do::Play, 1000, 0.0, SoundData28::FadeIn },
                                 { 300, Do::Step, 0, 0.3, SoundData28::FadeIn },
                                 { 300, Do::Stop, 1000, 0.3, SoundData28::FadeOutStop },
                                 { 700, Do::Step, 0, 0.3, SoundData28::FadeOutStop },
                                 { 1000, Do::Step, 0, 0.3, SoundData28::FadeOutStop },
                                 { 1100, Do::Step, 0, 0.2, SoundData28::FadeOutStop },
                                 { 1250, Do::Step, 0, 0.05, SoundData28::FadeOutStop },
                             });
            // While the stop fade runs, the sound reports it as interruptible and keeps its voice.
            EXPECT_TRUE(sound.stopInterrupted());
            EXPECT_FALSE(first->destroyed);
            At(1300);
            sound.updateFade();
            EXPECT_EQ(sound.gain(), 0.0);
            EXPECT_TRUE(first->destroyed) << "the voice is re-created when the fade-out ends";
            // Comparing addresses works because the platform keeps the destroyed voice allocated,
            // so the new one cannot reuse its address.
            EXPECT_NE(platform.mainVoice(), first);
            EXPECT_EQ(platform.mainVoice()->volume, 0.0f);
            EXPECT_FALSE(sound.stopInterrupted());
            EXPECT_FALSE(sound.isPlaying());
        }

        TEST_F(SoundFade, PlayDuringAStopFadeJumpsToTheStartAtFullVolumeOnTheSameVoice)
        {
            SoundData28& sound = make(NumberedWave(88200));
            FakeVoice* voice = platform.mainVoice();
            // The stop fade starts at 500 ms and lasts 2000 ms, so at 1500 ms it is half done and
            // the gain is 0.5.
            runScript(sound, {
                                 { 0, Do::Play, 0, 1.0, SoundData28::Play },
                                 { 500, Do::Stop, 2000, 1.0, SoundData28::FadeOutStop },
                                 { 1500, Do::Step, 0, 0.5, SoundData28::FadeOutStop },
                             });
            // Ten passes move the read position away from 0; otherwise the check for the jump back
            // would prove nothing.
            voice->run(4410);
            EXPECT_GT(sound.readPosition(), 0u);
            // Same time as the last step, so the return to gain 1.0 comes from the request and not
            // from the clock.
            runScript(sound, { { 1500, Do::Play, 0, 1.0, SoundData28::Play } });
            EXPECT_EQ(sound.readPosition(), 0u);
            EXPECT_FALSE(sound.stopInterrupted());
            EXPECT_EQ(platform.mainVoice(), voice);
            EXPECT_FALSE(voice->destroyed);
            // What was queued plays out, then the start again.
            const std::size_t before = voice->heard.size();
            voice->run(4410);
            bool restarted = false;
            for (std::size_t i = before; i < voice->heard.size(); ++i)
                restarted = restarted || FrameNumber(voice->heard[i]) == 0;
            EXPECT_TRUE(restarted);
        }

        TEST_F(SoundFade, RepeatedPlayAndPauseRequestsAreIgnored)
        {
            SoundData28& sound = make(NumberedWave(44100), LoopPoints(1));
            FakeVoice& voice = *platform.mainVoice();
            // The second request asks for a fade, yet the state stays Play and the gain 1.0: a
            // sound that already plays does not begin a fade-in.
            runScript(sound, { { 0, Do::Play, 0, 1.0, SoundData28::Play }, { 10, Do::Play, 1000, 1.0, SoundData28::Play } });
            EXPECT_EQ(voice.callsOf(VoiceCall::Start).size(), 1u);

            // Plays five passes so that the position kept over the pause is not simply 0.
            voice.run(2205);
            runScript(sound, { { 20, Do::Pause, 0, 0.0, SoundData28::Pause }, { 30, Do::Pause, 500, 0.0, SoundData28::Pause } });
            EXPECT_EQ(voice.callsOf(VoiceCall::Stop).size(), 1u);
            EXPECT_TRUE(sound.isPaused());
            EXPECT_FALSE(sound.isPlaying());
            const uint64 pausedAt = sound.readPosition();

            runScript(sound, { { 40, Do::Play, 0, 1.0, SoundData28::Play } });
            EXPECT_EQ(voice.callsOf(VoiceCall::Start).size(), 2u);
            EXPECT_EQ(sound.readPosition(), pausedAt) << "resumes where it paused";
            EXPECT_FALSE(voice.destroyed);
            EXPECT_TRUE(sound.isPlaying());
        }

        TEST_F(SoundFade, PauseFadeStopsTheVoiceWhenTheFadeEnds)
        {
            SoundData28& sound = make(NumberedWave(44100), LoopPoints(1));
            FakeVoice& voice = *platform.mainVoice();
            // The fade takes 400 ms from 100 ms on: at 200 ms a quarter has passed and the gain is
            // 0.75, at 400 ms it is 0.25.
            runScript(sound, {
                                 { 0, Do::Play, 0, 1.0, SoundData28::Play },
                                 { 100, Do::Pause, 400, 1.0, SoundData28::FadeOutPause },
                                 { 200, Do::Step, 0, 0.75, SoundData28::FadeOutPause },
                                 { 400, Do::Step, 0, 0.25, SoundData28::FadeOutPause },
                             });
            // The voice has to keep running through the fade, or the fade could not be heard.
            EXPECT_TRUE(voice.callsOf(VoiceCall::Stop).empty());
            // The update that brings the gain to 0 also stops the voice. The state still reads
            // FadeOutPause, and isPaused is true all the same.
            runScript(sound, { { 500, Do::Step, 0, 0.0, SoundData28::FadeOutPause } });
            EXPECT_EQ(voice.callsOf(VoiceCall::Stop).size(), 1u);
            EXPECT_TRUE(sound.isPaused());
            EXPECT_EQ(sound.subState(), SoundData28::Settled);
        }

        TEST_F(SoundFade, AnEndedSoundReportsFinishedAndPlaysAgainFromTheStart)
        {
            SoundData28& sound = make(NumberedWave(3000));
            sound.setFadeState(SoundData28::Play, 0);
            FakeVoice& voice = *platform.mainVoice();
            // Twenty passes ask for far more than the 3000 frames, so the stream ends on the way.
            // isPlaying turns false at once, while Finished is checked after the next updateFade.
            voice.run(8820);
            EXPECT_FALSE(sound.isPlaying());
            sound.updateFade();
            EXPECT_EQ(sound.subState(), SoundData28::Finished);
            // Exactly the wave's length: nothing is repeated and no silence is added at the end.
            ASSERT_EQ(voice.heard.size(), 3000u);

            // The previous request was also Play, but this one is not ignored as a repeat, because
            // the sound has finished. The second run must start at frame 0 and again give all 3000
            // frames.
            EXPECT_TRUE(sound.setFadeState(SoundData28::Play, 0));
            EXPECT_TRUE(sound.isPlaying());
            voice.run(8820);
            ASSERT_EQ(voice.heard.size(), 6000u);
            EXPECT_EQ(FrameNumber(voice.heard[3000]), 0u);
            EXPECT_EQ(FrameNumber(voice.heard[5999]), 2999u);
        }

        TEST_F(SoundFade, StopOnAStoppedSoundReachesNoVoice)
        {
            SoundData28& sound = make(NumberedWave(3000));
            // One update before counting, so that calls it may make itself are not blamed on the
            // stop requests.
            sound.updateFade();
            FakeVoice& voice = *platform.mainVoice();
            const std::size_t calls = voice.calls.size();
            sound.setFadeState(SoundData28::Stop, 0);
            sound.setFadeState(SoundData28::FadeOutStop, 500);
            // Well past the 500 ms of the fade, so a stop fade that had wrongly begun would have
            // ended and replaced the voice. One voice in the platform shows that none was made;
            // this fixture has no null sound to add another.
            At(1000);
            sound.updateFade();
            EXPECT_EQ(voice.calls.size(), calls);
            EXPECT_EQ(platform.voices.size(), 1u);
        }

        TEST_F(SoundFade, AFailedStartIsReportedAndLeavesTheSoundNotPlaying)
        {
            SoundData28& sound = make(NumberedWave(3000));
            platform.mainVoice()->failStart = true;
            EXPECT_FALSE(sound.setFadeState(SoundData28::Play, 0));
            EXPECT_FALSE(sound.isPlaying());
            // The state keeps the request although the voice did not start, so isPlaying and not
            // state tells whether the sound is running.
            EXPECT_EQ(sound.state(), SoundData28::Play);
            platform.mainVoice()->failStart = false;
            // The state already reads Play, so the sound goes through Stop before it is asked to
            // play again.
            sound.setFadeState(SoundData28::Stop, 0);
            EXPECT_TRUE(sound.setFadeState(SoundData28::Play, 0));
            EXPECT_TRUE(sound.isPlaying());
        }
    }
}
