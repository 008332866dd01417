#pragma once
// Sampling-rate conversion of a whole wave into stereo floats (full scale
// ±1.0), pulled block by block, by libsamplerate's best sinc converter (flat
// within 0.1 dB to 0.9 of the lower Nyquist frequency, aliases and images more
// than 90 dB down); at equal rates the frames pass through unchanged. Every
// conversion of a decoded rate goes through it, and the Opus writer draws its
// input through it (the library is linked in, never optional).

#include <memory>
#include <vector>

#include "engine/audio/Wave.hpp"
#include "engine/foundation/Types.hpp"

struct SRC_STATE_tag;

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
    // wrong speed. The runs are emptied. Empty when a conversion fails. Throws std::bad_alloc when the memory is not there.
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
        // Should the converter fail midway, the frames it no longer gives are silent.
        uint32 read(float* destination, uint32 frames);

        // The converter's error code, 0 while it has not failed.
        int error() const noexcept { return m_error; }

    private:
        struct StateDeleter
        {
            void operator()(SRC_STATE_tag* state) const;
        };

        // Converts up to frames frames into destination; returns how many the converter gave.
        uint32 convert(float* destination, uint32 frames);
        // Refills the input block from the source; sets m_inputEnded after its last frame.
        void fillInput();

        const Wave& m_source;
        uint64 m_inputRate;
        uint64 m_outputRate;
        uint64 m_outputLength;
        uint64 m_next = 0;
        std::unique_ptr<SRC_STATE_tag, StateDeleter> m_state;
        // Source frames as floats, the first unused one, how many are left, and the next source
        // frame to convert into the block.
        std::vector<float> m_input;
        uint32 m_inputOffset = 0;
        uint32 m_inputAvailable = 0;
        uint32 m_sourceNext = 0;
        bool m_inputEnded = false;
        bool m_drained = false;
        int m_error = 0;
    };
}
