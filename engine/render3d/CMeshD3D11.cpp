/*
 * Keeps the GPU vertex and index buffers of meshes under numeric ids and serves draws, queries and
 * updates by id. create checks the data, builds a record with both buffers and stores it; the
 * other calls look the record up and return zero, false or an empty value if there is none. init
 * must come first, since it fetches the device that create needs and installs a box as the null
 * mesh. The Mesh handle's constructors and index query at the end reach this store through the
 * engine.
 */
#include "engine/render3d/CMeshD3D11.hpp"

#include <cstring>

#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/render3d/Mesh.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // The resource size every Direct3D 11 device accepts (128 MiB).
        constexpr uint64 MaxBufferBytes = uint64(D3D11_REQ_RESOURCE_SIZE_IN_MEGABYTES_EXPRESSION_A_TERM) * 1024 * 1024;

        // Returns null without a device or when creation fails, so callers have one test for both.
        Microsoft::WRL::ComPtr<ID3D11Buffer> MakeBuffer(ID3D11Device* device, const void* data, uint32 bytes,
                                                        UINT bindFlags, bool dynamic)
        {
            D3D11_BUFFER_DESC desc{};
            desc.ByteWidth = bytes;
            // An immutable buffer can never be written after creation, so its contents must be
            // given here. A dynamic one can be mapped by the CPU, which is what update relies on.
            desc.Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_IMMUTABLE;
            desc.BindFlags = bindFlags;
            desc.CPUAccessFlags = dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
            D3D11_SUBRESOURCE_DATA initial{};
            initial.pSysMem = data;
            Microsoft::WRL::ComPtr<ID3D11Buffer> buffer;
            if (!device || FAILED(device->CreateBuffer(&desc, &initial, &buffer)))
                return nullptr;
            return buffer;
        }
    }

    // The counts are 64-bit so that the products do not wrap at 32 bits. With 4-byte indices the
    // limit is 134217728 / 4 = 33554432 indices. Passing this test is also what makes the
    // narrowing to uint32 byte sizes and counts lossless.
    bool MeshFitsInBuffers(uint64 vertexCount, uint64 indexCount)
    {
        return vertexCount * sizeof(MeshVertex) <= MaxBufferBytes && indexCount * sizeof(uint32) <= MaxBufferBytes;
    }

    // A constructor cannot return failure, so callers must test initialized. It is set only after
    // both buffers exist; every early return leaves the record unusable.
    MeshData11::MeshData11(ID3D11Device* device, const MeshData& data, bool dynamic_)
    {
        if (data.vertices.empty() || data.indices.empty()
            || !MeshFitsInBuffers(data.vertices.size(), data.indices.size()))
            return;
        const uint32 vertexBytes = static_cast<uint32>(data.vertices.size() * sizeof(MeshVertex));
        const uint32 indexBytes = static_cast<uint32>(data.indices.size() * sizeof(uint32));
        vertexBuffer = MakeBuffer(device, data.vertices.data(), vertexBytes, D3D11_BIND_VERTEX_BUFFER, dynamic_);
        if (!vertexBuffer)
            return;
        indexBuffer = MakeBuffer(device, data.indices.data(), indexBytes, D3D11_BIND_INDEX_BUFFER, dynamic_);
        if (!indexBuffer)
            return;
        boundingBox = data.boundingBox();
        vertexCount = static_cast<uint32>(data.vertices.size());
        indexCount = static_cast<uint32>(data.indices.size());
        initialized = true;
        dynamic = dynamic_;
    }

    CMeshD3D11::CMeshD3D11() : m_meshes(L"Mesh") {}

    CMeshD3D11::~CMeshD3D11() = default;

    bool CMeshD3D11::init()
    {
        if (Core11Device* device = GetGraphics()->getDevice())
        {
            m_device = device->device();
            m_context = device->context();
        }
        // Without a device the box gets no buffers, so this one test also catches a missing
        // graphics device and makes init fail.
        auto box = std::make_shared<MeshData11>(m_device, MeshData::Box({ 3.0, 3.0, 3.0 }), false);
        if (!box->initialized)
        {
            Log(LogLevel::Fail, L"CMeshD3D11: Null Mesh の作成に失敗しました。");
            return false;
        }
        m_meshes.setNullData(box);
        return true;
    }

    // Returns the new id, or 0 on failure, the same id a default Mesh carries. The record's
    // constructor would refuse empty or oversized data as well; testing here first gives each
    // cause its own log message.
    uint32 CMeshD3D11::create(const MeshData& data, bool dynamic)
    {
        if (data.vertices.empty() || data.indices.empty())
        {
            Log(LogLevel::Fail, L"CMeshD3D11: 空の MeshData から Mesh を作成することはできません。");
            return 0;
        }
        if (!MeshFitsInBuffers(data.vertices.size(), data.indices.size()))
        {
            Log(LogLevel::Fail, L"CMeshD3D11: MeshData が大きすぎて Mesh を作成できません。");
            return 0;
        }
        auto record = std::make_shared<MeshData11>(m_device, data, dynamic);
        if (!record->initialized)
        {
            Log(LogLevel::Fail, L"CMeshD3D11: Mesh の作成に失敗しました。");
            return 0;
        }
        return m_meshes.add(record);
    }

    void CMeshD3D11::release(uint32 id) { m_meshes.release(id); }

    uint32 CMeshD3D11::vertexCount(uint32 id)
    {
        const auto record = m_meshes[id];
        return record ? record->vertexCount : 0;
    }

    uint32 CMeshD3D11::indexCount(uint32 id)
    {
        const auto record = m_meshes[id];
        return record ? record->indexCount : 0;
    }

    OrientedBox CMeshD3D11::boundingBox(uint32 id)
    {
        const auto record = m_meshes[id];
        return record ? record->boundingBox : OrientedBox{};
    }

    // Replaces the whole vertex or index array of a dynamic mesh. Meshes created as not dynamic
    // are refused, since their immutable buffers cannot be mapped.
    bool CMeshD3D11::update(uint32 id, bool indices, const void* data, std::size_t count, bool wait)
    {
        const auto record = m_meshes[id];
        if (!record || !record->dynamic || !m_context)
            return false;
        // The count must match exactly: a discard map leaves the old contents undefined, so a
        // shorter write would leave garbage behind it, and a longer one would run past the buffer.
        // A mesh with 24 vertices takes 24, never 23 or 25.
        if (count != (indices ? record->indexCount : record->vertexCount))
            return false;
        ID3D11Buffer* buffer = indices ? record->indexBuffer.Get() : record->vertexBuffer.Get();
        // A discard map never waits (the driver hands out fresh memory), whatever wait says, and
        // Direct3D 11 refuses D3D11_MAP_FLAG_DO_NOT_WAIT with it: the flags stay 0.
        static_cast<void>(wait);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // When m_map is set it stands in for the context's Map and gets the same arguments; Unmap
        // still goes to the context.
        const HRESULT mappedResult = m_map ? m_map(m_context, buffer, D3D11_MAP_WRITE_DISCARD, 0, mapped)
                                           : m_context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
        if (FAILED(mappedResult))
            return false;
        // data must hold count elements of the type that indices selects, as the two typed
        // wrappers below ensure.
        std::memcpy(mapped.pData, data, count * (indices ? sizeof(uint32) : sizeof(MeshVertex)));
        m_context->Unmap(buffer, 0);
        return true;
    }

    bool CMeshD3D11::updateIndices(uint32 id, const std::vector<uint32>& indices, bool wait)
    {
        return update(id, true, indices.data(), indices.size(), wait);
    }

    bool CMeshD3D11::updateVertices(uint32 id, const std::vector<MeshVertex>& vertices, bool wait)
    {
        return update(id, false, vertices.data(), vertices.size(), wait);
    }

    // Does nothing for an unknown id or without a context, so the previously bound buffers then
    // stay in place.
    void CMeshD3D11::bind(uint32 id)
    {
        const auto record = m_meshes[id];
        if (!record || !record->initialized || !m_context)
            return;
        ID3D11Buffer* const buffers[1] = { record->vertexBuffer.Get() };
        const UINT strides[1] = { record->stride };
        const UINT offsets[1] = { 0 };
        m_context->IASetVertexBuffers(0, 1, buffers, strides, offsets);
        // R32_UINT matches the uint32 indices that create uploads; changing the index type means
        // changing both.
        m_context->IASetIndexBuffer(record->indexBuffer.Get(), DXGI_FORMAT_R32_UINT, 0);
    }

    // Id 0 is set without asking the engine, so a default Mesh can be made before the engine
    // exists.
    Mesh::Mesh() : m_handle(MakeHandle<Handle>(0)) {}

    Mesh::Mesh(const MeshData& data)
    {
        uint32 id = 0;
        // Without an engine or mesh component the id stays 0, just as when create fails; the
        // constructor itself reports no error.
        if (g_engine && g_engine->mesh)
            id = g_engine->mesh->create(data, false);
        m_handle = MakeHandle<Handle>(id);
        // The creation is reported whatever id came back, 0 included.
        if (g_engine && g_engine->profiler)
            g_engine->profiler->reportAssetCreation();
    }

    uint32 Mesh::indexCount() const
    {
        // Gives 0 when there is no engine or mesh component.
        return g_engine && g_engine->mesh ? g_engine->mesh->indexCount(id()) : 0;
    }
}
