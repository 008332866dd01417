/*
 * Writes the visible part of one image over a rectangle of another, multiplying channels by a
 * tint; alpha is overwritten like the colour, with no blending. PasteInto clips the rectangle in
 * 64-bit coordinates, asks ChooseRowLoop once for a row function and runs it on each clipped row.
 * The row functions share one signature, so the clipping does not depend on the instruction set.
 * PasteInto uses the SSE level it is given without checking it, so that level must not exceed what
 * the processor supports; CurrentSSELevel reports one.
 */
#include "engine/graphics/image/ImagePaste.hpp"

#include <emmintrin.h>
#include <smmintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/system/IZarnetSIMD.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

// WARNING: 32-bit Windows keeps the stack 4-byte aligned while GCC assumes 16 for SSE spills:
// the vector loops realign their frame there.
#if defined(__i386__)
#define ZARNET_SSE_FRAME __attribute__((force_align_arg_pointer))
#else
#define ZARNET_SSE_FRAME
#endif

namespace zarn::imageImpl
{
    namespace
    {
        using RowLoop = void (*)(const Color* src, Color* dst, uint32 count, Color tint);

        // Below SSE3: integer products, truncated; channels a tint leaves at 255 are copied.
        void TintRowInteger(const Color* src, Color* dst, uint32 count, Color t)
        {
            // A factor of 255 gives v * 255 / 255 = v, so both shortcuts skip divisions without
            // changing the result.
            if (t.r == 255 && t.g == 255 && t.b == 255)
            {
                for (uint32 i = 0; i < count; ++i)
                {
                    dst[i] = {src[i].r, src[i].g, src[i].b, static_cast<uint8>(src[i].a * t.a / 255)};
                }
            }
            else if (t.a == 255)
            {
                for (uint32 i = 0; i < count; ++i)
                {
                    // The division drops the fraction: 3 under a tint of 128 is 384 / 255 = 1,
                    // where the vector loops round 1.506 to 2.
                    dst[i] = {static_cast<uint8>(src[i].r * t.r / 255), static_cast<uint8>(src[i].g * t.g / 255),
                              static_cast<uint8>(src[i].b * t.b / 255), src[i].a};
                }
            }
            else
            {
                for (uint32 i = 0; i < count; ++i)
                {
                    dst[i] = {static_cast<uint8>(src[i].r * t.r / 255), static_cast<uint8>(src[i].g * t.g / 255),
                              static_cast<uint8>(src[i].b * t.b / 255), static_cast<uint8>(src[i].a * t.a / 255)};
                }
            }
        }

        // The single-precision loops: factors t / 255 computed once per call; each channel
        // becomes src x factor rounded to nearest, ties to even (the default rounding mode).
        // SSE3 level: SSE2 instructions only.
        __attribute__((target("sse3"))) ZARNET_SSE_FRAME void TintRowSSE3(const Color* src, Color* dst, uint32 count,
                                                                            Color t)
        {
            const float32 scale = 1.0f / 255.0f;
            // The lane order must match the bytes of Color in memory, red first, because the load
            // below puts the lowest byte in lane 0.
            const __m128 factors = _mm_setr_ps(t.r * scale, t.g * scale, t.b * scale, t.a * scale);
            const __m128i zero = _mm_setzero_si128();
            for (uint32 i = 0; i < count; ++i)
            {
                int32 word;
                std::memcpy(&word, &src[i], 4);
                const __m128i bytes = _mm_cvtsi32_si128(word);
                // Interleaving with zero twice widens the four unsigned bytes to 16 and then to 32
                // bits, the width the float conversion takes.
                const __m128i channels = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
                const __m128i rounded = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(channels), factors));
                // Factors do not exceed 1 beyond float rounding, so the values are already 0 to
                // 255 and the saturating packs only narrow them.
                const __m128i words = _mm_packs_epi32(rounded, rounded);
                word = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
                std::memcpy(static_cast<void*>(&dst[i]), &word, 4);
            }
        }

        // SSE4.1 level: the same arithmetic, widening the bytes with one instruction.
        __attribute__((target("sse4.1"))) ZARNET_SSE_FRAME void TintRowSSE41(const Color* src, Color* dst,
                                                                               uint32 count, Color t)
        {
            const float32 scale = 1.0f / 255.0f;
            const __m128 factors = _mm_setr_ps(t.r * scale, t.g * scale, t.b * scale, t.a * scale);
            for (uint32 i = 0; i < count; ++i)
            {
                int32 word;
                std::memcpy(&word, &src[i], 4);
                const __m128i channels = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(word));
                const __m128i rounded = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(channels), factors));
                const __m128i words = _mm_packs_epi32(rounded, rounded);
                word = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
                std::memcpy(static_cast<void*>(&dst[i]), &word, 4);
            }
        }

        // The unnamed tint is there to fit RowLoop. memcpy requires rows that do not overlap.
        void CopyRow(const Color* src, Color* dst, uint32 count, Color)
        {
            std::memcpy(static_cast<void*>(dst), src, std::size_t(count) * sizeof(Color));
        }

        RowLoop ChooseRowLoop(const Color& tint, int32 sseLevel)
        {
            // Copying ignores the tint, so it is right only when all four channels are 255; it
            // then serves every SSE level.
            if (tint.asUint32() == OpaqueWhiteWord)
            {
                return &CopyRow;
            }
            // The highest level is tested first: 41 also passes the test for 30, so the reverse
            // order would never reach the SSE4.1 loop.
            if (sseLevel >= 41)
            {
                return &TintRowSSE41;
            }
            if (sseLevel >= 30)
            {
                return &TintRowSSE3;
            }
            return &TintRowInteger;
        }
    }

    int32 CurrentSSELevel()
    {
        // Without an engine or its component the answer is 20, which leads ChooseRowLoop to the
        // integer loop.
        if (g_engine && g_engine->simd)
        {
            return GetSIMD()->currentSSE();
        }
        return 20;
    }

    void PasteInto(const Image& src, Image& dst, const Point& pos, const Color& tint, int32 sseLevel)
    {
        if (&src == &dst)
        {
            return;
        }
        const int64 x0 = std::max<int64>(pos.x, 0);
        const int64 y0 = std::max<int64>(pos.y, 0);
        // Widened before adding, so a position near the int32 limit cannot overflow. A source 10
        // wide at x = -3 on a target 5 wide gives x0 = 0, x1 = min(7, 5) = 5 and w = 5.
        const int64 x1 = std::min<int64>(int64(pos.x) + src.width(), dst.width());
        const int64 y1 = std::min<int64>(int64(pos.y) + src.height(), dst.height());
        // Without the clamp, two negative extents would multiply to a positive area and pass the
        // test below.
        const int64 w = std::max<int64>(x1 - x0, 0);
        const int64 h = std::max<int64>(y1 - y0, 0);
        if (w * h == 0)
        {
            return;
        }
        // The source columns cut off at the left edge: 3 for pos.x = -3, and 0 when the position
        // is not negative.
        const int64 srcX = std::max<int64>(-int64(pos.x), 0);
        const int64 srcY = std::max<int64>(-int64(pos.y), 0);
        const Color* from = src.data() + srcY * src.width() + srcX;
        Color* to = dst.data() + y0 * dst.width() + x0;
        const RowLoop loop = ChooseRowLoop(tint, sseLevel);
        for (int64 row = 0; row < h; ++row)
        {
            loop(from, to, static_cast<uint32>(w), tint);
            // Each pointer advances by its own image's full width, not by w, to reach the same
            // column one row down.
            from += src.width();
            to += dst.width();
        }
    }
}
