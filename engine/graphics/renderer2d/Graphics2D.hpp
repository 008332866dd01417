#pragma once
// Snapshots of the 2D renderer's recorded state, and the free functions that take, put back
// and adjust it. Main thread only.

#include <array>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/TransformStack.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"

namespace zarn
{
    class IZarnetRenderer2D;

    struct Graphics2DState
    {
        // The whole stack, so a push made before the snapshot can still be popped after the
        // restore; its combined matrix is the transform.
        TransformStack transforms;
        BlendState blend = BlendState::Default;
        RasterizerState rasterizer = RasterizerState::SolidCullNone;
        DepthStencilState depthStencil = DepthStencilState::Preset(0);
        Rect scissor{ 0, 0, 0, 0 };
        std::array<SamplerState, 8> vsSamplers;
        std::array<SamplerState, 8> psSamplers;
        uint16 depthValue = 0;
        uint8 stencilValue = 0;

        // The default 2D state: identity, default blending, solid without culling, depth and
        // stencil off, no scissor, WrapLinear in every sampler slot, depth and stencil values 0.
        Graphics2DState();

        const Mat3x2& transform() const noexcept { return transforms.combined(); }
    };

    namespace Graphics2D
    {
        Graphics2DState SaveState();
        void RestoreState(const Graphics2DState& state);
        // The same on a renderer of the caller's.
        Graphics2DState SaveState(IZarnetRenderer2D& renderer);
        void RestoreState(IZarnetRenderer2D& renderer, const Graphics2DState& state);

        // The pixel-stage sampler of slot 0.
        SamplerState GetSamplerState();
        void SetSamplerState(const SamplerState& state);
    }
}
