// The time-stretch component and WaveStretcher, with the library copied
// beside the test executable ("present") and with a path where there is none
// ("absent"): tempo changes the length and keeps the pitch, pitch shifts keep
// the length, rate conversion keeps the tone; without the library nothing
// happens and the component says so once.

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/audio/CSoundTouch.hpp"
#include "engine/audio/codecs/WaveStretcher.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::LogCapture;

        // Everything the stretcher delivers after the whole wave went in, in pieces of `piece` frames.
        Wave Stretch(WaveStretcher& stretcher, const Wave& source, uint32 outputRate, uint32 piece = 1024)
        {
            // The wave starts empty and takes outputRate only as its label. Callers have to pass
            // the rate they gave to setParameters, since nothing here compares the two.
            Wave out(0, outputRate);
            for (uint32 done = 0; done < source.size();)
            {
                // The last piece may be shorter: a source of 88200 frames goes in as 86 pieces of
                // 1024 and one of 136.
                const uint32 count = std::min(piece, source.size() - done);
                // Advancing done before the put makes the last argument true for exactly the piece
                // that reaches the end, and the pointer steps back by count to make up for it. An
                // empty source is never put at all, so it would not flush the stretcher.
                done += count;
                EXPECT_TRUE(stretcher.putSamples(source.data() + done - count, count, done == source.size()));
            }
            std::vector<WaveSample> buffer(5000);
            // Draining begins only after the final put, so no further input could follow a count
            // of zero and the loop may stop there.
            while (const uint32 got = stretcher.receiveSamples(buffer.data(), static_cast<uint32>(buffer.size())))
            {
                for (uint32 i = 0; i < got; ++i)
                {
                    out.push_back(buffer[i]);
                }
            }
            return out;
        }

        class SoundTouchPresent : public ::testing::Test
        {
        protected:
            // A fatal failure in SetUp keeps the test body from running, so a missing library
            // shows as this message and not as a row of wrong lengths.
            void SetUp() override { ASSERT_TRUE(registry.component().isAvailable()) << "SoundTouch.dll beside the executable"; }

            // The stretchers in these tests are given no component and depend on a registry being
            // alive; StretcherWithoutRegistry shows the refusal without one.
            test::RegistryWithSoundTouch registry;
            const Wave tone = test::Tone(440.0, 2.0, 44100);
        };

        TEST_F(SoundTouchPresent, LibraryIsFoundBesideTheExecutableNotTheCurrentFolder)
        {
            test::TempFolder elsewhere;
            const std::filesystem::path previous = std::filesystem::current_path();
            std::filesystem::current_path(test::NativePath(elsewhere.path()));
            // A new component is needed because the fixture's was already asked before the folder
            // changed. It is queried while the other folder is current, so that a load put off
            // until the first query would happen there too.
            CSoundTouch fresh;
            const bool available = fresh.isAvailable();
            // The folder is restored before any expectation runs and before elsewhere is
            // destroyed, because Windows does not remove a folder that is a process's current one.
            std::filesystem::current_path(previous);
            EXPECT_TRUE(available);
            EXPECT_NE(fresh.functions().createInstance, nullptr);
            EXPECT_NE(fresh.functions().isEmpty, nullptr);
        }

        TEST_F(SoundTouchPresent, TempoChangesLengthAndKeepsPitch)
        {
            // Tempos 20 and 0.01 are expected to count as 1.0. Clamping them to a nearest limit
            // would change the length and fail the ratio of 1.
            const struct
            {
                double tempo;
                double lengthRatio;
            } cases[] = {{2.0, 0.5}, {0.5, 2.0}, {1.25, 0.8}, {20.0, 1.0}, {0.01, 1.0}};
            for (const auto& c : cases)
            {
                Wave out;
                registry.component().processWave(tone, out, 44100, c.tempo, 0.0);
                EXPECT_EQ(out.samplingRate(), 44100u);
                // The tolerance follows the expected length: at tempo 1.25, 88200 frames should
                // become 70560, give or take about 2117.
                EXPECT_NEAR(out.size(), tone.size() * c.lengthRatio, tone.size() * c.lengthRatio * 0.03) << c.tempo;
                EXPECT_NEAR(test::DominantFrequency(out), 440.0, 3.0) << c.tempo;
            }
        }

        TEST_F(SoundTouchPresent, PitchShiftKeepsLength)
        {
            // A shift of n semitones multiplies the frequency by 2^(n/12), so 7 semitones take 440
            // Hz to about 659.3 Hz. Neighbouring semitones lie about 6 % apart, so the 1 %
            // tolerance below still catches a shift wrong by one.
            for (const auto& [semitones, frequency] : {std::pair{12.0, 880.0}, std::pair{-12.0, 220.0}, std::pair{7.0, 659.3}})
            {
                Wave out;
                registry.component().processWave(tone, out, 44100, 1.0, semitones);
                EXPECT_NEAR(out.size(), tone.size(), tone.size() * 0.03) << semitones;
                EXPECT_NEAR(test::DominantFrequency(out), frequency, frequency * 0.01) << semitones;
            }
        }

        TEST_F(SoundTouchPresent, RateConversionKeepsTheTone)
        {
            Wave out;
            // Both the frame count and the rate label have to halve: the old frames under the new
            // label would sound at 220 Hz.
            registry.component().processWave(tone, out, 22050, 1.0, 0.0);
            EXPECT_EQ(out.samplingRate(), 22050u);
            EXPECT_GE(out.capacity(), tone.size() / 2) << "half the frames are set aside";
            EXPECT_NEAR(out.size(), tone.size() / 2, tone.size() * 0.02);
            EXPECT_NEAR(test::DominantFrequency(out), 440.0, 3.0);

            // Tempo 2 at the same rate: about half the frames at 44 100 Hz.
            registry.component().processWave(tone, out, 44100, 2.0, 0.0);
            EXPECT_NEAR(out.size(), tone.size() / 2, tone.size() * 0.02);

            // A rate outside the limits means the source's.
            registry.component().processWave(tone, out, 1000, 1.0, 0.0);
            EXPECT_EQ(out.samplingRate(), 44100u);
            EXPECT_NEAR(out.size(), tone.size(), tone.size() * 0.02);
        }

        TEST_F(SoundTouchPresent, EmptySourceAndSharedDestination)
        {
            Wave out = tone;
            // An empty source empties the destination, and here the rate 1000 comes out as 4000,
            // while the same rate with a real source falls back to the source's 44100.
            registry.component().processWave(Wave(), out, 1000, 1.0, 0.0);
            EXPECT_TRUE(out.isEmpty());
            EXPECT_EQ(out.samplingRate(), 4000u);

            Wave same = tone;
            // With one wave as source and destination, the result may replace the frames only
            // after they have been read.
            registry.component().processWave(same, same, 44100, 2.0, 0.0);
            EXPECT_NEAR(same.size(), tone.size() / 2, tone.size() * 0.02);
            EXPECT_NEAR(test::DominantFrequency(same), 440.0, 3.0);
        }

        TEST_F(SoundTouchPresent, StretcherStreamsTempoPitchAndRate)
        {
            WaveStretcher stretcher(44100);
            EXPECT_EQ(stretcher.sampleRate(), 44100u);
            EXPECT_EQ(stretcher.numSamples(), 0u);
            stretcher.setParameters(1.5, 0.0, 44100);
            const Wave faster = Stretch(stretcher, tone, 44100);
            EXPECT_TRUE(stretcher.isFlushed());
            EXPECT_NEAR(faster.size(), tone.size() / 1.5, tone.size() * 0.03);
            EXPECT_NEAR(test::DominantFrequency(faster), 440.0, 3.0);

            // The final put happened: a second one is refused until a reset.
            const WaveStretcher copy = stretcher;
            EXPECT_TRUE(copy.isFlushed()) << "copies share the state";
            // Stretch drained everything, so the count of zero below shows that the refused frames
            // were not queued either.
            EXPECT_FALSE(stretcher.putSamples(tone.data(), 100, true));
            EXPECT_EQ(stretcher.numSamples(), 0u);
            stretcher.reset(44100);
            EXPECT_FALSE(stretcher.isFlushed());

            // Output at 22 050 Hz with the pitch an octave up.
            stretcher.setParameters(1.0, 12.0, 22050);
            const Wave converted = Stretch(stretcher, tone, 22050, 777);
            EXPECT_NEAR(converted.size(), tone.size() / 2, tone.size() * 0.03);
            EXPECT_NEAR(test::DominantFrequency(converted), 880.0, 9.0);

            // Floats come out at full scale ±1.0; the count never exceeds what was asked.
            stretcher.reset(44100);
            stretcher.setParameters(1.0, 0.0, 44100);
            ASSERT_TRUE(stretcher.putSamples(tone.data(), tone.size(), true));
            // More than 1000 frames have to be ready so that the 600 received below are limited by
            // the request and not by the supply.
            ASSERT_GT(stretcher.numSamples(), 1000u);
            // 600 stereo frames need 1200 floats. The filler 9.0 exposes a value left unwritten,
            // as it would push the peak over the upper bound.
            std::vector<float> floats(2 * 600, 9.0f);
            ASSERT_EQ(stretcher.receiveSamplesFloat(floats.data(), 600), 600u);
            float peak = 0.0f;
            for (const float f : floats)
            {
                peak = std::max(peak, std::fabs(f));
            }
            EXPECT_GT(peak, 0.1f);
            EXPECT_LT(peak, 0.7f);
        }

        TEST_F(SoundTouchPresent, StretcherWithoutRateDoesNothing)
        {
            // A stretcher made without a rate ignores setParameters and refuses input, yet
            // sampleRate answers 44100 and not the 22050 passed here.
            WaveStretcher none;
            none.setParameters(2.0, 0.0, 22050);
            EXPECT_FALSE(none.putSamples(tone.data(), 100, false));
            EXPECT_EQ(none.numSamples(), 0u);
            WaveSample frame;
            EXPECT_EQ(none.receiveSamples(&frame, 1), 0u);
            EXPECT_EQ(none.sampleRate(), 44100u);
        }

        TEST(SoundTouchAbsent, ReportsItselfUnavailableOnce)
        {
            // The capture is made before the registry so that it also catches a message logged
            // during construction.
            LogCapture log;
            test::RegistryWithSoundTouch registry(test::MissingLibrary);
            EXPECT_FALSE(registry.component().isAvailable());
            EXPECT_FALSE(registry.component().isAvailable());
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, LogLevel::Info);
            EXPECT_EQ(log.entries[0].text, L"Engine/dll(x86)/SoundTouch/SoundTouch.dll は使用しません。");
            EXPECT_EQ(registry.component().functions().createInstance, nullptr);

            const Wave tone = test::Tone(440.0, 0.5, 44100);
            // Length, rate and tone all differ from the source, so any write to the destination
            // would show.
            Wave out = test::Tone(100.0, 0.1, 8000);
            const Wave before = out;
            registry.component().processWave(tone, out, 22050, 2.0, 3.0);
            EXPECT_EQ(out.samplingRate(), 8000u);
            // A fatal check, because std::equal below reads as many frames from before as out has.
            ASSERT_EQ(out.size(), before.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), before.begin()));
            // With the library present an empty source clears the destination; without it even
            // that is left undone.
            registry.component().processWave(Wave(), out, 22050, 1.0, 0.0);
            EXPECT_EQ(out.size(), before.size());

            WaveStretcher stretcher(22050);
            stretcher.setParameters(2.0, 1.0, 44100);
            EXPECT_FALSE(stretcher.putSamples(tone.data(), tone.size(), false));
            EXPECT_EQ(stretcher.numSamples(), 0u);
            std::vector<WaveSample> frames(100);
            std::vector<float> floats(200);
            EXPECT_EQ(stretcher.receiveSamples(frames.data(), 100), 0u);
            EXPECT_EQ(stretcher.receiveSamplesFloat(floats.data(), 100), 0u);
            EXPECT_EQ(log.entries.size(), 1u) << "said once";
        }

        TEST(SoundTouchAbsent, LibraryWithoutTheEntryPointsIsRefused)
        {
            LogCapture log;
            // kernel32.dll loads but exports none of the needed functions, so this reaches the
            // look-up failure, logged as Fail, and not the missing-file case, logged as Info.
            CSoundTouch component(L"C:/windows/system32/kernel32.dll");
            EXPECT_FALSE(component.isAvailable());
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
            EXPECT_EQ(log.entries[0].text, L"SoundTouch.dll 関数のロードに失敗しました。");
            EXPECT_EQ(component.functions().createInstance, nullptr);
            EXPECT_EQ(component.functions().receiveSamples, nullptr);
        }

        TEST(SoundTouchAbsent, StretcherWithoutRegistry)
        {
            WaveStretcher stretcher(44100);
            const Wave tone = test::Tone(440.0, 0.1, 44100);
            EXPECT_FALSE(stretcher.putSamples(tone.data(), tone.size(), true));
            EXPECT_EQ(stretcher.numSamples(), 0u);
        }
    }
}
