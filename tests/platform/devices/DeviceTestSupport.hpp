#pragma once
// What the device tests share: the control exports of a loaded test double, and the registry's
// texture component on a device of the test's own for the sensors' to-texture paths.
#include "tests/platform/runtime/RuntimeFixture.hpp"
#include "tests/platform/graphics-objects/GpuTestSupport.hpp"

#include "engine/graphics/objects/CTextureD3D11.hpp"
#include "engine/graphics/objects/Texture.hpp"

namespace zarn::test
{
    // An export of a loaded double; null when the module is not loaded or is not the double.
    template <class F>
    F DoubleExport(const wchar_t* module, const char* name)
    {
        HMODULE handle = GetModuleHandleW(module);
        return handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
    }

    // A hardware device for the registry's texture component; the registry goes before it.
    class TextureDevice
    {
    public:
        bool start()
        {
            return CreateDevice(m_device) == S_OK
                   && static_cast<CTextureD3D11*>(g_engine->texture)->initWith(m_device.device.Get(), m_device.context.Get());
        }

        // The RGBA8 texels of a texture, row after row.
        std::vector<uint32_t> texels(const Texture& texture) const
        {
            return ReadTexels(m_device, g_engine->texture->getTexture(texture.id()));
        }

    private:
        Device m_device;
    };
}
