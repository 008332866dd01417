// CPU features: the levels decoded from the cpuid registers (a table), the
// levels of this processor logged at start-up, and the two settings.

#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/Format.hpp"
#include "engine/runtime/system/CSIMD.hpp"
#include "engine/runtime/system/IZarnetConfig.hpp"
#include "tests/logic/foundation/EngineFixture.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // Bit positions as cpuid reports them: SSE3, SSE4.1, SSE4.2 and AVX in ECX of leaf 1, AVX2 in
    // EBX of leaf 7. The AVX2 bit thus belongs in the ebx argument and must not be combined with
    // the others.
    constexpr uint32 SSE3 = 1u << 0;
    constexpr uint32 SSE41 = 1u << 19;
    constexpr uint32 SSE42 = 1u << 20;
    constexpr uint32 AVX = 1u << 28;
    constexpr uint32 AVX2 = 1u << 5;
}

TEST(SIMDLevels, DecodedFromTheFeatureFlags)
{
    struct Case
    {
        uint32 maxLeaf, ecx, ebx;
        int32 sse, avx;
    };
    // Each row gives the highest leaf, then ECX of leaf 1 and EBX of leaf 7. A register counts
    // only if its leaf exists: with highest leaf 6 the AVX2 bit is ignored and AVX stays at 10,
    // with 7 it gives 20. The last row sets all ECX bits but the two SSE4 ones, so SSE3 decides
    // and the level is 30.
    const Case cases[] = {
        {0, ~0u, ~0u, 20, 0},                          // no leaf 1: the floor
        {1, 0, 0, 20, 0},
        {1, SSE3, 0, 30, 0},
        {1, SSE3 | SSE41, 0, 41, 0},
        {1, SSE3 | SSE41 | SSE42, 0, 42, 0},
        {1, SSE42, 0, 42, 0},                          // the highest flag decides alone
        {1, SSE3 | AVX, AVX2, 30, 10},                 // leaf 7 beyond the highest leaf
        {6, SSE3 | SSE41 | SSE42 | AVX, AVX2, 42, 10},
        {7, SSE3 | SSE41 | SSE42 | AVX, AVX2, 42, 20},
        {7, SSE3, AVX2, 30, 20},
        {13, ~(SSE42 | SSE41), 0, 30, 10},
    };
    for (const Case& c : cases)
    {
        const SIMDLevels levels = DecodeSIMDLevels(c.maxLeaf, c.ecx, c.ebx);
        EXPECT_EQ(levels.sse, c.sse) << c.maxLeaf << " " << std::hex << c.ecx << " " << c.ebx;
        EXPECT_EQ(levels.avx, c.avx) << c.maxLeaf << " " << std::hex << c.ecx << " " << c.ebx;
    }
}

class SIMD : public EngineTest
{
};

TEST_F(SIMD, ThisProcessorsLevelsAreDetectedAndLogged)
{
    ASSERT_TRUE(startLogger());
    ASSERT_TRUE(GetSIMD()->init());

    // The compiler's own detection as the reference.
    __builtin_cpu_init();
    // Asked from the highest level down, so the first hit is the level; 20 is the floor, as in the
    // decoder.
    const int32 sse = __builtin_cpu_supports("sse4.2") ? 42
                      : __builtin_cpu_supports("sse4.1") ? 41
                      : __builtin_cpu_supports("sse3")   ? 30
                                                         : 20;
    const int32 avx = __builtin_cpu_supports("avx2") ? 20 : __builtin_cpu_supports("avx") ? 10 : 0;
    EXPECT_EQ(GetSIMD()->supportedSSE(), sse);
    EXPECT_EQ(GetSIMD()->currentSSE(), sse);
    EXPECT_EQ(GetConfig()->get(L"SIMD.CurrentSSE"), ToString(sse));
    EXPECT_EQ(GetConfig()->get(L"SIMD.CurrentAVX"), ToString(avx));
    finishEngine();

    // The conditions compare for equality, so at most one SSE line and one AVX line are expected.
    // Level 20 and AVX level 0 log nothing.
    std::string expected;
    if (sse == 42) expected += Paragraph("info", "SSE3/SSE4.1/SSE4.2 をサポート");
    if (sse == 41) expected += Paragraph("info", "SSE3/SSE4.1 をサポート");
    if (sse == 30) expected += Paragraph("info", "SSE3 をサポート");
    if (avx == 20) expected += Paragraph("info", "AVX2 をサポート");
    if (avx == 10) expected += Paragraph("info", "AVX をサポート");
    std::cout << "[ detected ] SSE level " << sse << ", AVX level " << avx << "\n";
    const std::string page = readLog();
    // 6 is the length of the searched text, so the slice starts right after the heading's line.
    const std::size_t start = page.find("</h2>\n") + 6;
    const std::size_t end = page.find("\n<br>\n<p class=\"c0\">");
    // Keeps the unsigned subtraction below from wrapping when the two marks are out of order.
    ASSERT_LT(start, end);
    EXPECT_EQ(WithoutShutdownLines(page.substr(start, end - start)), expected);
}

TEST_F(SIMD, SettingsLowerTheCurrentLevels)
{
    ASSERT_TRUE(startLogger());
    ASSERT_TRUE(GetSIMD()->init());
    IZarnetConfig& config = *GetConfig();
    const int32 supported = GetSIMD()->supportedSSE();
    ASSERT_GE(supported, 30) << "every processor that runs the tests has SSE3";

    // Lowering moves only the current level. 50 is above every level the decoder gives, so it is
    // refused and 30 stays; 0x14 is 20, and -1 passes because there is no lower limit.
    EXPECT_TRUE(config.setString(L"SIMD.CurrentSSE", L"30"));
    EXPECT_EQ(GetSIMD()->currentSSE(), 30);
    EXPECT_FALSE(config.setString(L"SIMD.CurrentSSE", L"50"));
    EXPECT_EQ(GetSIMD()->currentSSE(), 30);
    EXPECT_TRUE(config.setString(L"SIMD.CurrentSSE", L"0x14"));
    EXPECT_EQ(GetSIMD()->currentSSE(), 20);
    EXPECT_TRUE(config.setString(L"SIMD.CurrentSSE", L"-1"));
    EXPECT_EQ(GetSIMD()->currentSSE(), -1);
    EXPECT_EQ(GetSIMD()->supportedSSE(), supported);

    // Nothing has changed this setting since init, so its text is still the detected level and one
    // more has to be refused. 0 is accepted on any processor.
    const int32 avx = ParseSettingInteger(config.get(L"SIMD.CurrentAVX")).valueOr(-100);
    EXPECT_FALSE(config.setInt(L"SIMD.CurrentAVX", avx + 1));
    EXPECT_TRUE(config.setInt(L"SIMD.CurrentAVX", 0));
    EXPECT_EQ(config.get(L"SIMD.CurrentAVX"), L"0");
}
