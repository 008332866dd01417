#pragma once
// The FFT component (registry slot 13): magnitude spectra of float blocks, of a window of a
// wave and of the window of a playing sound around its play position.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class Wave;
    class Sound;

    // The transform length N = 256 · 2^code: 256 … 16,384 points.
    enum class FFTSampleLength : uint32
    {
        SL256 = 0,
        SL512 = 1,
        SL1K = 2,
        SL2K = 3,
        SL4K = 4,
        SL8K = 5,
        SL16K = 6,
    };

    // A spectrum: length bins of resolution Hz each, bin 0 (DC) first. The buffer lies in the
    // component's work area and stays valid until its next analysis.
    struct FFTResult
    {
        double resolution = 44100.0 / 8192.0;
        int32 length = 0;
        int32 sampleRate = 44100;
        const float* buffer = nullptr;

        bool isEmpty() const noexcept { return buffer == nullptr; }
    };

    class IZarnetFFT
    {
    public:
        virtual ~IZarnetFFT() = default;
        // Allocates the work area and fills the unity-root tables.
        virtual bool init() = 0;
        // Spectrum of exactly N samples; any other count gives the empty result.
        virtual FFTResult analyze(const float* samples, uint32 count, uint32 sampleRate, FFTSampleLength length) = 0;
        // Spectrum of the N frames of the wave ending just before position (both channels summed).
        virtual FFTResult analyze(const Wave& wave, int32 position, FFTSampleLength length) = 0;
        // The wave analysis of the sound's wave around its play position.
        virtual FFTResult analyze(const Sound& sound, FFTSampleLength length) = 0;
    };
}
