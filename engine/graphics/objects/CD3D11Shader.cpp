/*
 * Manages vertex and pixel shaders for Direct3D 11: it creates their records from readers, hands
 * out ids, binds them to the context and compiles source files when the compiler library is
 * present. Vertex and pixel shaders follow parallel paths with separate managers, built-in lists
 * and bound ids. initWith has to run first, as it stores the device and context, loads the
 * compiler, sets the null records and then fills the built-in lists. Binding by id goes through
 * setVS and setPS, which skip a shader that is already bound.
 */
#include <windows.h>
#include <d3dcommon.h>

#include "engine/graphics/objects/CD3D11Shader.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/INIReader.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/runtime/system/IZarnetConfig.hpp"

namespace zarn
{
    namespace
    {
        // D3D_COMPILE_STANDARD_FILE_INCLUDE: includes resolved against the source file's folder.
        void* const StandardFileInclude = reinterpret_cast<void*>(uintptr_t(1));

        constexpr wchar_t CompilerFolder[] = L"engine/dll(x86)/D3D/d3dcompiler_47.dll";

        // "D3D11.bPreloadShader"; absent or unreadable: false.
        bool PreloadSetting()
        {
            IZarnetConfig* config = g_engine ? g_engine->config : nullptr;
            if (!config)
            {
                return false;
            }
            const Optional<String> text = config->ini().getValue(L"D3D11.bPreloadShader");
            if (!text)
            {
                return false;
            }
            const Optional<bool> value = ParseBool(*text);
            return value && *value;
        }

        // Shared by createVS and createPS, which differ only in manager, record type and log
        // texts. Returns the new id, or 0 after logging when the reader is not open or the record
        // cannot be made.
        template <class Record>
        uint32 AddShader(HandleManager<Record>& manager, ID3D11Device* device, IReader& reader, bool preload,
                         const wchar_t* emptyText, const wchar_t* failText)
        {
            if (!reader.isOpened())
            {
                Log(LogLevel::Fail, emptyText);
                return 0;
            }
            auto record = Record::Create(device, reader, preload);
            if (!record)
            {
                Log(LogLevel::Fail, failText);
                return 0;
            }
            return manager.add(record);
        }

        // The bytecode getters return a reference, so a missing record needs an empty array that
        // outlives the call.
        const ByteArray& EmptyBytes()
        {
            static const ByteArray empty;
            return empty;
        }
    }

    CD3D11Shader::CD3D11Shader() : m_vertexShaders(L"VertexShader"), m_pixelShaders(L"PixelShader") {}

    CD3D11Shader::~CD3D11Shader()
    {
        // The lists' handles release their ids into the managers, so they go first.
        m_builtinVS.clear();
        m_builtinPS.clear();
        m_vertexShaders.clear();
        m_pixelShaders.clear();
        if (m_compilerModule)
        {
            FreeLibrary(m_compilerModule);
        }
    }

    String CD3D11Shader::CompilerPath()
    {
        return EngineLibraryPath(CompilerFolder);
    }

    // The compiler is optional: when the library or its function is missing, this only logs and
    // initialisation goes on. m_compileFromFile then stays null, which is what CompileShader
    // tests.
    void CD3D11Shader::loadCompiler()
    {
        // A full path, and the library's own folder for what it needs: never the current directory.
        m_compilerModule = LoadEngineLibrary(CompilerFolder);
        if (!m_compilerModule)
        {
            Log(LogLevel::Info, String(CompilerFolder) + L" は使用しません。");
            return;
        }
        m_compileFromFile = reinterpret_cast<CompileFromFile>(
            reinterpret_cast<void*>(GetProcAddress(m_compilerModule, "D3DCompileFromFile")));
        if (m_compileFromFile)
        {
            Log(LogLevel::Info, L"d3dcompiler_47.dll をロードしました。");
        }
        else
        {
            Log(LogLevel::Error, L"D3DCompileFromFile() が見つかりませんでした。");
        }
    }

    bool CD3D11Shader::init()
    {
        IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
        Core11Device* device = graphics ? graphics->getDevice() : nullptr;
        return initWith(device ? device->device() : nullptr, device ? device->context() : nullptr, PreloadSetting());
    }

    bool CD3D11Shader::initWith(ID3D11Device* device, ID3D11DeviceContext* context, bool preload)
    {
        m_device = device;
        m_context = context;
        loadCompiler();
        // The null entries first, so that failed built-ins find them.
        m_vertexShaders.setNullData(std::make_shared<D3D11VertexShader>());
        m_pixelShaders.setNullData(std::make_shared<D3D11PixelShader>());
        // Makes "/64700" to "/64707". No result is checked and every number adds an entry, so
        // index 3 is "/64703" even if an earlier shader failed to load.
        for (uint32 n = 64700; n < 64700 + BuiltinVSCount; ++n)
        {
            m_builtinVS.emplace_back(L"/" + ToString(int32(n)), preload);
        }
        // Makes "/64800" to "/64826" in the same way, so index 26 is the last valid one.
        for (uint32 n = 64800; n < 64800 + BuiltinPSCount; ++n)
        {
            m_builtinPS.emplace_back(L"/" + ToString(int32(n)), preload);
        }
        // Clears both stages so that the context agrees with the bound ids of 0 set below.
        // Otherwise setVS(0) would return early and leave an older shader bound.
        if (m_context)
        {
            m_context->VSSetShader(nullptr, nullptr, 0);
            m_context->PSSetShader(nullptr, nullptr, 0);
        }
        m_boundVS = m_boundPS = 0;
        return true;
    }

    // Compiles one entry point for shader model 4.0. output is assigned only on success, so after
    // a failure the caller's array is unchanged.
    bool CD3D11Shader::CompileShader(const String& path, ByteArray& output, bool pixel, const String& entryPoint,
                                     int32 flags)
    {
        if (!m_compileFromFile)
        {
            Log(LogLevel::Error, L"d3dcompiler_47.dll をロードしていないので、シェーダをコンパイルできません。");
            return false;
        }
        const std::string entry = Narrow(entryPoint);
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        const HRESULT hr = m_compileFromFile(path.c_str(), nullptr, StandardFileInclude, entry.c_str(),
                                             pixel ? "ps_4_0" : "vs_4_0", unsigned(flags), 0,
                                             reinterpret_cast<void**>(&code), reinterpret_cast<void**>(&errors));
        // The compiler can return messages with a successful result too, for example warnings, so
        // this blob is printed and released before the result is tested.
        if (errors)
        {
            OutputDebugStringA(static_cast<const char*>(errors->GetBufferPointer()));
            errors->Release();
        }
        if (FAILED(hr) || !code)
        {
            Log(LogLevel::Fail, L"CompileShader() シェーダファイル \"" + path + L"\" のコンパイルに失敗しました。");
            if (code)
            {
                code->Release();
            }
            return false;
        }
        output = ByteArray(code->GetBufferPointer(), int64(code->GetBufferSize()));
        code->Release();
        return true;
    }

    uint32 CD3D11Shader::createVS(IReader& reader, bool preload)
    {
        return AddShader(m_vertexShaders, m_device, reader, preload,
                         L"空の reader から VertexShader を作成することはできません。",
                         L"VertexShader の作成に失敗しました。");
    }

    uint32 CD3D11Shader::createPS(IReader& reader, bool preload)
    {
        return AddShader(m_pixelShaders, m_device, reader, preload,
                         L"空の reader から PixelShader を作成することはできません。",
                         L"PixelShader の作成に失敗しました。");
    }

    void CD3D11Shader::releaseVS(uint32 id) { m_vertexShaders.release(id); }

    void CD3D11Shader::releasePS(uint32 id) { m_pixelShaders.release(id); }

    // The local record is gone once this returns, so the reference must not be used after the id
    // has been released.
    const ByteArray& CD3D11Shader::getVSBytecode(uint32 id)
    {
        const auto record = m_vertexShaders[id];
        return record ? record->bytecode() : EmptyBytes();
    }

    const ByteArray& CD3D11Shader::getPSBytecode(uint32 id)
    {
        const auto record = m_pixelShaders[id];
        return record ? record->bytecode() : EmptyBytes();
    }

    // An index past the end gives a shared empty shader instead of failing: with eight built-ins,
    // index 8 returns none, and setBuiltinVS(8) binds that object's id.
    const VertexShader& CD3D11Shader::getBuiltinVS(uint32 index)
    {
        static const VertexShader none;
        return index < m_builtinVS.size() ? m_builtinVS[index] : none;
    }

    const PixelShader& CD3D11Shader::getBuiltinPS(uint32 index)
    {
        static const PixelShader none;
        return index < m_builtinPS.size() ? m_builtinPS[index] : none;
    }

    void CD3D11Shader::setVS(uint32 id)
    {
        // The stored id stands in for the context's state, so repeated calls cost no Direct3D
        // call. It stays right only while vertex shaders are set through this function.
        if (id == m_boundVS)
        {
            return;
        }
        const auto record = m_vertexShaders[id];
        m_context->VSSetShader(record ? record->getShader() : nullptr, nullptr, 0);
        m_boundVS = id;
    }

    // Works as setVS does, with its own bound id, so changing one stage leaves the other alone.
    void CD3D11Shader::setPS(uint32 id)
    {
        if (id == m_boundPS)
        {
            return;
        }
        const auto record = m_pixelShaders[id];
        m_context->PSSetShader(record ? record->getShader() : nullptr, nullptr, 0);
        m_boundPS = id;
    }

    void CD3D11Shader::setBuiltinVS(uint32 index) { setVS(getBuiltinVS(index).id()); }

    void CD3D11Shader::setBuiltinPS(uint32 index) { setPS(getBuiltinPS(index).id()); }

    void CD3D11Shader::setConstantBuffer(ShaderStage stage, uint32 slot, const ConstantBufferBase& buffer)
    {
        // detail is held until the end of the function, which keeps the raw buffer pointer valid
        // during the call. Without a buffer, object is null and the slot is unbound.
        const auto detail = buffer.getBuffer(m_device);
        ID3D11Buffer* const object = detail ? detail->buffer.Get() : nullptr;
        // Any stage other than PS goes to the vertex shader. Unlike shaders, buffers are not
        // compared with what is bound, so each call reaches the context.
        if (stage == ShaderStage::PS)
        {
            m_context->PSSetConstantBuffers(slot, 1, &object);
        }
        else
        {
            m_context->VSSetConstantBuffers(slot, 1, &object);
        }
    }
}
