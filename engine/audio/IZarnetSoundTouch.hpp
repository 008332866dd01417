#pragma once
// The time-stretch component: tempo changes, pitch shifts and sampling-rate
// conversion over the SoundTouch library, which is loaded at run time on
// first need. Without the library every operation does nothing or delivers 0.
// Samples cross the library as interleaved stereo floats, full scale ±1.0.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class Wave;
    class WaveStretcher;
    struct WaveSample;

    // SoundTouch's C entry points (all __cdecl), in the order they are fetched by name.
    struct SoundTouchFunctions
    {
        using Handle = void*;

        Handle(__cdecl* createInstance)();
        void(__cdecl* destroyInstance)(Handle);
        void(__cdecl* setRate)(Handle, float rate);
        void(__cdecl* setTempo)(Handle, float tempo);
        void(__cdecl* setPitchSemiTones)(Handle, float semitones);
        int(__cdecl* setChannels)(Handle, unsigned int channels);
        int(__cdecl* setSampleRate)(Handle, unsigned int rate);
        int(__cdecl* putSamples)(Handle, const float* samples, unsigned int frames);
        int(__cdecl* setSetting)(Handle, int id, int value);
        int(__cdecl* getSetting)(Handle, int id);
        unsigned int(__cdecl* numUnprocessedSamples)(Handle);
        unsigned int(__cdecl* receiveSamples)(Handle, float* destination, unsigned int maxFrames);
        unsigned int(__cdecl* numSamples)(Handle);
        int(__cdecl* flush)(Handle);
        int(__cdecl* isEmpty)(Handle);
    };

    class IZarnetSoundTouch
    {
    public:
        // Frees the library when it was loaded.
        virtual ~IZarnetSoundTouch() = default;

        // Whether the library loaded with all its entry points; the first call decides.
        virtual bool isAvailable() = 0;

        // Converts source into destination at samplingRate (the source's rate when out of
        // range), tempo (ignored outside 0.1..10) and pitch. Without the library the
        // destination stays as it is.
        virtual void processWave(const Wave& source, Wave& destination, uint32 samplingRate, double tempo,
                                 double pitchSemitones) = 0;

        // Tempo (clamped to 0.1..10), pitch in semitones and output rate of a stretcher.
        virtual void setParameters(WaveStretcher& stretcher, double tempo, double pitchSemitones, uint32 samplingRate) = 0;

        // Queues frames; flush marks the input's end. False without an instance and for a
        // second flush before a reset.
        virtual bool putSamples(WaveStretcher& stretcher, const WaveSample* samples, uint32 count, bool flush) = 0;

        // Frames ready to be received.
        virtual uint32 numSamples(WaveStretcher& stretcher) = 0;

        // Up to count ready frames as interleaved stereo floats; returns how many.
        virtual uint32 receiveSamplesFloat(WaveStretcher& stretcher, float* destination, uint32 count) = 0;

        // Up to count ready frames as 16-bit frames (saturated); returns how many.
        virtual uint32 receiveSamples(WaveStretcher& stretcher, WaveSample* destination, uint32 count) = 0;

        // The entry points; all null without the library.
        virtual const SoundTouchFunctions& functions() const = 0;
    };
}
