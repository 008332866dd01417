#pragma once
// The mesh component (registry slot 42): GPU vertex and 32-bit index buffers by id, with the
// 3 x 3 x 3 null box under id 0. Main thread only.

#include <vector>

#include "engine/foundation/Types.hpp"
#include "engine/render3d/MeshData.hpp"

namespace zarn
{
    class IZarnetMesh
    {
    public:
        virtual ~IZarnetMesh() = default;
        // Takes the device and context and builds the null box; false (logged) when it cannot.
        virtual bool init() = 0;
        // A new id, or 0 (logged) for empty data, data too large for a buffer or a refused buffer.
        virtual uint32 create(const MeshData& data, bool dynamic) = 0;
        // Id 0 is ignored; any other id is erased and counted as a released asset.
        virtual void release(uint32 id) = 0;
        // An id without a record answers 0 or the empty box.
        virtual uint32 vertexCount(uint32 id) = 0;
        virtual uint32 indexCount(uint32 id) = 0;
        virtual OrientedBox boundingBox(uint32 id) = 0;
        // Rewrites a dynamic mesh whole; false for an immutable mesh, another count or a failed map.
        // The buffer is mapped with discard, which never waits for the GPU: wait changes nothing.
        virtual bool updateIndices(uint32 id, const std::vector<uint32>& indices, bool wait) = 0;
        virtual bool updateVertices(uint32 id, const std::vector<MeshVertex>& vertices, bool wait) = 0;
        // The mesh's buffers on the immediate context for the next indexed draw.
        virtual void bind(uint32 id) = 0;
    };

    // Whether a mesh of these counts fits Direct3D 11's buffers: the byte widths are measured
    // without wrapping and must stay within the size every device accepts.
    bool MeshFitsInBuffers(uint64 vertexCount, uint64 indexCount);
}
