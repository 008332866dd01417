// The mesh component on the device: a dynamic mesh rewritten through its map, the buffers read
// back from the GPU. The map passes through a check of its arguments as a validating Direct3D 11
// runtime makes it (the software device under test accepts more than the documentation allows).
#include "tests/platform/renderer2d/FrameTest.hpp"

#include <d3d11.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/render3d/CMeshD3D11.hpp"
#include "engine/render3d/MeshData.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    CMeshD3D11& Meshes() { return *static_cast<CMeshD3D11*>(GetMesh()); }
    ID3D11Device* Device() { return GetGraphics()->getDevice()->device(); }
    ID3D11DeviceContext* Context() { return GetGraphics()->getDevice()->context(); }

    // The map a validating runtime allows: D3D11_MAP_FLAG_DO_NOT_WAIT never goes with a discard
    // or no-overwrite map. Counts the maps it let through.
    struct CheckedMap
    {
        int passed = 0;
        int refused = 0;

        CMeshD3D11::MapFunction function()
        {
            return [this](ID3D11DeviceContext* context, ID3D11Buffer* buffer, D3D11_MAP type, UINT flags,
                          D3D11_MAPPED_SUBRESOURCE& mapped) -> HRESULT {
                const bool renamed = type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE;
                if (renamed && (flags & D3D11_MAP_FLAG_DO_NOT_WAIT) != 0)
                {
                    ++refused;
                    return E_INVALIDARG;
                }
                ++passed;
                return context->Map(buffer, 0, type, flags, &mapped);
            };
        }
    };

    // The bytes of a GPU buffer, copied into a staging buffer and read there.
    std::vector<uint8> ReadBack(ID3D11Buffer* buffer)
    {
        if (!buffer)
            return {};
        D3D11_BUFFER_DESC desc{};
        buffer->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        Microsoft::WRL::ComPtr<ID3D11Buffer> staging;
        if (FAILED(Device()->CreateBuffer(&desc, nullptr, &staging)))
            return {};
        Context()->CopyResource(staging.Get(), buffer);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (FAILED(Context()->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
            return {};
        const uint8* bytes = static_cast<const uint8*>(mapped.pData);
        std::vector<uint8> copy(bytes, bytes + desc.ByteWidth);
        Context()->Unmap(staging.Get(), 0);
        return copy;
    }

    // What the mesh's bind puts on the input assembler: its vertex and index buffers, read back.
    struct BoundBytes
    {
        std::vector<uint8> vertices;
        std::vector<uint8> indices;
    };

    BoundBytes ReadBound(uint32 id)
    {
        Meshes().bind(id);
        Microsoft::WRL::ComPtr<ID3D11Buffer> vertexBuffer, indexBuffer;
        UINT stride = 0, offset = 0;
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
        Context()->IAGetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
        Context()->IAGetIndexBuffer(&indexBuffer, &format, &offset);
        return { ReadBack(vertexBuffer.Get()), ReadBack(indexBuffer.Get()) };
    }

    template <class T>
    std::vector<uint8> Bytes(const std::vector<T>& elements)
    {
        std::vector<uint8> bytes(elements.size() * sizeof(T));
        std::memcpy(bytes.data(), elements.data(), bytes.size());
        return bytes;
    }

    class MeshTest : public FrameTest
    {
    protected:
        void steps(const std::function<void()>& body)
        {
            frames([&] {
                body();
                Meshes().setMapFunction({});
            });
        }
    };
}

// A dynamic cube rewritten as a larger one and its triangles turned round, with and without
// waiting: each update reaches the GPU buffers. Another count, or an immutable mesh, changes nothing.
TEST_F(MeshTest, DynamicMeshUpdatesReachTheGpuBuffers)
{
    steps([] {
        CheckedMap map;
        Meshes().setMapFunction(map.function());
        const MeshData small = MeshData::Cube(1);
        const uint32 id = Meshes().create(small, true);
        ASSERT_NE(id, 0u);
        // One frame, so the GPU has used nothing yet and the updates are not kept waiting.
        ASSERT_TRUE(System::Update());

        const MeshData large = MeshData::Cube(2);
        std::vector<uint32> turned = small.indices;
        for (std::size_t i = 0; i + 2 < turned.size(); i += 3)
            std::swap(turned[i + 1], turned[i + 2]);
        for (bool wait : { false, true })
        {
            const MeshData& vertices = wait ? small : large;
            EXPECT_TRUE(Meshes().updateVertices(id, vertices.vertices, wait)) << "wait " << wait;
            EXPECT_TRUE(Meshes().updateIndices(id, wait ? small.indices : turned, wait)) << "wait " << wait;
            const BoundBytes bound = ReadBound(id);
            EXPECT_TRUE(bound.vertices == Bytes(vertices.vertices)) << "wait " << wait;
            EXPECT_TRUE(bound.indices == Bytes(wait ? small.indices : turned)) << "wait " << wait;
        }
        EXPECT_EQ(map.refused, 0) << "no map the runtime refuses";
        EXPECT_EQ(map.passed, 4);

        // The counts of a mesh never change; an immutable mesh cannot be rewritten.
        std::vector<MeshVertex> longer = large.vertices;
        longer.push_back({});
        EXPECT_FALSE(Meshes().updateVertices(id, longer, false));
        EXPECT_FALSE(Meshes().updateIndices(id, std::vector<uint32>(small.indices.size() - 1), false));
        EXPECT_TRUE(ReadBound(id).vertices == Bytes(small.vertices)) << "left as it was";
        const uint32 fixed = Meshes().create(small, false);
        ASSERT_NE(fixed, 0u);
        EXPECT_FALSE(Meshes().updateVertices(fixed, large.vertices, true));
        EXPECT_TRUE(ReadBound(fixed).vertices == Bytes(small.vertices));
        EXPECT_EQ(map.passed, 4) << "no map for a refused update";
        Meshes().release(id);
        Meshes().release(fixed);
    });
}
