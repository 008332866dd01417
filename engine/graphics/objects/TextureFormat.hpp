#pragma once
// Texture pixel formats and the ways textures are made from images.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    // A DXGI_FORMAT number.
    enum class TextureFormat : uint32
    {
        Unknown = 0,
        R16G16B16A16_Float = 10,
        D32_Float_S8X24_Uint = 20,
        R8G8B8A8_Unorm = 28,
        R8G8B8A8_Unorm_SRGB = 29,
        R32_Float = 41,
        R24G8_Typeless = 44,
        D24_Unorm_S8_Uint = 45,
        R24_Unorm_X8_Typeless = 46,
        A8_Unorm = 65,
    };

    // How a texture made from images is stored: one level or a mip chain, linear or sRGB.
    enum class TextureCreateMode : int32
    {
        Unorm = 0,
        UnormSRGB = 1,
        MippedUnorm = 2,
        MippedUnormSRGB = 3,
    };

}
