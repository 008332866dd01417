/*
 * Collects line vertices and indices on the CPU during a frame and copies them batch by batch into
 * a vertex ring and an index ring at replay. reserve numbers vertices from the start of their
 * batch, because their ring slots are not known until upload runs; the returned baseVertex turns
 * those numbers into slots. The two rings wrap independently. Uploads follow recording order, one
 * per batch, and reset starts the next frame.
 */
#include "engine/render3d/LineBuffer.hpp"

#include <cstring>

#include "engine/render3d/ForwardCommandList.hpp"
#include "engine/render3d/InstanceBuffer.hpp"

namespace zarn
{
    namespace
    {
        // Copies count elements of size bytes into the ring at ring, discarding it when they do
        // not fit; returns the first slot written, or false when the map fails.
        bool CopyIntoRing(ID3D11DeviceContext* context, ID3D11Buffer* buffer, uint32& ring, uint32 ringSize,
                          const void* data, uint32 count, uint32 size, uint32& first)
        {
            D3D11_MAP type = D3D11_MAP_WRITE_NO_OVERWRITE;
            // With ring at 16,000, 500 vertices would end at 16,500, past 16,384, so they go to
            // slot 0 of fresh memory. When they fit, slots already written stay untouched, as a
            // no-overwrite map demands.
            if (uint64(ring) + count > ringSize)
            {
                type = D3D11_MAP_WRITE_DISCARD;
                ring = 0;
            }
            D3D11_MAPPED_SUBRESOURCE mapped{};
            if (!context || !buffer || FAILED(context->Map(buffer, 0, type, 0, &mapped)))
                return false;
            std::memcpy(static_cast<uint8*>(mapped.pData) + std::size_t(ring) * size, data, std::size_t(count) * size);
            context->Unmap(buffer, 0);
            first = ring;
            ring += count;
            return true;
        }
    }

    LineBuffer::LineBuffer() : m_vertices(1024), m_indices(1024) {}

    bool LineBuffer::create(ID3D11Device* device)
    {
        m_vertexBuffer = MakeDynamicBuffer(device, VertexRingSize * sizeof(LineVertex), D3D11_BIND_VERTEX_BUFFER);
        m_indexBuffer = MakeDynamicBuffer(device, IndexRingSize * sizeof(uint32), D3D11_BIND_INDEX_BUFFER);
        if (!m_vertexBuffer || !m_indexBuffer)
            return false;
        reset();
        return true;
    }

    bool LineBuffer::reserve(uint32 v, uint32 i, ForwardCommandList& list, LineVertex*& vertices, uint32*& indices,
                             uint32& base)
    {
        const uint64 vertexTotal = uint64(m_recordedVertices) + v;
        // A single request larger than a ring could not be uploaded even as a batch of its own.
        if (vertexTotal > MaxVertices || v > VertexRingSize || i > IndexRingSize)
            return false;
        GrowByDoubling(m_vertices, vertexTotal);
        GrowByDoubling(m_indices, uint64(m_recordedIndices) + i);
        // A batch must fit both rings, so running out of either closes it for both, and vertex
        // numbers start again from 0.
        if (uint64(m_batchVertices) + v > VertexRingSize || uint64(m_batchIndices) + i > IndexRingSize)
        {
            m_batchStarts.push_back({ m_recordedVertices, m_recordedIndices });
            m_batchVertices = 0;
            m_batchIndices = 0;
            list.pushUploadLines();
        }
        vertices = m_vertices.data() + m_recordedVertices;
        indices = m_indices.data() + m_recordedIndices;
        // After 4 vertices in this batch the next ones are numbered from 4, however many the frame
        // holds. The two pointers last only until the next reserve, which may reallocate the
        // arrays.
        base = m_batchVertices;
        m_recordedVertices += v;
        m_batchVertices += v;
        m_recordedIndices += i;
        m_batchIndices += i;
        return true;
    }

    LineUpload LineBuffer::upload(ID3D11DeviceContext* context)
    {
        const uint32 batch = m_batchIndex;
        if (batch >= m_batchStarts.size())
            return {};
        // Counted before the copies, so a failed map does not make the next call repeat this
        // batch.
        ++m_batchIndex;
        const BatchStart start = m_batchStarts[batch];
        const BatchStart end = batch + 1 < m_batchStarts.size() ? m_batchStarts[batch + 1]
                                                                 : BatchStart{ m_recordedVertices, m_recordedIndices };
        LineUpload upload;
        if (!CopyIntoRing(context, m_indexBuffer.Get(), m_indexRing, IndexRingSize, m_indices.data() + start.index,
                          end.index - start.index, sizeof(uint32), upload.startIndex))
            return {};
        // A failure here drops the startIndex already set, so the caller does not get half a
        // result.
        if (!CopyIntoRing(context, m_vertexBuffer.Get(), m_vertexRing, VertexRingSize,
                          m_vertices.data() + start.vertex, end.vertex - start.vertex, sizeof(LineVertex),
                          upload.baseVertex))
            return {};
        return upload;
    }

    void LineBuffer::bind(ID3D11DeviceContext* context) const
    {
        // Clears slots 1 and 2, where InstanceBuffer::bind puts the matrices and colours.
        ID3D11Buffer* const buffers[3] = { m_vertexBuffer.Get(), nullptr, nullptr };
        const UINT strides[3] = { sizeof(LineVertex), 0, 0 };
        const UINT offsets[3] = { 0, 0, 0 };
        context->IASetVertexBuffers(0, 3, buffers, strides, offsets);
        context->IASetIndexBuffer(m_indexBuffer.Get(), DXGI_FORMAT_R32_UINT, 0);
    }

    void LineBuffer::reset()
    {
        // Both ring positions are kept, since the GPU may still be reading the last frame's slots.
        m_recordedVertices = 0;
        m_recordedIndices = 0;
        m_batchVertices = 0;
        m_batchIndices = 0;
        m_batchIndex = 0;
        m_batchStarts.assign(1, BatchStart{});
    }
}
