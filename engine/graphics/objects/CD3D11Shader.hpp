#pragma once
// The Direct3D 11 shader component: shader records in the handle managers "VertexShader" and
// "PixelShader", the built-in shaders, and the optional run-time compiler.

#include <vector>

#include "engine/foundation/HandleManager.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/graphics/objects/Shader.hpp"

struct HINSTANCE__;
struct ID3D11Device;
struct ID3D11DeviceContext;

namespace zarn
{
    template <class Stage>
    class D3D11Shader;
    struct VertexShaderStage;
    struct PixelShaderStage;
    using D3D11VertexShader = D3D11Shader<VertexShaderStage>;
    using D3D11PixelShader = D3D11Shader<PixelShaderStage>;

    class CD3D11Shader final : public IZarnetShader
    {
    public:
        static constexpr uint32 BuiltinVSCount = 8;
        static constexpr uint32 BuiltinPSCount = 27;

        CD3D11Shader();
        ~CD3D11Shader() override;

        bool init() override;
        bool CompileShader(const String& path, ByteArray& output, bool pixel, const String& entryPoint,
                           int32 flags) override;
        uint32 createVS(IReader& reader, bool preload) override;
        uint32 createPS(IReader& reader, bool preload) override;
        void releaseVS(uint32 id) override;
        void releasePS(uint32 id) override;
        const ByteArray& getVSBytecode(uint32 id) override;
        const ByteArray& getPSBytecode(uint32 id) override;
        const VertexShader& getBuiltinVS(uint32 index) override;
        const PixelShader& getBuiltinPS(uint32 index) override;
        void setVS(uint32 id) override;
        void setPS(uint32 id) override;
        void setBuiltinVS(uint32 index) override;
        void setBuiltinPS(uint32 index) override;
        void setConstantBuffer(ShaderStage stage, uint32 slot, const ConstantBufferBase& buffer) override;

        // init with a device and context of the caller's and the preload choice given.
        bool initWith(ID3D11Device* device, ID3D11DeviceContext* context, bool preload);

        // The record of a vertex or pixel shader id (tests look at whether its object exists).
        std::shared_ptr<D3D11VertexShader> vertexRecord(uint32 id) const { return m_vertexShaders[id]; }
        std::shared_ptr<D3D11PixelShader> pixelRecord(uint32 id) const { return m_pixelShaders[id]; }

        // The compiler library's path: beside the executable, never the current directory.
        static String CompilerPath();

    private:
        using CompileFromFile = long(__stdcall*)(const wchar_t*, const void*, void*, const char*, const char*,
                                                 unsigned int, unsigned int, void**, void**);

        void loadCompiler();

        HINSTANCE__* m_compilerModule = nullptr;
        CompileFromFile m_compileFromFile = nullptr;
        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        HandleManager<D3D11VertexShader> m_vertexShaders;
        HandleManager<D3D11PixelShader> m_pixelShaders;
        std::vector<VertexShader> m_builtinVS;
        std::vector<PixelShader> m_builtinPS;
        uint32 m_boundVS = 0;
        uint32 m_boundPS = 0;
    };
}
