// Device creation: the runtime loaded by name, the adapter chosen by the settings, then the
// chosen adapter, the default adapter and WARP tried in turn.
#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>
#undef GetCommandLine

#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/foundation/LibraryLoading.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/AdapterSelector.hpp"
#include "engine/runtime/system/IZarnetConfig.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <cwchar>

namespace zarn
{
    namespace
    {
        // Flags of the second call on a chosen adapter: D3D11_CREATE_DEVICE_SINGLETHREADED with
        // D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS.
        constexpr uint32 FallbackFlags = 0x1 | 0x8;

        String FeatureLevelLine(const wchar_t* driver, uint32 level)
        {
            return Format(L"Direct3D 11 driver type: ", driver, L" (feature level: ", FeatureLevelName(level), L")");
        }

        // Two calls by one path; the granted level of the first that succeeds.
        Optional<uint32> TryTwice(const DeviceAttempt& attempt, DevicePath path, uint32 secondFlags)
        {
            // Tests whether a level is present, not its value. The first call passes no flags;
            // secondFlags matters only after that call has failed.
            if (const Optional<uint32> level = attempt(path, 0))
                return level;
            return attempt(path, secondFlags);
        }
    }

    const wchar_t* FeatureLevelName(uint32 featureLevel)
    {
        // The three named levels are the same ones that create asks for.
        switch (featureLevel)
        {
        case FeatureLevel::Level10_0: return L"10_0";
        case FeatureLevel::Level10_1: return L"10_1";
        case FeatureLevel::Level11_0: return L"11_0";
        default: return L"UNKNOWN";
        }
    }

    // Compares PCI vendor ids exactly. The answer ends up in the device outcome, and CD3D11::init
    // passes the device's known-vendor state on to the MSAA detection.
    bool IsKnownVendor(uint32 vendorId)
    {
        return vendorId == 0x10DE || vendorId == 0x1002 || vendorId == 0x8086;
    }

    Optional<uint32> ParseAdapterIndex(const Optional<String>& text)
    {
        if (!text)
            return none;
        const wchar_t* begin = text->c_str();
        wchar_t* end = nullptr;
        // Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8 and "10" gives
        // 10. Text after the digits is ignored, so "1abc" gives 1.
        const unsigned long value = std::wcstoul(begin, &end, 0);
        // No digits were consumed, as with an empty or purely alphabetic setting; this keeps such
        // text from counting as adapter 0.
        if (end == begin)
            return none;
        return static_cast<uint32>(value);
    }

    // Turns the two settings into a choice without touching Direct3D. vendorIds must be in the
    // sorted adapter order, because its positions are what the index setting refers to.
    DeviceChoice ChooseDevice(const Optional<String>& adapterIndexText, const Optional<String>& driverTypeText,
                              const std::vector<uint32>& vendorIds)
    {
        DeviceChoice choice;
        const Optional<uint32> index = ParseAdapterIndex(adapterIndexText);
        // An index past the list is dropped without an error: with two adapters, index 2 leaves
        // adapterIndex unset and creation starts at the default adapter.
        if (index && *index < vendorIds.size())
        {
            Log(LogLevel::Info, Format(L"ユーザによって指定されたグラフィックスアダプター: [", *index, L"]"));
            choice.adapterIndex = *index;
            choice.vendorFlag = IsKnownVendor(vendorIds[*index]);
        }
        // A missing setting or any other text leaves the hardware paths in use.
        choice.forceWarp = driverTypeText && *driverTypeText == L"WARP";
        return choice;
    }

    // Walks the paths in order and stops at the first that grants a level. The actual creation
    // sits behind attempt, so this function decides only order, flags and logging. With a chosen
    // adapter, at most six calls are made, two for each path.
    Optional<DeviceOutcome> CreateByPaths(const DeviceChoice& choice, const DeviceAttempt& attempt)
    {
        // WARP forced by the settings wins over a chosen adapter: both hardware paths are skipped.
        if (!choice.forceWarp)
        {
            if (choice.adapterIndex)
            {
                Log(LogLevel::Info, L"グラフィックスデバイスを作成します。");
                // Only the chosen adapter gets different flags on its second call; the other two
                // paths repeat the same call with no flags.
                if (const Optional<uint32> level = TryTwice(attempt, DevicePath::ChosenAdapter, FallbackFlags))
                {
                    Log(LogLevel::Info, FeatureLevelLine(L"Hardware", *level));
                    return DeviceOutcome{ DevicePath::ChosenAdapter, *level, choice.vendorFlag };
                }
            }
            Log(LogLevel::Info, L"デフォルトのグラフィックスアダプターのグラフィックスデバイスを作成します。");
            if (const Optional<uint32> level = TryTwice(attempt, DevicePath::DefaultAdapter, 0))
            {
                Log(LogLevel::Info, FeatureLevelLine(L"Hardware", *level));
                // The default adapter counts as a known vendor without its id being looked up,
                // while WARP below never does.
                return DeviceOutcome{ DevicePath::DefaultAdapter, *level, true };
            }
        }
        Log(LogLevel::Info, L"D3D_DRIVER_TYPE_WARP デバイスの作成を試みます。");
        if (const Optional<uint32> level = TryTwice(attempt, DevicePath::Warp, 0))
        {
            Log(LogLevel::Info, FeatureLevelLine(L"WARP", *level));
            return DeviceOutcome{ DevicePath::Warp, *level, false };
        }
        Log(LogLevel::Fail, L"D3D11 デバイスの作成に失敗しました。");
        return none;
    }

    Core11Device::~Core11Device() { release(); }

    // Lets go of the context before the device and nulls both pointers, so it can run repeatedly:
    // before each attempt, after total failure and in the destructor.
    void Core11Device::release()
    {
        if (m_context)
        {
            m_context->Release();
            m_context = nullptr;
        }
        if (m_device)
        {
            m_device->Release();
            m_device = nullptr;
        }
    }

    bool Core11Device::create()
    {
        // Held in a member because the code of the device and context lives in this module, which
        // has to stay loaded for as long as they exist.
        m_module = LoadSystemLibrary(L"d3d11.dll");
        if (!m_module)
        {
            Log(LogLevel::Error, L"d3d11.dll が見つかりませんでした。");
            return false;
        }
        Log(LogLevel::Info, L"d3d11.dll をロードしました。");
        const auto createDevice = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "D3D11CreateDevice")));
        if (!createDevice)
        {
            Log(LogLevel::Error, L"D3D11CreateDevice が見つかりませんでした。");
            return false;
        }

        // The list and its adapters live only until the device exists.
        AdapterSelector adapterSelector;
        if (!adapterSelector.init())
        {
            Log(LogLevel::Fail, L"failed : adapterSelector.init()");
            return false;
        }
        // Filled in the selector's sorted order, so an index that ChooseDevice accepts also fits
        // adapterSelector.entry below.
        std::vector<uint32> vendorIds;
        for (std::size_t i = 0; i < adapterSelector.count(); ++i)
            vendorIds.push_back(adapterSelector.entry(i).description.VendorId);

        INIReader& ini = GetConfig()->ini();
        const DeviceChoice choice =
            ChooseDevice(ini.getValue(L"D3D11.uAdapterIndex"), ini.getValue(L"D3D11.eDriverType"), vendorIds);
        // Holds its own reference to the adapter for the attempts below; it stays null when no
        // valid index was set.
        Microsoft::WRL::ComPtr<IDXGIAdapter1> chosen;
        if (choice.adapterIndex)
            chosen = adapterSelector.entry(*choice.adapterIndex).adapter;

        // Highest first: D3D11CreateDevice tries the levels in array order and grants the first
        // one the adapter supports.
        const D3D_FEATURE_LEVEL levels[] = { D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0 };
        const auto attempt = [&](DevicePath path, uint32 flags) -> Optional<uint32> {
            release(); // what an earlier failed call left
            IDXGIAdapter* adapter = path == DevicePath::ChosenAdapter ? chosen.Get() : nullptr;
            // Direct3D requires the UNKNOWN driver type when an adapter is passed and refuses a
            // hardware type with it. The other two paths pass a null adapter and name their type.
            const D3D_DRIVER_TYPE type = path == DevicePath::ChosenAdapter    ? D3D_DRIVER_TYPE_UNKNOWN
                                         : path == DevicePath::DefaultAdapter ? D3D_DRIVER_TYPE_HARDWARE
                                                                              : D3D_DRIVER_TYPE_WARP;
            D3D_FEATURE_LEVEL granted{};
            const HRESULT hr = createDevice(adapter, type, nullptr, flags, levels, 3, D3D11_SDK_VERSION, &m_device,
                                            &granted, &m_context);
            // Success needs both pointers as well as the result code; a partly filled pair is
            // released by the next attempt or after the last one.
            if (FAILED(hr) || !m_device || !m_context)
                return none;
            return static_cast<uint32>(granted);
        };
        const Optional<DeviceOutcome> outcome = CreateByPaths(choice, attempt);
        if (!outcome)
        {
            release();
            return false;
        }
        // Set only after success, so a failed create leaves the earlier values of both members
        // unchanged.
        m_featureLevel = outcome->featureLevel;
        m_knownVendor = outcome->knownVendor;
        return true;
    }
}
