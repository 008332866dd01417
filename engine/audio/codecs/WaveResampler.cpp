// Sampling-rate conversion over libsoxr: the converter reads the source's 16-bit frames in place,
// and its float output is handed out as it is asked for. The output is cut or padded with silence
// to exactly ceil(frames × output rate / input rate) frames, whatever the converter gives at the
// very end.

#include "engine/audio/codecs/WaveResampler.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "engine/audio/Wave.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"

namespace zarn
{
    namespace
    {
        constexpr float SampleScale = 1.0f / 32768.0f;
    }

    void WaveResampler::StateDeleter::operator()(soxr* state) const
    {
        soxr_delete(state);
    }

    WaveResampler::WaveResampler(const Wave& source, uint32 outputRate)
        : WaveResampler(source, source.samplingRate(), outputRate)
    {
    }

    WaveResampler::WaveResampler(const Wave& source, uint32 inputRate, uint32 outputRate)
        : m_source(source), m_inputRate(inputRate > 0 ? inputRate : source.samplingRate()),
          m_outputRate(Wave::ClampSamplingRate(outputRate))
    {
        m_outputLength = (static_cast<uint64>(source.size()) * m_outputRate + m_inputRate - 1) / m_inputRate;
        if (m_inputRate == m_outputRate)
        {
            return;
        }
        // 16-bit frames in, floats out (scaled to full scale ±1.0). The high-quality recipe
        // (20-bit precision) without its pass-band roll-off: flat to 0.9 of the lower Nyquist
        // frequency, stop band from that frequency on.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_ROLLOFF_NONE);
        soxr_error_t error = nullptr;
        m_state.reset(soxr_create(static_cast<double>(m_inputRate), static_cast<double>(m_outputRate), 2, &error, &io,
                                  &quality, nullptr));
        if (!m_state)
        {
            // Its only failures at creation are memory and rates it cannot take, and the rates here
            // are positive.
            throw std::bad_alloc();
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
                // Saturated, then rounded to the nearest (even on a tie) by the processor's own
                // conversion: nearbyint, which must also keep the inexact flag, costs MinGW's run
                // time several times the whole conversion.
                const auto sample = [](float value) {
                    return static_cast<int16>(std::lrint(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
                };
                out[done + i] = WaveSample(sample(block[2 * i]), sample(block[2 * i + 1]));
            }
            done += got;
        }
        if (resampler.error() != nullptr)
        {
            Log(LogLevel::Fail, Format(L"ResampleWave: ", inputRate, L" Hz から ", outputRate, L" Hz への変換で soxr_process() に失敗しました (",
                                       Widen(resampler.error()), L")。"));
            return {};
        }
        return out;
    }

    Wave JoinRateRuns(std::vector<RateRun>& runs)
    {
        uint32 highest = 0;
        for (const RateRun& run : runs)
            highest = std::max(highest, run.rate);
        const uint32 rate = Wave::ClampSamplingRate(highest);
        if (runs.size() == 1 && runs[0].rate == rate)
        {
            Wave wave = std::move(runs[0].frames);
            wave.setSamplingRate(rate);
            return wave;
        }
        std::vector<Wave> converted;
        uint64 total = 0;
        for (RateRun& run : runs)
        {
            converted.push_back(ResampleWave(run.frames, run.rate, rate));
            if (converted.back().isEmpty() && !run.frames.isEmpty())
            {
                return {};
            }
            run.frames = Wave();
            total += converted.back().size();
        }
        Wave wave(static_cast<uint32>(std::min<uint64>(total, 0xFFFFFFFFu)), rate);
        uint32 at = 0;
        for (const Wave& part : converted)
        {
            const uint32 count = std::min(part.size(), wave.size() - at);
            std::copy(part.begin(), part.begin() + count, wave.begin() + at);
            at += count;
        }
        return wave;
    }

    uint32 WaveResampler::convert(float* destination, uint32 frames)
    {
        uint32 done = 0;
        while (done < frames && !m_drained)
        {
            size_t taken = 0;
            size_t given = 0;
            float* out = destination + 2 * static_cast<size_t>(done);
            // The converter takes no more input than the output asked for needs; once it has had
            // the last frame, it is asked for what it still holds.
            const soxr_error_t error =
                m_flushing ? soxr_process(m_state.get(), nullptr, 0, nullptr, out, frames - done, &given)
                           : soxr_process(m_state.get(), m_source.data() + m_sourceNext, m_source.size() - m_sourceNext, &taken,
                                          out, frames - done, &given);
            if (error != nullptr)
            {
                m_error = error;
                m_drained = true;
                break;
            }
            m_sourceNext += static_cast<uint32>(taken);
            done += static_cast<uint32>(given);
            if (m_flushing && given == 0)
            {
                m_drained = true;
            }
            m_flushing = m_sourceNext == m_source.size();
        }
        return done;
    }

    uint32 WaveResampler::read(float* destination, uint32 frames)
    {
        const uint32 count = static_cast<uint32>(std::min<uint64>(frames, m_outputLength - m_next));
        if (m_inputRate == m_outputRate)
        {
            for (uint32 i = 0; i < count; ++i)
            {
                const WaveSample& frame = m_source[static_cast<uint32>(m_next + i)];
                destination[2 * i] = frame.left * SampleScale;
                destination[2 * i + 1] = frame.right * SampleScale;
            }
            m_next += count;
            return count;
        }
        const uint32 converted = convert(destination, count);
        std::fill(destination + 2 * static_cast<size_t>(converted), destination + 2 * static_cast<size_t>(count), 0.0f);
        m_next += count;
        return count;
    }
}
