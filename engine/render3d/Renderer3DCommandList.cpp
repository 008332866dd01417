/*
 * Builds one frame's command stream on the CPU, holding alongside it the data that the commands
 * refer to by index, id or offset. The constructor only sets defaults, so reset() has to run
 * before the stream describes a complete state; it re-records the cached states, which is what
 * lets each setter compare against the cache alone. Setters append to m_commands and, where a
 * command names a resource, also store a handle or a copy of the data. Draws go through pushDraw,
 * which settles the shader modes first. ReplayCommands later walks the result in the same order.
 */
#include "engine/render3d/Renderer3DCommandList.hpp"

#include <cstdint>

namespace zarn
{
    using Type = Renderer3DCommandType;

    namespace
    {
        constexpr SamplerState DefaultSampler{ 0x10550111, 0 };
    }

    // Records nothing: the defaults land in the cached members, and the first reset() turns them
    // into commands. Both modes start as unset, so the first draw asking for another mode records
    // it.
    Renderer3DCommandList::Renderer3DCommandList(const Renderer3DModes& modes, const DepthStencilState& defaultDepthStencil,
                                                 const BlendState& defaultBlend, const Renderer3DCodes& codes)
        : m_codes(codes), m_modes(modes), m_blendState(defaultBlend), m_depthStencilState(defaultDepthStencil),
          m_vsMode(modes.vsUnset), m_psMode(modes.psUnset)
    {
        m_vsSamplers.fill(DefaultSampler);
        m_psSamplers.fill(DefaultSampler);
    }

    // Searches the code table backwards, from stored number to shared type. With identity codes a
    // stored 4 gives DrawInstances. The lowest index wins if two entries hold the same number, and
    // type is left untouched when the result is false.
    bool Renderer3DCommandList::sharedType(const Renderer3DCommand& c, Type& type) const
    {
        for (uint32 i = 0; i < SharedCommandCount; ++i)
        {
            if (m_codes[i] == static_cast<uint32>(c.type))
            {
                type = static_cast<Type>(i);
                return true;
            }
        }
        return false;
    }

    void Renderer3DCommandList::record(Type type, uint32 w0, uint32 w1, uint32 w2, uint32 w3)
    {
        recordOwn(code(type), w0, w1, w2, w3);
    }

    void Renderer3DCommandList::recordOwn(uint32 storedCode, uint32 w0, uint32 w1, uint32 w2, uint32 w3)
    {
        Renderer3DCommand c;
        // The enum has a fixed uint32 base, so it can carry a renderer's own number that matches
        // no enumerator.
        c.type = static_cast<Type>(storedCode);
        c.w[0] = w0;
        c.w[1] = w1;
        c.w[2] = w2;
        c.w[3] = w3;
        m_commands.push_back(c);
    }

    void Renderer3DCommandList::recordSampler(Type type, uint32 slot, const SamplerState& state)
    {
        Renderer3DCommand c = Renderer3DCommand::Make(static_cast<Type>(code(type)), state);
        // The slot shares the payload with the state key, so the key must fit in the first two
        // words; the replay reads the slot back from w[2].
        c.w[2] = slot;
        m_commands.push_back(c);
    }

    void Renderer3DCommandList::reset()
    {
        resetBegin();
        resetStates();
        // The replay skips draws until a batch has been uploaded, so the frame's first batch has
        // to open before any draw is recorded.
        record(Type::UploadInstances);
    }

    void Renderer3DCommandList::resetBegin()
    {
        m_commands.clear();
        record(Type::Begin);

        // Taken by value, because clear() destroys the element that back() refers to. The last
        // camera thus carries over as index 0 of the new frame, or a default one if there was
        // none. Afterwards m_cameras is never empty, which currentCamera() relies on.
        const Camera camera = m_cameras.empty() ? Camera{} : m_cameras.back();
        m_cameras.clear();
        m_cameras.push_back(camera);
        record(Type::SetCamera, 0);
    }

    // Writes the whole cached state into the stream, so a replay doesn't depend on what an earlier
    // one left bound. Handles kept for the previous frame's commands are released here, which is
    // sound only because resetBegin() has already dropped those commands.
    void Renderer3DCommandList::resetStates()
    {
        recordValue(Type::SetBlendState, m_blendState);
        recordValue(Type::SetRasterizerState, m_rasterizerState);
        recordValue(Type::SetDepthStencilState, m_depthStencilState);
        recordValue(Type::SetStencilValue, m_stencilValue);
        recordValue(Type::SetScissorRect, m_scissorRect);

        for (uint32 slot = 0; slot < 8; ++slot)
            recordSampler(Type::SetPSSampler, slot, m_psSamplers[slot]);
        for (uint32 slot = 0; slot < 8; ++slot)
            recordSampler(Type::SetVSSampler, slot, m_vsSamplers[slot]);

        // Only the per-frame handles go; the slot arrays still hold the textures whose ids are
        // recorded just below.
        m_textures.clear();
        m_textures.emplace_back();
        for (uint32 slot = 0; slot < 8; ++slot)
            record(Type::SetPSTexture, m_psTextures[slot].id(), slot);
        for (uint32 slot = 0; slot < 8; ++slot)
            record(Type::SetVSTexture, m_vsTextures[slot].id(), slot);

        // A custom shader does not survive a reset: its handle is released here, so the mode must
        // return to unset as well.
        m_vsMode = m_modes.vsUnset;
        record(Type::SetVSMode, static_cast<uint32>(m_vsMode));
        m_vertexShaders.clear();

        m_psMode = m_modes.psUnset;
        record(Type::SetPSMode, static_cast<uint32>(m_psMode));
        m_pixelShaders.clear();

        m_meshes.clear();
        m_meshes.emplace_back();
        // Matches the SetMesh 0 recorded next, so setMesh() skips a mesh with id 0 until another
        // one has been set.
        m_currentMeshId = 0;
        record(Type::SetMesh, 0);

        m_constantData.clear();
        m_constantBuffers.clear();
    }

    void Renderer3DCommandList::pushCamera(const Camera& camera)
    {
        m_cameras.push_back(camera);
        // The command carries only the index into m_cameras, so earlier cameras stay in place for
        // the commands that name them.
        record(Type::SetCamera, static_cast<uint32>(m_cameras.size() - 1));
    }

    // An unchanged state must add no command: besides the wasted work, it would stand between two
    // identical draws and stop pushDraw from merging them. The other state setters work the same
    // way.
    void Renderer3DCommandList::setBlendState(const BlendState& state)
    {
        if (state == m_blendState)
            return;
        m_blendState = state;
        recordValue(Type::SetBlendState, state);
    }

    void Renderer3DCommandList::setRasterizerState(const RasterizerState& state)
    {
        if (state == m_rasterizerState)
            return;
        m_rasterizerState = state;
        recordValue(Type::SetRasterizerState, state);
    }

    void Renderer3DCommandList::setDepthStencilState(const DepthStencilState& state)
    {
        if (state == m_depthStencilState)
            return;
        m_depthStencilState = state;
        recordValue(Type::SetDepthStencilState, state);
    }

    void Renderer3DCommandList::setStencilValue(uint8 value)
    {
        if (value == m_stencilValue)
            return;
        m_stencilValue = value;
        recordValue(Type::SetStencilValue, value);
    }

    void Renderer3DCommandList::setScissorRect(const Rect& rect)
    {
        if (rect == m_scissorRect)
            return;
        m_scissorRect = rect;
        recordValue(Type::SetScissorRect, rect);
    }

    void Renderer3DCommandList::setSamplerState(int32 stage, uint32 slot, const SamplerState& state)
    {
        if ((stage != 0 && stage != 1) || slot > 7)
            return;
        SamplerState& current = stage == 0 ? m_vsSamplers[slot] : m_psSamplers[slot];
        if (current == state)
            return;
        current = state;
        recordSampler(stage == 0 ? Type::SetVSSampler : Type::SetPSSampler, slot, state);
    }

    void Renderer3DCommandList::setTexture(int32 stage, uint32 slot, const Texture& texture)
    {
        if ((stage != 0 && stage != 1) || slot > 7)
            return;
        Texture& current = stage == 0 ? m_vsTextures[slot] : m_psTextures[slot];
        if (current.id() == texture.id())
            return;
        // Setting another texture in this slot replaces the slot's handle, while earlier commands
        // still name the old id. This second handle keeps the texture alive for them until the
        // reset.
        m_textures.push_back(texture);
        record(stage == 0 ? Type::SetVSTexture : Type::SetPSTexture, texture.id(), slot);
        current = texture;
    }

    void Renderer3DCommandList::setMesh(const Mesh& mesh)
    {
        if (mesh.id() == m_currentMeshId)
            return;
        m_meshes.push_back(mesh);
        record(Type::SetMesh, mesh.id());
        m_currentMeshId = mesh.id();
    }

    bool Renderer3DCommandList::setCustomVertexShader(const VertexShader& shader)
    {
        // Replacing one custom shader with another takes a resetVertexShader() call in between.
        if (m_vsMode == m_modes.vsCustom)
            return false;
        m_vertexShaders.push_back(shader);
        // While this mode holds, selectModes() ignores the vertex mode passed with each draw, so
        // the custom shader stays in force until it is reset.
        m_vsMode = m_modes.vsCustom;
        record(Type::SetCustomVS, shader.id());
        return true;
    }

    void Renderer3DCommandList::resetVertexShader()
    {
        if (m_vsMode != m_modes.vsCustom)
            return;
        // Back to unset rather than to the mode before the custom shader; the next pushDraw
        // records the mode it needs.
        m_vsMode = m_modes.vsUnset;
        record(Type::SetVSMode, static_cast<uint32>(m_vsMode));
    }

    bool Renderer3DCommandList::setCustomPixelShader(const PixelShader& shader)
    {
        if (m_psMode == m_modes.psCustom)
            return false;
        m_pixelShaders.push_back(shader);
        m_psMode = m_modes.psCustom;
        record(Type::SetCustomPS, shader.id());
        return true;
    }

    void Renderer3DCommandList::resetPixelShader()
    {
        if (m_psMode != m_modes.psCustom)
            return;
        m_psMode = m_modes.psUnset;
        record(Type::SetPSMode, static_cast<uint32>(m_psMode));
    }

    // Copies the data, so the caller may change or free it once this returns. One buffer is stored
    // per command, and the replay pairs the two by order alone, so both must be appended together.
    void Renderer3DCommandList::setConstants(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                                             uint32 count)
    {
        if ((stage != 0 && stage != 1) || !data || (reinterpret_cast<std::uintptr_t>(data) % 16) != 0
            || count > MaxConstantUnits)
            return;
        // Counted in 16-byte units, before the insert. A first call with 4 units gets offset 0,
        // and a second with 2 units gets offset 4 and leaves 6 units stored.
        const uint32 offset = static_cast<uint32>(m_constantData.size());
        const ConstantUnit* units = static_cast<const ConstantUnit*>(data);
        m_constantData.insert(m_constantData.end(), units, units + count);
        m_constantBuffers.push_back(buffer);
        record(Type::SetConstants, static_cast<uint32>(stage), slot, offset, count);
    }

    // Each stage is settled on its own, and one in custom mode is left alone. With the default
    // mode numbers, a fresh list asked for modes 0 and 1 records two commands, since it stands at
    // 2 and 3.
    bool Renderer3DCommandList::selectModes(int32 vsMode, int32 psMode)
    {
        bool changed = false;
        if (vsMode != m_vsMode && m_vsMode != m_modes.vsCustom)
        {
            record(Type::SetVSMode, static_cast<uint32>(vsMode));
            m_vsMode = vsMode;
            changed = true;
        }
        if (psMode != m_psMode && m_psMode != m_modes.psCustom)
        {
            record(Type::SetPSMode, static_cast<uint32>(psMode));
            m_psMode = psMode;
            changed = true;
        }
        return changed;
    }

    void Renderer3DCommandList::pushDraw(uint32 startIndex, uint32 indexCount, int32 vsMode, int32 psMode)
    {
        // The modes come first, so their commands precede the draw that needs them. The empty
        // check guards back() on a list that was never reset.
        if (!selectModes(vsMode, psMode) && !m_commands.empty())
        {
            Renderer3DCommand& last = m_commands.back();
            // Only the very last command is considered, so any state, camera or batch command in
            // between keeps draws apart. Three calls with start 0 and count 36 give one command
            // with the words 0, 36, 3.
            if (is(last, Type::DrawInstances) && last.w[0] == startIndex && last.w[1] == indexCount)
            {
                ++last.w[2];
                return;
            }
        }
        record(Type::DrawInstances, startIndex, indexCount, 1);
    }

    // Also ends merging, so one draw command never spans two instance batches.
    void Renderer3DCommandList::pushUploadInstances() { record(Type::UploadInstances); }
}
