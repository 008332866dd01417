/*
 * Creates Direct3D 11 input layouts and binds them to the device context. An InputLayout object
 * holds only an id; the component keeps the record behind that id in its handle manager, and id 0
 * stands for no layout. initWith must supply the device and context before layouts are created or
 * bound.
 */
#include "engine/graphics/objects/CD3D11InputLayout.hpp"

#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/objects/Shader.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"

namespace zarn
{
    InputLayout::InputLayout() : m_handle(MakeHandle<Handle>(0)) {}

    // Without an engine or its input-layout component the object gets id 0, the same as after a
    // failed create.
    InputLayout::InputLayout(const std::vector<InputElementDesc>& elements, const VertexShader& vertexShader)
        : m_handle(MakeHandle<Handle>(g_engine && g_engine->inputLayout
                                          ? g_engine->inputLayout->create(elements, vertexShader)
                                          : 0))
    {
    }

    void InputLayout::release() { m_handle = MakeHandle<Handle>(0); }

    CD3D11InputLayout::CD3D11InputLayout() : m_layouts(L"InputLayout") {}

    CD3D11InputLayout::~CD3D11InputLayout()
    {
        // The bound copy holds an id of m_layouts, so it is dropped before the manager is cleared.
        m_boundLayout = InputLayout();
        m_layouts.clear();
    }

    bool CD3D11InputLayout::init()
    {
        IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
        Core11Device* device = graphics ? graphics->getDevice() : nullptr;
        return initWith(device ? device->device() : nullptr, device ? device->context() : nullptr);
    }

    bool CD3D11InputLayout::initWith(ID3D11Device* device, ID3D11DeviceContext* context)
    {
        // Both pointers are stored without adding a reference, so the caller keeps the device and
        // context alive while this component uses them.
        m_device = device;
        m_context = context;
        m_layouts.setNullData(std::make_shared<D3D11InputLayout>());
        return true;
    }

    uint32 CD3D11InputLayout::create(const std::vector<InputElementDesc>& elements, const VertexShader& vertexShader)
    {
        if (elements.empty())
        {
            Log(LogLevel::Fail, L"空の InputElementDesc から InputLayout を作成することはできません。");
            return 0;
        }
        if (vertexShader.isEmpty())
        {
            Log(LogLevel::Fail, L"空の VertexShader から InputLayout を作成することはできません。");
            return 0;
        }
        // Direct3D checks the elements against the input signature in the vertex shader's
        // bytecode, so a layout fits shaders with a matching signature.
        auto record = m_device ? D3D11InputLayout::Create(m_device, elements, vertexShader.bytecode()) : nullptr;
        if (!record)
        {
            // A mismatch has been logged with the same text by the record.
            if (!m_device || vertexShader.bytecode().size() == 0)
            {
                Log(LogLevel::Fail, L"InputLayout の作成に失敗しました。");
            }
            return 0;
        }
        return m_layouts.add(record);
    }

    void CD3D11InputLayout::release(uint32 id) { m_layouts.release(id); }

    void CD3D11InputLayout::bind(const InputLayout& layout)
    {
        // Skips the context call when the id is unchanged. This relies on layouts being set only
        // through here: one set directly on the context would go unnoticed.
        if (layout.id() == m_boundLayout.id())
        {
            return;
        }
        const auto record = m_layouts[layout.id()];
        m_context->IASetInputLayout(record ? record->layout() : nullptr);
        m_boundLayout = layout;
    }
}
