#pragma once
// The shadow renderer (registry slot 47): the depth of shadow-casting meshes seen from one
// light, drawn into the shadow map before the deferred lighting. Main thread only.

#include <array>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"
#include "engine/render3d/Light.hpp"
#include "engine/render3d/Math3D.hpp"
#include "engine/render3d/Renderer3DSlots.hpp"

namespace zarn
{
    class IShadowRenderer
    {
    public:
        ZARNET_RENDERER_FRAME_SLOTS(IShadowRenderer)
        virtual void reset() = 0;
        // The texture is not used: only depth is drawn.
        virtual void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                              const Mat4x4& world) = 0;
        ZARNET_RENDERER3D_STATE_SLOTS
        // Does nothing: the shadow map keeps its size.
        virtual void resize(int32 width, int32 height) = 0;
        virtual void setShadowSettings(const ShadowSettings& settings) = 0;
    };
}
