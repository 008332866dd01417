#pragma once
// The Direct3D 11 device and its immediate context, created from "d3d11.dll" loaded by name.
// Every graphics component reaches them through GetGraphics()->getDevice().

#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

#include <functional>
#include <vector>

struct HINSTANCE__;
struct ID3D11Device;
struct ID3D11DeviceContext;

namespace zarn
{
    // D3D_FEATURE_LEVEL values as the runtime reports them.
    namespace FeatureLevel
    {
        inline constexpr uint32 Level10_0 = 0xA000;
        inline constexpr uint32 Level10_1 = 0xA100;
        inline constexpr uint32 Level11_0 = 0xB000;
    }

    // "10_0", "10_1", "11_0"; "UNKNOWN" for any other value.
    const wchar_t* FeatureLevelName(uint32 featureLevel);

    // PCI vendor ids of NVIDIA, AMD and Intel.
    bool IsKnownVendor(uint32 vendorId);

    // "D3D11.uAdapterIndex" read as wcstoul reads it with base 0; none when absent or no digit.
    Optional<uint32> ParseAdapterIndex(const Optional<String>& text);

    // The ways a device is tried, in order of preference.
    enum class DevicePath : int32
    {
        ChosenAdapter, // the adapter of "D3D11.uAdapterIndex", D3D_DRIVER_TYPE_UNKNOWN
        DefaultAdapter, // no adapter, D3D_DRIVER_TYPE_HARDWARE
        Warp,           // no adapter, D3D_DRIVER_TYPE_WARP
    };

    // What the two settings and the sorted adapter list decide before any device is made.
    struct DeviceChoice
    {
        Optional<uint32> adapterIndex; // a valid index into the sorted list, or none
        bool forceWarp = false;        // "D3D11.eDriverType" is exactly "WARP"
        bool vendorFlag = false;       // the chosen adapter is of a known vendor
    };

    // Reads the settings against the vendor ids of the sorted adapter list; logs the chosen index.
    DeviceChoice ChooseDevice(const Optional<String>& adapterIndexText, const Optional<String>& driverTypeText,
                              const std::vector<uint32>& vendorIds);

    // One call of D3D11CreateDevice by a path with the given creation flags: the granted feature
    // level, or none when the call failed.
    using DeviceAttempt = std::function<Optional<uint32>(DevicePath path, uint32 flags)>;

    struct DeviceOutcome
    {
        DevicePath path = DevicePath::Warp;
        uint32 featureLevel = 0;
        bool knownVendor = false;
    };

    // Tries the paths the choice allows, two calls each, logging as it goes; none when every call failed.
    Optional<DeviceOutcome> CreateByPaths(const DeviceChoice& choice, const DeviceAttempt& attempt);

    // The device record of the graphics component.
    class Core11Device
    {
    public:
        Core11Device() = default;
        ~Core11Device();
        Core11Device(const Core11Device&) = delete;
        Core11Device& operator=(const Core11Device&) = delete;

        // Loads the runtime, picks the adapter and creates the device; true when a device and a
        // context exist afterwards.
        bool create();

        ID3D11Device* device() const { return m_device; }
        ID3D11DeviceContext* context() const { return m_context; }
        // The D3D_FEATURE_LEVEL the runtime granted.
        uint32 featureLevel() const { return m_featureLevel; }
        // True on the default adapter or on a chosen adapter of NVIDIA, AMD or Intel; false on WARP.
        bool isKnownVendor() const { return m_knownVendor; }

        // Releases the context, then the device.
        void release();

    private:
        HINSTANCE__* m_module = nullptr; // "d3d11.dll", never freed
        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        uint32 m_featureLevel = 0;
        bool m_knownVendor = false;
    };
}
