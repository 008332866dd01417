#include "engine/render3d/Renderer3DReplay.hpp"

#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/StateCaches.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/render3d/IZarnetMesh.hpp"
#include "engine/runtime/ZarnetEngine.hpp"

namespace zarn
{
    using Type = Renderer3DCommandType;

    uint32 ReplayCommands(ID3D11DeviceContext* context, const Renderer3DCommandList& list, InstanceBuffer& instances,
                          const Replay3DHooks& hooks)
    {
        IZarnetGraphics* graphics = GetGraphics();
        IZarnetShader* shaders = GetShader();
        IZarnetTexture* textures = GetTexture();
        IZarnetMesh* meshes = GetMesh();
        uint32 startInstance = 0;
        bool batchUploaded = false;
        uint32 draws = 0;
        std::size_t constantBuffer = 0;
        uint32 meshId = 0;
        for (const Renderer3DCommand& c : list.commands())
        {
            Type type;
            if (!list.sharedType(c, type))
            {
                if (hooks.other)
                    draws += hooks.other(c, meshId);
                continue;
            }
            switch (type)
            {
            case Type::Begin:
                break;
            case Type::UploadInstances:
            {
                const InstanceUpload upload = instances.upload(context);
                startInstance = upload.startInstance;
                batchUploaded = upload.ok;
                break;
            }
            case Type::SetCamera:
                if (hooks.camera)
                    hooks.camera(c.w[0]);
                break;
            case Type::SetMesh:
                meshId = c.w[0];
                meshes->bind(c.w[0]);
                break;
            case Type::DrawInstances:
                if (batchUploaded)
                {
                    context->DrawIndexedInstanced(c.w[1], c.w[2], c.w[0], 0, startInstance);
                    ++draws;
                }
                startInstance += c.w[2];
                break;
            case Type::SetBlendState:
                graphics->getBlendState()->set(c.read<BlendState>());
                break;
            case Type::SetRasterizerState:
                graphics->getRasterizerState()->set(c.read<RasterizerState>());
                break;
            case Type::SetDepthStencilState:
                graphics->getDepthStencilState()->set(c.read<DepthStencilState>());
                break;
            case Type::SetStencilValue:
                graphics->getDepthStencilState()->setStencilRef(c.read<uint8>());
                break;
            case Type::SetScissorRect:
                graphics->getRasterizerState()->setScissorRect(c.read<Rect>());
                break;
            case Type::SetVSSampler:
                graphics->getSamplerState()->setVS(c.w[2], c.read<SamplerState>());
                break;
            case Type::SetPSSampler:
                graphics->getSamplerState()->setPS(c.w[2], c.read<SamplerState>());
                break;
            case Type::SetVSTexture:
                textures->setVS(c.w[1], c.w[0]);
                break;
            case Type::SetPSTexture:
                textures->setPS(c.w[1], c.w[0]);
                break;
            case Type::SetVSMode:
                if (hooks.vsMode)
                    hooks.vsMode(static_cast<int32>(c.w[0]));
                break;
            case Type::SetPSMode:
                if (hooks.psMode)
                    hooks.psMode(static_cast<int32>(c.w[0]));
                break;
            case Type::SetCustomVS:
                shaders->setVS(c.w[0]);
                break;
            case Type::SetCustomPS:
                shaders->setPS(c.w[0]);
                break;
            case Type::SetConstants:
            {
                if (constantBuffer >= list.constantBuffers().size())
                    break;
                const ConstantBufferBase& buffer = list.constantBuffers()[constantBuffer++];
                shaders->setConstantBuffer(c.w[0] == 0 ? ShaderStage::VS : ShaderStage::PS, c.w[1], buffer);
                const std::vector<ConstantUnit>& data = list.constantData();
                if (uint64(c.w[2]) + c.w[3] <= data.size())
                    buffer.update(data.data() + c.w[2], c.w[3] * 16);
                break;
            }
            default:
                break;
            }
        }
        return draws;
    }

    std::vector<InputElementDesc> MeshInputElements()
    {
        constexpr uint32 Float3Format = DXGI_FORMAT_R32G32B32_FLOAT;
        constexpr uint32 Float2Format = DXGI_FORMAT_R32G32_FLOAT;
        constexpr uint32 Float4Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        constexpr uint32 PerVertex = D3D11_INPUT_PER_VERTEX_DATA;
        constexpr uint32 PerInstance = D3D11_INPUT_PER_INSTANCE_DATA;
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
