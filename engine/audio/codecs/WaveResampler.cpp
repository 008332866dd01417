// Band-limited interpolation: every output frame is the weighted sum of the
// input frames within the kernel's reach, the weights taken from a tabulated
// Kaiser-windowed sinc whose cut-off sits just below the lower of the two
// Nyquist frequencies. The weights of each output frame are normalised so
// that a constant input stays constant.

#include "engine/audio/codecs/WaveResampler.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/Wave.hpp"

namespace zarn
{
    namespace
    {
        // Zero crossings of the sinc on each side, and the Kaiser window's shape.
        constexpr double ZeroCrossings = 16.0;
        constexpr double KaiserBeta = 8.0;
        // Cut-off as a fraction of the lower Nyquist frequency.
        constexpr double CutoffFraction = 0.95;
        // Table entries per input frame of distance.
        constexpr double TableSteps = 256.0;

        // The zeroth-order modified Bessel function of the first kind (power series).
        double BesselI0(double x)
        {
            double sum = 1.0;
            double term = 1.0;
            const double quarterSquare = x * x / 4.0;
            for (int k = 1; k < 64 && term > sum * 1e-12; ++k)
            {
                term *= quarterSquare / (static_cast<double>(k) * k);
                sum += term;
            }
            return sum;
        }

        constexpr double Pi = 3.14159265358979323846;
    }

    WaveResampler::WaveResampler(const Wave& source, uint32 outputRate)
        : WaveResampler(source, source.samplingRate(), outputRate)
    {
    }

    WaveResampler::WaveResampler(const Wave& source, uint32 inputRate, uint32 outputRate)
        : m_source(source), m_inputRate(inputRate > 0 ? inputRate : source.samplingRate()),
          m_outputRate(Wave::ClampSamplingRate(outputRate))
    {
        makeKernel();
    }

    void WaveResampler::makeKernel()
    {
        const Wave& source = m_source;
        m_outputLength = (static_cast<uint64>(source.size()) * m_outputRate + m_inputRate - 1) / m_inputRate;
        if (m_inputRate == m_outputRate)
        {
            return;
        }
        // Cut-off in cycles per input frame relative to the input's Nyquist frequency.
        const double cutoff = CutoffFraction * std::min(1.0, static_cast<double>(m_outputRate) / m_inputRate);
        m_halfWidth = ZeroCrossings / cutoff;
        const size_t entries = static_cast<size_t>(std::ceil(m_halfWidth * TableSteps)) + 2;
        m_table.resize(entries);
        const double windowNorm = BesselI0(KaiserBeta);
        for (size_t i = 0; i < entries; ++i)
        {
            const double t = i / TableSteps;
            if (t >= m_halfWidth)
            {
                m_table[i] = 0.0f;
                continue;
            }
            const double x = cutoff * t;
            const double sinc = x == 0.0 ? 1.0 : std::sin(Pi * x) / (Pi * x);
            const double ratio = t / m_halfWidth;
            const double window = BesselI0(KaiserBeta * std::sqrt(1.0 - ratio * ratio)) / windowNorm;
            m_table[i] = static_cast<float>(cutoff * sinc * window);
        }
    }

    Wave ResampleWave(const Wave& source, uint32 inputRate, uint32 outputRate)
    {
        WaveResampler resampler(source, inputRate, outputRate);
        Wave out(static_cast<uint32>(std::min<uint64>(resampler.outputLength(), 0xFFFFFFFFu)), outputRate);
        constexpr uint32 Block = 4096;
        std::vector<float> block(Block * 2);
        for (uint32 done = 0; done < out.size();)
        {
            const uint32 got = resampler.read(block.data(), std::min(Block, out.size() - done));
            if (got == 0)
                break;
            for (uint32 i = 0; i < got; ++i)
            {
                const auto sample = [](float value) {
                    const float scaled = std::nearbyint(value * 32768.0f);
                    return static_cast<int16>(std::clamp(scaled, -32768.0f, 32767.0f));
                };
                out[done + i] = WaveSample(sample(block[2 * i]), sample(block[2 * i + 1]));
            }
            done += got;
        }
        return out;
    }

    float WaveResampler::kernel(double distance) const
    {
        const double position = std::fabs(distance) * TableSteps;
        const size_t index = static_cast<size_t>(position);
        if (index + 1 >= m_table.size())
        {
            return 0.0f;
        }
        const float fraction = static_cast<float>(position - static_cast<double>(index));
        return m_table[index] + (m_table[index + 1] - m_table[index]) * fraction;
    }

    uint32 WaveResampler::read(float* destination, uint32 frames)
    {
        const uint32 count = static_cast<uint32>(std::min<uint64>(frames, m_outputLength - m_next));
        constexpr float scale = 1.0f / 32768.0f;
        const int64 inputFrames = m_source.size();
        if (m_inputRate == m_outputRate)
        {
            for (uint32 i = 0; i < count; ++i)
            {
                const WaveSample& frame = m_source[static_cast<uint32>(m_next + i)];
                destination[2 * i] = frame.left * scale;
                destination[2 * i + 1] = frame.right * scale;
            }
            m_next += count;
            return count;
        }

        const int64 reach = static_cast<int64>(std::ceil(m_halfWidth));
        for (uint32 i = 0; i < count; ++i)
        {
            // The output frame's time in input frames: base + fraction, exactly.
            const uint64 numerator = (m_next + i) * m_inputRate;
            const int64 base = static_cast<int64>(numerator / m_outputRate);
            const double fraction = static_cast<double>(numerator % m_outputRate) / static_cast<double>(m_outputRate);
            double left = 0.0, right = 0.0, weights = 0.0;
            for (int64 k = base - reach + 1; k <= base + reach; ++k)
            {
                const float weight = kernel(static_cast<double>(base - k) + fraction);
                weights += weight;
                if (k >= 0 && k < inputFrames)
                {
                    const WaveSample& frame = m_source[static_cast<uint32>(k)];
                    left += weight * frame.left;
                    right += weight * frame.right;
                }
            }
            const double norm = weights > 0.0 ? scale / weights : 0.0;
            destination[2 * i] = static_cast<float>(left * norm);
            destination[2 * i + 1] = static_cast<float>(right * norm);
        }
        m_next += count;
        return count;
    }
}
