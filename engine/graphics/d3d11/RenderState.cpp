// The preset tables of the depth-stencil word and the key hash.
#include "engine/graphics/d3d11/RenderState.hpp"

namespace zarn
{
    uint32 HashStateBytes(const void* bytes, std::size_t count)
    {
        const auto* p = static_cast<const uint8*>(bytes);
        uint32 hash = 2166136261u;
        for (std::size_t i = 0; i < count; ++i)
        {
            hash ^= p[i];
            hash *= 16777619u;
        }
        return hash;
    }

    uint32 DepthStencilState::StencilPreset(uint32 index)
    {
        static const uint32 table[4] = { 0x11811800, 0x17817811, 0x18818811, 0x13813811 };
        return index < 4 ? table[index] : table[0];
    }

    DepthStencilState DepthStencilState::Preset(uint32 index)
    {
        // Built once, under the run time's thread-safe initialisation of local statics.
        static const DepthStencilState table[2] = {
            { 0x00080000, StencilPreset(0) }, // depth off, function ALWAYS
            { 0x00070101, StencilPreset(0) }, // depth on, write all, GREATER_EQUAL
        };
        return index < 2 ? table[index] : table[0];
    }

    void SamplerState::DefaultArray(std::array<SamplerState, 8>& samplers)
    {
        samplers.fill(WrapLinear);
    }
}
