#pragma once
// The post effect: holds no Direct3D object of its own, only the shader handle and the queue.

#include <memory>
#include <vector>

#include "engine/graphics/passes/IZarnetPostEffect.hpp"

namespace zarn
{
    class CPostEffect final : public IZarnetPostEffect
    {
    public:
        // One queued constant-buffer update; offset and length in 16-byte units of the data.
        struct Binding
        {
            std::shared_ptr<ConstantBufferBase> buffer;
            ShaderStage stage = ShaderStage::PS;
            uint32 slot = 0;
            uint32 offset = 0;
            uint32 length = 0;
        };

        CPostEffect();
        ~CPostEffect() override;

        bool isActive() override;
        void setShader(const PixelShader& shader) override;
        void setConstants(ShaderStage stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                          uint32 count) override;
        void clear() override;
        void apply() override;

        const std::vector<Binding>& bindings() const noexcept { return m_bindings; }
        uint32 shaderId() const;

    private:
        struct alignas(16) Block
        {
            unsigned char bytes[16];
        };

        std::unique_ptr<PixelShader> m_shader;
        std::vector<Block> m_constantData;
        std::vector<Binding> m_bindings;
    };
}
