#pragma once
// The shader component (registry slot 34): vertex and pixel shader records by id, the engine's
// built-in shaders (FILE 64700-64707 and 64800-64826) by index, and binding that skips the
// shader already bound.

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"

namespace zarn
{
    class ConstantBufferBase;
    class IReader;
    class PixelShader;
    class VertexShader;

    class IZarnetShader
    {
    public:
        // Drops the built-in lists, clears both handle managers, frees the compiler library.
        virtual ~IZarnetShader() = default;

        // Loads the optional compiler and the built-in shaders; always true.
        virtual bool init() = 0;

        // Compiles a source file for "vs_4_0" or "ps_4_0" into output; false (logged) on failure.
        virtual bool CompileShader(const String& path, ByteArray& output, bool pixel, const String& entryPoint,
                                   int32 flags) = 0;

        // A new id for the bytecode in reader, or 0 (logged).
        virtual uint32 createVS(IReader& reader, bool preload) = 0;
        virtual uint32 createPS(IReader& reader, bool preload) = 0;

        // Id 0 is ignored; any other id is erased and counted as a released asset.
        virtual void releaseVS(uint32 id) = 0;
        virtual void releasePS(uint32 id) = 0;

        virtual const ByteArray& getVSBytecode(uint32 id) = 0;
        virtual const ByteArray& getPSBytecode(uint32 id) = 0;

        // Built-in shader index (vertex 0-7, pixel 0-26).
        virtual const VertexShader& getBuiltinVS(uint32 index) = 0;
        virtual const PixelShader& getBuiltinPS(uint32 index) = 0;

        // Binds the shader of id unless it is the one bound last through this component.
        virtual void setVS(uint32 id) = 0;
        virtual void setPS(uint32 id) = 0;
        virtual void setBuiltinVS(uint32 index) = 0;
        virtual void setBuiltinPS(uint32 index) = 0;

        // Binds the buffer (made first if needed) at slot of the stage; no check for a repeated bind.
        virtual void setConstantBuffer(ShaderStage stage, uint32 slot, const ConstantBufferBase& buffer) = 0;
    };
}
