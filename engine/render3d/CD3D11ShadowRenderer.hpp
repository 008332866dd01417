#pragma once
// The Direct3D 11 shadow renderer. A back-end header: it brings in the Direct3D 11 declarations.

#include "engine/graphics/objects/InputLayout.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/render3d/IShadowRenderer.hpp"
#include "engine/render3d/InstanceBuffer.hpp"
#include "engine/render3d/Renderer3DCommandList.hpp"

namespace zarn
{
    class CD3D11ShadowRenderer final : public IShadowRenderer
    {
    public:
        CD3D11ShadowRenderer();
        ~CD3D11ShadowRenderer() override;

        bool init() override;
        bool isEmpty() override { return m_instances.isEmpty(); }
        void flush() override;
        void reset() override { m_list.reset(); }
        void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                      const Mat4x4& world) override;
        void setBlendState(const BlendState& state) override { m_list.setBlendState(state); }
        BlendState getBlendState() override { return m_list.getBlendState(); }
        void setRasterizerState(const RasterizerState& state) override { m_list.setRasterizerState(state); }
        RasterizerState getRasterizerState() override { return m_list.getRasterizerState(); }
        void setDepthStencilState(const DepthStencilState& state) override { m_list.setDepthStencilState(state); }
        DepthStencilState getDepthStencilState() override { return m_list.getDepthStencilState(); }
        void setStencilValue(uint8 value) override { m_list.setStencilValue(value); }
        uint8 getStencilValue() override { return m_list.getStencilValue(); }
        void setSamplerState(int32 stage, uint32 slot, const SamplerState& state) override
        {
            m_list.setSamplerState(stage, slot, state);
        }
        std::array<SamplerState, 8> getSamplerState(int32 stage) override { return m_list.getSamplerStates(stage); }
        void setScissorRect(const Rect& rect) override { m_list.setScissorRect(rect); }
        Rect getScissorRect() override { return m_list.getScissorRect(); }
        void setTexture(int32 stage, uint32 slot, const Texture& texture) override
        {
            m_list.setTexture(stage, slot, texture);
        }
        bool setCustomVertexShader(const VertexShader& shader) override { return m_list.setCustomVertexShader(shader); }
        void resetVertexShader() override { m_list.resetVertexShader(); }
        bool setCustomPixelShader(const PixelShader& shader) override { return m_list.setCustomPixelShader(shader); }
        void resetPixelShader() override { m_list.resetPixelShader(); }
        void setConstants(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                          uint32 count) override
        {
            m_list.setConstants(stage, slot, buffer, data, count);
        }
        void resize(int32, int32) override {}
        void setShadowSettings(const ShadowSettings& settings) override { m_shadowSettings = settings; }

        const Renderer3DCommandList& commandList() const { return m_list; }
        InstanceBuffer& instances() { return m_instances; }

        // Preset 1 with the comparison less-or-equal: depth grows away from the light.
        static DepthStencilState DefaultDepthStencil();

    private:
        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        InputLayout m_inputLayout;
        Renderer3DCommandList m_list;
        InstanceBuffer m_instances;
        ConstantBufferBase m_cameraVS;
        ConstantBufferBase m_cameraPS;
        Mat4x4 m_cameraVSData;
        Float4 m_cameraPSData;
        ShadowSettings m_shadowSettings;
    };
}
