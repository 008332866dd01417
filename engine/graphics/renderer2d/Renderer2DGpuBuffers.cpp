/*
 * Creates the Direct3D 11 buffers of the 2D batches and copies each batch from the CPU arrays into
 * them. createBuffers comes first. For each upload, the batch buffer decides the position and
 * whether to discard, this code maps and copies, and the outcome is reported back so that the ring
 * positions follow what was really written. The returned offsets tell the batch's draws where to
 * read.
 */
#include "engine/graphics/renderer2d/Renderer2DGpuBuffers.hpp"

#include <cstring>
#include <vector>

#include "engine/graphics/renderer2d/Renderer2DBatchBuffer.hpp"

namespace zarn
{
    namespace
    {
        bool CreateDynamic(ID3D11Device* device, UINT bytes, UINT bind, Microsoft::WRL::ComPtr<ID3D11Buffer>& out)
        {
            D3D11_BUFFER_DESC desc{};
            desc.ByteWidth = bytes;
            desc.Usage = D3D11_USAGE_DYNAMIC;
            desc.BindFlags = bind;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
            // Letting go of the old buffer first means a failed creation does not leave it in use.
            out.Reset();
            return SUCCEEDED(device->CreateBuffer(&desc, nullptr, &out));
        }
    }

    bool Renderer2DGpuBuffers::createBuffers(ID3D11Device* device)
    {
        if (!device)
            return false;
        // Each ring holds one batch of the largest size, 65,536 * 20 = 1,310,720 bytes and 524,288
        // * 4 = 2,097,152 bytes, so every batch fits after a discard.
        if (!CreateDynamic(device, Renderer2DBatchBuffer::MaxBatchVertices * sizeof(Vertex2D),
                           D3D11_BIND_VERTEX_BUFFER, m_vertexBuffer)
            || !CreateDynamic(device, Renderer2DBatchBuffer::MaxBatchIndices * sizeof(uint32), D3D11_BIND_INDEX_BUFFER,
                              m_indexBuffer))
            return false;

        const std::vector<uint32> quads = Renderer2DBatchBuffer::QuadIndices();
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = static_cast<UINT>(quads.size() * sizeof(uint32));
        // An immutable buffer has to receive its content at creation: here 60,000 indices, or
        // 240,000 bytes.
        desc.Usage = D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_INDEX_BUFFER;
        D3D11_SUBRESOURCE_DATA data{};
        data.pSysMem = quads.data();
        m_quadIndexBuffer.Reset();
        return SUCCEEDED(device->CreateBuffer(&desc, &data, &m_quadIndexBuffer));
    }

    void Renderer2DGpuBuffers::bindBuffers(ID3D11DeviceContext* context) const
    {
        ID3D11Buffer* const buffers[3] = { m_vertexBuffer.Get(), nullptr, nullptr };
        const UINT strides[3] = { sizeof(Vertex2D), 0, 0 };
        const UINT offsets[3] = { 0, 0, 0 };
        context->IASetVertexBuffers(0, 3, buffers, strides, offsets);
        context->IASetIndexBuffer(m_indexBuffer.Get(), DXGI_FORMAT_R32_UINT, 0);
    }

    void Renderer2DGpuBuffers::bindQuadIndexBuffer(ID3D11DeviceContext* context) const
    {
        // This replaces the index ring's binding, so bindBuffers has to run again before batch
        // draws.
        context->IASetIndexBuffer(m_quadIndexBuffer.Get(), DXGI_FORMAT_R32_UINT, 0);
    }

    HRESULT Renderer2DGpuBuffers::map(ID3D11DeviceContext* context, ID3D11Buffer* buffer, D3D11_MAP type,
                                      D3D11_MAPPED_SUBRESOURCE& mapped) const
    {
        if (m_map)
            return m_map(context, buffer, type, mapped);
        return context->Map(buffer, 0, type, 0, &mapped);
    }

    Renderer2DUploadResult Renderer2DGpuBuffers::uploadNextBatch(ID3D11DeviceContext* context,
                                                                 Renderer2DBatchBuffer& batches)
    {
        const Renderer2DBatchUpload upload = batches.nextUpload();
        // A missing buffer takes the same path as a failed map.
        bool copied = m_indexBuffer && m_vertexBuffer;
        if (copied && upload.indexCount > 0)
        {
            D3D11_MAPPED_SUBRESOURCE mapped{};
            const D3D11_MAP type = upload.discardIndices ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE;
            copied = SUCCEEDED(map(context, m_indexBuffer.Get(), type, mapped)) && mapped.pData;
            if (copied)
            {
                // The typed pointer makes startIndex count indices, not bytes. NO_OVERWRITE
                // promises that data in use stays untouched, which holds because the batch is
                // placed behind it.
                std::memcpy(static_cast<uint32*>(mapped.pData) + upload.startIndex,
                            batches.indexData() + upload.firstIndex, upload.indexCount * sizeof(uint32));
                context->Unmap(m_indexBuffer.Get(), 0);
            }
        }
        // Skipped once the index copy has failed. If only the vertex copy fails, neither ring
        // advances, and the indices just written are given up.
        if (copied && upload.vertexCount > 0)
        {
            D3D11_MAPPED_SUBRESOURCE mapped{};
            const D3D11_MAP type = upload.discardVertices ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE;
            copied = SUCCEEDED(map(context, m_vertexBuffer.Get(), type, mapped)) && mapped.pData;
            if (copied)
            {
                std::memcpy(static_cast<Vertex2D*>(mapped.pData) + upload.baseVertex,
                            batches.vertexData() + upload.firstVertex, upload.vertexCount * sizeof(Vertex2D));
                context->Unmap(m_vertexBuffer.Get(), 0);
            }
        }
        // Reported on success and failure alike, or the next upload command would get this batch
        // again.
        batches.finishUpload(upload, copied);
        if (!copied)
            return { 0, 0, false };
        // A batch's indices count from its own first vertex, so its draws have to add baseVertex.
        return { static_cast<int32>(upload.baseVertex), upload.startIndex, true };
    }
}
