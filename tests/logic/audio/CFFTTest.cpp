// The FFT component: spectra of known signals, the wave window's bounds and the empty results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/audio/CFFT.hpp"
#include "engine/audio/Wave.hpp"

namespace zarn
{
    namespace
    {
        constexpr double Pi = 3.14159265358979323846;

        // Each test gets its own component, and a failed init() is fatal, so the test body does
        // not run without a work area.
        class FFTTest : public ::testing::Test
        {
        protected:
            void SetUp() override { ASSERT_TRUE(fft.init()); }
            CFFT fft;
        };

        // A refused analysis still carries fixed numbers: 5.38330078125 is 44100 / 8192, even when
        // a length of 1024 (43.07 Hz per bin) was asked for.
        void ExpectEmpty(const FFTResult& result)
        {
            EXPECT_EQ(result.buffer, nullptr);
            EXPECT_EQ(result.length, 0);
            EXPECT_EQ(result.sampleRate, 44100);
            EXPECT_DOUBLE_EQ(result.resolution, 5.38330078125);
        }

        // The largest magnitude outside the given bin.
        float LargestElsewhere(const FFTResult& result, int32 bin)
        {
            // An empty result gives 0, and a bin of -1 leaves nothing out.
            float largest = 0.0f;
            for (int32 k = 0; k < result.length; ++k)
                if (k != bin)
                    largest = std::max(largest, result.buffer[k]);
            return largest;
        }
    }

    // A whole number of cycles fits the block, so the energy stays in one bin; a fractional count
    // would leak into the neighbours and break the second bound.
    TEST_F(FFTTest, SineAtAnExactBinPeaksThereForEveryLength)
    {
        for (uint32 code = 0; code <= CFFT::MaxSizeCode; ++code)
        {
            SCOPED_TRACE(code);
            // Code 0 gives 256 points and code 2 gives 1024.
            const uint32 points = 256u << code;
            // Bin 10 and, for the longer lengths, a bin past every small power of two.
            const int32 bin = code < 2 ? 10 : 97;
            std::vector<float> samples(points);
            for (uint32 i = 0; i < points; ++i)
                samples[i] = static_cast<float>(std::sin(2.0 * Pi * bin * i / points));
            const FFTResult result = fft.analyze(samples.data(), points, 48000, static_cast<FFTSampleLength>(code));
            ASSERT_NE(result.buffer, nullptr);
            EXPECT_EQ(result.length, static_cast<int32>(points / 2));
            EXPECT_EQ(result.sampleRate, 48000);
            EXPECT_DOUBLE_EQ(result.resolution, 48000.0 / points);
            // Magnitudes are scaled by 2/N, so a sine of amplitude 1 reads 1.
            EXPECT_NEAR(result.buffer[bin], 1.0f, 1e-3f);
            EXPECT_LT(LargestElsewhere(result, bin), 1e-3f);
        }
    }

    TEST_F(FFTTest, ConstantGivesTwiceItsValueInTheDCBin)
    {
        const std::vector<float> samples(1024, 1.0f);
        const FFTResult result = fft.analyze(samples.data(), 1024, 44100, FFTSampleLength::SL1K);
        ASSERT_NE(result.buffer, nullptr);
        // The same 2/N scale applies to bin 0, where N samples of 1 sum to N and so read 2.
        EXPECT_NEAR(result.buffer[0], 2.0f, 1e-4f);
        EXPECT_LT(LargestElsewhere(result, 0), 1e-4f);
    }

    TEST_F(FFTTest, EmptyResults)
    {
        const std::vector<float> samples(16384, 0.5f);
        SCOPED_TRACE("a count other than the length");
        ExpectEmpty(fft.analyze(samples.data(), 1000, 44100, FFTSampleLength::SL1K));
        SCOPED_TRACE("size codes past the buffers");
        for (uint32 code : { 7u, 8u, 31u, 0xFFFFFFFFu })
        {
            // For codes 7 and 8 the count matches the code (32768 and 65536), so only the code can
            // cause the refusal, and it must come before 16384 samples are overrun. The mask keeps
            // the shift below 32, as a larger one is undefined.
            ExpectEmpty(fft.analyze(samples.data(), 256u << (code & 31u), 44100, static_cast<FFTSampleLength>(code)));
            ExpectEmpty(fft.analyze(Wave(40000), 30000, static_cast<FFTSampleLength>(code)));
        }
        SCOPED_TRACE("no work area");
        // init() is left out on purpose; both overloads must notice that.
        CFFT uninitialised;
        ExpectEmpty(uninitialised.analyze(samples.data(), 256, 44100, FFTSampleLength::SL256));
        ExpectEmpty(uninitialised.analyze(Wave(4000), 300, FFTSampleLength::SL256));
    }

    TEST(FFTWindow, BoundsOfTheWaveWindow)
    {
        struct Case
        {
            int32 position;
            uint32 frames;
            uint32 first;
            uint32 count;
        };
        const Case cases[] = {
            { 0, 5000, 0, 1024 },           // before the start: the first N frames
            { 1025, 5000, 0, 1024 },        // position − N − 1 = 0
            { 2000, 5000, 975, 1024 },      // wholly inside: [position − N − 1, position − 1)
            { 5000, 5000, 3975, 1024 },     // ends one frame before the end
            { 5500, 5000, 4475, 525 },      // runs past the end: only what is there
            { 6025, 5000, 5000, 0 },        // starts at the end
            { 9000, 5000, 5000, 0 },        // wholly past the end: nothing, never negative
            { std::numeric_limits<int32>::max(), 5000, 5000, 0 },
            { std::numeric_limits<int32>::min(), 5000, 0, 1024 },
            { 100, 0, 0, 0 },               // an empty wave
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.position);
            // The lowest int32 position needs care: taking 1025 from it overflows 32 bits, and a
            // wrapped result would land past the end instead of at frame 0.
            const CFFT::WaveWindow window = CFFT::WindowOf(c.position, 1024, c.frames);
            EXPECT_EQ(window.first, c.first);
            EXPECT_EQ(window.count, c.count);
        }
    }

    TEST_F(FFTTest, WaveAnalysisTakesTheWindowAndZeroFillsTheRest)
    {
        // A constant wave: the DC bin measures how many frames the window took.
        const Wave wave(3000, [](double) { return 0.5; }, 22050);
        // Both channels are added and divided by 65536, which is their mean at full scale 1.0: two
        // samples of 16384 give 0.5.
        const double frameValue = 2.0 * Wave::SampleFromFloat(0.5) / 65536.0;
        struct Case
        {
            int32 position;
            double taken;
        };
        // Position 3500 starts the window at 3500 - 1025 = 2475, which leaves 525 of the 3000
        // frames; 4025 starts exactly at the end.
        const Case cases[] = { { 0, 1024 }, { 2000, 1024 }, { 3500, 3000 - 2475 }, { 4025, 0 }, { 100000, 0 } };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.position);
            const FFTResult result = fft.analyze(wave, c.position, FFTSampleLength::SL1K);
            // A window with no frames is still a valid, silent analysis with a buffer, unlike a
            // refused request.
            ASSERT_NE(result.buffer, nullptr);
            EXPECT_EQ(result.sampleRate, 22050);
            EXPECT_EQ(result.length, 512);
            // With 525 frames of about 0.5 the bin reads about 2 × 0.5 × 525 / 1024 = 0.51.
            EXPECT_NEAR(result.buffer[0], 2.0 * frameValue * c.taken / 1024.0, 1e-4);
        }
    }

    TEST_F(FFTTest, OppositeChannelsCancel)
    {
        Wave wave(8192);
        for (uint32 i = 0; i < wave.size(); ++i)
        {
            // The peak of 20000 keeps -v inside int16, so the channels are exact opposites.
            const int16 v = static_cast<int16>(std::lround(20000.0 * std::sin(2.0 * Pi * 7.0 * i / 1024.0)));
            wave[i] = WaveSample(v, static_cast<int16>(-v));
        }
        const FFTResult result = fft.analyze(wave, 5000, FFTSampleLength::SL1K);
        ASSERT_NE(result.buffer, nullptr);
        // Exact zero is expected because the channels cancel before the transform; -1 includes
        // every bin.
        EXPECT_EQ(LargestElsewhere(result, -1), 0.0f);
    }

    TEST_F(FFTTest, LongestLengthOnA44kWave)
    {
        // The window starts at 20000 - 16385 = 3615, so it lies wholly inside the wave.
        const FFTResult result = fft.analyze(Wave(20000), 20000, FFTSampleLength::SL16K);
        ASSERT_NE(result.buffer, nullptr);
        EXPECT_EQ(result.length, 8192);
        EXPECT_NEAR(result.resolution, 2.69, 0.01);
    }

    TEST(FFTWindow, PlayPositionSaturatesIntoTheWavePosition)
    {
        // Half a window is added to the play position, which puts that position near the middle of
        // the analysed frames.
        EXPECT_EQ(CFFT::PlayWindowEnd(0, 1024), 512);
        EXPECT_EQ(CFFT::PlayWindowEnd(1000, 16384), 9192);
        // This sum reaches the int32 maximum exactly, the last one that needs no clamping.
        EXPECT_EQ(CFFT::PlayWindowEnd(0x7FFFFFFFull - 512, 1024), std::numeric_limits<int32>::max());
        // Positions past the int32 range (a long loop) stay past the end instead of wrapping
        // to a negative or small position.
        EXPECT_EQ(CFFT::PlayWindowEnd(0x80000000ull, 1024), std::numeric_limits<int32>::max());
        // Cut to 32 bits this position would be 1024, a plausible place near the start.
        EXPECT_EQ(CFFT::PlayWindowEnd(0x1'0000'0400ull, 1024), std::numeric_limits<int32>::max());
        // Adding 512 here wraps even 64 bits, to 511, so the limit has to be applied before the
        // addition.
        EXPECT_EQ(CFFT::PlayWindowEnd(UINT64_MAX, 1024), std::numeric_limits<int32>::max());
    }
}
