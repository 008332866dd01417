#pragma once
// The forward renderer's line vertices and indices: recorded during the frame in CPU arrays, split
// into batches that fit the GPU rings (16,384 vertices, 131,072 indices) and uploaded at replay
// with no-overwrite maps, discarding only when a batch does not fit.
// A back-end header: it brings in the Direct3D 11 declarations.

#include <d3d11.h>
#include <wrl/client.h>

#include <vector>

#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/render3d/Math3D.hpp"

namespace zarn
{
    class ForwardCommandList;

    struct LineVertex
    {
        Float3 position;
        Color color;
    };
    static_assert(sizeof(LineVertex) == 16);

    // Where a batch's line draws read.
    struct LineUpload
    {
        uint32 baseVertex = 0;
        uint32 startIndex = 0;
    };

    class LineBuffer
    {
    public:
        static constexpr uint32 VertexRingSize = 16384;
        static constexpr uint32 IndexRingSize = 131072;
        static constexpr uint32 MaxVertices = 0x400000;

        LineBuffer();

        // Makes both GPU rings (dropping old ones) and resets the frame counts; false when refused.
        bool create(ID3D11Device* device);
        // Room for v vertices and i indices (i at most IndexRingSize): false (nothing recorded)
        // beyond MaxVertices in a frame. base: the batch-relative number of the first new vertex.
        // A batch that would overflow a ring starts a new one, announced in list.
        bool reserve(uint32 v, uint32 i, ForwardCommandList& list, LineVertex*& vertices, uint32*& indices, uint32& base);
        // The next batch into the rings; {0, 0} when a map fails.
        LineUpload upload(ID3D11DeviceContext* context);
        void bind(ID3D11DeviceContext* context) const;
        void reset();
        bool isEmpty() const { return m_recordedVertices == 0; }

        uint32 recordedVertices() const { return m_recordedVertices; }
        uint32 recordedIndices() const { return m_recordedIndices; }
        const std::vector<LineVertex>& vertices() const { return m_vertices; }
        const std::vector<uint32>& indices() const { return m_indices; }

    private:
        struct BatchStart
        {
            uint32 vertex = 0;
            uint32 index = 0;
        };

        Microsoft::WRL::ComPtr<ID3D11Buffer> m_vertexBuffer;
        Microsoft::WRL::ComPtr<ID3D11Buffer> m_indexBuffer;
        std::vector<LineVertex> m_vertices;
        std::vector<uint32> m_indices;
        uint32 m_indexRing = 0;
        uint32 m_vertexRing = 0;
        uint32 m_recordedVertices = 0;
        uint32 m_recordedIndices = 0;
        uint32 m_batchVertices = 0;
        uint32 m_batchIndices = 0;
        uint32 m_batchIndex = 0;
        std::vector<BatchStart> m_batchStarts{ BatchStart{} };
    };
}
