#pragma once
// The device half of the 2D batches: the vertex and index rings every batch is uploaded into,
// and the fixed index list of generated quads. A back-end header: it brings in the Direct3D 11
// declarations, so only the graphics back end includes it. Main thread only.

#include <d3d11.h>
#include <wrl/client.h>

#include <functional>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class Renderer2DBatchBuffer;

    // Where the draws of the uploaded batch read; ok is false when a map failed, and then
    // the batch's draws must not run (the rings hold other data).
    struct Renderer2DUploadResult
    {
        int32 baseVertex = 0;
        uint32 startIndex = 0;
        bool ok = true;
    };

    class Renderer2DGpuBuffers
    {
    public:
        // Maps one of the rings; the default is the context's Map. Tests replace it to make a
        // map fail.
        using MapFunction = std::function<HRESULT(ID3D11DeviceContext* context, ID3D11Buffer* buffer, D3D11_MAP type,
                                                  D3D11_MAPPED_SUBRESOURCE& mapped)>;

        // The vertex ring (65,536 vertices), the index ring (524,288 indices) and the quad
        // index buffer; false as soon as one cannot be made.
        bool createBuffers(ID3D11Device* device);

        // The vertex ring in slot 0 (stride 20), nothing in slots 1 and 2, the index ring.
        void bindBuffers(ID3D11DeviceContext* context) const;
        // The quad index buffer alone: generated quads read no vertices.
        void bindQuadIndexBuffer(ID3D11DeviceContext* context) const;

        // Copies the next batch of batches into the rings: DISCARD when it does not fit behind
        // the data there, NO_OVERWRITE otherwise. The batch index moves on even after a failed map.
        Renderer2DUploadResult uploadNextBatch(ID3D11DeviceContext* context, Renderer2DBatchBuffer& batches);

        void setMapFunction(MapFunction map) { m_map = std::move(map); }

        ID3D11Buffer* vertexBuffer() const noexcept { return m_vertexBuffer.Get(); }
        ID3D11Buffer* indexBuffer() const noexcept { return m_indexBuffer.Get(); }

    private:
        HRESULT map(ID3D11DeviceContext* context, ID3D11Buffer* buffer, D3D11_MAP type,
                    D3D11_MAPPED_SUBRESOURCE& mapped) const;

        Microsoft::WRL::ComPtr<ID3D11Buffer> m_vertexBuffer;
        Microsoft::WRL::ComPtr<ID3D11Buffer> m_indexBuffer;
        Microsoft::WRL::ComPtr<ID3D11Buffer> m_quadIndexBuffer;
        MapFunction m_map;
    };
}
