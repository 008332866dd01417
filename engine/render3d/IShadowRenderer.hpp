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

namespace zarn
{
    class ConstantBufferBase;
    class Mesh;
    class PixelShader;
    class Texture;
    class VertexShader;

    class IShadowRenderer
    {
    public:
        virtual ~IShadowRenderer() = default;
        virtual bool init() = 0;
        virtual bool isEmpty() = 0;
        virtual void flush() = 0;
        virtual void reset() = 0;
        // The texture is not used: only depth is drawn.
        virtual void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                              const Mat4x4& world) = 0;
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
        // Does nothing: the shadow map keeps its size.
        virtual void resize(int32 width, int32 height) = 0;
        virtual void setShadowSettings(const ShadowSettings& settings) = 0;
    };
}
