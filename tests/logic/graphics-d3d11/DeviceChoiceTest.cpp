// Device creation's decisions: the two settings read against a sorted adapter list of several
// vendors, the order of the creation calls, the adapter list's order and log lines, and the
// multisampling probe, with fakes in place of the runtime.
#include <windows.h>
#include <dxgi.h>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/AdapterSelector.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace zarn;

namespace
{
    class LogLines
    {
    public:
        LogLines() { SetLogObserver(&Observe, this); }
        ~LogLines() { SetLogObserver(nullptr, nullptr); }
        const std::vector<std::pair<LogLevel, String>>& lines() const { return m_lines; }
        std::vector<String> texts() const
        {
            std::vector<String> out;
            for (const auto& line : m_lines)
                out.push_back(line.second);
            return out;
        }

    private:
        static void Observe(void* context, LogLevel level, uint32, const String& text)
        {
            static_cast<LogLines*>(context)->m_lines.emplace_back(level, text);
        }
        std::vector<std::pair<LogLevel, String>> m_lines;
    };

    // Sorted list: NVIDIA, AMD, an unknown vendor (Qualcomm), Intel.
    const std::vector<uint32> Vendors = { 0x10DE, 0x1002, 0x5143, 0x8086 };

    struct Call
    {
        DevicePath path;
        uint32 flags;
        friend bool operator==(const Call&, const Call&) = default;
    };

    // D3D11CreateDevice in place: records every call and fails the paths it is told to.
    struct FakeRuntime
    {
        std::set<DevicePath> failing;
        std::vector<Call> calls;
        DeviceAttempt attempt()
        {
            return [this](DevicePath path, uint32 flags) -> Optional<uint32> {
                calls.push_back({ path, flags });
                if (failing.count(path))
                    return none;
                return FeatureLevel::Level11_0;
            };
        }
    };

    constexpr auto Chosen = DevicePath::ChosenAdapter;
    constexpr auto Default = DevicePath::DefaultAdapter;
    constexpr auto Warp = DevicePath::Warp;

    const String ChosenLine = L"グラフィックスデバイスを作成します。";
    const String DefaultLine = L"デフォルトのグラフィックスアダプターのグラフィックスデバイスを作成します。";
    const String WarpLine = L"D3D_DRIVER_TYPE_WARP デバイスの作成を試みます。";
    const String HardwareLevel = L"Direct3D 11 driver type: Hardware (feature level: 11_0)";
    const String WarpLevel = L"Direct3D 11 driver type: WARP (feature level: 11_0)";
    const String IndexLine = L"ユーザによって指定されたグラフィックスアダプター: [";

    Optional<String> Text(const wchar_t* text)
    {
        return text ? Optional<String>(String(text)) : Optional<String>(none);
    }
}

TEST(DeviceChoice, SettingsAgainstAFakeAdapterListOfSeveralVendors)
{
    struct Case
    {
        const wchar_t* index;
        const wchar_t* driver;
        std::set<DevicePath> failing;
        std::vector<Call> calls;
        Optional<uint32> chosen;
        bool knownVendor;
        std::vector<String> log;
    };
    const Case cases[] = {
        // Absent settings: the default adapter, which always counts as a known vendor.
        { nullptr, nullptr, {}, { { Default, 0 } }, none, true, { DefaultLine, HardwareLevel } },
        // "0x1" is hexadecimal: the second adapter (AMD).
        { L"0x1", nullptr, {}, { { Chosen, 0 } }, 1u, true, { IndexLine + L"1]", ChosenLine, HardwareLevel } },
        // No digit: as if absent.
        { L"abc", nullptr, {}, { { Default, 0 } }, none, true, { DefaultLine, HardwareLevel } },
        // Text after the digits is ignored: index 2, an unknown vendor, so no multisampling.
        { L"2x", nullptr, {}, { { Chosen, 0 } }, 2u, false, { IndexLine + L"2]", ChosenLine, HardwareLevel } },
        // Leading blanks and an octal number: index 3 (Intel).
        { L"  03", nullptr, {}, { { Chosen, 0 } }, 3u, true, { IndexLine + L"3]", ChosenLine, HardwareLevel } },
        // An index equal to the count is ignored without a message.
        { L"4", nullptr, {}, { { Default, 0 } }, none, true, { DefaultLine, HardwareLevel } },
        // "-1" wraps to the largest unsigned value: out of range.
        { L"-1", nullptr, {}, { { Default, 0 } }, none, true, { DefaultLine, HardwareLevel } },
        // Lower case does not force WARP.
        { nullptr, L"warp", {}, { { Default, 0 } }, none, true, { DefaultLine, HardwareLevel } },
        // WARP with a valid index: the index line, then WARP only, no known vendor.
        { L"1", L"WARP", {}, { { Warp, 0 } }, 1u, false, { IndexLine + L"1]", WarpLine, WarpLevel } },
        // A chosen adapter that fails twice (second call with the threading flags) falls back.
        { L"0", nullptr, { Chosen }, { { Chosen, 0 }, { Chosen, 9 }, { Default, 0 } }, 0u, true,
          { IndexLine + L"0]", ChosenLine, DefaultLine, HardwareLevel } },
        // No hardware at all: WARP after two default calls.
        { nullptr, nullptr, { Default }, { { Default, 0 }, { Default, 0 }, { Warp, 0 } }, none, false,
          { DefaultLine, WarpLine, WarpLevel } },
    };
    int number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << number++);
        LogLines log;
        FakeRuntime runtime;
        runtime.failing = c.failing;
        const DeviceChoice choice = ChooseDevice(Text(c.index), Text(c.driver), Vendors);
        ASSERT_EQ(choice.adapterIndex.hasValue(), c.chosen.hasValue());
        if (c.chosen)
            EXPECT_EQ(*choice.adapterIndex, *c.chosen);
        const Optional<DeviceOutcome> outcome = CreateByPaths(choice, runtime.attempt());
        ASSERT_TRUE(outcome.hasValue());
        EXPECT_EQ(outcome->knownVendor, c.knownVendor);
        EXPECT_EQ(outcome->featureLevel, FeatureLevel::Level11_0);
        EXPECT_EQ(runtime.calls, c.calls);
        EXPECT_EQ(log.texts(), c.log);
    }
}

TEST(DeviceChoice, EveryAttemptFailingEndsWithTheFailureLine)
{
    for (const bool withIndex : { false, true })
    {
        LogLines log;
        FakeRuntime runtime;
        runtime.failing = { Chosen, Default, Warp };
        const DeviceChoice choice = ChooseDevice(withIndex ? Text(L"1") : Text(nullptr), Text(nullptr), Vendors);
        EXPECT_FALSE(CreateByPaths(choice, runtime.attempt()).hasValue());
        EXPECT_EQ(runtime.calls.size(), withIndex ? 6u : 4u);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back().first, LogLevel::Fail);
        EXPECT_EQ(log.lines().back().second, L"D3D11 デバイスの作成に失敗しました。");
    }
}

TEST(DeviceChoice, EmptyAdapterListUsesTheDefaultAdapter)
{
    const DeviceChoice choice = ChooseDevice(Text(L"0"), Text(nullptr), {});
    EXPECT_FALSE(choice.adapterIndex.hasValue());
}

TEST(DeviceChoice, FeatureLevelNames)
{
    EXPECT_STREQ(FeatureLevelName(0xA000), L"10_0");
    EXPECT_STREQ(FeatureLevelName(0xA100), L"10_1");
    EXPECT_STREQ(FeatureLevelName(0xB000), L"11_0");
    EXPECT_STREQ(FeatureLevelName(0xB100), L"UNKNOWN");
    EXPECT_STREQ(FeatureLevelName(0x9300), L"UNKNOWN");
}

namespace
{
    AdapterEntry Adapter(const wchar_t* name, uint64 videoMemory)
    {
        AdapterEntry entry;
        wcsncpy(entry.description.Description, name, 127);
        entry.description.DedicatedVideoMemory = static_cast<SIZE_T>(videoMemory);
        entry.description.SharedSystemMemory = static_cast<SIZE_T>(1) << 30;
        return entry;
    }

    constexpr uint64 GiB = uint64(1) << 30;
}

TEST(AdapterList, LargestVideoMemoryFirstAndLoggedUnderTheIndexThatSelectsIt)
{
    LogLines log;
    std::vector<AdapterEntry> entries = { Adapter(L"Small", 2 * GiB), Adapter(L"Large", 8 * GiB),
                                          Adapter(L"SoftA", 0), Adapter(L"SoftB", 0) };
    SortAndLogAdapters(entries);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(String(entries[0].description.Description), L"Large");
    EXPECT_EQ(String(entries[1].description.Description), L"Small");
    // Equal memory keeps the enumeration order.
    EXPECT_EQ(String(entries[2].description.Description), L"SoftA");
    EXPECT_EQ(String(entries[3].description.Description), L"SoftB");

    const String shared = FormatDataSize(int64(GiB));
    const std::vector<String> expected = {
        L"グラフィックスアダプター:",
        L"[0] Large (VRAM: " + FormatDataSize(int64(8 * GiB)) + L", System: 0B, Shared: " + shared + L")",
        L"[1] Small (VRAM: " + FormatDataSize(int64(2 * GiB)) + L", System: 0B, Shared: " + shared + L")",
        L"[2] SoftA (VRAM: 0B, System: 0B, Shared: " + shared + L")",
        L"[3] SoftB (VRAM: 0B, System: 0B, Shared: " + shared + L")",
    };
    EXPECT_EQ(log.texts(), expected);
}

namespace
{
    // CheckMultisampleQualityLevels in place: counts in `passing` succeed with `levels` levels.
    QualityLevelQuery Levels(std::set<uint32> passing, uint32 levels, std::vector<uint32>* asked = nullptr)
    {
        return [=](uint32 format, uint32 count) -> Optional<uint32> {
            if (asked && format == DXGI_FORMAT_D24_UNORM_S8_UINT)
                asked->push_back(count);
            if (!passing.count(count))
                return none;
            return levels;
        };
    }
}

TEST(MSAASetting, ProbeKeepsOneTwoOrFourSamples)
{
    struct Case
    {
        std::set<uint32> passing;
        uint32 levels;
        bool knownVendor;
        uint32 count, quality;
    } cases[] = {
        { { 1, 2, 4, 8 }, 17, true, 4, 4 },   // quality is the smaller of n and levels - 1
        { { 1, 2, 4, 8 }, 3, true, 4, 2 },
        { { 1, 2, 4, 8 }, 17, false, 1, 1 },  // no known vendor: one sample
        { { 1, 2, 3 }, 5, true, 1, 0 },       // three samples are not kept: back to one, not two
        { { 1, 2 }, 5, true, 2, 2 },
        { { 1, 2, 4 }, 0, true, 1, 0 },       // zero levels exclude every count
        { {}, 5, true, 1, 0 },
    };
    for (const Case& c : cases)
    {
        MSAASetting msaa;
        std::vector<uint32> asked;
        msaa.detect(Levels(c.passing, c.levels, &asked), c.knownVendor);
        EXPECT_EQ(msaa.sampleCount, c.count) << c.levels << " levels, known " << c.knownVendor;
        EXPECT_EQ(msaa.quality, c.quality) << c.levels << " levels, known " << c.knownVendor;
        // Counts above the limit are still asked.
        EXPECT_EQ(asked.size(), 32u);
    }
}
