#pragma once
// One stretching instance of the time-stretch component with its conversion
// buffer: the sound streams change tempo and pitch through one each. Copies
// share the instance; the last copy destroys it. Without the library a
// stretcher has no instance and every operation does nothing or delivers 0.

#include <memory>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    struct WaveSample;

    class WaveStretcher
    {
    public:
        // No instance and no buffer.
        WaveStretcher();

        // Makes the buffer and, when the library is available, an instance with the
        // given input rate and two channels.
        explicit WaveStretcher(uint32 samplingRate);

        // With the library: a fresh instance at samplingRate, not flushed.
        void reset(uint32 samplingRate);

        void setParameters(double tempo, double pitchSemitones, uint32 outputSamplingRate);
        bool putSamples(const WaveSample* samples, uint32 count, bool flush);
        uint32 numSamples();
        uint32 receiveSamplesFloat(float* destination, uint32 count);
        uint32 receiveSamples(WaveSample* destination, uint32 count);

        // The input rate given to the instance; 44 100 until one is made.
        uint32 sampleRate() const;

        // Whether the final put (with flush) has happened.
        bool isFlushed() const;

        class CWaveStretcher;

        // The shared state, for the time-stretch component.
        CWaveStretcher& detail() { return *pImpl; }

    private:
        std::shared_ptr<CWaveStretcher> pImpl;
    };
}
