#pragma once
// The frame's 2D vertices and indices on the CPU, split into batches that each
// fit the GPU buffers, and the plan of each batch's upload into the GPU rings.
// The device half (creating, mapping, binding the buffers) belongs to the
// renderer: it asks nextUpload() where a batch goes and reports back with
// finishUpload(). Main thread only.

#include <cstddef>
#include <vector>

#include "engine/foundation/Types.hpp"
#include "engine/graphics/renderer2d/Renderer2DTypes.hpp"

namespace zarn
{
    class Renderer2DCommandList;

    // Where the next batch's data goes in the GPU rings.
    struct Renderer2DBatchUpload
    {
        std::size_t firstVertex = 0; // in the CPU arrays
        std::size_t vertexCount = 0;
        std::size_t firstIndex = 0;
        std::size_t indexCount = 0;
        uint32 baseVertex = 0;  // gpu position of the first vertex
        uint32 startIndex = 0;  // gpu position of the first index
        bool discardVertices = false; // the vertex ring starts again at 0: map with DISCARD
        bool discardIndices = false;  // the same for the index ring
    };

    class Renderer2DBatchBuffer
    {
    public:
        static constexpr uint32 MaxBatchVertices = 65536;
        static constexpr uint32 MaxBatchIndices = 524288;
        static constexpr uint32 MaxFrameVertices = 4194304;
        static constexpr uint32 QuadCount = 10000;
        static constexpr std::size_t InitialVertices = 4096;
        static constexpr std::size_t InitialIndices = 8192;

        Renderer2DBatchBuffer();

        // Room for vertexCount vertices and indexCount indices in the current batch, or a new
        // one (recorded in commands). baseIndex is the batch's vertex count before this call:
        // the caller adds it to its local indices. False, with nothing reserved, when the
        // shape alone exceeds one batch or the frame would pass MaxFrameVertices.
        bool reserve(std::size_t vertexCount, std::size_t indexCount, Renderer2DCommandList& commands,
                     Vertex2D*& vertices, uint32*& indices, uint32& baseIndex);

        // The ring placement of batch nextBatch(); call once per UploadBatch command.
        Renderer2DBatchUpload nextUpload() const;

        // After the copy of upload: copied advances the ring positions; either way the batch
        // index moves on, so a failed copy skips only its own batch's draws.
        void finishUpload(const Renderer2DBatchUpload& upload, bool copied);

        // Clears the frame's counts; the arrays keep their size and the rings their positions.
        void reset();

        const Vertex2D* vertexData() const noexcept { return m_vertices.data(); }
        const uint32* indexData() const noexcept { return m_indices.data(); }
        std::size_t vertexCount() const noexcept { return m_vertexCount; }
        std::size_t indexCount() const noexcept { return m_indexCount; }
        std::size_t vertexCapacity() const noexcept { return m_vertices.size(); }
        std::size_t indexCapacity() const noexcept { return m_indices.size(); }
        uint32 batchVertexCount() const noexcept { return m_batchVertexCount; }
        uint32 batchIndexCount() const noexcept { return m_batchIndexCount; }
        std::size_t batchCount() const noexcept { return m_batchStarts.size(); }
        std::size_t nextBatch() const noexcept { return m_nextBatch; }
        uint32 gpuVertexPos() const noexcept { return m_gpuVertexPos; }
        uint32 gpuIndexPos() const noexcept { return m_gpuIndexPos; }

        // The 10,000-quad index list of the generated-quad draws: quad k is
        // 4k, 4k+1, 4k+2, 4k+2, 4k+1, 4k+3.
        static std::vector<uint32> QuadIndices();

    private:
        struct BatchStart
        {
            std::size_t vertex;
            std::size_t index;
        };

        std::vector<Vertex2D> m_vertices;
        std::vector<uint32> m_indices;
        uint32 m_gpuIndexPos = 0;
        uint32 m_gpuVertexPos = 0;
        std::size_t m_vertexCount = 0;
        std::size_t m_indexCount = 0;
        uint32 m_batchVertexCount = 0;
        uint32 m_batchIndexCount = 0;
        std::size_t m_nextBatch = 0;
        std::vector<BatchStart> m_batchStarts;
    };
}
