#pragma once
// Sampling-rate conversion of a whole wave into stereo floats (full scale
// ±1.0), pulled block by block, by libsoxr's high-quality converter with a
// flat pass band (within 0.001 dB to 0.9 of the lower Nyquist frequency,
// aliases and images more than 100 dB down); at equal rates the frames pass
// through unchanged. Every conversion of a decoded rate goes through it, and
// the Opus writer draws its input through it (the library is linked in, never
// optional).

#include <memory>
#include <vector>

#include "engine/audio/Wave.hpp"
#include "engine/foundation/Types.hpp"

struct soxr;

namespace zarn
{
    // The frames of source, taken at inputRate, as a wave at outputRate (within the wave's
    // limits); rounded and saturated to 16 bits. Empty, with a line, when the converter fails
    // (never silence in its place). Throws std::bad_alloc when the memory is not there.
    Wave ResampleWave(const Wave& source, uint32 inputRate, uint32 outputRate);

    // Frames a decoder gave at one rate.
    struct RateRun
    {
        uint32 rate;
        Wave frames;
    };

    // The runs as one wave at the highest of their rates (within the wave's limits): a run at
    // another rate, or any run at a rate the wave cannot hold, is converted, never played at the
    // wrong speed. The runs are emptied. Empty when a conversion fails. Throws std::bad_alloc when
    // the memory is not there.
    Wave JoinRateRuns(std::vector<RateRun>& runs);

    class WaveResampler
    {
    public:
        // The source must outlive the resampler and stay unchanged meanwhile.
        WaveResampler(const Wave& source, uint32 outputRate);

        // The source's frames taken at inputRate (above 0) instead of its own rate, which a wave
        // keeps only within its limits: a decoder's frames at a rate the wave cannot hold.
        WaveResampler(const Wave& source, uint32 inputRate, uint32 outputRate);

        // Frames the whole conversion yields: ceil(source frames × output rate / source rate).
        uint64 outputLength() const noexcept { return m_outputLength; }

        // Frames delivered so far.
        uint64 position() const noexcept { return m_next; }

        // Writes up to frames interleaved stereo frames; returns how many (0 at the end).
        // Should the converter fail midway, the frames it no longer gives are silent and error()
        // tells why.
        uint32 read(float* destination, uint32 frames);

        // The converter's message once it has failed, nullptr until then.
        const char* error() const noexcept { return m_error; }

    private:
        struct StateDeleter
        {
            void operator()(soxr* state) const;
        };

        // Converts up to frames frames into destination; returns how many the converter gave.
        uint32 convert(float* destination, uint32 frames);

        const Wave& m_source;
        uint64 m_inputRate;
        uint64 m_outputRate;
        uint64 m_outputLength;
        uint64 m_next = 0;
        std::unique_ptr<soxr, StateDeleter> m_state;
        // The next source frame the converter takes (it reads the frames in place); whether it
        // has had them all and been told so, and whether it has given all it had after that.
        uint32 m_sourceNext = 0;
        bool m_flushing = false;
        bool m_drained = false;
        const char* m_error = nullptr;
    };
}
