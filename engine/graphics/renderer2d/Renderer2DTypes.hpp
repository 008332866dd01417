#pragma once
// The values the 2D batches and the 2D command recorder are made of: the
// vertex, the rectangle and sprite forms the shape writers take, the shader
// modes, and the reference by which a texture or shader is recorded and kept
// alive until the replay.

#include <memory>
#include <type_traits>
#include <vector>

#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"

namespace zarn
{
    class Texture;

    // The vertex of every 2D batch (stride 20): POSITION, TEXCOORD, COLOR.
    struct Vertex2D
    {
        float32 x;
        float32 y;
        float32 u;
        float32 v;
        Color color;
    };

    static_assert(sizeof(Vertex2D) == 20 && std::is_trivially_copyable_v<Vertex2D>);

    struct FloatRect
    {
        float32 left = 0.0f;
        float32 top = 0.0f;
        float32 right = 0.0f;
        float32 bottom = 0.0f;
    };

    // A ready-made mesh; its indices number its own vertices from 0.
    struct Sprite
    {
        std::vector<Vertex2D> vertices;
        std::vector<uint32> indices;

        // Queues the mesh in the 2D renderer over the texture, unmoved and in its own colours.
        const Sprite& draw(const Texture& texture) const;
    };

    enum class Renderer2DVSMode : uint32
    {
        BuiltIn = 0,
        Custom = 1,
        Unset = 2,
    };

    enum class Renderer2DPSMode : uint32
    {
        Shape = 0,
        Textured = 1,
        AlphaTextured = 2,
        Custom = 3,
        Unset = 4,
    };

    // The stencil-mask flag of a depth-stencil state: while set, the 2D replay draws with the
    // colour-less variants of the built-in pixel shaders.
    constexpr uint32 StencilMaskFlag(const DepthStencilState& depthStencil) noexcept
    {
        return (depthStencil.stencil >> 4) & 0xFu;
    }

    // A texture, shader or constant buffer as the recorder sees it: its id for the command,
    // and a shared holder kept until the list is reset so that a resource released in
    // mid-frame stays valid for the replay. For textures, alphaOnly marks the single-channel
    // (A8_Unorm) format, drawn with the AlphaTextured mode.
    struct Renderer2DResourceRef
    {
        uint32 id = 0;
        std::shared_ptr<const void> holder;
        bool alphaOnly = false;
    };
}
