#pragma once
// Input-layout handles: shared holders of a layout id of the input-layout component.

#include <memory>
#include <vector>

#include "engine/foundation/Types.hpp"
#include "engine/foundation/ZarnetHandle.hpp"
#include "engine/graphics/objects/IZarnetInputLayout.hpp"

namespace zarn
{
    class InputLayout
    {
    public:
        struct Handle
        {
            using Component = IZarnetInputLayout;
            static constexpr auto Slot = &ZarnetEngine::inputLayout;
            static void Release(Component& component, uint32 id) { component.release(id); }
        };

        // The null layout: binding it unbinds the input layout.
        InputLayout();

        InputLayout(const std::vector<InputElementDesc>& elements, const VertexShader& vertexShader);

        uint32 id() const noexcept { return m_handle->id(); }
        bool isEmpty() const noexcept { return m_handle->isEmpty(); }

        void release();

        friend bool operator==(const InputLayout& a, const InputLayout& b) noexcept { return a.id() == b.id(); }

    private:
        std::shared_ptr<ZarnetHandle<Handle>> m_handle;
    };
}
