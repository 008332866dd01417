#pragma once
// The post effect (registry slot 48): one optional full-screen pixel shader and the constant
// updates queued for its next frame. While a shader is set, the frame end resolves the scene
// into an intermediate target and draws it to the back buffer through that shader. Main thread.

#include "engine/foundation/Types.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"

namespace zarn
{
    class ConstantBufferBase;
    class PixelShader;

    class IZarnetPostEffect
    {
    public:
        virtual ~IZarnetPostEffect() = default;
        // Whether a shader other than the null shader is set.
        virtual bool isActive() = 0;
        // Drops the queued constants, then keeps the shader.
        virtual void setShader(const PixelShader& shader) = 0;
        // Queues count 16-byte units of data for buffer at slot; ignored unless the stage is the
        // pixel stage, data is 16-byte aligned and count is at most 4096.
        virtual void setConstants(ShaderStage stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                                  uint32 count) = 0;
        // Back to no shader and no queued constants.
        virtual void clear() = 0;
        // Right before the post-effect draw: binds the shader and uploads the queued constants,
        // then empties the queue (the shader stays).
        virtual void apply() = 0;
    };
}
