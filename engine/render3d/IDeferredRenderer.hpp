#pragma once
// The deferred 3D renderer (registry slot 45): meshes recorded during the frame are drawn into
// the G-buffer at its end, lit by up to 128 lights with fog and one shadow-casting light, and
// combined into the 3D image. Main thread only.

#include <array>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"
#include "engine/render3d/Light.hpp"
#include "engine/render3d/Math3D.hpp"
#include "engine/render3d/Renderer3DSlots.hpp"

namespace zarn
{
    class IDeferredRenderer
    {
    public:
        // isEmpty: nothing was drawn since the last flush or reset. flush: the geometry pass,
        // which replays the frame's list into the G-buffer.
        ZARNET_RENDERER_FRAME_SLOTS(IDeferredRenderer)
        // Drops the recorded work.
        virtual void reset() = 0;
        // Light accumulation; shadowAvailable: the shadow renderer drew this frame.
        virtual void drawLighting(bool shadowAvailable) = 0;
        // Albedo, light and fog into the 3D image.
        virtual void drawFinalize() = 0;
        // One instance of indexCount indices from startIndex (clipped to the mesh).
        virtual void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                              const Mat4x4& world, const ColorF& color) = 0;
        ZARNET_RENDERER3D_STATE_SLOTS
        // Recomputes the matrices for the new target size.
        virtual void resize(int32 width, int32 height) = 0;
        // A camera whose matrices would not be finite is refused (logged) and the old one stays.
        virtual void setCamera(const Camera& camera) = 0;
        virtual const Camera& getCamera() = 0;
        // Light index 0-127; others are refused (logged), and getLight then answers an off light.
        ZARNET_RENDERER3D_SCENE_SLOTS
        virtual void setFilterMode(int32 mode) = 0;
        virtual int32 getFilterMode() = 0;
        virtual void setShadowSettings(const ShadowSettings& settings) = 0;
    };
}
