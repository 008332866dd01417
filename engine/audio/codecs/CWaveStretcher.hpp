#pragma once
// The state behind a WaveStretcher, shared by its copies; only the
// time-stretch component and the facade use it.

#include <memory>

#include "engine/audio/codecs/WaveStretcher.hpp"

namespace zarn
{
    class IZarnetSoundTouch;

    class WaveStretcher::CWaveStretcher
    {
    public:
        // Frames the conversion buffer holds.
        static constexpr uint32 BufferFrames = 4096;

        CWaveStretcher() = default;
        explicit CWaveStretcher(uint32 samplingRate);
        ~CWaveStretcher();

        CWaveStretcher(const CWaveStretcher&) = delete;
        CWaveStretcher& operator=(const CWaveStretcher&) = delete;

        // Destroys the instance (if any) and, with the library, creates one at samplingRate.
        void reset(uint32 samplingRate);

        // The library's instance; null when there is none.
        void* instance = nullptr;
        // The input rate given to the instance.
        uint32 sampleRate = 44100;
        // BufferFrames interleaved stereo floats; null for a stretcher made without a rate.
        std::unique_ptr<float[]> buffer;
        // The final put (with flush) has happened.
        bool flushed = false;

    private:
        void destroyInstance();

        // The component whose library made the instance; it is destroyed only while that
        // component is still the registry's.
        IZarnetSoundTouch* m_owner = nullptr;
    };
}
