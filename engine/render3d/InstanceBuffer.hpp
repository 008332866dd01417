#pragma once
// Per-instance data of a 3D renderer: world matrices and colours recorded during the frame in
// CPU arrays, split into batches of at most 65,536 instances and uploaded at replay into two GPU
// rings of 65,536 slots (no-overwrite maps, discarding only when a batch does not fit).
// A back-end header: it brings in the Direct3D 11 declarations.

#include <d3d11.h>
#include <wrl/client.h>

#include <functional>
#include <vector>

#include "engine/foundation/Types.hpp"
#include "engine/render3d/Math3D.hpp"

namespace zarn
{
    class Renderer3DCommandList;

    // Doubles the array's size until it holds total elements (a frame's arrays only grow).
    template <class T>
    void GrowByDoubling(std::vector<T>& elements, uint64 total)
    {
        if (elements.size() >= total)
            return;
        std::size_t size = elements.empty() ? 1 : elements.size();
        while (size < total)
            size *= 2;
        elements.resize(size);
    }

    // A dynamic buffer of bytes the CPU writes, bound as binding (D3D11_BIND_...); null when refused.
    Microsoft::WRL::ComPtr<ID3D11Buffer> MakeDynamicBuffer(ID3D11Device* device, uint32 bytes, UINT binding);

    // Where a batch's draws read; ok is false when a map failed (the batch has no data on the GPU).
    struct InstanceUpload
    {
        uint32 startInstance = 0;
        bool ok = false;
    };

    class InstanceBuffer
    {
    public:
        static constexpr uint32 RingSize = 65536;
        static constexpr uint32 MaxInstances = 0x400000;

        using MapFunction = std::function<HRESULT(ID3D11DeviceContext* context, ID3D11Buffer* buffer, D3D11_MAP type,
                                                  D3D11_MAPPED_SUBRESOURCE& mapped)>;

        InstanceBuffer();

        // Makes both GPU rings (dropping old ones) and resets the frame counts; false when refused.
        bool create(ID3D11Device* device);
        // Room for n instances: false (nothing recorded) beyond MaxInstances in a frame or when n
        // alone exceeds RingSize (logged). A batch that would pass 65,536 instances starts a new
        // one, announced in list.
        bool reserve(uint32 n, Renderer3DCommandList& list, Mat4x4*& matrices, Float4*& colors);
        // The next batch into the rings. The batch index moves on even when a map fails.
        InstanceUpload upload(ID3D11DeviceContext* context);
        void bind(ID3D11DeviceContext* context) const;
        void reset();
        bool isEmpty() const { return m_recorded == 0; }

        // Tests replace the context's Map to make a map fail; an empty function restores it.
        void setMapFunction(MapFunction map) { m_map = std::move(map); }

        uint32 recorded() const { return m_recorded; }
        uint32 ringPosition() const { return m_ringPosition; }
        uint32 batchIndex() const { return m_batchIndex; }
        const std::vector<uint32>& batchStarts() const { return m_batchStarts; }
        const std::vector<Mat4x4>& matrices() const { return m_matrices; }
        const std::vector<Float4>& colors() const { return m_colors; }

    private:
        HRESULT map(ID3D11DeviceContext* context, ID3D11Buffer* buffer, D3D11_MAP type,
                    D3D11_MAPPED_SUBRESOURCE& mapped) const;
        void unmap(ID3D11DeviceContext* context, ID3D11Buffer* buffer) const;

        Microsoft::WRL::ComPtr<ID3D11Buffer> m_matrixBuffer;
        Microsoft::WRL::ComPtr<ID3D11Buffer> m_colorBuffer;
        std::vector<Mat4x4> m_matrices;
        std::vector<Float4> m_colors;
        uint32 m_ringPosition = 0;
        uint32 m_recorded = 0;
        uint32 m_inBatch = 0;
        uint32 m_batchIndex = 0;
        std::vector<uint32> m_batchStarts{ 0 };
        MapFunction m_map;
    };
}
