#pragma once
// One vertex input element as callers describe their vertex formats.

#include <string>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    // One vertex input element; D3D11_INPUT_ELEMENT_DESC with its semantic name owned.
    struct InputElementDesc
    {
        std::string semanticName;
        uint32 semanticIndex = 0;
        uint32 format = 0;
        uint32 inputSlot = 0;
        uint32 alignedByteOffset = 0;
        uint32 inputSlotClass = 0;
        uint32 instanceDataStepRate = 0;
    };
    using InputElement = InputElementDesc;
}
