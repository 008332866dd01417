// Sampling-rate conversion over libsamplerate: the source's frames go to the converter in blocks
// of floats, and the converter's output is handed out as it is asked for. The output is cut or
// padded with silence to exactly ceil(frames × output rate / input rate) frames, whatever the
// converter gives at the very end.

#include "engine/audio/codecs/WaveResampler.hpp"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/audio/Wave.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // Source frames converted to floats at a time.
        constexpr uint32 InputBlockFrames = 4096;
        constexpr float SampleScale = 1.0f / 32768.0f;
    }

    void WaveResampler::StateDeleter::operator()(SRC_STATE_tag* state) const
    {
        src_delete(state);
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
        int error = 0;
        m_state.reset(src_new(SRC_SINC_BEST_QUALITY, 2, &error));
        if (!m_state)
        {
            throw std::bad_alloc();
        }
        m_input.resize(static_cast<size_t>(InputBlockFrames) * 2);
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
        if (resampler.error() != 0)
        {
            Log(LogLevel::Fail, Format(L"ResampleWave: ", inputRate, L" Hz から ", outputRate, L" Hz への変換で src_process() に失敗しました (",
                                       resampler.error(), L")。"));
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

    void WaveResampler::fillInput()
    {
        const uint32 count = std::min(InputBlockFrames, m_source.size() - m_sourceNext);
        for (uint32 i = 0; i < count; ++i)
        {
            const WaveSample& frame = m_source[m_sourceNext + i];
            m_input[2 * i] = frame.left * SampleScale;
            m_input[2 * i + 1] = frame.right * SampleScale;
        }
        m_sourceNext += count;
        m_inputOffset = 0;
        m_inputAvailable = count;
        m_inputEnded = m_sourceNext == m_source.size();
    }

    uint32 WaveResampler::convert(float* destination, uint32 frames)
    {
        uint32 done = 0;
        while (done < frames && !m_drained)
        {
            if (m_inputAvailable == 0 && !m_inputEnded)
            {
                fillInput();
            }
            SRC_DATA data{};
            data.data_in = m_input.data() + 2 * static_cast<size_t>(m_inputOffset);
            data.input_frames = static_cast<long>(m_inputAvailable);
            data.data_out = destination + 2 * static_cast<size_t>(done);
            data.output_frames = static_cast<long>(frames - done);
            data.src_ratio = static_cast<double>(m_outputRate) / static_cast<double>(m_inputRate);
            data.end_of_input = m_inputEnded ? 1 : 0;
            // An error, or nothing more to give after the last input: the rest is silence.
            m_error = src_process(m_state.get(), &data);
            if (m_error != 0 || (data.output_frames_gen == 0 && data.input_frames_used == 0 && m_inputEnded))
            {
                m_drained = true;
                break;
            }
            m_inputOffset += static_cast<uint32>(data.input_frames_used);
            m_inputAvailable -= static_cast<uint32>(data.input_frames_used);
            done += static_cast<uint32>(data.output_frames_gen);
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
