#pragma once
// The packed render-state words: blending, rasterizer, depth-stencil and sampling, each a value
// whose bytes are Direct3D 11 enumeration numbers, with the engine's named presets. Equality and
// hashing use every byte, so bytes that carry no field stay zero.

#include "engine/foundation/Types.hpp"

#include <array>
#include <cstddef>

namespace zarn
{
    // 32-bit FNV-1a over a key's bytes in memory order.
    uint32 HashStateBytes(const void* bytes, std::size_t count);

    // Render target 0's blending; the other targets stay off.
    struct BlendState
    {
        uint32 word = 0;

        uint32 enable() const { return word & 0x7; }
        uint32 src() const { return (word >> 3) & 0x1F; }
        uint32 dest() const { return (word >> 8) & 0x1F; }
        uint32 op() const { return (word >> 13) & 0x7; }
        uint32 alphaToCoverage() const { return (word >> 16) & 0x7; }
        uint32 srcAlpha() const { return (word >> 19) & 0x1F; }
        uint32 destAlpha() const { return (word >> 24) & 0x1F; }
        uint32 opAlpha() const { return (word >> 29) & 0x7; }

        static const BlendState Default;
        static const BlendState Opaque;
        static const BlendState Additive;
        static const BlendState Subtractive;
        static const BlendState Multiplicative;
        static const BlendState Multiplicative2X;

        friend constexpr bool operator==(const BlendState&, const BlendState&) = default;
    };

    inline constexpr BlendState BlendState::Default{ 0x22082629 };
    inline constexpr BlendState BlendState::Opaque{ 0x22082628 };
    inline constexpr BlendState BlendState::Additive{ 0x22082229 };
    inline constexpr BlendState BlendState::Subtractive{ 0x22086229 };
    inline constexpr BlendState BlendState::Multiplicative{ 0x22082309 };
    inline constexpr BlendState BlendState::Multiplicative2X{ 0x22082349 };

    // Byte 0 holds the mode bits, bytes 1-3 are zero, bytes 4-7 the depth bias.
    struct RasterizerState
    {
        uint32 mode = 0;
        int32 depthBias = 0;

        uint32 fill() const { return mode & 0x3; }
        uint32 cull() const { return (mode >> 2) & 0x3; }
        bool frontCounterClockwise() const { return (mode & 0x10) != 0; }
        bool scissorEnable() const { return (mode & 0x20) != 0; }
        // Anti-aliased lines on, multisampling off.
        bool antialiasedLine() const { return ((mode >> 6) & 0x3) != 0; }

        static const RasterizerState SolidCullBack;
        static const RasterizerState SolidCullFront;
        static const RasterizerState SolidCullNone;
        static const RasterizerState WireframeCullBack;
        static const RasterizerState WireframeCullFront;
        static const RasterizerState WireframeCullNone;
        static const RasterizerState AntialiasedLine;

        friend constexpr bool operator==(const RasterizerState&, const RasterizerState&) = default;
    };

    inline constexpr RasterizerState RasterizerState::SolidCullBack{ 0x0F, 0 };
    inline constexpr RasterizerState RasterizerState::SolidCullFront{ 0x0B, 0 };
    inline constexpr RasterizerState RasterizerState::SolidCullNone{ 0x07, 0 };
    inline constexpr RasterizerState RasterizerState::WireframeCullBack{ 0x0E, 0 };
    inline constexpr RasterizerState RasterizerState::WireframeCullFront{ 0x0A, 0 };
    inline constexpr RasterizerState RasterizerState::WireframeCullNone{ 0x06, 0 };
    inline constexpr RasterizerState RasterizerState::AntialiasedLine{ 0x47, 0 };

    // First word: depth enable, write mask, comparison (16 bits). Second word, the stencil half:
    // enable and mask flag, then the front and back faces' functions and operations in nibbles.
    struct DepthStencilState
    {
        uint32 depth = 0;
        uint32 stencil = 0;

        bool depthEnable() const { return (depth & 0xFF) != 0; }
        uint32 depthWriteMask() const { return (depth >> 8) & 0xFF; }
        uint32 depthFunc() const { return depth >> 16; }
        bool stencilEnable() const { return (stencil & 0xF) != 0; }
        // Read by the 2D replay only: draw with the colour-less pixel shaders.
        uint32 stencilMaskFlag() const { return (stencil >> 4) & 0xF; }
        uint32 frontFunc() const { return (stencil >> 8) & 0xF; }
        uint32 frontPassOp() const { return (stencil >> 12) & 0xF; }
        uint32 frontFailOp() const { return (stencil >> 16) & 0xF; }
        uint32 backFunc() const { return (stencil >> 20) & 0xF; }
        uint32 backPassOp() const { return (stencil >> 24) & 0xF; }
        uint32 backFailOp() const { return (stencil >> 28) & 0xF; }

        // Index 0-3: stencil off; on with increment, decrement or replace on pass.
        static uint32 StencilPreset(uint32 index);
        // Index 0: depth off; 1: depth test GREATER_EQUAL with writing; both with stencil half 0.
        static DepthStencilState Preset(uint32 index);

        friend constexpr bool operator==(const DepthStencilState&, const DepthStencilState&) = default;
    };

    // First word: address U and V (nibbles), W, filter, maximum anisotropy. Second word: the
    // border colour's red, green, blue and alpha bytes from the lowest up.
    struct SamplerState
    {
        uint32 word = 0;
        uint32 border = 0;

        uint32 addressU() const { return word & 0xF; }
        uint32 addressV() const { return (word >> 4) & 0xF; }
        uint32 addressW() const { return (word >> 8) & 0xFF; }
        uint32 filter() const { return (word >> 16) & 0xFF; }
        uint32 maxAnisotropy() const { return word >> 24; }

        static const SamplerState WrapPoint;
        static const SamplerState WrapLinear;
        static const SamplerState WrapAniso;
        static const SamplerState MirrorPoint;
        static const SamplerState MirrorLinear;
        static const SamplerState MirrorAniso;
        static const SamplerState ClampPoint;
        static const SamplerState ClampLinear;
        static const SamplerState ClampAniso;

        // Fills the eight slots of one stage with WrapLinear.
        static void DefaultArray(std::array<SamplerState, 8>& samplers);

        friend constexpr bool operator==(const SamplerState&, const SamplerState&) = default;
    };

    inline constexpr SamplerState SamplerState::WrapPoint{ 0x10000111, 0 };
    inline constexpr SamplerState SamplerState::WrapLinear{ 0x10150111, 0 };
    inline constexpr SamplerState SamplerState::WrapAniso{ 0x10550111, 0 };
    inline constexpr SamplerState SamplerState::MirrorPoint{ 0x10000222, 0 };
    inline constexpr SamplerState SamplerState::MirrorLinear{ 0x10150222, 0 };
    inline constexpr SamplerState SamplerState::MirrorAniso{ 0x10550222, 0 };
    inline constexpr SamplerState SamplerState::ClampPoint{ 0x10000333, 0 };
    inline constexpr SamplerState SamplerState::ClampLinear{ 0x10150333, 0 };
    inline constexpr SamplerState SamplerState::ClampAniso{ 0x10550333, 0 };

    static_assert(sizeof(BlendState) == 4 && sizeof(RasterizerState) == 8 && sizeof(DepthStencilState) == 8
                      && sizeof(SamplerState) == 8,
                  "the packed words keep their sizes");

    // Hash of a packed word over all of its bytes.
    struct StateHash
    {
        template <class Key>
        std::size_t operator()(const Key& key) const
        {
            return HashStateBytes(&key, sizeof(Key));
        }
    };

    // 0 vertex shader, 1 pixel shader.
    enum class ShaderStage : uint32
    {
        VS = 0,
        PS = 1,
    };
}
