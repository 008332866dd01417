#pragma once
// What the texture and shader object tests share: a hardware device made as the engine makes
// it, FILE resources of the test executable, read-back of a texture through a staging copy,
// and a record of the log lines written while a test runs.
#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/Log.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/Color.hpp"

namespace zarn::test
{
    using Microsoft::WRL::ComPtr;

    // The bytes of FILE resource number of this executable; empty when there is none.
    inline std::vector<uint8_t> FileResource(int number)
    {
        HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(number), L"FILE");
        if (!info)
            return {};
        HGLOBAL handle = LoadResource(nullptr, info);
        const auto* data = static_cast<const uint8_t*>(LockResource(handle));
        const DWORD size = SizeofResource(nullptr, info);
        return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{};
    }

    struct Device
    {
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11DeviceContext> context;
    };

    // A hardware device through d3d11.dll loaded by name, as the engine loads it.
    inline HRESULT CreateDevice(Device& out)
    {
        HMODULE module = LoadLibraryW(L"d3d11.dll");
        if (!module)
            return HRESULT_FROM_WIN32(GetLastError());
        auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
            reinterpret_cast<void*>(GetProcAddress(module, "D3D11CreateDevice")));
        if (!create)
            return E_NOINTERFACE;
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
        D3D_FEATURE_LEVEL level{};
        return create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3, D3D11_SDK_VERSION, &out.device,
                      &level, &out.context);
    }

    // Every test of these groups starts with a device of its own.
    class GpuTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_EQ(CreateDevice(d), S_OK); }

        ID3D11Device* device() const { return d.device.Get(); }
        ID3D11DeviceContext* context() const { return d.context.Get(); }

        Device d;
    };

    // The texels of mip level `level` of a 4-byte-per-texel texture, row after row without padding.
    inline std::vector<uint32_t> ReadTexels(const Device& d, ID3D11Texture2D* texture, UINT level = 0)
    {
        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        const UINT width = std::max(1u, desc.Width >> level), height = std::max(1u, desc.Height >> level);
        D3D11_TEXTURE2D_DESC staging{};
        staging.Width = width;
        staging.Height = height;
        staging.MipLevels = staging.ArraySize = 1;
        staging.Format = desc.Format;
        staging.SampleDesc.Count = 1;
        staging.Usage = D3D11_USAGE_STAGING;
        staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ComPtr<ID3D11Texture2D> copy;
        if (FAILED(d.device->CreateTexture2D(&staging, nullptr, &copy)))
            return {};
        d.context->CopySubresourceRegion(copy.Get(), 0, 0, 0, 0, texture, level, nullptr);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (FAILED(d.context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
            return {};
        std::vector<uint32_t> texels(std::size_t(width) * height);
        for (UINT y = 0; y < height; ++y)
            std::memcpy(&texels[std::size_t(y) * width], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                        width * 4);
        d.context->Unmap(copy.Get(), 0);
        return texels;
    }

    // The lines written at level `level` (fail unless told otherwise) while the object lives.
    class FailLog
    {
    public:
        explicit FailLog(LogLevel level = LogLevel::Fail) : m_level(level) { SetLogObserver(&FailLog::Observe, this); }
        ~FailLog() { SetLogObserver(nullptr, nullptr); }
        FailLog(const FailLog&) = delete;
        FailLog& operator=(const FailLog&) = delete;

        const std::vector<String>& lines() const { return m_lines; }
        std::size_t count(const wchar_t* text) const
        {
            std::size_t n = 0;
            for (const String& line : m_lines)
                n += line == text;
            return n;
        }
        // Lines of every level, for messages logged at another level.
        std::size_t countAny(const wchar_t* text) const
        {
            std::size_t n = 0;
            for (const String& line : m_all)
                n += line == text;
            return n;
        }

    private:
        static void Observe(void* context, LogLevel level, uint32, const String& text)
        {
            auto* self = static_cast<FailLog*>(context);
            self->m_all.push_back(text);
            if (level == self->m_level)
                self->m_lines.push_back(text);
        }

        LogLevel m_level;
        std::vector<String> m_lines;
        std::vector<String> m_all;
    };

    // A colour as the little-endian word of an RGBA8 texel.
    constexpr uint32_t Word(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        return Color(r, g, b, a).asUint32();
    }
}
