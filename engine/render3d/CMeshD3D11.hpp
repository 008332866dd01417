#pragma once
// The Direct3D 11 mesh component: MeshData11 records in a handle manager named "Mesh".
// A back-end header: it brings in the Direct3D 11 declarations.

#include <d3d11.h>
#include <wrl/client.h>

#include <functional>

#include "engine/foundation/HandleManager.hpp"
#include "engine/render3d/IZarnetMesh.hpp"

namespace zarn
{
    struct MeshData11
    {
        OrientedBox boundingBox;
        // Released index buffer first: the members go in reverse order.
        Microsoft::WRL::ComPtr<ID3D11Buffer> vertexBuffer;
        Microsoft::WRL::ComPtr<ID3D11Buffer> indexBuffer;
        uint32 vertexCount = 0;
        uint32 indexCount = 0;
        uint32 stride = 32;
        bool initialized = false;
        bool dynamic = false;

        MeshData11() = default;
        MeshData11(ID3D11Device* device, const MeshData& data, bool dynamic);
    };

    class CMeshD3D11 final : public IZarnetMesh
    {
    public:
        using MapFunction = std::function<HRESULT(ID3D11DeviceContext* context, ID3D11Buffer* buffer, D3D11_MAP type,
                                                  UINT flags, D3D11_MAPPED_SUBRESOURCE& mapped)>;

        CMeshD3D11();
        ~CMeshD3D11() override;

        bool init() override;
        uint32 create(const MeshData& data, bool dynamic) override;
        void release(uint32 id) override;
        uint32 vertexCount(uint32 id) override;
        uint32 indexCount(uint32 id) override;
        OrientedBox boundingBox(uint32 id) override;
        bool updateIndices(uint32 id, const std::vector<uint32>& indices, bool wait) override;
        bool updateVertices(uint32 id, const std::vector<MeshVertex>& vertices, bool wait) override;
        void bind(uint32 id) override;

        // Tests put a map of their own in front of the context's (one that checks its arguments as a
        // validating runtime does); an empty function restores the context's.
        void setMapFunction(MapFunction map) { m_map = std::move(map); }

    private:
        bool update(uint32 id, bool indices, const void* data, std::size_t count, bool wait);

        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        HandleManager<MeshData11> m_meshes;
        MapFunction m_map;
    };
}
