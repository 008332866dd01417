// The XAudio2 2.8 component on the fake voice platform: creation and the null sound, the
// sample copy's range check, play's result, 3-D sounds keeping their 16-bit wave, and the
// one-shots with their cap, speeds, volumes, pause and resume.

#include <cstring>
#include <mutex>

#include "engine/audio/xaudio2/CXAudio28.hpp"
#include "engine/foundation/Log.hpp"
#include "tests/logic/sound/SoundTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::FakeVoice;
        using test::NumberedWave;
        using test::VoiceCall;

        // Collects log lines so a test can ask how often a text was logged. Observe is static, so
        // the instance arrives through the context pointer given to SetLogObserver. Both functions
        // take the mutex, which keeps a line logged from another thread from racing with count.
        struct Lines
        {
            std::mutex mutex;
            std::vector<String> lines;
            static void Observe(void* context, LogLevel, uint32, const String& text)
            {
                auto* self = static_cast<Lines*>(context);
                std::lock_guard<std::mutex> lock(self->mutex);
                self->lines.push_back(text);
            }
            int count(const String& text)
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Compares whole lines, so a text with anything before or after it is not counted.
                return static_cast<int>(std::count(lines.begin(), lines.end(), text));
            }
        };

        // Puts the emitter's x position into the first coefficient of every output channel.
        void __cdecl FakeCalculate(const uint8*, const x3daudio::Listener*, const x3daudio::Emitter* emitter, uint32 flags,
                                   x3daudio::DSPSettings* settings)
        {
            // With one source channel these dstChannelCount entries are the whole matrix, so an
            // emitter at x = 0.75 sends 0.75 to both channels of a stereo output.
            for (uint32 i = 0; i < settings->dstChannelCount; ++i)
                settings->matrixCoefficients[i] = emitter->position.x;
            // The ratio depends on the flags: exactly 0x27 gives 1.25, anything else gives 0. A
            // test that sees 1.25 on the voice has therefore also checked the flags the component
            // passed.
            settings->dopplerFactor = flags == 0x27 ? 1.25f : 0.0f;
            settings->lpfDirectCoefficient = 1.0f;
        }

        // Starts a component on the fake platform before each test. Starting it makes the null
        // sound's voice, so platform.voices[0] belongs to the null sound and the first sound a
        // test creates gets voices[1].
        class CXAudio28OnFake : public test::SoundTest
        {
        protected:
            void SetUp() override
            {
                test::SoundTest::SetUp();
                // The observer goes in before the component starts, so lines logged during its
                // start are collected too.
                SetLogObserver(&Lines::Observe, &log);
                component = std::make_unique<CXAudio28>();
                ASSERT_TRUE(component->initWithPlatform(&platform, false, &FakeCalculate, 0x3));
            }
            void TearDown() override
            {
                // The component goes first, while the observer and the platform still exist. The
                // observer must then be cleared, because it holds a pointer to the log member,
                // which dies with the fixture.
                component.reset();
                SetLogObserver(nullptr, nullptr);
                test::SoundTest::TearDown();
            }

            uint32 create(Wave wave, bool enable3D = false)
            {
                return component->create(std::move(wave), LoopPoints(0), 2.0, enable3D);
            }

            Lines log;
            std::unique_ptr<CXAudio28> component;
        };

        TEST_F(CXAudio28OnFake, AnEmptyWaveGivesTheNullIdAndTheNullSoundIsATone)
        {
            EXPECT_EQ(create(Wave()), 0u);
            EXPECT_EQ(log.count(L"XAudio2: 空の Wave から Sound を作成することはできません。"), 1);
            const Wave& tone = component->getWave(0);
            // 22050 frames at 44100 Hz are half a second of tone.
            ASSERT_EQ(tone.size(), 22050u);
            EXPECT_EQ(tone.samplingRate(), 44100u);
            // 0.5·sin(2π·440·t): a quarter period (25.06 frames) in, near half scale.
            EXPECT_NEAR(tone[25].left, 16383, 200);
            // Releasing id 0 must not remove the null sound: the wave is fetched again afterwards
            // and the id still plays.
            component->release(0);
            EXPECT_EQ(component->getWave(0).size(), 22050u);
            EXPECT_TRUE(component->play(0, Duration()));
            EXPECT_TRUE(component->isPlaying(0));
        }

        TEST_F(CXAudio28OnFake, AVoiceThatCannotBeMadeGivesTheNullIdAndIsLogged)
        {
            // Set after SetUp, so the null sound already has its voice and only the new sound is
            // refused one. The failure is logged twice, once by the sound and once by the
            // component that gives up on it.
            platform.refuseVoices = true;
            EXPECT_EQ(create(NumberedWave(100)), 0u);
            EXPECT_EQ(log.count(L"Sound: CreateSourceVoice failed"), 1);
            EXPECT_EQ(log.count(L"XAudio2: Sound の作成に失敗しました。"), 1);
        }

        TEST_F(CXAudio28OnFake, AComponentThatNeverStartedIsInert)
        {
            // Built without initWithPlatform, so it has no null sound either. Id 0 is still what
            // create returns on failure, but here it cannot be played and its wave is empty,
            // unlike in the started component.
            CXAudio28 inert;
            EXPECT_EQ(inert.create(NumberedWave(100), LoopPoints(0), 2.0, false), 0u);
            EXPECT_FALSE(inert.play(0, Duration()));
            EXPECT_TRUE(inert.getWave(0).isEmpty());
            EXPECT_TRUE(inert.update());
        }

        // Without the null sound no id names a record: each operation gives its own default.
        TEST_F(CXAudio28OnFake, AComponentThatNeverStartedAnswersEveryIdWithTheDefaults)
        {
            CXAudio28 inert;
            const uint32 id = 1;
            EXPECT_FALSE(inert.isPlaying(id));
            EXPECT_FALSE(inert.isPaused(id));
            EXPECT_FALSE(inert.isLoop(id));
            EXPECT_FALSE(inert.enabled3D(id));
            EXPECT_EQ(inert.samplesPlayed(id), 0u);
            EXPECT_EQ(inert.posSample(id), 0u);
            EXPECT_EQ(inert.getSpeed(id), 1.0);
            EXPECT_EQ(inert.getTempo(id), 1.0);
            EXPECT_EQ(inert.getPitchSemitones(id), 0.0);
            const StereoVolume volume = inert.getVolumeLR(id);
            EXPECT_EQ(volume.left, 1.0);
            EXPECT_EQ(volume.right, 1.0);
            const SpeedRange speeds = inert.getSpeedRange(id);
            EXPECT_EQ(speeds.min, 1.0 / 1024.0);
            EXPECT_EQ(speeds.max, 2.0);
            const LoopRange loop = inert.getLoopPoints(id);
            EXPECT_EQ(loop.begin, 0);
            EXPECT_EQ(loop.end, 0);
            WaveSample sample;
            EXPECT_FALSE(inert.getSamples(id, 0, &sample, 1));
            EXPECT_FALSE(inert.playOneShot(id, StereoVolume{}, 1.0));
            EXPECT_FALSE(inert.playOneShot3D(id, SoundEmitter{}, SoundListener{}));
            EXPECT_FALSE(inert.apply3D(id, SoundEmitter{}, SoundListener{}));
            // The operations without a result reach nothing.
            inert.pause(id, Duration());
            inert.stop(id, Duration());
            inert.setLoop(id, true, 0, 10);
            inert.setPosSample(id, 5);
            inert.setVolumeLR(id, StereoVolume{ 0.5, 0.5 });
            inert.setSpeed(id, 1.5);
            inert.setTempo(id, 1.5);
            inert.setPitchSemitones(id, 2.0);
            inert.pauseAllShots(id);
            inert.resumeAllShots(id);
            inert.stopAllShots(id);
            // The setters above made no record on the way: the speed still reads 1.0 after
            // setSpeed(1.5), and the wave is still empty.
            EXPECT_EQ(inert.getSpeed(id), 1.0);
            EXPECT_TRUE(inert.getWave(id).isEmpty());
        }

        TEST_F(CXAudio28OnFake, GetSamplesCopiesOnlyRangesInsideTheWave)
        {
            const uint32 id = create(NumberedWave(1000));
            ASSERT_NE(id, 0u);
            std::vector<WaveSample> out(1000, WaveSample(-1, -1));
            // The wave has 1000 frames, so 990 + 10 just fits and 991 + 10 is one too many. A
            // start of 1000 is refused even for zero frames. The last two would slip through a
            // check that adds in 32 bits: 10 + 0xFFFFFFFF wraps to 9, and 0xFFFFFFF0 + 0x20 wraps
            // to 16.
            const struct
            {
                uint32 start, count;
                bool ok;
            } cases[] = {
                { 0, 1000, true }, { 990, 10, true }, { 999, 1, true },      { 1000, 0, false },
                { 991, 10, false }, { 10, 0xFFFFFFFFu, false }, { 0xFFFFFFF0u, 0x20, false },
            };
            for (const auto& c : cases)
            {
                // Refilled for each case so that no earlier copy can be mistaken for this one. The
                // filler cannot come from the wave, whose first 1000 frames all have 0 on the
                // right.
                std::fill(out.begin(), out.end(), WaveSample(-1, -1));
                EXPECT_EQ(component->getSamples(id, c.start, out.data(), c.count), c.ok) << c.start << "+" << c.count;
                if (c.ok)
                {
                    // The last copied frame shows both offset and length: for 990 + 10, out[9]
                    // must be frame 999. The accepted cases all have a count of at least 1, so the
                    // subtraction does not wrap.
                    EXPECT_EQ(test::FrameNumber(out[c.count - 1]), c.start + c.count - 1);
                }
                else
                {
                    EXPECT_EQ(out[0], WaveSample(-1, -1)) << "nothing copied";
                }
            }
            // The range is valid here; the null destination alone makes the call fail.
            EXPECT_FALSE(component->getSamples(id, 0, nullptr, 1));
        }

        TEST_F(CXAudio28OnFake, PlayReportsAStartTheVoiceRefused)
        {
            const uint32 id = create(NumberedWave(1000));
            // mainVoice() returns the newest voice with a callback, which is the one of the sound
            // just created and not the null sound's.
            platform.mainVoice()->failStart = true;
            EXPECT_FALSE(component->play(id, Duration()));
            EXPECT_EQ(log.count(L"Sound: Start failed"), 1);
            EXPECT_FALSE(component->isPlaying(id));
        }

        TEST_F(CXAudio28OnFake, APositionalSoundKeepsItsWaveAndPlaysMonoFloats)
        {
            Wave wave = NumberedWave(1000);
            // Left and right differ, so a mix of both channels can be told from either one alone.
            wave[7] = WaveSample(1000, 3000);
            // Copied before the move below, which may leave wave without its frames.
            const Wave original = wave;
            const uint32 id = create(std::move(wave), true);
            ASSERT_NE(id, 0u);
            EXPECT_TRUE(component->enabled3D(id));
            const Wave& kept = component->getWave(id);
            ASSERT_EQ(kept.size(), original.size());
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), original.begin()));
            WaveSample frame;
            ASSERT_TRUE(component->getSamples(id, 7, &frame, 1));
            EXPECT_EQ(frame, WaveSample(1000, 3000));

            FakeVoice& main = *platform.mainVoice();
            EXPECT_EQ(main.format.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
            EXPECT_EQ(main.format.nChannels, 1);
            EXPECT_EQ(main.flags, static_cast<uint32>(XAUDIO2_VOICE_USEFILTER));
            // The fake ignores a pass on a voice that was not started, so play has to come before
            // pass.
            component->play(id, Duration());
            main.pass(441);
            const std::vector<VoiceCall> submits = main.callsOf(VoiceCall::Submit);
            ASSERT_FALSE(submits.empty());
            float value;
            // A mono float and a 16-bit stereo frame both take 4 bytes, so stepping the WaveSample
            // pointer by 7 lands on float 7. memcpy reads its bits without treating the frame as a
            // float object. The expected value is the mean of both channels at full scale 1: 4000
            // / 65536 = 0.061.
            std::memcpy(&value, submits[0].data + 7, sizeof value);
            EXPECT_FLOAT_EQ(value, (1000.0f + 3000.0f) / 65536.0f);

            // Tempo and pitch leave a positional sound alone.
            component->setTempo(id, 0.5);
            component->setPitchSemitones(id, 3.0);
            EXPECT_EQ(component->getTempo(id), 1.0);
            EXPECT_EQ(component->getPitchSemitones(id), 0.0);
        }

        TEST_F(CXAudio28OnFake, PositionalOperationsNeedAPositionalSound)
        {
            const SoundEmitter emitter{ 0.75, 0, 0, 0, 0, 0, 1, 1 };
            const SoundListener listener{};
            const uint32 plain = create(NumberedWave(1000));
            EXPECT_FALSE(component->playOneShot3D(plain, emitter, listener));
            EXPECT_FALSE(component->apply3D(plain, emitter, listener));

            const uint32 positional = create(NumberedWave(1000), true);
            EXPECT_TRUE(component->apply3D(positional, emitter, listener));
            // Taken after the positional sound is created; earlier it would have been the plain
            // sound's voice.
            FakeVoice& main = *platform.mainVoice();
            const auto matrix = main.callsOf(VoiceCall::SetOutputMatrix);
            // The refused apply3D on the plain sound went to another voice, and the accepted one
            // sets the matrix, the ratio and the filter once each.
            ASSERT_EQ(matrix.size(), 1u);
            EXPECT_FLOAT_EQ(matrix[0].value, 0.75f);
            EXPECT_FLOAT_EQ(matrix[0].value2, 102.0f) << "1 source channel, 2 output channels";
            const auto ratio = main.callsOf(VoiceCall::SetFrequencyRatio);
            ASSERT_EQ(ratio.size(), 1u);
            EXPECT_FLOAT_EQ(ratio[0].value, 1.25f);
            EXPECT_DOUBLE_EQ(component->getSpeed(positional), 1.0) << "the Doppler ratio is not the speed";
            const auto filter = main.callsOf(VoiceCall::SetFilter);
            ASSERT_EQ(filter.size(), 1u);
            EXPECT_FLOAT_EQ(filter[0].value, 1.0f) << "2·sin(π/6)";

            EXPECT_TRUE(component->playOneShot3D(positional, emitter, listener));
            // One-shots are made without a callback, which is how the platform tells them from
            // main voices.
            const auto shots = platform.liveOneShots();
            ASSERT_EQ(shots.size(), 1u);
            EXPECT_EQ(shots[0]->flags, static_cast<uint32>(XAUDIO2_VOICE_USEFILTER));
            EXPECT_FLOAT_EQ(shots[0]->maxRatio, 2.0f);
            EXPECT_TRUE(shots[0]->started);
        }

        TEST_F(CXAudio28OnFake, TwentyOneOneShotsCutTheFirstAndTwentyPlayOn)
        {
            const uint32 id = create(NumberedWave(88200));
            // No frame is played between these calls, so no shot can finish and the cap alone
            // accounts for the missing one.
            for (int i = 0; i < 21; ++i)
                ASSERT_TRUE(component->playOneShot(id, StereoVolume{ 1.0, 1.0 }, 1.0));
            const auto shots = platform.liveOneShots();
            ASSERT_EQ(shots.size(), 20u);
            EXPECT_EQ(component->record(id)->oneShotCount(), 20u);
            // voices[0] is the null sound, voices[1] this sound's main voice, and voices[2] the
            // first one-shot.
            EXPECT_TRUE(platform.voices[2]->destroyed) << "the oldest one-shot";
            for (FakeVoice* shot : shots)
            {
                EXPECT_TRUE(shot->started);
                const auto submits = shot->callsOf(VoiceCall::Submit);
                ASSERT_EQ(submits.size(), 1u);
                // The shot plays straight from the stored wave, not from a copy, so that memory
                // has to stay in place while a shot is queued. One buffer holds the whole wave and
                // ends the stream.
                EXPECT_EQ(submits[0].data, component->getWave(id).data());
                EXPECT_EQ(submits[0].frames, 88200u);
                EXPECT_TRUE(submits[0].endOfStream);
            }
        }

        TEST_F(CXAudio28OnFake, OneShotSpeedsAndVolumes)
        {
            const uint32 id = create(NumberedWave(1000));
            // The voice's highest ratio follows the speed but does not go below 1: speed 0.5 gives
            // 1.0, speed 3.0 gives 3.0. Volumes are limited to 0 to 1, so 1.5 is heard as 1.0 and
            // -0.2 as 0.0.
            const struct
            {
                double speed;
                float maxRatio;
                double left, right;
                float heardLeft, heardRight;
            } cases[] = {
                { 0.5, 1.0f, 1.5, -0.2, 1.0f, 0.0f },
                { 3.0, 3.0f, 0.5, 0.5, 0.5f, 0.5f },
            };
            for (const auto& c : cases)
            {
                ASSERT_TRUE(component->playOneShot(id, StereoVolume{ c.left, c.right }, c.speed));
                FakeVoice& shot = *platform.voices.back();
                EXPECT_FLOAT_EQ(shot.maxRatio, c.maxRatio);
                const auto ratio = shot.callsOf(VoiceCall::SetFrequencyRatio);
                ASSERT_EQ(ratio.size(), 1u);
                EXPECT_FLOAT_EQ(ratio[0].value, static_cast<float>(c.speed));
                const auto volumes = shot.callsOf(VoiceCall::SetChannelVolumes);
                ASSERT_EQ(volumes.size(), 1u);
                EXPECT_FLOAT_EQ(volumes[0].value, c.heardLeft);
                EXPECT_FLOAT_EQ(volumes[0].value2, c.heardRight);
            }
            // Values already stored never reach the platform.
            FakeVoice& main = *platform.voices[1];
            component->setVolumeLR(id, StereoVolume{ 1.0, 1.0 });
            EXPECT_TRUE(main.callsOf(VoiceCall::SetChannelVolumes).empty());
            // 2.0 is limited to 1.0 before it is stored, so the next call, with 1.0, finds equal
            // values and sends nothing. Two calls thus leave one SetChannelVolumes.
            component->setVolumeLR(id, StereoVolume{ 0.5, 2.0 });
            component->setVolumeLR(id, StereoVolume{ 0.5, 1.0 });
            EXPECT_EQ(main.callsOf(VoiceCall::SetChannelVolumes).size(), 1u);
            EXPECT_DOUBLE_EQ(component->getVolumeLR(id).right, 1.0);
        }

        TEST_F(CXAudio28OnFake, PausedOneShotsResumeWithTheNextAndFinishedOnesArePruned)
        {
            const uint32 id = create(NumberedWave(1000));
            component->playOneShot(id, StereoVolume{}, 1.0);
            component->playOneShot(id, StereoVolume{}, 1.0);
            component->pauseAllShots(id);
            auto shots = platform.liveOneShots();
            ASSERT_EQ(shots.size(), 2u);
            EXPECT_FALSE(shots[0]->started);
            EXPECT_FALSE(shots[1]->started);

            // Playing another one-shot also restarts the two paused ones, so all three run
            // afterwards.
            component->playOneShot(id, StereoVolume{}, 1.0);
            shots = platform.liveOneShots();
            ASSERT_EQ(shots.size(), 3u);
            for (FakeVoice* shot : shots)
                EXPECT_TRUE(shot->started);

            // This drains the shot's queue directly. Without a callback nobody is told of the end,
            // so the shot stays listed until resumeAllShots looks through the shots and drops it,
            // leaving two.
            shots[0]->play(1000); // played to its end
            component->resumeAllShots(id);
            EXPECT_EQ(platform.liveOneShots().size(), 2u);
            component->stopAllShots(id);
            EXPECT_TRUE(platform.liveOneShots().empty());
            EXPECT_EQ(component->record(id)->oneShotCount(), 0u);
        }

        TEST_F(CXAudio28OnFake, ReleasingTheLastOwnerDestroysTheVoices)
        {
            const uint32 id = create(NumberedWave(1000));
            component->playOneShot(id, StereoVolume{}, 1.0);
            component->release(id);
            // Starts at 1 to skip the null sound. The main voice and the one-shot must both be
            // gone, although the shot was still queued.
            for (std::size_t i = 1; i < platform.voices.size(); ++i)
                EXPECT_TRUE(platform.voices[i]->destroyed);
            EXPECT_FALSE(platform.voices[0]->destroyed) << "the null sound stays";
            // A released id gives an empty wave, not the null sound's tone.
            EXPECT_TRUE(component->getWave(id).isEmpty());
        }
    }
}
