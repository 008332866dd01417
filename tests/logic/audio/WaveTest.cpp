// Wave: rate limits, generation (frame count from the clamped rate, saturated
// samples), clearing, resizing and the mono float conversion.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/Wave.hpp"

namespace zarn
{
    namespace
    {
        // Three routes set a rate: the frame-count constructor, the setter and the generator
        // constructor. Each row sends one asked rate through all three, so the limits cannot drift
        // apart between them.
        TEST(WaveTest, RatesAreClampedToTheirLimits)
        {
            const struct
            {
                uint32 asked, stored;
            } cases[] = {{1000, 4000}, {3999, 4000}, {4000, 4000}, {22050, 22050}, {192000, 192000}, {192001, 192000},
                         {250000, 192000}, {0, 4000}};
            for (const auto& c : cases)
            {
                const Wave silent(10, c.asked);
                EXPECT_EQ(silent.samplingRate(), c.stored) << c.asked;
                EXPECT_EQ(silent.size(), 10u);
                EXPECT_EQ(silent[9], WaveSample());

                Wave set;
                set.setSamplingRate(c.asked);
                EXPECT_EQ(set.samplingRate(), c.stored) << c.asked;

                // Half a second asked at 1000 is stored as 4000 and must give 2000 frames;
                // counting with the asked rate would give 500 and a wave that plays too short.
                const Wave generated(Duration(0.5), [](double) { return 0.0; }, c.asked);
                EXPECT_EQ(generated.samplingRate(), c.stored);
                EXPECT_EQ(generated.size(), c.stored / 2) << "frames follow the clamped rate, asked " << c.asked;
            }
            EXPECT_EQ(Wave().samplingRate(), 44100u);
            EXPECT_EQ(Wave(7).samplingRate(), 44100u);
        }

        TEST(WaveTest, GeneratedLengthUsesTheClampedRate)
        {
            const Wave wave(Duration(1.5), [](double) { return 0.25; }, 1000);
            EXPECT_EQ(wave.samplingRate(), 4000u);
            EXPECT_EQ(wave.size(), 6000u);
            // A negative duration must end as zero frames, since the size is unsigned and a
            // wrapped count would be huge.
            EXPECT_EQ(Wave(Duration(-1.0), [](double) { return 0.0; }).size(), 0u);
        }

        TEST(WaveTest, NullSoundToneHasEqualChannelsAndSilentStart)
        {
            // The sine never lands exactly on its crest at this rate, but comes near enough that
            // 0.5 × 32767 = 16383.5 still truncates to 16383.
            const Wave tone(Duration(0.5), [](double t) { return 0.5 * std::sin(2.0 * 3.14159265358979323846 * 440.0 * t); });
            ASSERT_EQ(tone.size(), 22050u);
            EXPECT_EQ(tone[0], WaveSample());
            int16 peak = 0;
            for (const WaveSample& frame : tone)
            {
                ASSERT_EQ(frame.left, frame.right);
                peak = std::max(peak, frame.left);
            }
            EXPECT_EQ(peak, 16383) << "0.5 × 32767 truncated";
        }

        TEST(WaveTest, GeneratorValuesAreTruncatedAndSaturated)
        {
            // Values are scaled by 32767 and cut towards zero, so -0.5 gives -16383 and not
            // -16384. That scale puts -1.0 at -32767; -32768 is reached only by saturation, as
            // with -1.5. NaN becomes silence.
            const struct
            {
                double value;
                int16 sample;
            } cases[] = {{1.0, 32767}, {-1.0, -32767}, {0.5, 16383}, {-0.5, -16383}, {1.5, 32767}, {-1.5, -32768},
                         {100.0, 32767}, {-100.0, -32768}, {0.0, 0}, {std::nan(""), 0}};
            for (const auto& c : cases)
            {
                const double value = c.value;
                const Wave wave(3, [value](double) { return value; });
                EXPECT_EQ(wave[2], WaveSample::Mono(c.sample)) << c.value;
            }
        }

        TEST(WaveTest, GeneratorSeesTimeInFrameSteps)
        {
            std::vector<double> times;
            // The generator runs once per frame in order, with frame index / rate as its argument;
            // the times are compared exactly, without a tolerance.
            const Wave wave(4, [&times](double t) {
                times.push_back(t);
                return 0.0;
            }, 8000);
            EXPECT_EQ(times, (std::vector<double>{0.0, 1.0 / 8000, 2.0 / 8000, 3.0 / 8000}));
        }

        TEST(WaveTest, ClearResizeAndMove)
        {
            // The ramp makes neighbouring frames differ, so a resize that kept the wrong frames
            // would show. The copy holds the values to compare with.
            Wave wave(Duration(0.01), [](double t) { return t * 50.0; }, 22050);
            const Wave original = wave;
            wave.resize(5);
            ASSERT_EQ(wave.size(), 5u);
            for (uint32 i = 0; i < 5; ++i)
            {
                EXPECT_EQ(wave[i], original[i]);
            }
            // Growing from 5 to 8 fills frames 5 to 7 with the given sample and leaves frame 4 as
            // it was.
            wave.resize(8, WaveSample(7, -7));
            EXPECT_EQ(wave[7], WaveSample(7, -7));
            EXPECT_EQ(wave[4], original[4]);

            Wave moved = std::move(wave);
            EXPECT_EQ(moved.size(), 8u);
            EXPECT_EQ(moved.samplingRate(), 22050u);
            // Reading the source after the move is intended: the move must leave it empty, not
            // just unspecified.
            EXPECT_TRUE(wave.isEmpty());

            moved.clear();
            EXPECT_TRUE(moved.isEmpty());
            // Clearing also puts the rate back to the default, while resizing and moving keep
            // 22050.
            EXPECT_EQ(moved.samplingRate(), 44100u);
        }

        TEST(WaveTest, MonoFloatConversionInPlace)
        {
            Wave wave(3);
            wave[0] = WaveSample(32767, 32767);
            wave[1] = WaveSample(-32768, -32768);
            wave[2] = WaveSample(1000, -3000);
            // A stereo frame of two 16-bit samples is as large as one float, so the conversion can
            // reuse the buffer, and the frame count stays 3.
            const WaveSample* storage = wave.data();
            wave.convertToMonoFloat();
            EXPECT_EQ(wave.data(), storage);
            EXPECT_EQ(wave.size(), 3u);
            float values[3];
            // The buffer now holds floats behind a WaveSample pointer; copying the bytes out
            // avoids reading them through the wrong type.
            std::memcpy(values, wave.data(), sizeof(values));
            EXPECT_EQ(values[0], 0.999969482421875f);
            EXPECT_EQ(values[1], -1.0f);
            // Each result is (left + right) / 65536: 1000 - 3000 gives -2000 / 65536, and two
            // samples of -32768 give exactly -1.
            EXPECT_EQ(values[2], -2000.0f / 65536.0f);
        }
    }
}
