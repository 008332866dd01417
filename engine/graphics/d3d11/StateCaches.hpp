#pragma once
// The four render-state caches: each turns a packed word into a Direct3D 11 state object once,
// keeps it for reuse, and binds it only when it differs from the word bound last. They are the
// only code that sends blend, rasterizer, depth-stencil and sampler states to the context.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"

#include <unordered_map>

struct ID3D11BlendState;
struct ID3D11DepthStencilState;
struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11RasterizerState;
struct ID3D11SamplerState;
struct D3D11_BLEND_DESC;
struct D3D11_DEPTH_STENCIL_DESC;
struct D3D11_RASTERIZER_DESC;
struct D3D11_SAMPLER_DESC;
struct tagRECT;

namespace zarn
{
    // What the caches need of the device and the immediate context. Create calls return an
    // HRESULT and hand over one reference.
    class IStateDevice
    {
    public:
        virtual ~IStateDevice() = default;
        virtual long createBlendState(const D3D11_BLEND_DESC& desc, ID3D11BlendState** state) = 0;
        virtual long createRasterizerState(const D3D11_RASTERIZER_DESC& desc, ID3D11RasterizerState** state) = 0;
        virtual long createDepthStencilState(const D3D11_DEPTH_STENCIL_DESC& desc,
                                             ID3D11DepthStencilState** state) = 0;
        virtual long createSamplerState(const D3D11_SAMPLER_DESC& desc, ID3D11SamplerState** state) = 0;
        // OMSetBlendState with blend factor (0, 0, 0, 0) and sample mask 0xFFFFFFFF.
        virtual void bindBlendState(ID3D11BlendState* state) = 0;
        virtual void bindRasterizerState(ID3D11RasterizerState* state) = 0;
        virtual void bindScissorRect(const tagRECT& rect) = 0;
        virtual void bindDepthStencilState(ID3D11DepthStencilState* state, uint32 stencilRef) = 0;
        virtual void bindSampler(ShaderStage stage, uint32 slot, ID3D11SamplerState* state) = 0;
    };

    // The real device and immediate context, borrowed.
    class ContextStateDevice final : public IStateDevice
    {
    public:
        ContextStateDevice(ID3D11Device* device, ID3D11DeviceContext* context) : m_device(device), m_context(context) {}
        long createBlendState(const D3D11_BLEND_DESC& desc, ID3D11BlendState** state) override;
        long createRasterizerState(const D3D11_RASTERIZER_DESC& desc, ID3D11RasterizerState** state) override;
        long createDepthStencilState(const D3D11_DEPTH_STENCIL_DESC& desc, ID3D11DepthStencilState** state) override;
        long createSamplerState(const D3D11_SAMPLER_DESC& desc, ID3D11SamplerState** state) override;
        void bindBlendState(ID3D11BlendState* state) override;
        void bindRasterizerState(ID3D11RasterizerState* state) override;
        void bindScissorRect(const tagRECT& rect) override;
        void bindDepthStencilState(ID3D11DepthStencilState* state, uint32 stencilRef) override;
        void bindSampler(ShaderStage stage, uint32 slot, ID3D11SamplerState* state) override;

    private:
        ID3D11Device* m_device;
        ID3D11DeviceContext* m_context;
    };

    // The objects made so far, one reference each, by key. The rasterizer, depth-stencil and
    // sampler caches empty theirs when it reaches `limit`; the blend cache has none (limit 0).
    template <class Key, class Object>
    class StateObjectMap
    {
    public:
        explicit StateObjectMap(std::size_t limit) : m_limit(limit) {}
        ~StateObjectMap();
        StateObjectMap(const StateObjectMap&) = delete;
        StateObjectMap& operator=(const StateObjectMap&) = delete;

        Object* find(const Key& key) const;
        // Takes over the reference; empties the map first when it is full.
        void insert(const Key& key, Object* object);
        void releaseAll();
        std::size_t size() const { return m_objects.size(); }

    private:
        std::unordered_map<Key, Object*, StateHash> m_objects;
        std::size_t m_limit;
    };

    inline constexpr std::size_t StateCacheLimit = 1024;

    class D3D11BlendState
    {
    public:
        D3D11BlendState() : m_objects(0) {}
        void init(IStateDevice* device) { m_device = device; }
        void set(const BlendState& state);
        std::size_t objectCount() const { return m_objects.size(); }

    private:
        IStateDevice* m_device = nullptr;
        StateObjectMap<BlendState, ID3D11BlendState> m_objects;
        BlendState m_last{ 0x22082600 };
    };

    class D3D11RasterizerState
    {
    public:
        D3D11RasterizerState() : m_objects(StateCacheLimit) {}
        void init(IStateDevice* device) { m_device = device; }
        void set(const RasterizerState& state);
        // Sent on every call: left = x, top = y, right = x + w, bottom = y + h.
        void setScissorRect(const Rect& rect);
        std::size_t objectCount() const { return m_objects.size(); }

    private:
        IStateDevice* m_device = nullptr;
        StateObjectMap<RasterizerState, ID3D11RasterizerState> m_objects;
        RasterizerState m_last{ 0x0000000C, 0 };
    };

    class D3D11DepthStencilState
    {
    public:
        D3D11DepthStencilState() : m_objects(StateCacheLimit) {}
        void init(IStateDevice* device) { m_device = device; }
        void set(const DepthStencilState& state);
        // Stores a new reference and binds it with the last bound state; before any bind it is
        // only stored, for the next set.
        void setStencilRef(uint8 value);
        std::size_t objectCount() const { return m_objects.size(); }

    private:
        IStateDevice* m_device = nullptr;
        StateObjectMap<DepthStencilState, ID3D11DepthStencilState> m_objects;
        DepthStencilState m_last{ 0, 0x00108111 };
        uint8 m_stencilRef = 0;
    };

    class D3D11SamplerState
    {
    public:
        D3D11SamplerState();
        // Also sets every slot's last key to one no caller binds, so each slot's first set is sent.
        void init(IStateDevice* device);
        // Slots 0-7 only; a higher slot is ignored.
        void setVS(uint32 slot, const SamplerState& state) { set(ShaderStage::VS, slot, state); }
        void setPS(uint32 slot, const SamplerState& state) { set(ShaderStage::PS, slot, state); }
        std::size_t objectCount() const { return m_objects.size(); }

    private:
        void set(ShaderStage stage, uint32 slot, const SamplerState& state);

        IStateDevice* m_device = nullptr;
        StateObjectMap<SamplerState, ID3D11SamplerState> m_objects;
        SamplerState m_last[16]; // vertex slots 0-7, then pixel slots 0-7
    };
}
