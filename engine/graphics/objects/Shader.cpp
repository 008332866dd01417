/*
 * Turns a shader path into bytecode and a shared handle on the resulting id. Both constructors
 * start from the null handle and replace it only once bytecode is loaded, so a failed load leaves
 * an empty shader instead of throwing.
 */
#include "engine/graphics/objects/Shader.hpp"

#include <cstring>

#include "engine/foundation/BinaryReader.hpp"

namespace zarn
{
    namespace
    {
        constexpr int32 CompileFlags = 0x48800; // strictness, optimisation level 3, warnings are errors

        IZarnetShader* Component() { return g_engine ? g_engine->shader : nullptr; }

        // The bytecode at path: read as it is when it starts with "DXBC", else compiled.
        bool LoadBytecode(const String& path, bool pixel, ByteArray& code)
        {
            IZarnetShader* shaders = Component();
            if (!shaders)
            {
                return false;
            }
            BinaryReader reader(path);
            char magic[4] = {};
            // Peeks without consuming, so readAll below still returns the four magic bytes. Files
            // shorter than that fail.
            if (reader.lookahead(magic, 4) < 4)
            {
                return false;
            }
            if (std::memcmp(magic, "DXBC", 4) == 0)
            {
                code = reader.readAll();
                return true;
            }
            // CompileShader is given the path, not this reader, so the file is let go first.
            reader.close();
            return shaders->CompileShader(path, code, pixel, pixel ? L"PS" : L"VS", CompileFlags);
        }
    }

    VertexShader::VertexShader() : m_handle(MakeHandle<Handle>(0)) {}

    VertexShader::VertexShader(const String& path, bool preload) : VertexShader()
    {
        ByteArray code;
        if (LoadBytecode(path, false, code))
        {
            // Component() needs no check: LoadBytecode succeeds only when it is non-null.
            m_handle = MakeHandle<Handle>(Component()->createVS(code, preload));
        }
    }

    ByteArray VertexShader::bytecode() const
    {
        IZarnetShader* shaders = Component();
        return shaders ? shaders->getVSBytecode(id()) : ByteArray();
    }

    // Gives up this object's share only; copies keep the old id alive.
    void VertexShader::release() { m_handle = MakeHandle<Handle>(0); }

    PixelShader::PixelShader() : m_handle(MakeHandle<Handle>(0)) {}

    PixelShader::PixelShader(const String& path, bool preload) : PixelShader()
    {
        ByteArray code;
        if (LoadBytecode(path, true, code))
        {
            m_handle = MakeHandle<Handle>(Component()->createPS(code, preload));
        }
    }

    void PixelShader::release() { m_handle = MakeHandle<Handle>(0); }
}
