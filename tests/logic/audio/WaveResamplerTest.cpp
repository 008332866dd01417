// The sampling-rate conversion: its pass band, its aliasing and its images measured on tones
// near the Nyquist frequency against sox's conversion of the same files, the flatness of the pass band
// between 44.1 and 48 kHz, and the exact lengths.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/Wave.hpp"
#include "engine/audio/codecs/WAVECodec.hpp"
#include "engine/audio/codecs/WaveResampler.hpp"
#include "engine/foundation/BinaryReader.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"

namespace zarn
{
    namespace
    {
        Wave LoadWave(const wchar_t* resource)
        {
            BinaryReader reader(resource);
            return DecodeWAVE(reader);
        }

        // The level in dB of full scale of frequency f in the left channel, away from both ends
        // (Hann window, so that a strong tone elsewhere does not leak into the measure).
        double LevelAt(const Wave& wave, double f)
        {
            const uint32 margin = wave.samplingRate() / 20;
            const uint32 count = wave.size() - 2 * margin;
            std::vector<double> x(count);
            double windowSum = 0.0;
            for (uint32 i = 0; i < count; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos(2.0 * test::Pi * i / (count - 1));
                x[i] = w * wave[margin + i].left / 32768.0;
                windowSum += w;
            }
            const double amplitude = 2.0 * std::sqrt(std::max(test::PowerAt(x, f, wave.samplingRate()), 0.0)) / windowSum;
            return 20.0 * std::log10(amplitude + 1e-12);
        }

        // Made by make-resampler-fixtures.py: a tone at half of full scale (-6.02 dB) and sox's
        // conversion of it.
        const struct
        {
            const char* name;
            const wchar_t* source;
            const wchar_t* sox;
            uint32 inputRate, outputRate;
            double tone;
            // The frequency measured in the output: the tone itself in the pass band, or where its
            // alias (down) or image (up) would fall.
            double measured;
            bool passBand;
        } Cases[] = {
            {"96 kHz to 48 kHz, 0.9 of Nyquist", L"/30330", L"/30331", 96000, 48000, 21600.0, 21600.0, true},
            {"96 kHz to 48 kHz, 1.03 of Nyquist aliased", L"/30332", L"/30333", 96000, 48000, 24720.0, 23280.0, false},
            {"22.05 kHz to 44.1 kHz, 0.9 of Nyquist", L"/30334", L"/30335", 22050, 44100, 9922.5, 9922.5, true},
            {"22.05 kHz to 44.1 kHz, its image", L"/30334", L"/30335", 22050, 44100, 9922.5, 12127.5, false},
        };

        // The pass band reaches 0.9 of the lower Nyquist frequency within 0.1 dB, as sox's does;
        // a tone above the output's Nyquist frequency and the image of an upsampled tone stay
        // at least 90 dB below it (the earlier filter: 24 dB).
        TEST(WaveResampler, PassBandAndAliasingAgainstSox)
        {
            for (const auto& c : Cases)
            {
                SCOPED_TRACE(c.name);
                const Wave source = LoadWave(c.source);
                const Wave reference = LoadWave(c.sox);
                ASSERT_EQ(source.samplingRate(), c.inputRate);
                ASSERT_EQ(reference.samplingRate(), c.outputRate);
                const Wave ours = ResampleWave(source, c.inputRate, c.outputRate);
                ASSERT_EQ(ours.samplingRate(), c.outputRate);
                ASSERT_EQ(ours.size(), static_cast<uint32>((static_cast<uint64>(source.size()) * c.outputRate + c.inputRate - 1) / c.inputRate));
                const double input = LevelAt(source, c.tone);
                const double level = LevelAt(ours, c.measured);
                const double soxLevel = LevelAt(reference, c.measured);
                RecordProperty(c.name, std::to_string(level) + " dB (sox " + std::to_string(soxLevel) + " dB)");
                EXPECT_NEAR(input, -6.02, 0.05);
                if (c.passBand)
                {
                    EXPECT_NEAR(level, input, 0.1);
                    EXPECT_NEAR(level, soxLevel, 0.1);
                    // In time with sox's conversion too: the difference is far below the tone.
                    double difference = 0.0;
                    const uint32 margin = c.outputRate / 20;
                    for (uint32 i = margin; i + margin < ours.size(); ++i)
                    {
                        const double d = (ours[i].left - reference[i].left) / 32768.0;
                        difference += d * d;
                    }
                    const double rms = std::sqrt(difference / (ours.size() - 2 * margin));
                    EXPECT_LT(20.0 * std::log10(rms + 1e-12), -50.0);
                }
                else
                {
                    EXPECT_LT(level, input - 90.0) << "sox: " << soxLevel;
                    EXPECT_LT(soxLevel, input - 90.0) << "the measure itself";
                }
            }
        }

        // The left channel's level in dB of full scale at frequency f, from floats at rate (the
        // measure of LevelAt without rounding to 16 bits on the way).
        double FloatLevelAt(const std::vector<float>& left, uint32 rate, double f)
        {
            const uint32 margin = rate / 20;
            const uint32 count = static_cast<uint32>(left.size()) - 2 * margin;
            std::vector<double> x(count);
            double windowSum = 0.0;
            for (uint32 i = 0; i < count; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos(2.0 * test::Pi * i / (count - 1));
                x[i] = w * left[margin + i];
                windowSum += w;
            }
            const double amplitude = 2.0 * std::sqrt(std::max(test::PowerAt(x, f, rate), 0.0)) / windowSum;
            return 20.0 * std::log10(amplitude + 1e-12);
        }

        // Between 44.1 and 48 kHz, the two rates a program converts between most, the pass band
        // is flat within 0.001 dB up to 0.9 of the lower Nyquist frequency (no roll-off before the
        // transition band), measured on the converter's floats.
        TEST(WaveResampler, PassBandIsFlatToNineTenthsOfNyquist)
        {
            const struct
            {
                uint32 inputRate, outputRate;
            } cases[] = {{44100, 48000}, {48000, 44100}};
            for (const auto& c : cases)
            {
                SCOPED_TRACE(std::to_string(c.inputRate) + " Hz to " + std::to_string(c.outputRate) + " Hz");
                for (const double fraction : {0.5, 0.8, 0.9})
                {
                    const double f = fraction * std::min(c.inputRate, c.outputRate) / 2.0;
                    const Wave source = test::Tone(f, 2.0, c.inputRate);
                    std::vector<float> in(source.size());
                    for (uint32 i = 0; i < source.size(); ++i)
                        in[i] = source[i].left / 32768.0f;
                    WaveResampler resampler(source, c.outputRate);
                    std::vector<float> stereo(2 * static_cast<size_t>(resampler.outputLength()));
                    ASSERT_EQ(resampler.read(stereo.data(), static_cast<uint32>(resampler.outputLength())), resampler.outputLength());
                    std::vector<float> out(stereo.size() / 2);
                    for (size_t i = 0; i < out.size(); ++i)
                        out[i] = stereo[2 * i];
                    EXPECT_NEAR(FloatLevelAt(out, c.outputRate, f), FloatLevelAt(in, c.inputRate, f), 0.001) << fraction << " of Nyquist";
                }
            }
        }

        // Lengths are exact whatever the converter gives at the end: ceil(frames × out / in), the
        // output of an empty wave is empty, and equal rates pass the frames through unchanged.
        TEST(WaveResampler, LengthsAreExactAndEqualRatesPassThrough)
        {
            const struct
            {
                uint32 frames, inputRate, outputRate;
            } lengths[] = {{1, 44100, 48000}, {7, 48000, 44100}, {44100, 44100, 22050}, {12345, 8000, 192000},
                           {100000, 768000, 192000}, {3, 1000, 4000}, {0, 22050, 44100}};
            for (const auto& l : lengths)
            {
                Wave source(l.frames, Wave::ClampSamplingRate(l.inputRate));
                for (uint32 i = 0; i < l.frames; ++i)
                    source[i] = WaveSample(static_cast<int16>(i * 37), static_cast<int16>(-static_cast<int32>(i * 37)));
                const Wave out = ResampleWave(source, l.inputRate, l.outputRate);
                EXPECT_EQ(out.size(), (static_cast<uint64>(l.frames) * l.outputRate + l.inputRate - 1) / l.inputRate)
                    << l.frames << " " << l.inputRate << " " << l.outputRate;
            }
            // A constant stays constant through a conversion, away from the ends.
            Wave constant(20000, 44100);
            for (WaveSample& frame : constant)
                frame = WaveSample(8000, -8000);
            const Wave converted = ResampleWave(constant, 44100, 48000);
            for (uint32 i = 1000; i + 1000 < converted.size(); i += 101)
            {
                ASSERT_NEAR(converted[i].left, 8000, 1) << i;
                ASSERT_NEAR(converted[i].right, -8000, 1) << i;
            }
            const Wave same = ResampleWave(constant, 44100, 44100);
            ASSERT_EQ(same.size(), constant.size());
            EXPECT_TRUE(std::equal(same.begin(), same.end(), constant.begin()));
        }
    }
}
