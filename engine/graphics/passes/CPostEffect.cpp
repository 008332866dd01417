/*
 * Keeps one pixel shader and a queue of constant-buffer updates, and puts both in force just
 * before the full-screen draw. Between setShader and apply, setConstants copies the caller's data
 * into one shared array and records where each piece lies. Constants must be queued again for each
 * apply, because apply empties the queue but keeps the shader. setShader and clear drop the queue
 * too, so a shader must be set before its constants.
 */
#include "engine/graphics/passes/CPostEffect.hpp"

#include <cstdint>

#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/graphics/objects/Shader.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        constexpr uint32 MaxConstantBlocks = 4096;
    }

    CPostEffect::CPostEffect() : m_shader(std::make_unique<PixelShader>()) {}

    CPostEffect::~CPostEffect() = default;

    uint32 CPostEffect::shaderId() const { return m_shader->id(); }

    bool CPostEffect::isActive() { return m_shader->id() != 0; }

    void CPostEffect::setShader(const PixelShader& shader)
    {
        m_constantData.clear();
        m_bindings.clear();
        *m_shader = shader;
    }

    void CPostEffect::setConstants(ShaderStage stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                                   uint32 count)
    {
        if (stage != ShaderStage::PS || !data || reinterpret_cast<std::uintptr_t>(data) % 16 != 0
            || count > MaxConstantBlocks)
            return;
        // The binding stores an offset, not a pointer, because a later insert may move the array.
        // Queuing two blocks and then three gives offsets 0 and 2.
        const uint32 offset = static_cast<uint32>(m_constantData.size());
        const auto* blocks = static_cast<const Block*>(data);
        m_constantData.insert(m_constantData.end(), blocks, blocks + count);
        m_bindings.push_back({ std::make_shared<ConstantBufferBase>(buffer), stage, slot, offset, count });
    }

    void CPostEffect::clear()
    {
        *m_shader = PixelShader();
        m_constantData.clear();
        m_bindings.clear();
    }

    void CPostEffect::apply()
    {
        IZarnetShader* shaders = GetShader();
        shaders->setPS(m_shader->id());
        for (const Binding& binding : m_bindings)
        {
            shaders->setConstantBuffer(binding.stage, binding.slot, *binding.buffer);
            // A length that differs from the buffer's size fails and leaves its old contents.
            binding.buffer->update(m_constantData.data() + binding.offset, binding.length * 16);
        }
        // Clearing both together matters, since the bindings' offsets index this array.
        m_constantData.clear();
        m_bindings.clear();
    }
}
