/*
 * Records a frame's 2D drawing as a flat list of small commands for a later replay. The list
 * remembers the state it last recorded, so a push that changes nothing adds no command, and
 * consecutive draws with nothing between them become one. reset opens a frame by recording the
 * whole tracked state, which gives the replay a known start and makes dropping repeats valid.
 * Textures, shaders and constant buffers are kept in side lists beside the commands, so that they
 * live until the next reset.
 */
#include "engine/graphics/renderer2d/Renderer2DCommandList.hpp"

#include <cmath>
#include <cstdint>

namespace zarn
{
    namespace
    {
        using Type = Renderer2DCommandType;

        // The length of the transformed diagonal (0,0)-(1,1) relative to its own.
        float32 MaxScaling(const Mat3x2& m)
        {
            // Taking the difference of two points cancels the translation. Scaling by 2 on both
            // axes gives 2, and scaling by 3 and 4 gives 5 / 1.414, about 3.54, which lies between
            // the two factors.
            const Float2 a = m.transformPoint({0.0f, 0.0f});
            const Float2 b = m.transformPoint({1.0f, 1.0f});
            const float32 dx = a.x - b.x;
            const float32 dy = a.y - b.y;
            return std::sqrt(dx * dx + dy * dy) / 1.4142135f;
        }

        // Bytes are compared, not values: 0.0 and -0.0 differ, while a matrix holding NaNs equals
        // its own copy and is not recorded again.
        bool SameFloats(const Mat3x2& a, const Mat3x2& b)
        {
            return std::memcmp(&a, &b, sizeof(Mat3x2)) == 0;
        }
    }

    Renderer2DCommandList::Renderer2DCommandList() : m_depthStencilState(DepthStencilState::Preset(0))
    {
        for (uint32 slot = 0; slot < SlotCount; ++slot)
        {
            m_vsSamplers[slot] = SamplerState::WrapLinear;
            m_psSamplers[slot] = SamplerState::WrapLinear;
        }
    }

    void Renderer2DCommandList::append(Renderer2DCommandType type)
    {
        Renderer2DCommand command;
        command.type = type;
        m_commands.push_back(command);
    }

    // Transform, depth, blend, rasterizer, stencil, scissor and samplers carry over from the
    // previous frame and are recorded again. Textures, shader modes and the render target go back
    // to their defaults.
    void Renderer2DCommandList::reset(const Renderer2DResourceRef& defaultTarget)
    {
        m_commands.clear();
        append(Type::Begin);
        append(Type::SetTransform, m_transform);
        append(Type::SetDepthValue, m_depthValue);
        append(Type::SetBlend, m_blendState);
        append(Type::SetRasterizer, m_rasterizerState);
        append(Type::SetDepthStencil, m_depthStencilState);
        append(Type::SetStencilValue, m_stencilValue);
        append(Type::SetScissor, m_scissorRect);
        for (uint32 slot = 0; slot < SlotCount; ++slot)
        {
            append(Type::SetPSSampler, Renderer2DSamplerPayload{m_psSamplers[slot], slot});
        }
        for (uint32 slot = 0; slot < SlotCount; ++slot)
        {
            append(Type::SetVSSampler, Renderer2DSamplerPayload{m_vsSamplers[slot], slot});
        }

        m_renderTarget = defaultTarget;
        m_usedTextures.clear();
        // The default target is held although no SetRenderTarget is recorded for it;
        // pushRenderTarget treats it as already set and skips it.
        m_usedTextures.push_back(defaultTarget);

        for (uint32 slot = 0; slot < SlotCount; ++slot)
        {
            m_psTextureIds[slot] = 0;
            append(Type::SetPSTexture, Renderer2DTexturePayload{0, slot});
        }
        for (uint32 slot = 0; slot < SlotCount; ++slot)
        {
            m_vsTextureIds[slot] = 0;
            append(Type::SetVSTexture, Renderer2DTexturePayload{0, slot});
        }

        m_vsMode = Renderer2DVSMode::Unset;
        append(Type::SetVSMode, static_cast<uint32>(m_vsMode));
        m_customVertexShaders.clear();
        m_psMode = Renderer2DPSMode::Unset;
        append(Type::SetPSMode, static_cast<uint32>(m_psMode));
        m_customPixelShaders.clear();

        m_constantData.clear();
        m_constantBuffers.clear();

        // Pairs with the first batch start in Renderer2DBatchBuffer, and has to stand before the
        // first draw so that the batch's data is in the rings by then.
        append(Type::UploadBatch);
    }

    void Renderer2DCommandList::pushNextBatch()
    {
        append(Type::UploadBatch);
    }

    // A custom pixel shader stays in force: the requested mode is dropped until clearCustomPS. The
    // result tells pushDraw whether a command was added.
    bool Renderer2DCommandList::selectPSMode(Renderer2DPSMode psMode)
    {
        if (psMode != m_psMode && m_psMode != Renderer2DPSMode::Custom)
        {
            m_psMode = psMode;
            append(Type::SetPSMode, static_cast<uint32>(psMode));
            return true;
        }
        return false;
    }

    void Renderer2DCommandList::pushDraw(uint32 indexCount, Renderer2DVSMode vsMode, Renderer2DPSMode psMode)
    {
        bool changed = false;
        if (vsMode != m_vsMode && m_vsMode != Renderer2DVSMode::Custom)
        {
            m_vsMode = vsMode;
            append(Type::SetVSMode, static_cast<uint32>(vsMode));
            changed = true;
        }
        // The call stands to the left of || so that it runs even when the vertex mode has changed;
        // the other way round, the pixel mode would be skipped.
        changed = selectPSMode(psMode) || changed;

        // Shapes reserved one after the other have adjacent indices, so two draws in a row read as
        // one: 6 and then 24 indices become a draw of 30. A state or upload command in between is
        // then the last command and prevents the merge.
        if (!changed && !m_commands.empty() && m_commands.back().type == Type::DrawIndexed)
        {
            const uint32 merged = m_commands.back().word() + indexCount;
            std::memcpy(m_commands.back().payload, &merged, sizeof(merged));
            return;
        }
        append(Type::DrawIndexed, indexCount);
    }

    // Generated quads read no vertices, so they need a custom vertex shader to place them; without
    // one nothing is recorded. Each accepted call adds its own draw and is not merged.
    bool Renderer2DCommandList::pushGeneratedQuads(uint32 indexCount, Renderer2DPSMode psMode)
    {
        if (m_vsMode != Renderer2DVSMode::Custom)
        {
            return false;
        }
        selectPSMode(psMode);
        append(Type::DrawGeneratedQuads, indexCount);
        return true;
    }

    void Renderer2DCommandList::pushTransform(const Mat3x2& m)
    {
        if (SameFloats(m, m_transform))
        {
            return;
        }
        append(Type::SetTransform, m);
        m_transform = m;
        // ShapeBatchWriter multiplies radii by this value to choose segment counts, so it has to
        // change together with the transform.
        m_maxScaling = MaxScaling(m);
    }

    void Renderer2DCommandList::pushDepthValue(uint16 value)
    {
        if (value != m_depthValue)
        {
            append(Type::SetDepthValue, value);
            m_depthValue = value;
        }
    }

    void Renderer2DCommandList::pushBlendState(const BlendState& blend)
    {
        if (!(blend == m_blendState))
        {
            append(Type::SetBlend, blend);
            m_blendState = blend;
        }
    }

    void Renderer2DCommandList::pushRasterizerState(const RasterizerState& rasterizer)
    {
        if (!(rasterizer == m_rasterizerState))
        {
            append(Type::SetRasterizer, rasterizer);
            m_rasterizerState = rasterizer;
        }
    }

    void Renderer2DCommandList::pushDepthStencilState(const DepthStencilState& depthStencil)
    {
        if (depthStencil == m_depthStencilState)
        {
            return;
        }
        // Compared before the stored state is overwritten; afterwards both flags would be the
        // same.
        const bool maskChanged = StencilMaskFlag(depthStencil) != StencilMaskFlag(m_depthStencilState);
        append(Type::SetDepthStencil, depthStencil);
        m_depthStencilState = depthStencil;
        if (maskChanged)
        {
            // The replay picks the stencil variant of the pixel shader by mode and flag.
            append(Type::SetPSMode, static_cast<uint32>(m_psMode));
        }
    }

    void Renderer2DCommandList::pushStencilValue(uint8 value)
    {
        if (value != m_stencilValue)
        {
            append(Type::SetStencilValue, value);
            m_stencilValue = value;
        }
    }

    void Renderer2DCommandList::pushScissorRect(const Rect& rect)
    {
        if (!(rect == m_scissorRect))
        {
            append(Type::SetScissor, rect);
            m_scissorRect = rect;
        }
    }

    void Renderer2DCommandList::pushVSSampler(uint32 slot, const SamplerState& sampler)
    {
        // A slot outside the range is ignored, and the caller is not told.
        if (slot < SlotCount && !(sampler == m_vsSamplers[slot]))
        {
            append(Type::SetVSSampler, Renderer2DSamplerPayload{sampler, slot});
            m_vsSamplers[slot] = sampler;
        }
    }

    void Renderer2DCommandList::pushPSSampler(uint32 slot, const SamplerState& sampler)
    {
        if (slot < SlotCount && !(sampler == m_psSamplers[slot]))
        {
            append(Type::SetPSSampler, Renderer2DSamplerPayload{sampler, slot});
            m_psSamplers[slot] = sampler;
        }
    }

    void Renderer2DCommandList::pushVSTexture(uint32 slot, const Renderer2DResourceRef& texture)
    {
        if (slot < SlotCount && texture.id != m_vsTextureIds[slot])
        {
            // The reference is held before the command names its id. A texture bound again after
            // another one is simply held twice.
            m_usedTextures.push_back(texture);
            append(Type::SetVSTexture, Renderer2DTexturePayload{texture.id, slot});
            m_vsTextureIds[slot] = texture.id;
        }
    }

    void Renderer2DCommandList::pushPSTexture(uint32 slot, const Renderer2DResourceRef& texture)
    {
        if (slot < SlotCount && texture.id != m_psTextureIds[slot])
        {
            m_usedTextures.push_back(texture);
            append(Type::SetPSTexture, Renderer2DTexturePayload{texture.id, slot});
            m_psTextureIds[slot] = texture.id;
        }
    }

    void Renderer2DCommandList::pushRenderTarget(const Renderer2DResourceRef& texture)
    {
        if (texture.id == m_renderTarget.id)
        {
            return;
        }
        m_usedTextures.push_back(texture);
        append(Type::SetRenderTarget, texture.id);
        m_renderTarget = texture;
    }

    // A second custom shader does not replace the first: it is refused until clearCustomVS.
    // Meanwhile pushDraw leaves the vertex mode alone.
    bool Renderer2DCommandList::pushCustomVS(const Renderer2DResourceRef& shader)
    {
        if (m_vsMode == Renderer2DVSMode::Custom)
        {
            return false;
        }
        m_customVertexShaders.push_back(shader);
        m_vsMode = Renderer2DVSMode::Custom;
        append(Type::SetCustomVS, shader.id);
        return true;
    }

    bool Renderer2DCommandList::pushCustomPS(const Renderer2DResourceRef& shader)
    {
        if (m_psMode == Renderer2DPSMode::Custom)
        {
            return false;
        }
        m_customPixelShaders.push_back(shader);
        m_psMode = Renderer2DPSMode::Custom;
        append(Type::SetCustomPS, shader.id);
        return true;
    }

    void Renderer2DCommandList::clearCustomVS()
    {
        if (m_vsMode == Renderer2DVSMode::Custom)
        {
            // Unset matches no built-in mode, so the next built-in draw is sure to record its mode
            // again.
            m_vsMode = Renderer2DVSMode::Unset;
            append(Type::SetVSMode, static_cast<uint32>(m_vsMode));
        }
    }

    void Renderer2DCommandList::clearCustomPS()
    {
        if (m_psMode == Renderer2DPSMode::Custom)
        {
            m_psMode = Renderer2DPSMode::Unset;
            append(Type::SetPSMode, static_cast<uint32>(m_psMode));
        }
    }

    bool Renderer2DCommandList::pushConstants(uint32 stage, uint32 slot, const Renderer2DResourceRef& buffer,
                                              const void* data, uint32 count)
    {
        // The data has to start on a 16-byte boundary: address 32 passes, 40 is refused. A refused
        // call leaves the list unchanged.
        if (data == nullptr || (reinterpret_cast<std::uintptr_t>(data) % 16) != 0 || count > MaxConstantBlocks)
        {
            return false;
        }
        // The offset counts blocks, not bytes: after pushes of 3 and 2 blocks the next one starts
        // at 5. Unlike a pointer, it stays valid when the vector grows.
        const uint32 offset = static_cast<uint32>(m_constantData.size());
        const auto* blocks = static_cast<const Renderer2DConstantBlock*>(data);
        // The blocks are copied, so the caller may reuse its memory as soon as the call returns.
        m_constantData.insert(m_constantData.end(), blocks, blocks + count);
        m_constantBuffers.push_back(buffer);
        append(Type::SetConstants, Renderer2DConstantsPayload{stage, slot, offset, count});
        return true;
    }
}
