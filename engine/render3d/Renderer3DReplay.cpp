/*
 * Turns a recorded list into device calls in a single forward pass. ReplayCommands translates each
 * stored number to a shared type and dispatches it, or hands the command to the renderer's hook. A
 * small state struct links commands that depend on earlier ones: the upload fixes where a batch's
 * instances start, each draw moves that position on, and constant commands consume the buffer list
 * in step. The input layout at the end describes the vertex and instance streams those draws read.
 */
#include "engine/render3d/Renderer3DReplay.hpp"

#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/StateCaches.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/render3d/IZarnetMesh.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    using Type = Renderer3DCommandType;

    namespace
    {
        // The replay's own state, local to one call of ReplayCommands.
        struct Replay3D
        {
            ID3D11DeviceContext* context;
            // Held by reference, like the instances and the hooks, so all three must outlive the
            // replay.
            const Renderer3DCommandList& list;
            InstanceBuffer& instances;
            const Replay3DHooks& hooks;
            IZarnetGraphics* graphics = GetGraphics();
            IZarnetShader* shaders = GetShader();
            IZarnetTexture* textures = GetTexture();
            IZarnetMesh* meshes = GetMesh();
            // Position in the instance buffer where the next draw's instances begin.
            uint32 startInstance = 0;
            // False until an upload succeeds, so a draw ahead of the first upload command is
            // skipped.
            bool batchUploaded = false;
            uint32 draws = 0;
            // Index of the next entry in the list's constant buffers, moved on by one for each
            // constants command.
            std::size_t constantBuffer = 0;
            // Remembered only to be passed to the hook for the renderer's own commands.
            uint32 meshId = 0;
        };

        void UploadInstances(Replay3D& replay)
        {
            // Start and success flag are replaced together, so a failed batch doesn't affect the
            // next one.
            const InstanceUpload upload = replay.instances.upload(replay.context);
            replay.startInstance = upload.startInstance;
            replay.batchUploaded = upload.ok;
        }

        // w: start index, index count, instance count. A batch whose upload failed is not drawn.
        void DrawInstances(Replay3D& replay, const Renderer3DCommand& c)
        {
            if (replay.batchUploaded)
            {
                // The device takes index count, instance count and start index, so the words are
                // passed out of their stored order. The base vertex stays 0.
                replay.context->DrawIndexedInstanced(c.w[1], c.w[2], c.w[0], 0, replay.startInstance);
                ++replay.draws;
            }
            // Draws name no instance position; it follows from the counts before them. If a batch
            // starts at 100, draws of 3 and 2 instances begin at 100 and 103, and the next at 105.
            // Instances must therefore lie in the buffer in the order the draws were recorded.
            replay.startInstance += c.w[2];
        }

        // The list's constant buffers are taken in the order of their commands; w: stage, slot,
        // first unit and unit count of the data.
        void ReplayConstants(Replay3D& replay, const Renderer3DCommand& c)
        {
            if (replay.constantBuffer >= replay.list.constantBuffers().size())
                return;
            // The position moves on even if the range check below skips the update, so later
            // commands still meet their own buffers.
            const ConstantBufferBase& buffer = replay.list.constantBuffers()[replay.constantBuffer++];
            replay.shaders->setConstantBuffer(c.w[0] == 0 ? ShaderStage::VS : ShaderStage::PS, c.w[1], buffer);
            const std::vector<ConstantUnit>& data = replay.list.constantData();
            // Widened to 64 bits because a 32-bit sum could wrap: 0xFFFFFFFF plus 1 would become 0
            // and pass the check.
            if (uint64(c.w[2]) + c.w[3] <= data.size())
                buffer.update(data.data() + c.w[2], c.w[3] * 16);
        }

        void ReplayMode(const std::function<void(int32 mode)>& hook, const Renderer3DCommand& c)
        {
            // Calling an empty std::function throws, so a renderer without this hook simply has
            // its mode commands ignored.
            if (hook)
                hook(static_cast<int32>(c.w[0]));
        }

        // The payload has no tag of its own: each case must read the words exactly as
        // Renderer3DCommandList wrote them for that type, so a layout change has to be made on
        // both sides.
        void ReplayCommand(Replay3D& replay, Type type, const Renderer3DCommand& c)
        {
            switch (type)
            {
            case Type::Begin:
                break;
            case Type::UploadInstances:
                UploadInstances(replay);
                break;
            case Type::SetCamera:
                if (replay.hooks.camera)
                    replay.hooks.camera(c.w[0]);
                break;
            case Type::SetMesh:
                replay.meshId = c.w[0];
                replay.meshes->bind(c.w[0]);
                break;
            case Type::DrawInstances:
                DrawInstances(replay, c);
                break;
            case Type::SetBlendState:
                replay.graphics->getBlendState()->set(c.read<BlendState>());
                break;
            case Type::SetRasterizerState:
                replay.graphics->getRasterizerState()->set(c.read<RasterizerState>());
                break;
            case Type::SetDepthStencilState:
                replay.graphics->getDepthStencilState()->set(c.read<DepthStencilState>());
                break;
            case Type::SetStencilValue:
                // Only the first payload byte was written for this command, so it is read back as
                // a uint8.
                replay.graphics->getDepthStencilState()->setStencilRef(c.read<uint8>());
                break;
            case Type::SetScissorRect:
                replay.graphics->getRasterizerState()->setScissorRect(c.read<Rect>());
                break;
            case Type::SetVSSampler:
                // The state key is read from the start of the payload, and the slot from the third
                // word behind it.
                replay.graphics->getSamplerState()->setVS(c.w[2], c.read<SamplerState>());
                break;
            case Type::SetPSSampler:
                replay.graphics->getSamplerState()->setPS(c.w[2], c.read<SamplerState>());
                break;
            case Type::SetVSTexture:
                // Recorded as id then slot, but passed as slot then id.
                replay.textures->setVS(c.w[1], c.w[0]);
                break;
            case Type::SetPSTexture:
                replay.textures->setPS(c.w[1], c.w[0]);
                break;
            case Type::SetVSMode:
                ReplayMode(replay.hooks.vsMode, c);
                break;
            case Type::SetPSMode:
                ReplayMode(replay.hooks.psMode, c);
                break;
            case Type::SetCustomVS:
                // Binds the shader by id without telling the mode hook; a later mode command is
                // what brings the hook back in.
                replay.shaders->setVS(c.w[0]);
                break;
            case Type::SetCustomPS:
                replay.shaders->setPS(c.w[0]);
                break;
            case Type::SetConstants:
                ReplayConstants(replay, c);
                break;
            default:
                break;
            }
        }
    }

    uint32 ReplayCommands(ID3D11DeviceContext* context, const Renderer3DCommandList& list, InstanceBuffer& instances,
                          const Replay3DHooks& hooks)
    {
        // Only the first four members are given; the components, counters and flags take their
        // default initialisers, so every replay starts afresh.
        Replay3D replay{ context, list, instances, hooks };
        for (const Renderer3DCommand& c : list.commands())
        {
            Type type;
            // Stored numbers depend on the list's own code table, so c.type must not be switched
            // on directly. The variable type has a value only when this returns true.
            if (list.sharedType(c, type))
                ReplayCommand(replay, type, c);
            else if (hooks.other)
                replay.draws += hooks.other(c, replay.meshId);
        }
        return replay.draws;
    }

    // The offsets must match the memory layout of the vertex and instance data.
    std::vector<InputElementDesc> MeshInputElements()
    {
        constexpr uint32 Float3Format = DXGI_FORMAT_R32G32B32_FLOAT;
        constexpr uint32 Float2Format = DXGI_FORMAT_R32G32_FLOAT;
        constexpr uint32 Float4Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        constexpr uint32 PerVertex = D3D11_INPUT_PER_VERTEX_DATA;
        constexpr uint32 PerInstance = D3D11_INPUT_PER_INSTANCE_DATA;
        // Position and normal take 12 bytes each, which puts the texture coordinate at 24 and the
        // vertex end at 32. The four matrix rows are 16 bytes apart, 64 in all. The last number is
        // the step rate: 1 moves on one element per instance, while per-vertex elements require 0.
        return {
            { "POSITION", 0, Float3Format, 0, 0, PerVertex, 0 },
            { "NORMAL", 0, Float3Format, 0, 12, PerVertex, 0 },
            { "TEXCOORD", 0, Float2Format, 0, 24, PerVertex, 0 },
            { "MATRIX", 0, Float4Format, 1, 0, PerInstance, 1 },
            { "MATRIX", 1, Float4Format, 1, 16, PerInstance, 1 },
            { "MATRIX", 2, Float4Format, 1, 32, PerInstance, 1 },
            { "MATRIX", 3, Float4Format, 1, 48, PerInstance, 1 },
            { "COLOR", 0, Float4Format, 2, 0, PerInstance, 1 },
        };
    }
}
