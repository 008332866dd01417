#pragma once
// A whole sound decoded into memory: 16-bit stereo frames at one sampling
// rate. The frames are contiguous with left first, so the storage is also an
// interleaved 16-bit stereo PCM buffer that writers and voices use directly.

#include <concepts>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/foundation/Duration.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;

    // One sample frame.
    struct WaveSample
    {
        int16 left = 0;
        int16 right = 0;

        constexpr WaveSample() noexcept = default;
        constexpr WaveSample(int16 l, int16 r) noexcept : left(l), right(r) {}

        // The same value on both channels.
        static constexpr WaveSample Mono(int16 value) noexcept { return WaveSample(value, value); }

        friend constexpr bool operator==(const WaveSample&, const WaveSample&) = default;
    };
    static_assert(sizeof(WaveSample) == 4, "a frame is two 16-bit samples");

    class Wave
    {
    public:
        static constexpr uint32 DefaultSamplingRate = 44100;
        static constexpr uint32 MinSamplingRate = 4000;
        static constexpr uint32 MaxSamplingRate = 192000;

        // Rates the readers take from a file and convert to MinSamplingRate..MaxSamplingRate;
        // others are refused. Within these a conversion at most quadruples the frames, and its
        // ratio stays within what the converter takes.
        static constexpr uint32 MinDecodedSamplingRate = MinSamplingRate / 4;
        static constexpr uint32 MaxDecodedSamplingRate = MaxSamplingRate * 4;

        // The rate moved into MinSamplingRate..MaxSamplingRate.
        static constexpr uint32 ClampSamplingRate(uint32 rate) noexcept
        {
            return rate < MinSamplingRate ? MinSamplingRate : (rate > MaxSamplingRate ? MaxSamplingRate : rate);
        }

        // A generator value v in -1..1 as a sample: v × 32767 truncated toward zero and
        // saturated to the 16-bit range; NaN gives 0.
        static int16 SampleFromFloat(double value) noexcept;

        // No frames, 44 100 Hz.
        Wave() = default;

        // frames silent frames at the clamped rate.
        explicit Wave(uint32 frames, uint32 samplingRate = DefaultSamplingRate);

        // generator(t) for t = i / rate, i = 0 … frames − 1, the same value on both channels.
        template <class Generator>
            requires(std::is_invocable_r_v<double, Generator&, double>)
        Wave(uint32 frames, Generator&& generator, uint32 samplingRate = DefaultSamplingRate)
        {
            generate(frames, &CallGenerator<std::remove_reference_t<Generator>>, &generator, samplingRate);
        }

        // A generated wave of length × the clamped rate frames (truncated toward zero).
        template <class Generator>
            requires(std::is_invocable_r_v<double, Generator&, double>)
        Wave(const Duration& length, Generator&& generator, uint32 samplingRate = DefaultSamplingRate)
            : Wave(FrameCount(length, samplingRate), std::forward<Generator>(generator), samplingRate)
        {
        }

        // Decoded from the reader's position; an empty wave on failure.
        explicit Wave(IReader& reader, AudioFormat format = AudioFormat::Unspecified);

        // Wave::Load(path).
        explicit Wave(const String& path);

        // Decodes a file or an embedded resource ("/N"); an empty wave on failure.
        static Wave Load(const String& path);

        // length in seconds × the clamped rate, truncated toward zero and kept within 32 bits.
        static uint32 FrameCount(const Duration& length, uint32 samplingRate) noexcept;

        uint32 samplingRate() const noexcept { return m_samplingRate; }

        // Stores the clamped rate; the frames stay.
        void setSamplingRate(uint32 samplingRate) noexcept { m_samplingRate = ClampSamplingRate(samplingRate); }

        // No frames and 44 100 Hz; the storage may be kept.
        void clear() noexcept;

        void reserve(uint32 frames) { m_samples.reserve(frames); }
        void resize(uint32 frames) { m_samples.resize(frames); }
        void resize(uint32 frames, WaveSample fill) { m_samples.resize(frames, fill); }
        void push_back(WaveSample sample) { m_samples.push_back(sample); }

        uint32 size() const noexcept { return static_cast<uint32>(m_samples.size()); }
        uint32 capacity() const noexcept { return static_cast<uint32>(m_samples.capacity()); }
        bool isEmpty() const noexcept { return m_samples.empty(); }
        bool empty() const noexcept { return m_samples.empty(); }

        // Length in seconds.
        double lengthSec() const noexcept { return static_cast<double>(size()) / m_samplingRate; }

        WaveSample& operator[](uint32 index) { return m_samples[index]; }
        const WaveSample& operator[](uint32 index) const { return m_samples[index]; }
        WaveSample* data() noexcept { return m_samples.data(); }
        const WaveSample* data() const noexcept { return m_samples.data(); }
        WaveSample* begin() noexcept { return m_samples.data(); }
        WaveSample* end() noexcept { return m_samples.data() + m_samples.size(); }
        const WaveSample* begin() const noexcept { return m_samples.data(); }
        const WaveSample* end() const noexcept { return m_samples.data() + m_samples.size(); }

        // Writes the wave; with Unspecified the format comes from the path's extension.
        // False for a wave without frames, an empty path or an unsupported format.
        bool save(const String& path, AudioFormat format = AudioFormat::Unspecified) const;

        // Overwrites every frame in place by the float (left + right) × 2^-16; afterwards
        // the storage only serves a 3-D voice and no other operation applies.
        void convertToMonoFloat() noexcept;

    private:
        using GeneratorCall = double (*)(void* generator, double t);

        template <class Generator>
        static double CallGenerator(void* generator, double t)
        {
            return static_cast<double>((*static_cast<Generator*>(generator))(t));
        }

        void generate(uint32 frames, GeneratorCall call, void* generator, uint32 samplingRate);

        std::vector<WaveSample> m_samples;
        uint32 m_samplingRate = DefaultSamplingRate;
    };
}
