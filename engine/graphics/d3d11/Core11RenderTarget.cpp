// The frame's targets as entries of the texture component: made in a fixed order, released
// and rebuilt under the same ids around a swap-chain resize, and bound per pass.
#include <windows.h>
#include <d3d11.h>

#include "engine/graphics/d3d11/Core11RenderTarget.hpp"

#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zarn
{
    namespace
    {
        constexpr TextureFormat ColourFormat = TextureFormat::R8G8B8A8_Unorm;
        constexpr TextureFormat ColourSRGBFormat = TextureFormat::R8G8B8A8_Unorm_SRGB;
        constexpr TextureFormat FloatFormat = TextureFormat::R32_Float;
        constexpr TextureFormat HalfFormat = TextureFormat::R16G16B16A16_Float;
        constexpr TextureFormat DepthFormat = TextureFormat::D32_Float_S8X24_Uint;
        // The shadow map's storage is typeless because one texture serves two views:
        // D24_Unorm_S8_Uint writes it as a depth target, and R24_Unorm_X8_Typeless lets a shader
        // read the same 24 depth bits.
        constexpr TextureFormat ShadowStorageFormat = TextureFormat::R24G8_Typeless;
        constexpr TextureFormat ShadowDepthViewFormat = TextureFormat::D24_Unorm_S8_Uint;
        constexpr TextureFormat ShadowShaderViewFormat = TextureFormat::R24_Unorm_X8_Typeless;
        const MSAASetting SingleSample{};

        bool SameSize(const Size& a, const Size& b) { return a.width == b.width && a.height == b.height; }
    }

    // The device and context pointers are copied here, so the device must have been created first.
    // The MSAA setting is kept by reference: it must outlive this object, and a change to it takes
    // effect at the next create() or resize(). Without an engine the texture component is null,
    // and create() and resize() then return false.
    Core11RenderTarget::Core11RenderTarget(const Core11Device& device, const MSAASetting& msaa)
        : m_device(device.device()), m_context(device.context()), m_textures(g_engine ? g_engine->texture : nullptr),
          m_msaa(msaa)
    {
    }

    // The handles drop their ids as the members go (see the member list).
    Core11RenderTarget::~Core11RenderTarget() = default;

    bool Core11RenderTarget::create(const Size& size)
    {
        if (!m_textures)
            return false;
        // Set before the targets are made, because lightingSize() works from m_size.
        m_size = size;
        // One copy serves the scene, its depth-stencil and the recorded count. Direct3D needs
        // equal sample counts in a colour target and a depth-stencil bound together, as
        // bindSceneDepth() does.
        const MSAASetting msaa = m_msaa;
        m_sceneSampleCount = msaa.sampleCount;
        // Each creation that made nothing has been logged by the texture component.
        m_backBuffer = SwapChainTexture(m_textures->createBackBuffer());
        if (m_backBuffer.isEmpty())
            return false;
        m_scene = RenderTexture(size, ColourFormat, msaa);
        if (m_scene.isEmpty())
            return false;
        m_sceneDepthStencil = DepthStencilTexture(m_textures->createDepthStencil(size, DepthFormat, msaa));
        if (m_sceneDepthStencil.isEmpty())
            return false;
        // The pairs hold pointers to the members, so the assignment in the loop fills the members
        // themselves and a failure leaves the later ones empty.
        for (auto [target, format] : { std::pair{ &m_gBuffer0, ColourSRGBFormat }, std::pair{ &m_gBuffer1, FloatFormat },
                                       std::pair{ &m_gBuffer2, HalfFormat } })
        {
            *target = RenderTexture(size, format, SingleSample);
            if (target->isEmpty())
                return false;
        }
        m_lightAccumulation = RenderTexture(lightingSize(), HalfFormat, SingleSample);
        if (m_lightAccumulation.isEmpty())
            return false;
        m_composite3D = RenderTexture(size, ColourSRGBFormat, SingleSample);
        if (m_composite3D.isEmpty())
            return false;
        m_depth3D = DepthStencilTexture(m_textures->createDepthStencil(size, DepthFormat, SingleSample));
        if (m_depth3D.isEmpty())
            return false;
        // The shadow map has its own fixed size instead of the window's, which is why
        // releaseTargets() and resize() leave it alone.
        m_shadowMap = ShadowTexture(m_textures->createShadowDepth(m_shadowSize, ShadowStorageFormat,
                                                                  ShadowDepthViewFormat, ShadowShaderViewFormat));
        if (m_shadowMap.isEmpty())
            return false;
        setViewport(0, 0, size.width, size.height);
        return true;
    }

    void Core11RenderTarget::releaseTargets()
    {
        if (!m_textures)
            return;
        // An empty handle is the null texture, which must stay.
        const auto unload = [this](const Texture& t) {
            if (!t.isEmpty())
                m_textures->unload(t.id());
        };
        // Only targets that resize() rebuilds are unloaded. The post-effect source also follows
        // the window, but bindPostEffectSource() compares its size at the next use and rebuilds it
        // there.
        unload(m_depth3D);
        unload(m_composite3D);
        unload(m_lightAccumulation);
        unload(m_gBuffer2);
        unload(m_gBuffer1);
        unload(m_gBuffer0);
        unload(m_backBuffer);
        unload(m_scene);
        unload(m_sceneDepthStencil);
    }

    bool Core11RenderTarget::resize(const Size& size)
    {
        if (!m_textures)
            return false;
        m_size = size;
        const MSAASetting msaa = m_msaa;
        m_sceneSampleCount = msaa.sampleCount;
        // A target that was never made (a failed start) has no id to keep: the set stays unusable.
        const auto colour = [&](const RenderTexture& t, const Size& s, TextureFormat format, const MSAASetting& m) {
            return !t.isEmpty() && m_textures->resizeRenderTexture(t.id(), s, format, m);
        };
        const auto depth = [&](const DepthStencilTexture& t, const MSAASetting& m) {
            return !t.isEmpty() && m_textures->resizeDepthStencil(t.id(), size, DepthFormat, m);
        };
        // The chain stops at the first failure, so later targets stay unloaded and neither the
        // clears nor the viewport are set up, although m_size already holds the new size. The
        // light target gets its size from lightingSize(), which needs that new m_size.
        if (m_backBuffer.isEmpty() || !m_textures->reloadBackBuffer(m_backBuffer.id())
            || !colour(m_scene, size, ColourFormat, msaa) || !depth(m_sceneDepthStencil, msaa)
            || !colour(m_gBuffer0, size, ColourSRGBFormat, SingleSample)
            || !colour(m_gBuffer1, size, FloatFormat, SingleSample)
            || !colour(m_gBuffer2, size, HalfFormat, SingleSample)
            || !colour(m_lightAccumulation, lightingSize(), HalfFormat, SingleSample)
            || !colour(m_composite3D, size, ColourSRGBFormat, SingleSample) || !depth(m_depth3D, SingleSample))
            return false;
        // The rebuilt targets hold nothing yet: each is cleared before its first use.
        clear();
        setViewport(0, 0, size.width, size.height);
        return true;
    }

    ID3D11RenderTargetView* Core11RenderTarget::rtv(const Texture& t) const
    {
        // An empty handle gives a null view, which the clears skip and Direct3D accepts as an
        // unbound slot. The test also comes before m_textures is used, which matters after a
        // create() that failed for lack of a texture component.
        return t.isEmpty() ? nullptr : m_textures->getRTV(t.id());
    }

    ID3D11DepthStencilView* Core11RenderTarget::dsv(const Texture& t) const
    {
        return t.isEmpty() ? nullptr : m_textures->getDSV(t.id());
    }

    ID3D11ShaderResourceView* Core11RenderTarget::srv(const Texture& t) const
    {
        return t.isEmpty() ? nullptr : m_textures->getSRV(t.id());
    }

    Size Core11RenderTarget::sizeOf(const Texture& t) const
    {
        return t.isEmpty() ? Size{ 0, 0 } : m_textures->getSize(t.id());
    }

    Size Core11RenderTarget::lightingSize() const
    {
        if (m_lightScalePercent == 100)
            return m_size;
        // The percentage applies to the number of pixels, so each side takes its square root. At
        // 25 the scale is 0.5 and 1920x1080 becomes 960x540, a quarter of the pixels. Fractions
        // are cut off: at 50 the result is 1357x763. The lower bound of 4 keeps a tiny window from
        // giving a zero-sized texture.
        const double scale = std::sqrt(m_lightScalePercent / 100.0);
        return Size{ std::max(static_cast<int32>(m_size.width * scale), 4),
                     std::max(static_cast<int32>(m_size.height * scale), 4) };
    }

    void Core11RenderTarget::clear()
    {
        // Nothing is cleared here; the bits only mark the work for clearDue(). The background is
        // copied at the same moment, so targets first bound at different points of the frame still
        // get the same colour.
        m_dueClears = ClearEveryTarget;
        m_dueColor = m_clearColor;
    }

    void Core11RenderTarget::clearDepth(const Texture& t, uint32 flags, float depth)
    {
        if (ID3D11DepthStencilView* view = dsv(t))
            m_context->ClearDepthStencilView(view, flags, depth, 0);
    }

    // Cleared straight through the view: the sRGB targets hold the colours as the resolve writes
    // them, so the background needs no gamma step here.
    void Core11RenderTarget::clearColour(const Texture& t, const float (&rgba)[4])
    {
        if (ID3D11RenderTargetView* view = rtv(t))
            m_context->ClearRenderTargetView(view, rgba);
    }

    void Core11RenderTarget::clearDue(uint32 targets)
    {
        // Only targets both asked for and still due are cleared. After clear() the mask is 0x1FF;
        // bindGBuffer() asks for 0x9C and leaves 0x163. A following bindForwardTarget() asks for
        // 0xC0 and gets only 0x40, the composite, so the depth written by the G-buffer pass
        // survives.
        const uint32 due = targets & m_dueClears;
        if (due == 0)
            return;
        m_dueClears &= ~due;
        const ColorF& c = m_dueColor;
        const float zero[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        // The two depth conventions are opposite: the shadow map starts at 1, while the 3D and
        // scene depth start at 0. A depth test used with one does not suit the other.
        if (due & ClearShadowMap)
            clearDepth(m_shadowMap, D3D11_CLEAR_DEPTH, 1.0f);
        if (due & ClearDepth3D)
            clearDepth(m_depth3D, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.0f);
        if (due & ClearComposite3D)
        {
            // The background's luminance, square-rooted, stands in the alpha of the 3D image.
            const float luminanceAlpha = static_cast<float>(std::sqrt(0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
            // With the default background of 11, 22 and 33 over 255, the weighted sum is about
            // 0.078 and the alpha about 0.28. The background's own alpha is used only for the
            // scene below.
            clearColour(m_composite3D, { float(c.r), float(c.g), float(c.b), luminanceAlpha });
        }
        if (due & ClearLightAccumulation)
            clearColour(m_lightAccumulation, zero);
        if (due & ClearGBuffer2)
            clearColour(m_gBuffer2, zero);
        if (due & ClearGBuffer1)
            clearColour(m_gBuffer1, zero);
        if (due & ClearGBuffer0)
            clearColour(m_gBuffer0, zero);
        if (due & ClearSceneColour)
            clearColour(m_scene, { float(c.r), float(c.g), float(c.b), float(c.a) });
        if (due & ClearSceneDepth)
            clearDepth(m_sceneDepthStencil, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.0f);
    }

    void Core11RenderTarget::clearScene()
    {
        // Takes the current background, not the copy made by clear(), so a colour set during the
        // frame shows at once here.
        const ColorF& c = m_clearColor;
        clearColour(m_scene, { float(c.r), float(c.g), float(c.b), float(c.a) });
        // Without dropping this bit, the next binding of the scene would clear it again and wipe
        // whatever had been drawn since.
        m_dueClears &= ~ClearSceneColour;
        // The depth-stencil is cleared when it is next bound, if ever.
        m_dueClears |= ClearSceneDepth;
    }

    void Core11RenderTarget::setViewport(double x, double y, double width, double height)
    {
        // Kept as well as applied, so restoreViewport() can bring it back after
        // setLightingViewport(). Each bindPass() comes through here too and replaces the
        // remembered viewport.
        m_viewport = Viewport{ float(x), float(y), float(width), float(height), 0.0f, 1.0f };
        restoreViewport();
    }

    void Core11RenderTarget::restoreViewport()
    {
        const D3D11_VIEWPORT v{ m_viewport.x,     m_viewport.y,        m_viewport.width,
                                m_viewport.height, m_viewport.minDepth, m_viewport.maxDepth };
        m_context->RSSetViewports(1, &v);
    }

    void Core11RenderTarget::setLightingViewport()
    {
        const Size s = lightingSize();
        // Sent straight to the context without touching m_viewport, so restoreViewport() returns
        // to the one set before.
        const D3D11_VIEWPORT v{ 0.0f, 0.0f, float(s.width), float(s.height), 0.0f, 1.0f };
        m_context->RSSetViewports(1, &v);
    }

    void Core11RenderTarget::unbindAll()
    {
        // The context holds a reference to each view bound to it, so a released target lives on
        // until its slots are emptied.
        ID3D11ShaderResourceView* none[8] = {};
        m_context->VSSetShaderResources(0, 8, none);
        m_context->PSSetShaderResources(0, 8, none);
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
    }

    void Core11RenderTarget::bindPass(ID3D11RenderTargetView* const (&colours)[3], ID3D11DepthStencilView* depth,
                                      ID3D11ShaderResourceView* const* inputs, uint32 inputCount,
                                      const Size& viewportSize)
    {
        // Direct3D 11 does not let a texture be a shader input and a render target at once. Old
        // inputs go first because one of them may be the new target. Eight slots are emptied, so a
        // pass should not bind more inputs than that.
        ID3D11ShaderResourceView* none[8] = {};
        m_context->VSSetShaderResources(0, 8, none);
        m_context->PSSetShaderResources(0, 8, none);
        // Targets change before the inputs are set, because an input that is still the previous
        // pass's target would be bound as null. bindLightCompose() depends on this: it reads the
        // light accumulation that bindLightingPass() wrote. Null entries in the colour array
        // detach targets left by an earlier pass.
        m_context->OMSetRenderTargets(3, colours, depth);
        if (inputCount > 0)
            m_context->PSSetShaderResources(0, inputCount, inputs);
        setViewport(0, 0, viewportSize.width, viewportSize.height);
    }

    void Core11RenderTarget::bindSceneTarget()
    {
        clearDue(ClearSceneColour);
        bindPass({ rtv(m_scene), nullptr, nullptr }, nullptr, nullptr, 0, sizeOf(m_scene));
    }

    void Core11RenderTarget::bindSceneDepth()
    {
        clearDue(ClearSceneDepth);
        ID3D11RenderTargetView* const colour = rtv(m_scene);
        // Calls the context directly because bindPass() would drop the shader inputs. The viewport
        // also stays as bindSceneTarget() left it.
        m_context->OMSetRenderTargets(1, &colour, dsv(m_sceneDepthStencil));
    }

    void Core11RenderTarget::bindCustomTarget(ID3D11RenderTargetView* view, const Size& size)
    {
        // One of the frame's own targets drawn into by name gets its clear first, like any pass.
        if (view && m_dueClears != 0)
        {
            for (auto [target, bit] : { std::pair<const Texture*, uint32>{ &m_scene, ClearSceneColour },
                                        { &m_gBuffer0, ClearGBuffer0 }, { &m_gBuffer1, ClearGBuffer1 },
                                        { &m_gBuffer2, ClearGBuffer2 }, { &m_lightAccumulation, ClearLightAccumulation },
                                        { &m_composite3D, ClearComposite3D } })
            {
                // Targets are recognised by their view pointer. The view is known not to be null
                // here, so an empty target, whose view is null, cannot match.
                if (rtv(*target) == view)
                    clearDue(bit);
            }
        }
        bindPass({ view, nullptr, nullptr }, nullptr, nullptr, 0, size);
    }

    void Core11RenderTarget::bindGBuffer()
    {
        clearDue(ClearGBuffer0 | ClearGBuffer1 | ClearGBuffer2 | ClearDepth3D);
        // The scene's size serves as the viewport because the G-buffer textures and the 3D depth
        // are made at that same window size.
        bindPass({ rtv(m_gBuffer0), rtv(m_gBuffer1), rtv(m_gBuffer2) }, dsv(m_depth3D), nullptr, 0, sizeOf(m_scene));
    }

    void Core11RenderTarget::bindLightingPass()
    {
        // A frame that drew no shadow still reads the shadow map as cleared: nothing in shadow.
        clearDue(ClearLightAccumulation | ClearGBuffer1 | ClearGBuffer2 | ClearShadowMap);
        // The array order is the shader's slot order: G-buffer 1 in slot 0, G-buffer 2 in slot 1
        // and the shadow map in slot 2.
        ID3D11ShaderResourceView* const inputs[] = { srv(m_gBuffer1), srv(m_gBuffer2), srv(m_shadowMap) };
        bindPass({ rtv(m_lightAccumulation), nullptr, nullptr }, nullptr, inputs, 3, sizeOf(m_lightAccumulation));
    }

    void Core11RenderTarget::bindLightCompose()
    {
        // The inputs are cleared too when due, so a frame that skipped the G-buffer or lighting
        // pass reads zeros instead of the last frame's image.
        clearDue(ClearComposite3D | ClearGBuffer0 | ClearLightAccumulation);
        ID3D11ShaderResourceView* const inputs[] = { srv(m_gBuffer0), srv(m_lightAccumulation) };
        bindPass({ rtv(m_composite3D), nullptr, nullptr }, nullptr, inputs, 2, sizeOf(m_composite3D));
    }

    void Core11RenderTarget::bindForwardTarget()
    {
        // After a G-buffer and compose pass neither bit is due any more, so forward drawing adds
        // to the composed image and tests against the existing depth.
        clearDue(ClearComposite3D | ClearDepth3D);
        bindPass({ rtv(m_composite3D), nullptr, nullptr }, dsv(m_depth3D), nullptr, 0, sizeOf(m_composite3D));
    }

    void Core11RenderTarget::bindShadowTarget()
    {
        clearDue(ClearShadowMap);
        // Depth only: with no colour target bound, the pass writes just the shadow map, under a
        // viewport of the map's own size.
        bindPass({ nullptr, nullptr, nullptr }, dsv(m_shadowMap), nullptr, 0, sizeOf(m_shadowMap));
    }

    void Core11RenderTarget::bindComposeIntoScene()
    {
        clearDue(ClearSceneColour | ClearComposite3D);
        ID3D11ShaderResourceView* const inputs[] = { srv(m_composite3D) };
        bindPass({ rtv(m_scene), nullptr, nullptr }, nullptr, inputs, 1, sizeOf(m_scene));
    }

    void Core11RenderTarget::bindResolveToBackBuffer()
    {
        // The back buffer has no clear bit of its own. Clearing the scene when due means a frame
        // that drew nothing still resolves to the background.
        clearDue(ClearSceneColour);
        ID3D11ShaderResourceView* const inputs[] = { srv(m_scene) };
        bindPass({ rtv(m_backBuffer), nullptr, nullptr }, nullptr, inputs, 1, sizeOf(m_backBuffer));
    }

    bool Core11RenderTarget::bindPostEffectSource()
    {
        const Size backBufferSize = sizeOf(m_backBuffer);
        if (m_postEffectSource.isEmpty())
        {
            // Made on first use, so a program without post effects never holds this texture. A
            // failure returns before anything is bound, leaving the previous pass's bindings in
            // place.
            m_postEffectSource = RenderTexture(backBufferSize, ColourFormat, SingleSample);
            if (m_postEffectSource.isEmpty())
                return false;
        }
        else if (!SameSize(sizeOf(m_postEffectSource), backBufferSize))
        {
            // The old texture is unloaded before the new one is made under the same id, so code
            // that holds the id needs no update.
            m_textures->unload(m_postEffectSource.id());
            if (!m_textures->resizeRenderTexture(m_postEffectSource.id(), backBufferSize, ColourFormat, SingleSample))
                return false;
        }
        clearDue(ClearSceneColour);
        ID3D11ShaderResourceView* const inputs[] = { srv(m_scene) };
        bindPass({ rtv(m_postEffectSource), nullptr, nullptr }, nullptr, inputs, 1, backBufferSize);
        return true;
    }

    void Core11RenderTarget::bindPostEffectPass()
    {
        // Reads what the pass begun by bindPostEffectSource() drew, so that call must have
        // succeeded earlier in the frame.
        ID3D11ShaderResourceView* const inputs[] = { srv(m_postEffectSource) };
        bindPass({ rtv(m_backBuffer), nullptr, nullptr }, nullptr, inputs, 1, sizeOf(m_backBuffer));
    }

    void Core11RenderTarget::bind2DResolve()
    {
        // The composite's clear is settled before the scene is drawn into it. Were it left due, a
        // later bindForwardTarget() in the same frame would wipe the resolved image.
        clearDue(ClearSceneColour | ClearComposite3D);
        ID3D11ShaderResourceView* const inputs[] = { srv(m_scene) };
        bindPass({ rtv(m_composite3D), nullptr, nullptr }, nullptr, inputs, 1, sizeOf(m_composite3D));
    }
}
