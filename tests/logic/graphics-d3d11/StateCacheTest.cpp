// The packed state words and the four state caches, against a device that counts what it is
// asked to create and bind.
#include <windows.h>
#include <d3d11.h>

#include "engine/graphics/d3d11/RenderState.hpp"
#include "engine/graphics/d3d11/StateCaches.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <thread>
#include <vector>

using namespace zarn;

namespace
{
    // A state object that only keeps its description and its reference count.
    template <class Interface, class Desc>
    class FakeState final : public Interface
    {
    public:
        // The count of references starts at 1, and that one belongs to whoever asked for the
        // object, as with a real Direct3D create call. The counter behind the pointer is written
        // again at the last release, so it has to outlive the object.
        FakeState(const Desc& desc, int* alive) : m_desc(desc), m_alive(alive) { ++*m_alive; }
        // The out pointer is cleared before the refusal, as COM requires of a failed query.
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
        ULONG STDMETHODCALLTYPE Release() override
        {
            // The new count is kept in a local because the member is gone after `delete this`, yet
            // the caller still gets the count back. The counting is plain, not interlocked, so a
            // state object must stay on one thread.
            const ULONG left = --m_refs;
            if (left == 0)
            {
                --*m_alive;
                delete this;
            }
            return left;
        }
        void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override { *device = nullptr; }
        HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
        // Hands back the description given at creation. This is how the tests read what a cache
        // made of a packed word.
        void STDMETHODCALLTYPE GetDesc(Desc* desc) override { *desc = m_desc; }

    private:
        Desc m_desc;
        int* m_alive;
        ULONG m_refs = 1;
    };

    // Counts creations and binds; `failCreates` makes the next creations fail.
    class CountingDevice final : public IStateDevice
    {
    public:
        template <class Interface, class Desc>
        long make(const Desc& desc, Interface** out, int& counter)
        {
            // Counted before the failure check, so a refused creation counts as an attempt too.
            // One failure followed by one success gives a counter of 2 but a single living object.
            ++counter;
            if (failCreates > 0)
            {
                // Each refusal uses up one failure, so a value of 1 fails the next creation and
                // lets the one after it through. The out pointer is left untouched on this path.
                --failCreates;
                return E_OUTOFMEMORY;
            }
            *out = new FakeState<Interface, Desc>(desc, &alive);
            return S_OK;
        }
        long createBlendState(const D3D11_BLEND_DESC& d, ID3D11BlendState** s) override { return make(d, s, blendCreates); }
        long createRasterizerState(const D3D11_RASTERIZER_DESC& d, ID3D11RasterizerState** s) override
        {
            return make(d, s, rasterizerCreates);
        }
        long createDepthStencilState(const D3D11_DEPTH_STENCIL_DESC& d, ID3D11DepthStencilState** s) override
        {
            return make(d, s, depthCreates);
        }
        long createSamplerState(const D3D11_SAMPLER_DESC& d, ID3D11SamplerState** s) override
        {
            return make(d, s, samplerCreates);
        }
        // The bind records hold bare pointers without a reference. They can be compared at any
        // time while the object lives, but may be read through only as long as the cache still
        // holds it.
        void bindBlendState(ID3D11BlendState* s) override { blendBinds.push_back(s); }
        void bindRasterizerState(ID3D11RasterizerState* s) override { rasterizerBinds.push_back(s); }
        void bindScissorRect(const RECT& r) override { scissors.push_back(r); }
        void bindDepthStencilState(ID3D11DepthStencilState* s, uint32 ref) override { depthBinds.push_back({ s, ref }); }
        void bindSampler(ShaderStage stage, uint32 slot, ID3D11SamplerState* s) override
        {
            samplerBinds.push_back({ stage, slot, s });
        }

        // State and reference value are kept together because Direct3D sets both in one call; a
        // new reference value alone therefore shows up as another record with the same state.
        struct DepthBind
        {
            ID3D11DepthStencilState* state;
            uint32 ref;
        };
        struct SamplerBind
        {
            ShaderStage stage;
            uint32 slot;
            ID3D11SamplerState* state;
        };

        // Living state objects, changed by the objects themselves through a pointer. The tests
        // declare the device before the cache, so the cache is destroyed first and its releases
        // still find this counter.
        int alive = 0;
        int failCreates = 0;
        int blendCreates = 0, rasterizerCreates = 0, depthCreates = 0, samplerCreates = 0;
        std::vector<ID3D11BlendState*> blendBinds;
        std::vector<ID3D11RasterizerState*> rasterizerBinds;
        std::vector<RECT> scissors;
        std::vector<DepthBind> depthBinds;
        std::vector<SamplerBind> samplerBinds;
    };

    // The description type appears only as the result and cannot be deduced, so callers name both
    // template arguments. The object must not have been released by its cache yet.
    template <class Object, class Desc>
    Desc DescOf(Object* object)
    {
        Desc desc{};
        object->GetDesc(&desc);
        return desc;
    }
}

TEST(RenderState, PresetWordsDecodeToTheirFields)
{
    // The fields hold Direct3D enumeration values unchanged: source 5 is SRC_ALPHA, destination 6
    // is INV_SRC_ALPHA and operation 1 is ADD. For alpha, 1 is ZERO and 2 is ONE. The blend cache
    // test reads the same factors back from the created description.
    const BlendState d = BlendState::Default;
    EXPECT_EQ(d.enable(), 1u);
    EXPECT_EQ(d.src(), 5u);
    EXPECT_EQ(d.dest(), 6u);
    EXPECT_EQ(d.op(), 1u);
    EXPECT_EQ(d.alphaToCoverage(), 0u);
    EXPECT_EQ(d.srcAlpha(), 1u);
    EXPECT_EQ(d.destAlpha(), 2u);
    EXPECT_EQ(d.opAlpha(), 1u);
    EXPECT_EQ(BlendState::Additive.dest(), 2u);       // ONE
    EXPECT_EQ(BlendState::Subtractive.op(), 3u);      // REV_SUBTRACT
    EXPECT_EQ(BlendState::Multiplicative2X.src(), 9u); // DEST_COLOR
    EXPECT_EQ(BlendState::Opaque.enable(), 0u);

    // Fill 3 is SOLID and 2 is WIREFRAME; cull 3 is BACK and 1 is NONE, again the Direct3D values.
    EXPECT_EQ(RasterizerState::SolidCullBack.fill(), 3u);
    EXPECT_EQ(RasterizerState::SolidCullBack.cull(), 3u);
    EXPECT_EQ(RasterizerState::WireframeCullNone.fill(), 2u);
    EXPECT_EQ(RasterizerState::WireframeCullNone.cull(), 1u);
    EXPECT_TRUE(RasterizerState::AntialiasedLine.antialiasedLine());
    EXPECT_FALSE(RasterizerState::SolidCullNone.antialiasedLine());

    const SamplerState s = SamplerState::WrapLinear;
    // Address mode 1 is WRAP, and filter 0x15 is linear for minification, magnification and mip
    // levels.
    EXPECT_EQ(s.addressU(), 1u);
    EXPECT_EQ(s.addressV(), 1u);
    EXPECT_EQ(s.addressW(), 1u);
    EXPECT_EQ(s.filter(), 0x15u);
    EXPECT_EQ(s.maxAnisotropy(), 16u);
    std::array<SamplerState, 8> slots{};
    SamplerState::DefaultArray(slots);
    for (const SamplerState& slot : slots)
        EXPECT_EQ(slot, SamplerState::WrapLinear);
}

TEST(RenderState, DepthStencilPresetsAreTheSameWordsFromAnyThread)
{
    // The last three words differ only in the digits at bits 12 and 24, which are 7, 8 and 3. The
    // 3 of preset 3 comes back as the REPLACE pass operation of both faces in the stencil
    // reference test.
    EXPECT_EQ(DepthStencilState::StencilPreset(0), 0x11811800u);
    EXPECT_EQ(DepthStencilState::StencilPreset(1), 0x17817811u);
    EXPECT_EQ(DepthStencilState::StencilPreset(2), 0x18818811u);
    EXPECT_EQ(DepthStencilState::StencilPreset(3), 0x13813811u);
    const DepthStencilState off = DepthStencilState::Preset(0);
    const DepthStencilState on = DepthStencilState::Preset(1);
    EXPECT_FALSE(off.depthEnable());
    // Comparison 8 is ALWAYS, while the 7 of the other preset is GREATER_EQUAL, so with depth on
    // the larger depth value wins.
    EXPECT_EQ(off.depthFunc(), 8u);
    EXPECT_TRUE(on.depthEnable());
    EXPECT_EQ(on.depthWriteMask(), 1u);
    EXPECT_EQ(on.depthFunc(), 7u);
    EXPECT_EQ(on.stencil, 0x11811800u);
    // The shift binds tighter than the mask: 0x17817811 >> 4 is 0x01781781, and its lowest digit
    // is 1.
    EXPECT_EQ(DepthStencilState::StencilPreset(1) >> 4 & 0xF, 1u) << "the mask flag of the stencil-on presets";

    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and nothing is
    // reallocated under it. The elements are read only after all the joins.
    std::vector<DepthStencilState> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = DepthStencilState::Preset(i % 2); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(seen[i], i % 2 ? on : off);
}

TEST(StateCache, BlendStateIsCreatedOncePerWordAndBoundOnlyWhenItChanges)
{
    CountingDevice device;
    {
        // The inner scope destroys the cache before the count of living objects is checked.
        D3D11BlendState cache;
        cache.init(&device);
        cache.set(BlendState::Default);
        cache.set(BlendState::Default);
        // The repeated word costs neither a creation nor a bind.
        EXPECT_EQ(device.blendCreates, 1);
        EXPECT_EQ(device.blendBinds.size(), 1u);

        cache.set(BlendState::Additive);
        cache.set(BlendState::Default);
        EXPECT_EQ(device.blendCreates, 2) << "A, B, A makes two objects";
        ASSERT_EQ(device.blendBinds.size(), 3u) << "and sends three binds";
        // Going back to the first word finds the stored object, so the bind repeats but the
        // creation does not. The cache skips a bind only for the word bound last, not for any word
        // seen before.
        EXPECT_EQ(device.blendBinds[0], device.blendBinds[2]);
        EXPECT_NE(device.blendBinds[0], device.blendBinds[1]);

        const auto desc = DescOf<ID3D11BlendState, D3D11_BLEND_DESC>(device.blendBinds[0]);
        EXPECT_TRUE(desc.RenderTarget[0].BlendEnable);
        EXPECT_EQ(desc.RenderTarget[0].SrcBlend, D3D11_BLEND_SRC_ALPHA);
        EXPECT_EQ(desc.RenderTarget[0].DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
        // With source factor ZERO and destination factor ONE, the added result is the alpha
        // already in the target, so drawing with this preset leaves it alone.
        EXPECT_EQ(desc.RenderTarget[0].SrcBlendAlpha, D3D11_BLEND_ZERO);
        EXPECT_EQ(desc.RenderTarget[0].DestBlendAlpha, D3D11_BLEND_ONE);
        EXPECT_EQ(desc.RenderTarget[0].RenderTargetWriteMask, 0x0F);
        EXPECT_FALSE(desc.RenderTarget[1].BlendEnable);
        // With independent blending off, Direct3D applies the first target's settings to all
        // targets, so the entries after it may stay disabled.
        EXPECT_FALSE(desc.IndependentBlendEnable);

        // The blend cache has no limit.
        for (uint32 i = 0; i < 1100; ++i)
            cache.set(BlendState{ 0x22082629u ^ (i << 16) });
        // Distinct values of i give distinct words under the exclusive or, hence 1100 objects. The
        // check is a lower bound because the presets set earlier are stored as well.
        EXPECT_GE(cache.objectCount(), 1100u);
    }
    EXPECT_EQ(device.alive, 0) << "the cache releases its objects";
}

TEST(StateCache, FirstRequestOfEveryCacheAndSlotReachesTheDevice)
{
    // The initial keys carry a zero enumeration that no caller passes; the nearest real words
    // still go through.
    CountingDevice device;
    // Each cache skips a word equal to the one it believes is bound. If its starting value matched
    // a real request, that first request would be dropped and the device would keep its own
    // default state.
    D3D11BlendState blend;
    D3D11RasterizerState rasterizer;
    D3D11DepthStencilState depth;
    D3D11SamplerState sampler;
    blend.init(&device);
    rasterizer.init(&device);
    depth.init(&device);
    sampler.init(&device);
    blend.set(BlendState{ 0x22082629 });
    rasterizer.set(RasterizerState::SolidCullNone);
    depth.set(DepthStencilState::Preset(0));
    for (uint32 slot = 0; slot < 8; ++slot)
    {
        sampler.setVS(slot, SamplerState::WrapLinear);
        sampler.setPS(slot, SamplerState::WrapLinear);
    }
    EXPECT_EQ(device.blendBinds.size(), 1u);
    EXPECT_EQ(device.rasterizerBinds.size(), 1u);
    EXPECT_EQ(device.depthBinds.size(), 1u);
    // Eight slots in two stages make sixteen binds, although the word is the same each time: what
    // is bound is remembered per slot, while objects are shared by word.
    EXPECT_EQ(device.samplerBinds.size(), 16u);
    EXPECT_EQ(device.samplerCreates, 1) << "one object serves all sixteen slots";
}

TEST(StateCache, RasterizerDescriptionsAndScissor)
{
    CountingDevice device;
    D3D11RasterizerState cache;
    cache.init(&device);
    // In 0x47 the low two bits are 3 and the next two are 1, matching the fill and cull values
    // expected below; in 0x2F both pairs are 3. The second member is the signed depth bias and
    // arrives unscaled.
    cache.set(RasterizerState{ 0x47, 0 });
    cache.set(RasterizerState{ 0x2F, -5 });
    ASSERT_EQ(device.rasterizerBinds.size(), 2u);
    const auto lines = DescOf<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>(device.rasterizerBinds[0]);
    EXPECT_EQ(lines.FillMode, 3);
    EXPECT_EQ(lines.CullMode, 1);
    EXPECT_TRUE(lines.AntialiasedLineEnable);
    EXPECT_FALSE(lines.MultisampleEnable);
    EXPECT_TRUE(lines.DepthClipEnable);
    const auto scissored = DescOf<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>(device.rasterizerBinds[1]);
    EXPECT_TRUE(scissored.ScissorEnable);
    EXPECT_EQ(scissored.CullMode, 3);
    EXPECT_TRUE(scissored.MultisampleEnable);
    EXPECT_FALSE(scissored.AntialiasedLineEnable);
    EXPECT_EQ(scissored.DepthBias, -5);

    // Sent on every call, as right and bottom edges.
    cache.setScissorRect(Rect(10, 20, 30, 40));
    cache.setScissorRect(Rect(10, 20, 30, 40));
    ASSERT_EQ(device.scissors.size(), 2u);
    EXPECT_EQ(device.scissors[0].left, 10);
    EXPECT_EQ(device.scissors[0].top, 20);
    // The rectangle is given as position and size, the device wants edges: 10 + 30 = 40 and 20 +
    // 40 = 60.
    EXPECT_EQ(device.scissors[0].right, 40);
    EXPECT_EQ(device.scissors[0].bottom, 60);
}

TEST(StateCache, SamplerLimitEmptiesTheCacheAndComparisonFilterIsSpecial)
{
    CountingDevice device;
    D3D11SamplerState cache;
    cache.init(&device);
    for (uint32 i = 0; i < 1024; ++i)
        cache.setPS(0, SamplerState{ 0x10150111, i });
    EXPECT_EQ(cache.objectCount(), 1024u);
    cache.setPS(0, SamplerState{ 0x10150111, 5000 });
    EXPECT_EQ(cache.objectCount(), 1u) << "the 1025th object empties the cache";
    // The 1024 older objects were really released, not just forgotten. Their pointers in the bind
    // records are dead from here on, so only binds made after this point are read through.
    EXPECT_EQ(device.alive, 1);

    // The two words differ in the filter, 0x94 against 0x95, and in the border colour. Only 0x94
    // gets the LESS_EQUAL comparison and the open level range; 0x95 keeps NEVER and a minimum
    // level of 0. Address digit 4 is BORDER.
    cache.setPS(1, SamplerState{ 0x01940444, 0xFFFFFFFF });
    cache.setPS(2, SamplerState{ 0x01950444, 0 });
    // Second from the end is the bind for slot 1; the last one, read further down, is for slot 2.
    const auto comparison = DescOf<ID3D11SamplerState, D3D11_SAMPLER_DESC>(device.samplerBinds.rbegin()[1].state);
    EXPECT_EQ(comparison.Filter, 0x94);
    EXPECT_EQ(comparison.AddressU, D3D11_TEXTURE_ADDRESS_BORDER);
    EXPECT_EQ(comparison.AddressV, D3D11_TEXTURE_ADDRESS_BORDER);
    EXPECT_EQ(comparison.AddressW, D3D11_TEXTURE_ADDRESS_BORDER);
    EXPECT_EQ(comparison.MaxAnisotropy, 1u);
    EXPECT_EQ(comparison.ComparisonFunc, D3D11_COMPARISON_LESS_EQUAL);
    EXPECT_EQ(comparison.MinLOD, -FLT_MAX);
    EXPECT_EQ(comparison.MaxLOD, FLT_MAX);
    for (float channel : comparison.BorderColor)
        EXPECT_EQ(channel, 1.0f);
    const auto linear = DescOf<ID3D11SamplerState, D3D11_SAMPLER_DESC>(device.samplerBinds.back().state);
    EXPECT_EQ(linear.ComparisonFunc, D3D11_COMPARISON_NEVER);
    EXPECT_EQ(linear.MinLOD, 0.0f);
}

TEST(StateCache, SamplerSlotsAndStagesAreTrackedApart)
{
    CountingDevice device;
    D3D11SamplerState cache;
    cache.init(&device);
    cache.setVS(0, SamplerState::ClampPoint);
    cache.setVS(1, SamplerState::WrapAniso);
    // These repeats alternate between two slots. A cache that remembered one last sampler for the
    // whole stage would bind again here.
    cache.setVS(0, SamplerState::ClampPoint);
    cache.setVS(1, SamplerState::WrapAniso);
    cache.setPS(0, SamplerState::ClampPoint);
    cache.setPS(0, SamplerState::ClampPoint);
    cache.setPS(8, SamplerState::MirrorLinear); // untracked slot: ignored
    ASSERT_EQ(device.samplerBinds.size(), 3u);
    EXPECT_EQ(device.samplerBinds[0].stage, ShaderStage::VS);
    EXPECT_EQ(device.samplerBinds[0].slot, 0u);
    EXPECT_EQ(device.samplerBinds[1].slot, 1u);
    EXPECT_EQ(device.samplerBinds[2].stage, ShaderStage::PS);
    EXPECT_EQ(device.samplerBinds[2].state, device.samplerBinds[0].state);
    // Two words were used on tracked slots. A third creation would mean that the ignored slot
    // still made an object.
    EXPECT_EQ(device.samplerCreates, 2);
}

TEST(StateCache, StencilReferenceWaitsForTheFirstBindAndRebindsAfterwards)
{
    CountingDevice device;
    D3D11DepthStencilState cache;
    cache.init(&device);
    cache.setStencilRef(0);
    cache.setStencilRef(7);
    EXPECT_TRUE(device.depthBinds.empty()) << "nothing bound yet: the value is only stored";

    const DepthStencilState stencilOn{ 0x00080000, DepthStencilState::StencilPreset(3) };
    cache.set(stencilOn);
    ASSERT_EQ(device.depthBinds.size(), 1u);
    // The first bind carries the latest stored value, 7, and the earlier 0 is never sent.
    EXPECT_EQ(device.depthBinds[0].ref, 7u);
    const auto desc = DescOf<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>(device.depthBinds[0].state);
    EXPECT_TRUE(desc.StencilEnable);
    EXPECT_EQ(desc.FrontFace.StencilFunc, D3D11_COMPARISON_ALWAYS);
    EXPECT_EQ(desc.FrontFace.StencilPassOp, D3D11_STENCIL_OP_REPLACE);
    EXPECT_EQ(desc.FrontFace.StencilFailOp, D3D11_STENCIL_OP_KEEP);
    EXPECT_EQ(desc.FrontFace.StencilDepthFailOp, D3D11_STENCIL_OP_KEEP);
    EXPECT_EQ(desc.BackFace.StencilPassOp, D3D11_STENCIL_OP_REPLACE);
    EXPECT_EQ(desc.StencilReadMask, 0xFF);
    EXPECT_EQ(desc.StencilWriteMask, 0xFF);
    EXPECT_EQ(desc.DepthFunc, D3D11_COMPARISON_ALWAYS);

    cache.setStencilRef(7);
    EXPECT_EQ(device.depthBinds.size(), 1u) << "the stored value sends nothing";
    cache.setStencilRef(9);
    ASSERT_EQ(device.depthBinds.size(), 2u);
    // The reference value is not part of the state object, so a new value binds the same object
    // again without a creation.
    EXPECT_EQ(device.depthBinds[1].state, device.depthBinds[0].state);
    EXPECT_EQ(device.depthBinds[1].ref, 9u);
    EXPECT_EQ(device.depthCreates, 1);
}

TEST(StateCache, FailedCreationBindsNothingAndIsTriedAgain)
{
    CountingDevice device;
    D3D11RasterizerState cache;
    cache.init(&device);
    device.failCreates = 1;
    cache.set(RasterizerState::SolidCullBack);
    EXPECT_TRUE(device.rasterizerBinds.empty());
    // The same word is set again on purpose. Had the cache noted it as bound despite the failure,
    // this call would be skipped and no state would ever reach the device.
    cache.set(RasterizerState::SolidCullBack);
    EXPECT_EQ(device.rasterizerCreates, 2);
    EXPECT_EQ(device.rasterizerBinds.size(), 1u);
    EXPECT_EQ(cache.objectCount(), 1u);
}

TEST(StateCache, KeysHashWithFnv1aOverAllBytes)
{
    // FNV-1a of the empty input is the offset basis; of "a" the published value.
    EXPECT_EQ(HashStateBytes("", 0), 2166136261u);
    EXPECT_EQ(HashStateBytes("a", 1), 0xE40C292Cu);
    // The keys differ in one byte only. Each FNV-1a step, an exclusive or and a multiplication by
    // an odd number, can be undone, so such a pair cannot collide and the check does not depend on
    // luck.
    const SamplerState a{ 0x10150111, 0 }, b{ 0x10150111, 1 };
    EXPECT_NE(StateHash{}(a), StateHash{}(b)) << "the border bytes take part";
}
