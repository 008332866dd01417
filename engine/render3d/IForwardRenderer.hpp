#pragma once
// The forward 3D renderer (registry slot 46): meshes lit per vertex by four lights (blending
// allowed), camera-facing billboards and coloured lines, drawn into the 3D image after the
// deferred passes. Camera, scene parameters, ambient colour, lights and viewport are recorded
// and take effect at their place in the frame. Main thread only.

#include <array>
#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"
#include "engine/render3d/Light.hpp"
#include "engine/render3d/Math3D.hpp"
#include "engine/render3d/Renderer3DSlots.hpp"
#include "engine/runtime/system/Vec3.hpp"

namespace zarn
{
    // One billboard: its centre (w: the fourth element of the instance's translation row), its
    // size along the camera's right and up, and its colour as the shader takes it.
    struct BillboardData
    {
        float32 x = 0.0f;
        float32 y = 0.0f;
        float32 z = 0.0f;
        float32 w = 1.0f;
        float32 scaleX = 1.0f;
        float32 scaleY = 1.0f;
        uint32 unused[2] = {};
        Float4 color{ 1.0f, 1.0f, 1.0f, 1.0f };
    };
    static_assert(sizeof(BillboardData) == 48);

    class IForwardRenderer
    {
    public:
        // isEmpty: nothing was drawn since the last flush or reset. flush: replays the frame's
        // list into the 3D image.
        ZARNET_RENDERER_FRAME_SLOTS(IForwardRenderer)
        // Drops the recorded work.
        virtual void reset() = 0;
        // One instance of indexCount indices from startIndex (clipped to the mesh), its alpha kept.
        virtual void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                              const Mat4x4& world, const ColorF& color) = 0;
        virtual void drawLine(const Vec3& from, const Vec3& to, const Color& fromColor, const Color& toColor) = 0;
        // count records from start (clipped to the array), each the first six indices of mesh
        // turned towards the current camera; one draw per 65,536 records.
        virtual void drawBillboards(const Mesh& mesh, const std::vector<BillboardData>& billboards, uint32 start,
                                    uint32 count, const Optional<Texture>& texture) = 0;
        ZARNET_RENDERER3D_STATE_SLOTS
        // The new aspect ratio; records the viewport (0, 0, width, height) unless it is current.
        virtual void resize(int32 width, int32 height) = 0;
        virtual void setCamera(const Camera& camera) = 0;
        virtual const Camera& getCamera() = 0;
        // Records a viewport change unless the rectangle is the current one.
        virtual void setViewport(const Rect& viewport) = 0;
        virtual Rect getViewport() = 0;
        // Light index 0-3; others are refused (logged), and getLight then answers an off light.
        ZARNET_RENDERER3D_SCENE_SLOTS
    };
}
