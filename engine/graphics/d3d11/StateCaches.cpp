// The state caches: descriptions built from the packed words, created once, bound when changed.
#include <windows.h>
#include <d3d11.h>

#include "engine/graphics/d3d11/StateCaches.hpp"

#include <cfloat>

namespace zarn
{
    namespace
    {
        // The fields of the packed word are cast straight to the Direct3D enums, so the packing
        // has to hold Direct3D's own numbers; the same goes for the three builders below.
        D3D11_BLEND_DESC BlendDesc(const BlendState& s)
        {
            D3D11_BLEND_DESC desc{};
            desc.AlphaToCoverageEnable = s.alphaToCoverage() != 0;
            // With independent blending off, Direct3D applies entry 0 to all render targets, so
            // the other entries can stay zeroed.
            desc.IndependentBlendEnable = FALSE;
            D3D11_RENDER_TARGET_BLEND_DESC& rt = desc.RenderTarget[0];
            rt.BlendEnable = s.enable() != 0;
            rt.SrcBlend = static_cast<D3D11_BLEND>(s.src());
            rt.DestBlend = static_cast<D3D11_BLEND>(s.dest());
            rt.BlendOp = static_cast<D3D11_BLEND_OP>(s.op());
            rt.SrcBlendAlpha = static_cast<D3D11_BLEND>(s.srcAlpha());
            rt.DestBlendAlpha = static_cast<D3D11_BLEND>(s.destAlpha());
            rt.BlendOpAlpha = static_cast<D3D11_BLEND_OP>(s.opAlpha());
            rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
            return desc;
        }

        D3D11_RASTERIZER_DESC RasterizerDesc(const RasterizerState& s)
        {
            D3D11_RASTERIZER_DESC desc{};
            desc.FillMode = static_cast<D3D11_FILL_MODE>(s.fill());
            desc.CullMode = static_cast<D3D11_CULL_MODE>(s.cull());
            desc.FrontCounterClockwise = s.frontCounterClockwise();
            desc.DepthBias = s.depthBias;
            desc.DepthBiasClamp = 0.0f;
            desc.SlopeScaledDepthBias = 0.0f;
            desc.DepthClipEnable = TRUE;
            // The rectangle sent by setScissorRect clips only while a state with this flag is
            // bound.
            desc.ScissorEnable = s.scissorEnable();
            // Direct3D honours AntialiasedLineEnable only while MultisampleEnable is false, so one
            // flag drives the two in opposite directions.
            desc.MultisampleEnable = !s.antialiasedLine();
            desc.AntialiasedLineEnable = s.antialiasedLine();
            return desc;
        }

        D3D11_DEPTH_STENCIL_DESC DepthStencilDesc(const DepthStencilState& s)
        {
            D3D11_DEPTH_STENCIL_DESC desc{};
            desc.DepthEnable = s.depthEnable();
            desc.DepthWriteMask = static_cast<D3D11_DEPTH_WRITE_MASK>(s.depthWriteMask());
            desc.DepthFunc = static_cast<D3D11_COMPARISON_FUNC>(s.depthFunc());
            desc.StencilEnable = s.stencilEnable();
            // Full masks let the stencil test and the stencil writes use all eight bits, the same
            // width as the reference value kept by the cache.
            desc.StencilReadMask = 0xFF;
            desc.StencilWriteMask = 0xFF;
            desc.FrontFace.StencilFunc = static_cast<D3D11_COMPARISON_FUNC>(s.frontFunc());
            desc.FrontFace.StencilPassOp = static_cast<D3D11_STENCIL_OP>(s.frontPassOp());
            desc.FrontFace.StencilFailOp = static_cast<D3D11_STENCIL_OP>(s.frontFailOp());
            // A pixel that passes the stencil test but fails the depth test leaves the stencil
            // value as it was, here and for the back face.
            desc.FrontFace.StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
            desc.BackFace.StencilFunc = static_cast<D3D11_COMPARISON_FUNC>(s.backFunc());
            desc.BackFace.StencilPassOp = static_cast<D3D11_STENCIL_OP>(s.backPassOp());
            desc.BackFace.StencilFailOp = static_cast<D3D11_STENCIL_OP>(s.backFailOp());
            desc.BackFace.StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
            return desc;
        }

        // Comparison with linear minification and magnification and point mip.
        constexpr uint32 ComparisonLinearFilter = 0x94;

        D3D11_SAMPLER_DESC SamplerDesc(const SamplerState& s)
        {
            D3D11_SAMPLER_DESC desc{};
            desc.Filter = static_cast<D3D11_FILTER>(s.filter());
            desc.AddressU = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(s.addressU());
            desc.AddressV = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(s.addressV());
            desc.AddressW = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(s.addressW());
            desc.MipLODBias = 0.0f;
            desc.MaxAnisotropy = s.maxAnisotropy();
            // Unpacks the border colour from the lowest byte up, in the order red, green, blue,
            // alpha: 0xFF000080 gives 128 / 255, about 0.5, for red, 0 for green and blue, and 1
            // for alpha.
            for (int i = 0; i < 4; ++i)
                desc.BorderColor[i] = static_cast<float>((s.border >> (8 * i)) & 0xFF) / 255.0f;
            desc.MaxLOD = FLT_MAX;
            // Only this one filter value gets a working comparison. A further comparison filter
            // has to be added to this test, since with NEVER its comparisons would all fail.
            const bool comparison = s.filter() == ComparisonLinearFilter;
            desc.ComparisonFunc = comparison ? D3D11_COMPARISON_LESS_EQUAL : D3D11_COMPARISON_NEVER;
            // Ordinary samplers are clamped at the most detailed mip level, 0; the comparison
            // sampler has no lower bound.
            desc.MinLOD = comparison ? -FLT_MAX : 0.0f;
            return desc;
        }

        // The object for key: from the map, or created and kept; null when creation failed.
        template <class Key, class Object, class Create>
        Object* Obtain(StateObjectMap<Key, Object>& objects, const Key& key, Create create)
        {
            // Returns a borrowed pointer in both cases: the map keeps the reference, and callers
            // must not release it.
            if (Object* found = objects.find(key))
                return found;
            Object* made = nullptr;
            // A failure is not remembered, so the next request for the same key tries to create
            // the object again.
            if (FAILED(create(&made)) || !made)
                return nullptr;
            objects.insert(key, made);
            return made;
        }
    }

    // HRESULT is a long, so the result passes through unchanged and Obtain can test it with
    // FAILED.
    long ContextStateDevice::createBlendState(const D3D11_BLEND_DESC& desc, ID3D11BlendState** state)
    {
        return m_device->CreateBlendState(&desc, state);
    }

    long ContextStateDevice::createRasterizerState(const D3D11_RASTERIZER_DESC& desc, ID3D11RasterizerState** state)
    {
        return m_device->CreateRasterizerState(&desc, state);
    }

    long ContextStateDevice::createDepthStencilState(const D3D11_DEPTH_STENCIL_DESC& desc,
                                                     ID3D11DepthStencilState** state)
    {
        return m_device->CreateDepthStencilState(&desc, state);
    }

    long ContextStateDevice::createSamplerState(const D3D11_SAMPLER_DESC& desc, ID3D11SamplerState** state)
    {
        return m_device->CreateSamplerState(&desc, state);
    }

    void ContextStateDevice::bindBlendState(ID3D11BlendState* state)
    {
        // The factor and the sample mask are the same for every bind, which is why the blend cache
        // can compare the packed word alone.
        const float factor[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        m_context->OMSetBlendState(state, factor, 0xFFFFFFFF);
    }

    void ContextStateDevice::bindRasterizerState(ID3D11RasterizerState* state) { m_context->RSSetState(state); }

    void ContextStateDevice::bindScissorRect(const tagRECT& rect) { m_context->RSSetScissorRects(1, &rect); }

    void ContextStateDevice::bindDepthStencilState(ID3D11DepthStencilState* state, uint32 stencilRef)
    {
        m_context->OMSetDepthStencilState(state, stencilRef);
    }

    void ContextStateDevice::bindSampler(ShaderStage stage, uint32 slot, ID3D11SamplerState* state)
    {
        // Every stage other than VS goes to the pixel shader, matching the way
        // D3D11SamplerState::set picks its half of the last keys.
        if (stage == ShaderStage::VS)
            m_context->VSSetSamplers(slot, 1, &state);
        else
            m_context->PSSetSamplers(slot, 1, &state);
    }

    template <class Key, class Object>
    StateObjectMap<Key, Object>::~StateObjectMap()
    {
        // Gives back the one reference held per entry, so the map has to be destroyed while the
        // Direct3D objects may still be released.
        releaseAll();
    }

    template <class Key, class Object>
    Object* StateObjectMap<Key, Object>::find(const Key& key) const
    {
        const auto it = m_objects.find(key);
        return it == m_objects.end() ? nullptr : it->second;
    }

    template <class Key, class Object>
    void StateObjectMap<Key, Object>::insert(const Key& key, Object* object)
    {
        // Objects still bound stay valid through the context's own reference.
        if (m_limit != 0 && m_objects.size() >= m_limit)
            releaseAll();
        // The key must not be in the map yet: emplace keeps an existing entry, and the new
        // reference would then have no owner. Obtain ensures this by calling find first. Since the
        // limit is tested before adding, the new object survives the emptying: with a limit of
        // 1024, the 1025th object ends up alone in the map.
        m_objects.emplace(key, object);
    }

    template <class Key, class Object>
    void StateObjectMap<Key, Object>::releaseAll()
    {
        for (auto& entry : m_objects)
            entry.second->Release();
        m_objects.clear();
    }

    // The member templates are defined in this source file, where the Direct3D types are complete
    // and Release can be called. Other sources only link to these four instances, so a new pair of
    // key and object needs its own line here.
    template class StateObjectMap<BlendState, ID3D11BlendState>;
    template class StateObjectMap<RasterizerState, ID3D11RasterizerState>;
    template class StateObjectMap<DepthStencilState, ID3D11DepthStencilState>;
    template class StateObjectMap<SamplerState, ID3D11SamplerState>;

    // Follows the order shared by all four caches: compare with the last key, find or create the
    // object, bind it, and only then remember the key.
    void D3D11BlendState::set(const BlendState& state)
    {
        if (state == m_last || !m_device)
            return;
        ID3D11BlendState* object = Obtain(m_objects, state, [&](ID3D11BlendState** out) {
            return m_device->createBlendState(BlendDesc(state), out);
        });
        // When creation fails, the state bound before stays in place and m_last still describes
        // it, so a repeated call is not mistaken for a redundant one.
        if (!object)
            return;
        m_device->bindBlendState(object);
        m_last = state;
    }

    void D3D11RasterizerState::set(const RasterizerState& state)
    {
        // Without a device the call leaves m_last untouched, so the same state is still sent once
        // init has supplied one.
        if (state == m_last || !m_device)
            return;
        ID3D11RasterizerState* object = Obtain(m_objects, state, [&](ID3D11RasterizerState** out) {
            return m_device->createRasterizerState(RasterizerDesc(state), out);
        });
        if (!object)
            return;
        m_device->bindRasterizerState(object);
        m_last = state;
    }

    void D3D11RasterizerState::setScissorRect(const Rect& rect)
    {
        if (!m_device)
            return;
        // Direct3D wants edges instead of a size: x 10, y 20, w 100, h 50 becomes left 10, top 20,
        // right 110, bottom 70.
        const RECT r{ rect.x, rect.y, rect.x + rect.w, rect.y + rect.h };
        m_device->bindScissorRect(r);
    }

    void D3D11DepthStencilState::set(const DepthStencilState& state)
    {
        if (state == m_last || !m_device)
            return;
        ID3D11DepthStencilState* object = Obtain(m_objects, state, [&](ID3D11DepthStencilState** out) {
            return m_device->createDepthStencilState(DepthStencilDesc(state), out);
        });
        if (!object)
            return;
        // The reference value travels with the state, so one stored before the first bind reaches
        // the context here. Comparing only the state above is enough, because setStencilRef
        // rebinds by itself when the value changes.
        m_device->bindDepthStencilState(object, m_stencilRef);
        m_last = state;
    }

    void D3D11DepthStencilState::setStencilRef(uint8 value)
    {
        if (value == m_stencilRef)
            return;
        // Stored before the lookup, so the value is kept even when there is nothing to bind yet.
        // After a successful set, m_last is sure to be in the map: an insert that empties the map
        // adds the new key, which then becomes m_last.
        m_stencilRef = value;
        // The initial key is never in the map: before the first bind the value waits for set.
        if (ID3D11DepthStencilState* object = m_objects.find(m_last); object && m_device)
            m_device->bindDepthStencilState(object, m_stencilRef);
    }

    D3D11SamplerState::D3D11SamplerState() : m_objects(StateCacheLimit)
    {
        // These values last only until init replaces them; before that, set returns early for want
        // of a device.
        for (SamplerState& last : m_last)
            last = SamplerState::WrapLinear;
    }

    void D3D11SamplerState::init(IStateDevice* device)
    {
        m_device = device;
        // If the constructor's WrapLinear were left here, a first request for WrapLinear would
        // look redundant and the slot would never receive its sampler.
        for (SamplerState& last : m_last)
            last = SamplerState{ 0x10000000, 0 };
    }

    void D3D11SamplerState::set(ShaderStage stage, uint32 slot, const SamplerState& state)
    {
        // The slot is checked before it is used as an index. A vertex slot of 9 would otherwise
        // land on entry 9, which belongs to pixel slot 1.
        if (slot >= 8 || !m_device)
            return;
        // Vertex slot 3 uses entry 3 and pixel slot 3 uses entry 11. The slots share one object
        // map but remember their last keys separately, so the same sampler is created once and
        // still bound to each slot that asks for it.
        SamplerState& last = m_last[(stage == ShaderStage::VS ? 0 : 8) + slot];
        if (state == last)
            return;
        ID3D11SamplerState* object = Obtain(m_objects, state, [&](ID3D11SamplerState** out) {
            return m_device->createSamplerState(SamplerDesc(state), out);
        });
        if (!object)
            return;
        m_device->bindSampler(stage, slot, object);
        // Writes through the reference into m_last, and only after the bind, so a failed creation
        // leaves this slot's key as it was.
        last = state;
    }
}
