#pragma once
// Vertex and pixel shader handles: shared holders of a shader id of the shader component.

#include <memory>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/foundation/ZarnetHandle.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"

namespace zarn
{
    class VertexShader
    {
    public:
        struct Handle
        {
            using Component = IZarnetShader;
            static constexpr auto Slot = &ZarnetEngine::shader;
            static void Release(Component& component, uint32 id) { component.releaseVS(id); }
        };

        // The null shader.
        VertexShader();

        // Compiled bytecode ("DXBC") is taken as it is; anything else is compiled from source.
        // A file or resource path ("/64700").
        explicit VertexShader(const String& path, bool preload = false);

        uint32 id() const noexcept { return m_handle->id(); }
        bool isEmpty() const noexcept { return m_handle->isEmpty(); }

        // The bytecode the shader was made from; empty for the null shader.
        ByteArray bytecode() const;

        void release();

        friend bool operator==(const VertexShader& a, const VertexShader& b) noexcept { return a.id() == b.id(); }

    private:
        std::shared_ptr<ZarnetHandle<Handle>> m_handle;
    };

    class PixelShader
    {
    public:
        struct Handle
        {
            using Component = IZarnetShader;
            static constexpr auto Slot = &ZarnetEngine::shader;
            static void Release(Component& component, uint32 id) { component.releasePS(id); }
        };

        PixelShader();
        explicit PixelShader(const String& path, bool preload = false);

        uint32 id() const noexcept { return m_handle->id(); }
        bool isEmpty() const noexcept { return m_handle->isEmpty(); }

        void release();

        friend bool operator==(const PixelShader& a, const PixelShader& b) noexcept { return a.id() == b.id(); }

    private:
        std::shared_ptr<ZarnetHandle<Handle>> m_handle;
    };
}
