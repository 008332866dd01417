#pragma once
// The multisampling choice of the scene targets: 1, 2 or 4 samples, found once after the device
// exists; more than one only on a device of a known vendor.

#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"

#include <functional>

struct ID3D11Device;

namespace zarn
{
    // CheckMultisampleQualityLevels for a DXGI format and a sample count: the level count, or
    // none when the call failed.
    using QualityLevelQuery = std::function<Optional<uint32>(uint32 format, uint32 sampleCount)>;

    struct MSAASetting
    {
        uint32 sampleCount = 1;
        uint32 quality = 0;

        // Asks the device for every count from 1 to 32 (R8G8B8A8_UNORM and D24_UNORM_S8_UINT);
        // the limit is 4 on a known vendor's device and 1 otherwise.
        void detect(ID3D11Device* device, bool knownVendor);
        void detect(const QualityLevelQuery& query, bool knownVendor);
    };
}
