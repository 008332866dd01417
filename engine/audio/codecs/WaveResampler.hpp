#pragma once
// Sampling-rate conversion of a whole wave into stereo floats (full scale
// ±1.0), pulled block by block. A band-limited (Kaiser-windowed sinc)
// interpolator; at equal rates the frames pass through unchanged. The Opus
// writer draws its input through it, so its output never depends on an
// optional library.

#include <vector>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class Wave;

    // The frames of source, taken at inputRate, as a wave at outputRate (within the wave's
    // limits); rounded and saturated to 16 bits. Throws std::bad_alloc when the memory is not there.
    Wave ResampleWave(const Wave& source, uint32 inputRate, uint32 outputRate);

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
        uint32 read(float* destination, uint32 frames);

    private:
        void makeKernel();
        float kernel(double distance) const;

        const Wave& m_source;
        uint64 m_inputRate;
        uint64 m_outputRate;
        uint64 m_outputLength;
        uint64 m_next = 0;
        // Half the kernel's width in input frames, and its samples every 1/TableSteps frame.
        double m_halfWidth = 0.0;
        std::vector<float> m_table;
    };
}
