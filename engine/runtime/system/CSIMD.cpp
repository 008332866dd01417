/*
 * Reads the processor's SSE and AVX levels through cpuid at start-up and offers the level in use
 * as two settings. The registers are first gathered, then decoded by a function that touches no
 * hardware, and the result becomes both the supported and the current level. Later changes come in
 * through the configuration component, whose callbacks refuse anything above the supported level.
 */
#include "engine/runtime/system/CSIMD.hpp"

#include <cpuid.h>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/system/IZarnetConfig.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue lines.
        constexpr uint32 MessageSSE42 = 54;
        constexpr uint32 MessageSSE41 = 55;
        constexpr uint32 MessageSSE3 = 56;
        constexpr uint32 MessageAVX2 = 57;
        constexpr uint32 MessageAVX = 58;

        constexpr uint32 Bit(int n) { return 1u << n; }
    }

    // Levels are numbers that grow with the feature set, so they can be compared. With none of the
    // tested bits set, the defaults of SIMDLevels remain.
    SIMDLevels DecodeSIMDLevels(uint32 maxLeaf, uint32 leaf1Ecx, uint32 leaf7Ebx)
    {
        SIMDLevels levels;
        if (maxLeaf >= 1)
        {
            // Tested from the highest down, because a newer processor sets the older bits too:
            // 0x00180001 has bits 20, 19 and 0 and gives 42, not 30.
            if (leaf1Ecx & Bit(20))
            {
                levels.sse = 42;
            }
            else if (leaf1Ecx & Bit(19))
            {
                levels.sse = 41;
            }
            else if (leaf1Ecx & Bit(0))
            {
                levels.sse = 30;
            }
            if (leaf1Ecx & Bit(28))
            {
                levels.avx = 10;
            }
        }
        // Runs after the leaf 1 test so that AVX2 replaces the 10 set there with 20.
        if (maxLeaf >= 7 && (leaf7Ebx & Bit(5)))
        {
            levels.avx = 20;
        }
        return levels;
    }

    bool CSIMD::init()
    {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // Leaf 0 returns the highest basic leaf in EAX; asking for a leaf beyond it would give
        // unrelated data, hence the two checks below.
        __cpuid(0, eax, ebx, ecx, edx);
        const uint32 maxLeaf = eax;
        uint32 leaf1Ecx = 0;
        uint32 leaf7Ebx = 0;
        if (maxLeaf >= 1)
        {
            __cpuid(1, eax, ebx, ecx, edx);
            leaf1Ecx = ecx;
        }
        if (maxLeaf >= 7)
        {
            __cpuid_count(7, 0, eax, ebx, ecx, edx);
            leaf7Ebx = ebx;
        }
        const SIMDLevels levels = DecodeSIMDLevels(maxLeaf, leaf1Ecx, leaf7Ebx);
        m_supportedSSE = levels.sse;
        m_supportedAVX = levels.avx;

        switch (m_supportedSSE)
        {
        case 42: LogByIndex(LogLevel::Info, MessageSSE42); break;
        case 41: LogByIndex(LogLevel::Info, MessageSSE41); break;
        case 30: LogByIndex(LogLevel::Info, MessageSSE3); break;
        default: break;
        }
        if (m_supportedAVX == 20)
        {
            LogByIndex(LogLevel::Info, MessageAVX2);
        }
        else if (m_supportedAVX == 10)
        {
            LogByIndex(LogLevel::Info, MessageAVX);
        }

        m_currentSSE = m_supportedSSE;
        m_currentAVX = m_supportedAVX;
        // registerKey() calls the callback at once with this default, so both supported levels
        // must be set by now. The callback captures this, so the component must outlive its use by
        // the settings.
        GetConfig()->registerKey(L"SIMD.CurrentSSE", ToString(m_currentSSE), [this](const String& text) {
            return applyLevel(text, m_supportedSSE, m_currentSSE);
        });
        GetConfig()->registerKey(L"SIMD.CurrentAVX", ToString(m_currentAVX), [this](const String& text) {
            return applyLevel(text, m_supportedAVX, m_currentAVX);
        });
        return true;
    }

    // With 41 supported, "30" is taken while "42" and text without a number are refused. A refusal
    // leaves current untouched and makes the configuration's setter return false.
    bool CSIMD::applyLevel(const String& text, int32 supported, int32& current)
    {
        const Optional<int32> level = ParseSettingInteger(text);
        if (!level || *level > supported)
        {
            return false;
        }
        current = *level;
        return true;
    }
}
