#pragma once
// The Direct3D 11 input-layout component: layout records in a handle manager named "InputLayout".

#include "engine/foundation/HandleManager.hpp"
#include "engine/graphics/objects/IZarnetInputLayout.hpp"
#include "engine/graphics/objects/InputLayout.hpp"

struct ID3D11Device;
struct ID3D11DeviceContext;

namespace zarn
{
    class D3D11InputLayout;

    class CD3D11InputLayout final : public IZarnetInputLayout
    {
    public:
        CD3D11InputLayout();
        ~CD3D11InputLayout() override;

        bool init() override;
        uint32 create(const std::vector<InputElementDesc>& elements, const VertexShader& vertexShader) override;
        void release(uint32 id) override;
        void bind(const InputLayout& layout) override;

        // init with a device and context of the caller's.
        bool initWith(ID3D11Device* device, ID3D11DeviceContext* context);

    private:
        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        HandleManager<D3D11InputLayout> m_layouts;
        // A copy keeps the bound layout's id alive while it is bound.
        InputLayout m_boundLayout;
    };
}
