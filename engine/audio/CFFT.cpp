// The FFT component: an iterative radix-2 transform on the preallocated work area.
#include "engine/audio/CFFT.hpp"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "engine/audio/Wave.hpp"
#include "engine/audio/xaudio2/Sound.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        constexpr uint32 SizeCodes = CFFT::MaxSizeCode + 1;

        // Code 0 gives 256 points and code 6 gives 16384. The shift checks nothing, so callers
        // must reject codes above MaxSizeCode first or later writes run past the buffers.
        uint32 PointsOf(uint32 code) noexcept { return 256u << code; }

        // Float offset of a code's unity-root table: four floats a point for each shorter length.
        std::size_t RootOffset(uint32 code) noexcept
        {
            // Tables lie back to back in code order. Code 2 starts after those of 256 and 512
            // points, at float 4 × (256 + 512) = 3072.
            std::size_t offset = 0;
            for (uint32 c = 0; c < code; ++c)
                offset += 4u * PointsOf(c);
            return offset;
        }

        // The sum is 130048 floats. With two buffers of 16384 that makes 162816 floats, or 651264
        // bytes, so a change to the sizes must change WorkAreaBytes too.
        constexpr std::size_t RootFloats = 4u * (256u + 512u + 1024u + 2048u + 4096u + 8192u + 16384u);
        static_assert((RootFloats + 2u * CFFT::MaxPoints) * sizeof(float) == CFFT::WorkAreaBytes);

        FFTResult EmptyResult() { return FFTResult(); }
    }

    CFFT::~CFFT()
    {
        // Memory from the aligned new must go back through the aligned delete with the same
        // alignment.
        if (m_area)
            ::operator delete[](m_area, std::align_val_t(16));
    }

    bool CFFT::init()
    {
        // A repeated call keeps the existing tables. After a failed allocation m_area stays null,
        // so a later call tries again and analyses until then return the empty result.
        if (m_area)
            return true;
        m_area = static_cast<float*>(::operator new[](WorkAreaBytes, std::align_val_t(16), std::nothrow));
        if (!m_area)
        {
            Log(LogLevel::Fail, L"CFFT: 作業領域の確保に失敗しました。");
            return false;
        }
        // Each table holds cos and −sin of 2πk/N for k < N/2; the rest of its room stays zero.
        std::memset(m_area, 0, WorkAreaBytes);
        for (uint32 code = 0; code < SizeCodes; ++code)
        {
            const uint32 points = PointsOf(code);
            float* roots = m_area + RootOffset(code);
            for (uint32 k = 0; k < points / 2; ++k)
            {
                // Each angle is computed from k directly and in double, so rounding does not build
                // up along the table.
                const double angle = 2.0 * 3.14159265358979323846 * k / points;
                roots[2 * k] = static_cast<float>(std::cos(angle));
                roots[2 * k + 1] = static_cast<float>(-std::sin(angle));
            }
        }
        m_real = m_area + RootFloats;
        m_imag = m_real + MaxPoints;
        return true;
    }

    const float* CFFT::rootTable(uint32 code) const noexcept { return m_area + RootOffset(code); }

    FFTResult CFFT::analyze(const float* samples, uint32 count, uint32 sampleRate, FFTSampleLength length)
    {
        // The cast to unsigned turns a negative value into a large one, so the single upper check
        // rejects both ends.
        const uint32 code = static_cast<uint32>(length);
        if (!m_area || code > MaxSizeCode)
            return EmptyResult();
        const uint32 points = PointsOf(code);
        // This runs before the arguments are checked, so even a rejected count or null pointer
        // wipes the start of the buffer that an earlier result still points to.
        std::memset(m_imag, 0, points * sizeof(float));
        if (count != points || !samples)
            return EmptyResult();
        std::memcpy(m_real, samples, points * sizeof(float));
        return transform(code, sampleRate);
    }

    CFFT::WaveWindow CFFT::WindowOf(int32 position, uint32 points, uint32 frames) noexcept
    {
        // In 64 bits: position − N − 1 cannot overflow, and a window past the end takes nothing.
        int64 start = static_cast<int64>(position) - points - 1;
        // Near the start the window stays N long and reaches past position: position 100 with N =
        // 256 takes frames 0 to 255. Position 1000 takes 743 to 998.
        if (start < 0)
            start = 0;
        const int64 end = std::min<int64>(frames, start + points);
        WaveWindow window;
        window.first = static_cast<uint32>(std::min<int64>(start, frames));
        window.count = end > start ? static_cast<uint32>(end - start) : 0;
        return window;
    }

    FFTResult CFFT::analyze(const Wave& wave, int32 position, FFTSampleLength length)
    {
        const uint32 code = static_cast<uint32>(length);
        if (!m_area || code > MaxSizeCode)
            return EmptyResult();
        const uint32 points = PointsOf(code);
        const WaveWindow window = WindowOf(position, points, wave.size());
        const WaveSample* frames = wave.data() + window.first;
        // Averages both channels and scales to ±1 in one factor: −32768 on both sides gives −65536
        // / 65536 = −1.
        for (uint32 i = 0; i < window.count; ++i)
            m_real[i] = (static_cast<float>(frames[i].left) + static_cast<float>(frames[i].right)) * (1.0f / 65536.0f);
        // A window cut short by the wave's end is padded with silence, which also removes samples
        // left by the previous analysis.
        for (uint32 i = window.count; i < points; ++i)
            m_real[i] = 0.0f;
        return transform(code, wave.samplingRate());
    }

    int32 CFFT::PlayWindowEnd(uint64 posSample, uint32 points) noexcept
    {
        constexpr uint64 limit = static_cast<uint64>(std::numeric_limits<int32>::max());
        const uint64 half = points / 2;
        // The comparison comes before the addition, so a huge posSample cannot wrap. With N = 256,
        // position 48000 gives 48128, from which WindowOf takes frames 47871 to 48126.
        return static_cast<int32>(posSample >= limit - half ? limit : posSample + half);
    }

    FFTResult CFFT::analyze(const Sound& sound, FFTSampleLength length)
    {
        const uint32 code = static_cast<uint32>(length);
        if (!m_area || code > MaxSizeCode)
            return EmptyResult();
        return analyze(sound.getWave(), PlayWindowEnd(sound.posSample(), PointsOf(code)), length);
    }

    FFTResult CFFT::transform(uint32 code, uint32 sampleRate)
    {
        const uint32 points = PointsOf(code);
        float* re = m_real;
        float* im = m_imag;
        std::memset(im, 0, points * sizeof(float));

        // Bit-reversed input order, so that the butterflies leave the bins in natural order.
        for (uint32 i = 1, j = 0; i < points; ++i)
        {
            // j counts in reversed bits: the carry starts at the top bit and moves down. For 256
            // points, i = 1, 2, 3 gives j = 128, 64, 192.
            uint32 bit = points >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j |= bit;
            // Testing i < j swaps each pair once; otherwise the second visit would undo the first.
            // The imaginary part is all zero here, so only the real part moves.
            if (i < j)
                std::swap(re[i], re[j]);
        }

        const float* roots = rootTable(code);
        for (uint32 span = 2; span <= points; span <<= 1)
        {
            const uint32 half = span / 2;
            // One table serves every span by striding. With 256 points and span 4, k = 1 reads
            // root 64, a quarter turn. k × step stays below N / 2, the table's filled part.
            const uint32 step = points / span;
            for (uint32 base = 0; base < points; base += span)
            {
                for (uint32 k = 0; k < half; ++k)
                {
                    const float wr = roots[2 * k * step];
                    const float wi = roots[2 * k * step + 1];
                    const uint32 a = base + k;
                    const uint32 b = a + half;
                    const float tr = re[b] * wr - im[b] * wi;
                    const float ti = re[b] * wi + im[b] * wr;
                    // The b entries are written first because they need the old values at a, which
                    // the next two lines overwrite.
                    re[b] = re[a] - tr;
                    im[b] = im[a] - ti;
                    re[a] += tr;
                    im[a] += ti;
                }
            }
        }

        const float scale = 1.0f / static_cast<float>(points);
        for (uint32 k = 0; k < points; ++k)
        {
            const float r = re[k] * scale;
            const float i = im[k] * scale;
            // The factor 2 / N makes a full-scale sine centred on a bin read 1.0, while a constant
            // input of 1 reads 2.0 in bin 0. Magnitudes replace the imaginary part in place.
            im[k] = 2.0f * std::sqrt(r * r + i * i);
        }

        FFTResult result;
        result.resolution = static_cast<double>(sampleRate) / points;
        // For real input the upper half mirrors the lower, so only N / 2 bins are reported. At
        // 48000 Hz and 1024 points each is 46.875 Hz wide.
        result.length = static_cast<int32>(points / 2);
        result.sampleRate = static_cast<int32>(sampleRate);
        // The result borrows this memory: the next analysis overwrites it and the destructor frees
        // it, so callers must copy what they keep.
        result.buffer = im;
        return result;
    }
}
