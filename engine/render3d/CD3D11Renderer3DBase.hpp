#pragma once
// What the deferred, shadow and forward renderers share: the device they draw with, their
// recorder and instance buffer, the state setters that only record, and the start and end of a
// flush. A back-end header: it brings in the Direct3D 11 declarations.

#include <d3d11.h>

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "engine/foundation/Optional.hpp"
#include "engine/graphics/objects/InputLayout.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/render3d/InstanceBuffer.hpp"
#include "engine/render3d/Light.hpp"
#include "engine/render3d/Renderer3DCommandList.hpp"

namespace zarn
{
    // Takes the graphics component's device and context, makes layout from elements against
    // built-in vertex shader layoutVS and creates the instance rings; false on a null layout or
    // refused rings.
    bool InitRenderer3D(ID3D11Device*& device, ID3D11DeviceContext*& context, InputLayout& layout,
                        const std::vector<InputElementDesc>& elements, uint32 layoutVS, InstanceBuffer& instances);

    // Clips the index range to the mesh and records one instance of world and colour: false
    // (nothing recorded) when the range is empty or the frame's instances are used up.
    bool ReserveMeshInstance(InstanceBuffer& instances, Renderer3DCommandList& list, uint32 meshId, uint32 startIndex,
                             uint32& indexCount, const Mat4x4& world, const Float4& colour);
    // A present texture goes to pixel slot 0: returns the pixel mode wanted, 1 textured or 0 not.
    int32 SetPixelTexture(Renderer3DCommandList& list, const Optional<Texture>& texture);

    // The camera's view-projection and its inverse at the aspect ratio.
    CameraMatrices CameraMatricesAt(const Camera& camera, double aspectRatio);

    // Whether index names one of count lights; otherwise the refusal is logged as an error.
    bool LightIndexAccepted(uint32 index, std::size_t count, const wchar_t* refusal);
    // The light at index, or (the refusal logged) an off light when index is past the lights.
    const Light& LightOrOff(std::span<const Light> lights, uint32 index, const wchar_t* refusal);

    // Interface: the renderer's interface; List: its recorder (a Renderer3DCommandList).
    template <class Interface, class List = Renderer3DCommandList>
    class CD3D11Renderer3DBase : public Interface
    {
    public:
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

        // For tests: the recorder and the instances.
        const List& commandList() const { return m_list; }
        InstanceBuffer& instances() { return m_instances; }

    protected:
        template <class... Args>
        explicit CD3D11Renderer3DBase(Args&&... listArguments) : m_list(std::forward<Args>(listArguments)...)
        {
        }

        bool initDevice(const std::vector<InputElementDesc>& elements, uint32 layoutVS)
        {
            return InitRenderer3D(m_device, m_context, m_inputLayout, elements, layoutVS, m_instances);
        }

        // Binds the layout, the two camera buffers at slot 0 and the instance rings; false (the
        // frame's work dropped) without a device.
        bool beginFlush(const ConstantBufferBase& vertexConstants, const ConstantBufferBase& pixelConstants);
        // Drops the replayed frame.
        void endFlush()
        {
            m_list.reset();
            m_instances.reset();
        }

        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        InputLayout m_inputLayout;
        List m_list;
        InstanceBuffer m_instances;
    };

    // Binds what every flush starts with: layout, the slot-0 constant buffers, the instance rings.
    void BeginRenderer3DFlush(ID3D11DeviceContext* context, const InputLayout& layout,
                              const ConstantBufferBase& vertexConstants, const ConstantBufferBase& pixelConstants,
                              const InstanceBuffer& instances);

    template <class Interface, class List>
    bool CD3D11Renderer3DBase<Interface, List>::beginFlush(const ConstantBufferBase& vertexConstants,
                                                           const ConstantBufferBase& pixelConstants)
    {
        if (!m_context)
        {
            endFlush();
            return false;
        }
        BeginRenderer3DFlush(m_context, m_inputLayout, vertexConstants, pixelConstants, m_instances);
        return true;
    }
}
