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

namespace zarn
{
    class ConstantBufferBase;
    class Mesh;
    class PixelShader;
    class Texture;
    class VertexShader;

    class IDeferredRenderer
    {
    public:
        virtual ~IDeferredRenderer() = default;
        virtual bool init() = 0;
        // Nothing was drawn since the last flush or reset.
        virtual bool isEmpty() = 0;
        // The geometry pass: replays the frame's list into the G-buffer.
        virtual void flush() = 0;
        // Drops the recorded work.
        virtual void reset() = 0;
        // Light accumulation; shadowAvailable: the shadow renderer drew this frame.
        virtual void drawLighting(bool shadowAvailable) = 0;
        // Albedo, light and fog into the 3D image.
        virtual void drawFinalize() = 0;
        // One instance of indexCount indices from startIndex (clipped to the mesh).
        virtual void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                              const Mat4x4& world, const ColorF& color) = 0;
        virtual void setBlendState(const BlendState& state) = 0;
        virtual BlendState getBlendState() = 0;
        virtual void setRasterizerState(const RasterizerState& state) = 0;
        virtual RasterizerState getRasterizerState() = 0;
        virtual void setDepthStencilState(const DepthStencilState& state) = 0;
        virtual DepthStencilState getDepthStencilState() = 0;
        virtual void setStencilValue(uint8 value) = 0;
        virtual uint8 getStencilValue() = 0;
        virtual void setSamplerState(int32 stage, uint32 slot, const SamplerState& state) = 0;
        virtual std::array<SamplerState, 8> getSamplerState(int32 stage) = 0;
        virtual void setScissorRect(const Rect& rect) = 0;
        virtual Rect getScissorRect() = 0;
        virtual void setTexture(int32 stage, uint32 slot, const Texture& texture) = 0;
        virtual bool setCustomVertexShader(const VertexShader& shader) = 0;
        virtual void resetVertexShader() = 0;
        virtual bool setCustomPixelShader(const PixelShader& shader) = 0;
        virtual void resetPixelShader() = 0;
        virtual void setConstants(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                                  uint32 count) = 0;
        // Recomputes the matrices for the new target size.
        virtual void resize(int32 width, int32 height) = 0;
        // A camera whose matrices would not be finite is refused (logged) and the old one stays.
        virtual void setCamera(const Camera& camera) = 0;
        virtual const Camera& getCamera() = 0;
        virtual const CameraMatrices& getMatrices() = 0;
        virtual void setSceneParameters(const SceneParameters& parameters) = 0;
        virtual SceneParameters getSceneParameters() = 0;
        virtual void setAmbientColor(const ColorF& color) = 0;
        virtual ColorF getAmbientColor() = 0;
        // Index 0-127; others are refused (logged), and getLight then answers an off light.
        virtual void setLight(uint32 index, const Light& light) = 0;
        virtual const Light& getLight(uint32 index) = 0;
        virtual void setFilterMode(int32 mode) = 0;
        virtual int32 getFilterMode() = 0;
        virtual void setShadowSettings(const ShadowSettings& settings) = 0;
    };
}
