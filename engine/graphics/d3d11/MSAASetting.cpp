// The multisampling probe.
#include <windows.h>
#include <d3d11.h>

#include "engine/graphics/d3d11/MSAASetting.hpp"

#include <algorithm>

namespace zarn
{
    // Wraps the device call as a query, so the choice itself is made in the other overload without
    // a device.
    void MSAASetting::detect(ID3D11Device* device, bool knownVendor)
    {
        detect(
            [device](uint32 format, uint32 count) -> Optional<uint32> {
                UINT levels = 0;
                // A failed call gives none, which differs from a successful call reporting 0
                // levels.
                if (FAILED(device->CheckMultisampleQualityLevels(static_cast<DXGI_FORMAT>(format), count, &levels)))
                    return none;
                return static_cast<uint32>(levels);
            },
            knownVendor);
    }

    void MSAASetting::detect(const QualityLevelQuery& query, bool knownVendor)
    {
        const uint32 limit = knownVendor ? 4 : 1;
        // Counts rise, so the last accepted one wins. With a known vendor and 17 depth levels at n
        // = 4, quality becomes min(4, 16) = 4.
        for (uint32 n = 1; n <= 32; ++n)
        {
            const Optional<uint32> colour = query(DXGI_FORMAT_R8G8B8A8_UNORM, n);
            const Optional<uint32> depth = query(DXGI_FORMAT_D24_UNORM_S8_UINT, n);
            // Counts above the limit are still asked and then ignored.
            if (colour && depth && *depth != 0 && n <= limit)
            {
                sampleCount = n;
                quality = std::min(n, *depth - 1);
            }
        }
        // The resolve passes have variants for 1, 2 and 4 samples only.
        if (sampleCount == 3 || sampleCount == 0)
        {
            // 3 remains when 4 was refused; it falls back to single sampling.
            sampleCount = 1;
            quality = 0;
        }
    }
}
