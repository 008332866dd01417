#pragma once
// The CPU-feature component: cpuid once, during start-up.

#include "engine/foundation/String.hpp"
#include "engine/runtime/system/IZarnetSIMD.hpp"

namespace zarn
{
    // The levels a processor offers, from its cpuid registers.
    struct SIMDLevels
    {
        int32 sse = 20;
        int32 avx = 0;
    };

    // maxLeaf: EAX of leaf 0; leaf1Ecx: ECX of leaf 1; leaf7Ebx: EBX of leaf 7, sub-leaf 0.
    // Leaves above maxLeaf are not read.
    SIMDLevels DecodeSIMDLevels(uint32 maxLeaf, uint32 leaf1Ecx, uint32 leaf7Ebx);

    class CSIMD final : public IZarnetSIMD
    {
    public:
        bool init() override;
        int32 supportedSSE() const override { return m_supportedSSE; }
        int32 currentSSE() const override { return m_currentSSE; }

    private:
        // The setting's text as a level no greater than supported (signed comparison).
        static bool applyLevel(const String& text, int32 supported, int32& current);

        int32 m_supportedSSE = 20;
        int32 m_supportedAVX = 0;
        int32 m_currentSSE = 20;
        int32 m_currentAVX = 0;
    };
}
