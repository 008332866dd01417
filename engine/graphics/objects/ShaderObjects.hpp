#pragma once
// The device-level shader objects: vertex and pixel shader records (compiled bytecode and,
// once made, the Direct3D shader), the constant buffer renderers refill before their draws,
// and the input-layout record. Main thread only.
//
// A back-end header: it brings in the Direct3D 11 declarations, so only the graphics back
// end includes it.

#include <d3d11.h>
#include <wrl/client.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/objects/InputElementDesc.hpp"

namespace zarn
{
    class IReader;

    // What differs between the vertex and the pixel shader record.
    struct VertexShaderStage
    {
        using Interface = ID3D11VertexShader;
        static HRESULT Create(ID3D11Device* device, const ByteArray& code, ID3D11VertexShader** out);
        static void LogCreateFailure();
    };

    struct PixelShaderStage
    {
        using Interface = ID3D11PixelShader;
        static HRESULT Create(ID3D11Device* device, const ByteArray& code, ID3D11PixelShader** out);
        static void LogCreateFailure();
    };

    // The bytecode exactly as read and the shader made from it on first use (or at once).
    template <class Stage>
    class D3D11Shader
    {
    public:
        using Pointer = std::shared_ptr<D3D11Shader>;

        // An empty record: no bytecode, never a shader (the null entry of a shader manager).
        D3D11Shader() = default;

        // Reads the whole reader; nothing when it is not open or empty, and nothing when
        // createNow is set and the shader cannot be made.
        static Pointer Create(ID3D11Device* device, IReader& reader, bool createNow);

        // The shader, made on first use; null while it cannot be made (the next call tries again).
        typename Stage::Interface* getShader()
        {
            return create() ? m_shader.Get() : nullptr;
        }

        // Makes the shader when it does not exist yet.
        bool create();

        const ByteArray& bytecode() const noexcept { return m_bytecode; }

        // Whether the Direct3D object exists already (without making it).
        bool isCreated() const noexcept { return m_shader != nullptr; }

    private:
        ID3D11Device* m_device = nullptr;
        ByteArray m_bytecode;
        Microsoft::WRL::ComPtr<typename Stage::Interface> m_shader;
    };

    using D3D11VertexShader = D3D11Shader<VertexShaderStage>;
    using D3D11PixelShader = D3D11Shader<PixelShaderStage>;

    extern template class D3D11Shader<VertexShaderStage>;
    extern template class D3D11Shader<PixelShaderStage>;

    // A dynamic constant buffer rewritten whole with each update. Copies share one buffer.
    class ConstantBufferBase
    {
    public:
        static constexpr uint32 MaxSize = 65536;

        struct ConstantBufferDetail
        {
            Microsoft::WRL::ComPtr<ID3D11Buffer> buffer;
            uint32 size = 0;
        };

        // A fresh detail: no buffer, size 0.
        ConstantBufferBase();

        // Sizes must be multiples of 16 for the device to accept them. False above MaxSize
        // (the old size stays).
        bool setSize(uint32 size);

        const std::shared_ptr<ConstantBufferDetail>& getDetail() const noexcept { return m_detail; }

        // The detail once its buffer exists or could be made now; null otherwise.
        std::shared_ptr<ConstantBufferDetail> getBuffer(ID3D11Device* device) const;

        // Rewrites the whole buffer (discarding the old contents); false unless size is the
        // buffer's size and the buffer exists or can be made.
        bool update(ID3D11DeviceContext* context, const void* data, uint32 size) const;

        // The same on the graphics component's device and immediate context.
        std::shared_ptr<ConstantBufferDetail> getBuffer() const;
        bool update(const void* data, uint32 size) const;

    private:
        bool createBuffer(ID3D11Device* device) const;

        std::shared_ptr<ConstantBufferDetail> m_detail;
    };

    class D3D11InputLayout
    {
    public:
        using Pointer = std::shared_ptr<D3D11InputLayout>;

        // An empty record; binding it unbinds the input layout.
        D3D11InputLayout() = default;

        // The layout of elements (in order) against a vertex shader's bytecode. Nothing for an
        // empty list or empty bytecode (the caller logs why); a mismatch is logged here.
        static Pointer Create(ID3D11Device* device, const std::vector<InputElementDesc>& elements,
                              const ByteArray& vertexShaderBytecode);

        void bind(ID3D11DeviceContext* context) const { context->IASetInputLayout(m_layout.Get()); }

        ID3D11InputLayout* layout() const noexcept { return m_layout.Get(); }
        bool isInitialized() const noexcept { return m_initialized; }

    private:
        Microsoft::WRL::ComPtr<ID3D11InputLayout> m_layout;
        bool m_initialized = false;
    };
}
