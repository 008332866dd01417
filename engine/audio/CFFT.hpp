#pragma once
// The FFT component over one preallocated work area: an analysis allocates nothing and hands
// back a view into the area.

#include <cstddef>

#include "engine/audio/IZarnetFFT.hpp"

namespace zarn
{
    class CFFT final : public IZarnetFFT
    {
    public:
        // The largest size code; larger codes give the empty result.
        static constexpr uint32 MaxSizeCode = 6;
        static constexpr uint32 MaxPoints = 256u << MaxSizeCode;
        // Seven unity-root tables (four floats a point) and the real and imaginary buffers.
        static constexpr std::size_t WorkAreaBytes = 651264;

        CFFT() = default;
        ~CFFT() override;
        CFFT(const CFFT&) = delete;
        CFFT& operator=(const CFFT&) = delete;

        bool init() override;
        FFTResult analyze(const float* samples, uint32 count, uint32 sampleRate, FFTSampleLength length) override;
        FFTResult analyze(const Wave& wave, int32 position, FFTSampleLength length) override;
        FFTResult analyze(const Sound& sound, FFTSampleLength length) override;

        // The end of the window around a play position: posSample + N / 2, saturated to int32.
        static int32 PlayWindowEnd(uint64 posSample, uint32 points) noexcept;

        // The wave frames [first, first + count) the window ending before position takes from a
        // wave of frames frames: first = max(position − N − 1, 0), count never negative.
        struct WaveWindow
        {
            uint32 first = 0;
            uint32 count = 0;
        };
        static WaveWindow WindowOf(int32 position, uint32 points, uint32 frames) noexcept;

    private:
        // Transforms the N samples in the real buffer; the magnitudes end in the imaginary one.
        FFTResult transform(uint32 code, uint32 sampleRate);
        const float* rootTable(uint32 code) const noexcept;

        float* m_area = nullptr;
        float* m_real = nullptr;
        float* m_imag = nullptr;
    };
}
