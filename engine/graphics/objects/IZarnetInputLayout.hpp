#pragma once
// The input-layout component (registry slot 35): vertex formats as ids, made against the vertex
// shader whose input signature they must match, bound skipping the layout bound already.

#include <vector>

#include "engine/foundation/Types.hpp"
#include "engine/graphics/objects/InputElementDesc.hpp"

namespace zarn
{
    class InputLayout;
    class VertexShader;

    class IZarnetInputLayout
    {
    public:
        // Unbinds the remembered layout, clears and destroys the handle manager.
        virtual ~IZarnetInputLayout() = default;

        // Stores the empty record as the null layout; always true.
        virtual bool init() = 0;

        // A new id, or 0 (logged) for no elements, the null shader or a mismatch.
        virtual uint32 create(const std::vector<InputElementDesc>& elements, const VertexShader& vertexShader) = 0;

        // Id 0 is ignored; any other id is erased and counted as a released asset.
        virtual void release(uint32 id) = 0;

        // IASetInputLayout unless layout is the one bound last.
        virtual void bind(const InputLayout& layout) = 0;
    };
}
