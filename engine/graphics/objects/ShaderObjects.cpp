/*
 * Makes Direct3D shaders, constant buffers and input layouts from bytecode, sizes and element
 * lists, and keeps them in shared records. A shader record stores its bytecode first and calls the
 * device when create() or getShader() runs, with the stage type supplying the vertex or pixel
 * call. A constant buffer is likewise made at the first getBuffer() or update(), so setSize() has
 * to come before either. Device failures come back as null or false.
 */
#include "engine/graphics/objects/ShaderObjects.hpp"

#include <cstring>

#include "engine/foundation/IReader.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // Once-keys of the shader creation messages.
        constexpr int32 VertexShaderOnceKey = 0x32130001;
        constexpr int32 PixelShaderOnceKey = 0x32130002;

        Core11Device* GraphicsDevice()
        {
            IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
            return graphics ? graphics->getDevice() : nullptr;
        }
    }

    HRESULT VertexShaderStage::Create(ID3D11Device* device, const ByteArray& code, ID3D11VertexShader** out)
    {
        return device->CreateVertexShader(code.data(), static_cast<SIZE_T>(code.size()), nullptr, out);
    }

    void VertexShaderStage::LogCreateFailure()
    {
        LogOnce(LogLevel::Fail, VertexShaderOnceKey, L"頂点シェーダの作成に失敗しました。");
    }

    HRESULT PixelShaderStage::Create(ID3D11Device* device, const ByteArray& code, ID3D11PixelShader** out)
    {
        return device->CreatePixelShader(code.data(), static_cast<SIZE_T>(code.size()), nullptr, out);
    }

    void PixelShaderStage::LogCreateFailure()
    {
        LogOnce(LogLevel::Fail, PixelShaderOnceKey, L"ピクセルシェーダの作成に失敗しました。");
    }

    template <class Stage>
    typename D3D11Shader<Stage>::Pointer D3D11Shader<Stage>::Create(ID3D11Device* device, IReader& reader,
                                                                    bool createNow)
    {
        if (!reader.isOpened() || reader.size() <= 0)
        {
            return nullptr;
        }
        std::vector<uint8> bytes(static_cast<std::size_t>(reader.size()));
        // Cuts the vector to the byte count that read() returned, so after a short read the
        // bytecode holds no zero padding from the allocation.
        bytes.resize(static_cast<std::size_t>(reader.read(bytes.data(), reader.size())));
        auto record = std::make_shared<D3D11Shader>();
        // The device is kept as a plain pointer without a reference of its own, so it must outlive
        // the record; create() uses it later.
        record->m_device = device;
        record->m_bytecode = ByteArray(std::move(bytes));
        if (createNow && !record->create())
        {
            return nullptr;
        }
        return record;
    }

    template <class Stage>
    bool D3D11Shader<Stage>::create()
    {
        if (m_shader)
        {
            return true;
        }
        // The tests run left to right, so the device is not called without a device pointer and
        // some bytecode. A default-constructed record stops here and counts as a failed creation.
        if (!m_device || m_bytecode.size() == 0 || FAILED(Stage::Create(m_device, m_bytecode, &m_shader)))
        {
            m_shader.Reset();
            // getShader() tries again on each call while there is no shader, so this line may be
            // reached many times; the message goes through LogOnce with a fixed key per stage.
            Stage::LogCreateFailure();
            return false;
        }
        return true;
    }

    // The member templates are defined only in this source file and the header declares both
    // instances extern, so other units link against these two lines. A further stage type needs
    // its own line here.
    template class D3D11Shader<VertexShaderStage>;
    template class D3D11Shader<PixelShaderStage>;

    // Allocates the detail at once because the other methods dereference it without a test.
    ConstantBufferBase::ConstantBufferBase() : m_detail(std::make_shared<ConstantBufferDetail>()) {}

    bool ConstantBufferBase::setSize(uint32 size)
    {
        if (size > MaxSize)
        {
            return false;
        }
        m_detail->size = size;
        return true;
    }

    bool ConstantBufferBase::createBuffer(ID3D11Device* device) const
    {
        // An existing buffer is accepted before the device is looked at, so getBuffer() still
        // succeeds with a null device once the buffer is there.
        if (m_detail->buffer)
        {
            return true;
        }
        if (m_detail->size == 0 || !device)
        {
            return false;
        }
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = m_detail->size;
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        return SUCCEEDED(device->CreateBuffer(&desc, nullptr, &m_detail->buffer));
    }

    std::shared_ptr<ConstantBufferBase::ConstantBufferDetail> ConstantBufferBase::getBuffer(ID3D11Device* device) const
    {
        return createBuffer(device) ? m_detail : nullptr;
    }

    bool ConstantBufferBase::update(ID3D11DeviceContext* context, const void* data, uint32 size) const
    {
        if (!context)
        {
            return false;
        }
        if (!m_detail->buffer)
        {
            Microsoft::WRL::ComPtr<ID3D11Device> device;
            context->GetDevice(&device);
            if (!createBuffer(device.Get()))
            {
                return false;
            }
        }
        // A map with WRITE_DISCARD leaves the old contents undefined, so a partial write would
        // lose the rest; hence only the full size is taken.
        if (size != m_detail->size)
        {
            return false;
        }
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (FAILED(context->Map(m_detail->buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
        {
            return false;
        }
        std::memcpy(mapped.pData, data, size);
        context->Unmap(m_detail->buffer.Get(), 0);
        return true;
    }

    std::shared_ptr<ConstantBufferBase::ConstantBufferDetail> ConstantBufferBase::getBuffer() const
    {
        Core11Device* device = GraphicsDevice();
        return getBuffer(device ? device->device() : nullptr);
    }

    bool ConstantBufferBase::update(const void* data, uint32 size) const
    {
        Core11Device* device = GraphicsDevice();
        return update(device ? device->context() : nullptr, data, size);
    }

    D3D11InputLayout::Pointer D3D11InputLayout::Create(ID3D11Device* device,
                                                       const std::vector<InputElementDesc>& elements,
                                                       const ByteArray& vertexShaderBytecode)
    {
        if (elements.empty() || vertexShaderBytecode.size() == 0)
        {
            return nullptr;
        }
        std::vector<D3D11_INPUT_ELEMENT_DESC> descs;
        descs.reserve(elements.size());
        for (const InputElementDesc& e : elements)
        {
            // The descriptions borrow the semantic name strings of elements through c_str(), so
            // elements has to stay unchanged until CreateInputLayout returns.
            descs.push_back({e.semanticName.c_str(), e.semanticIndex, static_cast<DXGI_FORMAT>(e.format), e.inputSlot,
                             e.alignedByteOffset, static_cast<D3D11_INPUT_CLASSIFICATION>(e.inputSlotClass),
                             e.instanceDataStepRate});
        }
        auto record = std::make_shared<D3D11InputLayout>();
        if (FAILED(device->CreateInputLayout(descs.data(), static_cast<UINT>(descs.size()), vertexShaderBytecode.data(),
                                             static_cast<SIZE_T>(vertexShaderBytecode.size()), &record->m_layout)))
        {
            Log(LogLevel::Fail, L"InputLayout の作成に失敗しました。");
            return nullptr;
        }
        record->m_initialized = true;
        return record;
    }
}
