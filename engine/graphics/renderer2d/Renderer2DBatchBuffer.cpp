/*
 * Packs the frame's shapes one after another into two growing CPU arrays and cuts them into
 * batches small enough for the GPU rings. While shapes are recorded, reserve hands out array space
 * and adds an upload command whenever it opens a batch. At replay, nextUpload works out where a
 * batch goes and finishUpload commits the outcome. The list of batch starts links the two phases,
 * so it has to keep step with the recorded upload commands.
 */
#include "engine/graphics/renderer2d/Renderer2DBatchBuffer.hpp"

#include "engine/graphics/renderer2d/Renderer2DCommandList.hpp"

namespace zarn
{
    // The first batch exists from the start; its upload command is the one
    // Renderer2DCommandList::reset records, so reserve only records later ones.
    Renderer2DBatchBuffer::Renderer2DBatchBuffer()
        : m_vertices(InitialVertices), m_indices(InitialIndices), m_batchStarts{{0, 0}}
    {
    }

    bool Renderer2DBatchBuffer::reserve(std::size_t vertexCount, std::size_t indexCount,
                                        Renderer2DCommandList& commands, Vertex2D*& vertices, uint32*& indices,
                                        uint32& baseIndex)
    {
        // A shape is never split across batches, so one that exceeds a batch cannot be drawn.
        if (vertexCount > MaxBatchVertices || indexCount > MaxBatchIndices)
        {
            return false;
        }
        if (m_vertexCount + vertexCount > m_vertices.size())
        {
            // Testing the limit only on growth is enough: the size doubles from 4,096 and reaches
            // exactly 4,194,304 after ten steps, so it never passes MaxFrameVertices.
            if (m_vertexCount + vertexCount > MaxFrameVertices)
            {
                return false;
            }
            std::size_t size = m_vertices.size();
            while (size < m_vertexCount + vertexCount)
            {
                size *= 2;
            }
            // Growing may move the array, so pointers from an earlier reserve must not be used
            // after this call.
            m_vertices.resize(size);
        }
        if (m_indexCount + indexCount > m_indices.size())
        {
            std::size_t size = m_indices.size();
            while (size < m_indexCount + indexCount)
            {
                size *= 2;
            }
            m_indices.resize(size);
        }

        if (m_batchVertexCount + vertexCount > MaxBatchVertices || m_batchIndexCount + indexCount > MaxBatchIndices)
        {
            m_batchStarts.push_back({m_vertexCount, m_indexCount});
            m_batchVertexCount = 0;
            m_batchIndexCount = 0;
            commands.pushNextBatch();
        }

        vertices = m_vertices.data() + m_vertexCount;
        indices = m_indices.data() + m_indexCount;
        // Indices count from the start of the batch, not of the frame: with 100 vertices already
        // in it, the shape's local index 2 becomes 102.
        baseIndex = m_batchVertexCount;

        m_vertexCount += vertexCount;
        m_indexCount += indexCount;
        m_batchVertexCount += static_cast<uint32>(vertexCount);
        m_batchIndexCount += static_cast<uint32>(indexCount);
        return true;
    }

    Renderer2DBatchUpload Renderer2DBatchBuffer::nextUpload() const
    {
        Renderer2DBatchUpload upload;
        if (m_nextBatch >= m_batchStarts.size())
        {
            // More upload commands than batches: an empty upload at the current positions.
            upload.firstVertex = m_vertexCount;
            upload.firstIndex = m_indexCount;
            upload.baseVertex = m_gpuVertexPos;
            upload.startIndex = m_gpuIndexPos;
            return upload;
        }
        const BatchStart& start = m_batchStarts[m_nextBatch];
        const bool last = m_nextBatch + 1 == m_batchStarts.size();
        const std::size_t endVertex = last ? m_vertexCount : m_batchStarts[m_nextBatch + 1].vertex;
        const std::size_t endIndex = last ? m_indexCount : m_batchStarts[m_nextBatch + 1].index;

        upload.firstVertex = start.vertex;
        upload.vertexCount = endVertex - start.vertex;
        upload.firstIndex = start.index;
        upload.indexCount = endIndex - start.index;

        // A batch has to lie in one piece. At position 500,000, a batch of 24,288 indices still
        // fits exactly, while 30,000 would pass 524,288 and go to position 0 instead.
        upload.discardIndices = m_gpuIndexPos + upload.indexCount > MaxBatchIndices;
        upload.startIndex = upload.discardIndices ? 0 : m_gpuIndexPos;
        upload.discardVertices = m_gpuVertexPos + upload.vertexCount > MaxBatchVertices;
        upload.baseVertex = upload.discardVertices ? 0 : m_gpuVertexPos;
        return upload;
    }

    void Renderer2DBatchBuffer::finishUpload(const Renderer2DBatchUpload& upload, bool copied)
    {
        if (copied)
        {
            // nextUpload changes nothing; the rings advance only here, so a batch that was not
            // copied leaves its space to the next one.
            m_gpuIndexPos = upload.startIndex + static_cast<uint32>(upload.indexCount);
            m_gpuVertexPos = upload.baseVertex + static_cast<uint32>(upload.vertexCount);
        }
        if (m_nextBatch < m_batchStarts.size())
        {
            ++m_nextBatch;
        }
    }

    void Renderer2DBatchBuffer::reset()
    {
        m_vertexCount = 0;
        m_indexCount = 0;
        m_batchVertexCount = 0;
        m_batchIndexCount = 0;
        m_nextBatch = 0;
        // One start remains because a reset command list begins with one upload command; both have
        // to be reset together.
        m_batchStarts.assign(1, {0, 0});
    }

    std::vector<uint32> Renderer2DBatchBuffer::QuadIndices()
    {
        std::vector<uint32> indices;
        indices.reserve(QuadCount * 6);
        for (uint32 k = 0; k < QuadCount; ++k)
        {
            const uint32 b = 4 * k;
            indices.insert(indices.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
        }
        return indices;
    }
}
