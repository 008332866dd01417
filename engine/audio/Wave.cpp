// The decoded sample buffer: construction, generation and the mono float
// conversion of 3-D sounds. Loading and saving are in AudioFormat.cpp.

#include "engine/audio/Wave.hpp"

#include <cmath>
#include <cstring>
#include <limits>

namespace zarn
{
    int16 Wave::SampleFromFloat(double value) noexcept
    {
        const double scaled = value * 32767.0;
        // True only for NaN, which the range tests below would let through to the cast; that cast
        // is undefined for NaN and for values outside int32.
        if (!(scaled == scaled))
        {
            return 0;
        }
        if (scaled >= 32767.0)
        {
            return 32767;
        }
        if (scaled <= -32768.0)
        {
            return -32768;
        }
        return static_cast<int16>(static_cast<int32>(scaled));
    }

    Wave::Wave(uint32 frames, uint32 samplingRate)
        : m_samples(frames), m_samplingRate(ClampSamplingRate(samplingRate))
    {
    }

    uint32 Wave::FrameCount(const Duration& length, uint32 samplingRate) noexcept
    {
        // The rate is clamped first, as in the constructor, so the count fits the wave then made:
        // 0.5 s at 1000 Hz counts as 4000 Hz and gives 2000 frames.
        const double frames = std::trunc(length.seconds * ClampSamplingRate(samplingRate));
        // Written as a negation so that NaN gives 0 too, like zero and negative lengths.
        if (!(frames > 0.0))
        {
            return 0;
        }
        constexpr double largest = static_cast<double>(std::numeric_limits<uint32>::max());
        return frames >= largest ? std::numeric_limits<uint32>::max() : static_cast<uint32>(frames);
    }

    void Wave::generate(uint32 frames, GeneratorCall call, void* generator, uint32 samplingRate)
    {
        // Replaces any earlier frames, so none of them survive.
        m_samples.assign(frames, WaveSample());
        m_samplingRate = ClampSamplingRate(samplingRate);
        const double step = 1.0 / m_samplingRate;
        for (uint32 i = 0; i < frames; ++i)
        {
            // The time is computed from the index instead of being summed up, so rounding errors
            // do not accumulate.
            m_samples[i] = WaveSample::Mono(SampleFromFloat(call(generator, i * step)));
        }
    }

    void Wave::clear() noexcept
    {
        m_samples.clear();
        m_samplingRate = DefaultSamplingRate;
    }

    void Wave::convertToMonoFloat() noexcept
    {
        static_assert(sizeof(float) == sizeof(WaveSample), "one float replaces one frame");
        for (WaveSample& frame : m_samples)
        {
            // The sum lies in -65536..65534, so the result stays within -1.0 and just below 1.0;
            // 16384 on both channels gives 0.5. Both channels are read before the float overwrites
            // them.
            const float mono = static_cast<float>(static_cast<int32>(frame.left) + frame.right) * (1.0f / 65536.0f);
            std::memcpy(static_cast<void*>(&frame), &mono, sizeof(mono));
        }
    }
}
