#pragma once
// The runs of pure virtual methods the 3D renderer interfaces declare alike: the state setters
// every one of them records, and the scene settings of the deferred and forward renderers.
// Each interface expands them at its own place in its own method order; they add no base class.

#include <array>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"
#include "engine/graphics/d3d11/RendererSlots.hpp"
#include "engine/render3d/Light.hpp"
#include "engine/render3d/Math3D.hpp"

namespace zarn
{
    // The classes the 3D renderer interfaces take by reference.
    class ConstantBufferBase;
    class Mesh;
    class PixelShader;
    class Texture;
    class VertexShader;
}

// The render states, then samplers, scissor rectangle, textures, custom shaders and constants;
// a stage is 0 for the vertex shader and 1 for the pixel shader.
#define ZARNET_RENDERER3D_STATE_SLOTS                                                                                 \
    ZARNET_RENDER_STATE_SLOTS                                                                                         \
    virtual void setSamplerState(int32 stage, uint32 slot, const SamplerState& state) = 0;                            \
    virtual std::array<SamplerState, 8> getSamplerState(int32 stage) = 0;                                             \
    virtual void setScissorRect(const Rect& rect) = 0;                                                                \
    virtual Rect getScissorRect() = 0;                                                                                \
    virtual void setTexture(int32 stage, uint32 slot, const Texture& texture) = 0;                                    \
    virtual bool setCustomVertexShader(const VertexShader& shader) = 0;                                               \
    virtual void resetVertexShader() = 0;                                                                             \
    virtual bool setCustomPixelShader(const PixelShader& shader) = 0;                                                 \
    virtual void resetPixelShader() = 0;                                                                              \
    virtual void setConstants(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,           \
                              uint32 count) = 0;

// The camera's matrices, the scene parameters, the ambient colour and the lights by index.
#define ZARNET_RENDERER3D_SCENE_SLOTS                                                                                 \
    virtual const CameraMatrices& getMatrices() = 0;                                                                  \
    virtual void setSceneParameters(const SceneParameters& parameters) = 0;                                           \
    virtual SceneParameters getSceneParameters() = 0;                                                                 \
    virtual void setAmbientColor(const ColorF& color) = 0;                                                            \
    virtual ColorF getAmbientColor() = 0;                                                                             \
    virtual void setLight(uint32 index, const Light& light) = 0;                                                      \
    virtual const Light& getLight(uint32 index) = 0;
