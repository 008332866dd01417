/*
 * Records per-instance matrices and colours on the CPU during a frame, then copies them batch by
 * batch into two GPU rings at replay. reserve hands out array space and, when a batch is full,
 * notes where the next one starts and puts an upload command in the list. upload takes the batches
 * in that same order, one per call, and returns the slot its draws start from. An instance's
 * matrix and colour share one index throughout, so a single ring position serves both rings.
 */
#include "engine/render3d/InstanceBuffer.hpp"

#include <cstring>

#include "engine/foundation/Log.hpp"
#include "engine/render3d/Renderer3DCommandList.hpp"

namespace zarn
{
    Microsoft::WRL::ComPtr<ID3D11Buffer> MakeDynamicBuffer(ID3D11Device* device, uint32 bytes, UINT binding)
    {
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = bytes;
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = binding;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        Microsoft::WRL::ComPtr<ID3D11Buffer> buffer;
        if (!device || FAILED(device->CreateBuffer(&desc, nullptr, &buffer)))
            return nullptr;
        return buffer;
    }

    InstanceBuffer::InstanceBuffer() : m_matrices(4096), m_colors(4096) {}

    bool InstanceBuffer::create(ID3D11Device* device)
    {
        m_matrixBuffer.Reset();
        m_colorBuffer.Reset();
        m_matrixBuffer = MakeDynamicBuffer(device, RingSize * sizeof(Mat4x4), D3D11_BIND_VERTEX_BUFFER);
        m_colorBuffer = MakeDynamicBuffer(device, RingSize * sizeof(Float4), D3D11_BIND_VERTEX_BUFFER);
        if (!m_matrixBuffer || !m_colorBuffer)
            return false;
        reset();
        return true;
    }

    // The returned pointers go straight into the CPU arrays, which a later call may reallocate, so
    // the caller must fill its n slots before reserving again.
    bool InstanceBuffer::reserve(uint32 n, Renderer3DCommandList& list, Mat4x4*& matrices, Float4*& colors)
    {
        // A batch is uploaded into the ring in one piece: a larger one would write past it.
        if (n > RingSize)
        {
            LogOnce(LogLevel::Error, 0x6120, L"InstanceBuffer: 一度に 65536 個を超えるインスタンスは記録できません。");
            return false;
        }
        const uint64 total = uint64(m_recorded) + n;
        if (total > MaxInstances)
            return false;
        GrowByDoubling(m_matrices, total);
        GrowByDoubling(m_colors, total);
        // A reservation is never split: with 65,000 in the batch, 1,000 more would make 66,000, so
        // a new batch starts at m_recorded and begins with those 1,000.
        if (uint64(m_inBatch) + n > RingSize)
        {
            m_batchStarts.push_back(m_recorded);
            m_inBatch = 0;
            list.pushUploadInstances();
        }
        matrices = m_matrices.data() + m_recorded;
        colors = m_colors.data() + m_recorded;
        m_recorded += n;
        m_inBatch += n;
        return true;
    }

    HRESULT InstanceBuffer::map(ID3D11DeviceContext* context, ID3D11Buffer* buffer, D3D11_MAP type,
                                D3D11_MAPPED_SUBRESOURCE& mapped) const
    {
        if (m_map)
            return m_map(context, buffer, type, mapped);
        if (!context || !buffer)
            return E_POINTER;
        return context->Map(buffer, 0, type, 0, &mapped);
    }

    void InstanceBuffer::unmap(ID3D11DeviceContext* context, ID3D11Buffer* buffer) const
    {
        // A test's map function may stand in for a context that does not exist.
        if (context && buffer)
            context->Unmap(buffer, 0);
    }

    InstanceUpload InstanceBuffer::upload(ID3D11DeviceContext* context)
    {
        const uint32 batch = m_batchIndex;
        if (batch >= m_batchStarts.size())
            return {};
        // Moves on whatever happens below, so the next batch's draws read the next batch.
        ++m_batchIndex;
        const uint32 start = m_batchStarts[batch];
        // The last batch has no successor, so it ends at m_recorded: starts {0, 65000} with 66,000
        // recorded give counts of 65,000 and 1,000.
        const uint32 end = batch + 1 < m_batchStarts.size() ? m_batchStarts[batch + 1] : m_recorded;
        const uint32 count = end - start;
        D3D11_MAP type = D3D11_MAP_WRITE_NO_OVERWRITE;
        // A no-overwrite map promises not to touch slots the GPU may still read, which holds while
        // writing moves forward. At position 65,000 a batch of 1,000 does not fit, so a discard
        // asks for fresh memory and writing restarts at slot 0.
        if (m_ringPosition + count > RingSize)
        {
            type = D3D11_MAP_WRITE_DISCARD;
            m_ringPosition = 0;
        }
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (FAILED(map(context, m_matrixBuffer.Get(), type, mapped)))
            return {};
        std::memcpy(static_cast<uint8*>(mapped.pData) + std::size_t(m_ringPosition) * sizeof(Mat4x4),
                    m_matrices.data() + start, std::size_t(count) * sizeof(Mat4x4));
        unmap(context, m_matrixBuffer.Get());
        if (FAILED(map(context, m_colorBuffer.Get(), type, mapped)))
            return {};
        std::memcpy(static_cast<uint8*>(mapped.pData) + std::size_t(m_ringPosition) * sizeof(Float4),
                    m_colors.data() + start, std::size_t(count) * sizeof(Float4));
        unmap(context, m_colorBuffer.Get());
        const uint32 first = m_ringPosition;
        m_ringPosition += count;
        return { first, true };
    }

    void InstanceBuffer::bind(ID3D11DeviceContext* context) const
    {
        // Slot 0 is cleared, so a vertex buffer meant for it must be bound after this call.
        ID3D11Buffer* const buffers[3] = { nullptr, m_matrixBuffer.Get(), m_colorBuffer.Get() };
        const UINT strides[3] = { 0, sizeof(Mat4x4), sizeof(Float4) };
        const UINT offsets[3] = { 0, 0, 0 };
        context->IASetVertexBuffers(0, 3, buffers, strides, offsets);
    }

    void InstanceBuffer::reset()
    {
        // m_ringPosition is left alone: the GPU may still be reading the last frame's slots, so
        // the next frame goes on behind them.
        m_recorded = 0;
        m_inBatch = 0;
        m_batchIndex = 0;
        // The first batch exists from the start; reserve announces only the later ones.
        m_batchStarts.assign(1, 0);
    }
}
