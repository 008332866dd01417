#pragma once
// The runs of pure virtual methods that every renderer interface, 2D and 3D, declares alike.
// Each interface expands them at its own place in its own method order; they add no base class.

#include "engine/foundation/Types.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"

// The destructor, then init, isEmpty and flush.
#define ZARNET_RENDERER_FRAME_SLOTS(Interface)                                                                        \
    virtual ~Interface() = default;                                                                                   \
    virtual bool init() = 0;                                                                                          \
    virtual bool isEmpty() = 0;                                                                                       \
    virtual void flush() = 0;

// Blending, rasterizer, depth-stencil and the stencil reference value, each set and read back.
#define ZARNET_RENDER_STATE_SLOTS                                                                                     \
    virtual void setBlendState(const BlendState& state) = 0;                                                          \
    virtual BlendState getBlendState() = 0;                                                                           \
    virtual void setRasterizerState(const RasterizerState& state) = 0;                                                \
    virtual RasterizerState getRasterizerState() = 0;                                                                 \
    virtual void setDepthStencilState(const DepthStencilState& state) = 0;                                            \
    virtual DepthStencilState getDepthStencilState() = 0;                                                             \
    virtual void setStencilValue(uint8 value) = 0;                                                                    \
    virtual uint8 getStencilValue() = 0;
