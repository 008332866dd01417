#pragma once
// The CPU-feature component (registry slot 6): the SSE and AVX levels the
// processor supports and the levels code may use, which a setting may lower.
// SSE levels: 20 SSE2 (the floor), 30 SSE3, 41 SSE4.1, 42 SSE4.2.
// AVX levels: 0 none, 10 AVX, 20 AVX2.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IZarnetSIMD
    {
    public:
        virtual ~IZarnetSIMD() = default;

        // Detects and logs the levels and registers "SIMD.CurrentSSE" and "SIMD.CurrentAVX";
        // always true.
        virtual bool init() = 0;

        virtual int32 supportedSSE() const = 0;
        virtual int32 currentSSE() const = 0;
    };
}
