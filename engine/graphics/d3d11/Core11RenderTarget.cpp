// The frame's targets: plain textures with their views, owned here (not yet entries of the
// texture component, so they have no texture ids).
#include <windows.h>
#include <d3d11.h>

#include "engine/graphics/d3d11/Core11RenderTarget.hpp"

#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"

#include <algorithm>
#include <cmath>

namespace zarn
{
    namespace
    {
        constexpr uint32 ColourFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
        constexpr uint32 ColourSRGBFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        constexpr uint32 FloatFormat = DXGI_FORMAT_R32_FLOAT;
        constexpr uint32 HalfFormat = DXGI_FORMAT_R16G16B16A16_FLOAT;

        template <class T>
        void SafeRelease(T*& p)
        {
            if (p)
            {
                p->Release();
                p = nullptr;
            }
        }

        void LogTextureFailure() { Log(LogLevel::Fail, L"CTextureD3D11: Texture の作成に失敗しました。"); }

        D3D11_TEXTURE2D_DESC TextureDesc(uint32 format, const Size& size, uint32 samples, uint32 quality, UINT bind)
        {
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = static_cast<UINT>(size.width);
            desc.Height = static_cast<UINT>(size.height);
            desc.MipLevels = 1;
            desc.ArraySize = 1;
            desc.Format = static_cast<DXGI_FORMAT>(format);
            desc.SampleDesc.Count = samples;
            desc.SampleDesc.Quality = samples > 1 ? quality : 0;
            desc.Usage = D3D11_USAGE_DEFAULT;
            desc.BindFlags = bind;
            return desc;
        }
    }

    void TargetTexture::release()
    {
        SafeRelease(shaderResource);
        SafeRelease(depthStencil);
        SafeRelease(renderTarget);
        SafeRelease(texture);
    }

    Core11RenderTarget::Core11RenderTarget(const Core11Device& device, const MSAASetting& msaa, IDXGISwapChain* swapChain)
        : m_device(device.device()), m_context(device.context()), m_msaa(msaa), m_swapChain(swapChain)
    {
    }

    Core11RenderTarget::~Core11RenderTarget()
    {
        for (TargetTexture* t : { &m_postEffectSource, &m_shadowMap, &m_depth3D, &m_composite3D, &m_lightAccumulation,
                                  &m_gBuffer2, &m_gBuffer1, &m_gBuffer0, &m_sceneDepthStencil, &m_scene, &m_backBuffer })
            t->release();
    }

    bool Core11RenderTarget::create(const Size& size)
    {
        m_size = size;
        if (!createWindowTargets() || !makeShadow(m_shadowMap, m_shadowSize))
            return false;
        setViewport(0, 0, size.width, size.height);
        return true;
    }

    void Core11RenderTarget::releaseTargets()
    {
        for (TargetTexture* t : { &m_depth3D, &m_composite3D, &m_lightAccumulation, &m_gBuffer2, &m_gBuffer1,
                                  &m_gBuffer0, &m_backBuffer, &m_scene, &m_sceneDepthStencil })
            t->release();
    }

    bool Core11RenderTarget::resize(const Size& size)
    {
        m_size = size;
        if (!createWindowTargets())
            return false;
        setViewport(0, 0, size.width, size.height);
        return true;
    }

    bool Core11RenderTarget::createWindowTargets()
    {
        releaseTargets();
        const uint32 samples = m_msaa.sampleCount;
        const uint32 quality = m_msaa.quality;
        return createBackBuffer() && makeRender(m_scene, ColourFormat, m_size, samples, quality)
            && makeDepth(m_sceneDepthStencil, m_size, samples, quality)
            && makeRender(m_gBuffer0, ColourSRGBFormat, m_size, 1, 0)
            && makeRender(m_gBuffer1, FloatFormat, m_size, 1, 0) && makeRender(m_gBuffer2, HalfFormat, m_size, 1, 0)
            && makeRender(m_lightAccumulation, HalfFormat, lightingSize(), 1, 0)
            && makeRender(m_composite3D, ColourSRGBFormat, m_size, 1, 0) && makeDepth(m_depth3D, m_size, 1, 0);
    }

    bool Core11RenderTarget::createBackBuffer()
    {
        TargetTexture& t = m_backBuffer;
        if (FAILED(m_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&t.texture)))
            || FAILED(m_device->CreateRenderTargetView(t.texture, nullptr, &t.renderTarget)))
        {
            t.release();
            LogTextureFailure();
            return false;
        }
        m_device->CreateShaderResourceView(t.texture, nullptr, &t.shaderResource); // optional
        D3D11_TEXTURE2D_DESC desc{};
        t.texture->GetDesc(&desc);
        t.size = Size{ static_cast<int32>(desc.Width), static_cast<int32>(desc.Height) };
        t.sampleCount = 1;
        return true;
    }

    bool Core11RenderTarget::makeRender(TargetTexture& t, uint32 format, const Size& size, uint32 samples, uint32 quality)
    {
        t.release();
        const D3D11_TEXTURE2D_DESC desc =
            TextureDesc(format, size, samples, quality, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        if (FAILED(m_device->CreateTexture2D(&desc, nullptr, &t.texture))
            || FAILED(m_device->CreateRenderTargetView(t.texture, nullptr, &t.renderTarget))
            || FAILED(m_device->CreateShaderResourceView(t.texture, nullptr, &t.shaderResource)))
        {
            t.release();
            LogTextureFailure();
            return false;
        }
        t.size = size;
        t.sampleCount = samples;
        return true;
    }

    bool Core11RenderTarget::makeDepth(TargetTexture& t, const Size& size, uint32 samples, uint32 quality)
    {
        t.release();
        const D3D11_TEXTURE2D_DESC desc =
            TextureDesc(DXGI_FORMAT_D32_FLOAT_S8X24_UINT, size, samples, quality, D3D11_BIND_DEPTH_STENCIL);
        if (FAILED(m_device->CreateTexture2D(&desc, nullptr, &t.texture))
            || FAILED(m_device->CreateDepthStencilView(t.texture, nullptr, &t.depthStencil)))
        {
            t.release();
            LogTextureFailure();
            return false;
        }
        t.size = size;
        t.sampleCount = samples;
        return true;
    }

    bool Core11RenderTarget::makeShadow(TargetTexture& t, const Size& size)
    {
        t.release();
        const D3D11_TEXTURE2D_DESC desc = TextureDesc(DXGI_FORMAT_R24G8_TYPELESS, size, 1, 0,
                                                      D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
        D3D11_DEPTH_STENCIL_VIEW_DESC depthView{};
        depthView.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        depthView.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        D3D11_SHADER_RESOURCE_VIEW_DESC shaderView{};
        shaderView.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
        shaderView.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        shaderView.Texture2D.MipLevels = 1;
        if (FAILED(m_device->CreateTexture2D(&desc, nullptr, &t.texture))
            || FAILED(m_device->CreateDepthStencilView(t.texture, &depthView, &t.depthStencil))
            || FAILED(m_device->CreateShaderResourceView(t.texture, &shaderView, &t.shaderResource)))
        {
            t.release();
            LogTextureFailure();
            return false;
        }
        t.size = size;
        return true;
    }

    Size Core11RenderTarget::lightingSize() const
    {
        if (m_lightScalePercent == 100)
            return m_size;
        const double scale = std::sqrt(m_lightScalePercent / 100.0);
        return Size{ std::max(static_cast<int32>(m_size.width * scale), 4),
                     std::max(static_cast<int32>(m_size.height * scale), 4) };
    }

    void Core11RenderTarget::clear()
    {
        const auto clearDepth = [this](const TargetTexture& t, UINT flags, float depth) {
            if (t.depthStencil)
                m_context->ClearDepthStencilView(t.depthStencil, flags, depth, 0);
        };
        const auto clearColour = [this](const TargetTexture& t, const float (&rgba)[4]) {
            if (t.renderTarget)
                m_context->ClearRenderTargetView(t.renderTarget, rgba);
        };
        const ColorF& c = m_clearColor;
        clearDepth(m_shadowMap, D3D11_CLEAR_DEPTH, 1.0f);
        clearDepth(m_depth3D, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.0f);
        // The background's luminance, square-rooted, stands in the alpha of the 3D image.
        const float luminanceAlpha = static_cast<float>(std::sqrt(0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
        clearColour(m_composite3D, { float(c.r), float(c.g), float(c.b), luminanceAlpha });
        const float zero[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (const TargetTexture* t : { &m_lightAccumulation, &m_gBuffer2, &m_gBuffer1, &m_gBuffer0 })
            clearColour(*t, zero);
        clearScene();
    }

    void Core11RenderTarget::clearScene()
    {
        const ColorF& c = m_clearColor;
        const float rgba[4] = { float(c.r), float(c.g), float(c.b), float(c.a) };
        if (m_scene.renderTarget)
            m_context->ClearRenderTargetView(m_scene.renderTarget, rgba);
        if (m_sceneDepthStencil.depthStencil)
            m_context->ClearDepthStencilView(m_sceneDepthStencil.depthStencil,
                                             D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.0f, 0);
    }

    void Core11RenderTarget::setViewport(double x, double y, double width, double height)
    {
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
        const D3D11_VIEWPORT v{ 0.0f, 0.0f, float(s.width), float(s.height), 0.0f, 1.0f };
        m_context->RSSetViewports(1, &v);
    }

    void Core11RenderTarget::unbindAll()
    {
        ID3D11ShaderResourceView* none[8] = {};
        m_context->VSSetShaderResources(0, 8, none);
        m_context->PSSetShaderResources(0, 8, none);
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
    }

    void Core11RenderTarget::bindPass(ID3D11RenderTargetView* const (&colours)[3], ID3D11DepthStencilView* depth,
                                      ID3D11ShaderResourceView* const* inputs, uint32 inputCount,
                                      const Size& viewportSize)
    {
        ID3D11ShaderResourceView* none[8] = {};
        m_context->VSSetShaderResources(0, 8, none);
        m_context->PSSetShaderResources(0, 8, none);
        m_context->OMSetRenderTargets(3, colours, depth);
        if (inputCount > 0)
            m_context->PSSetShaderResources(0, inputCount, inputs);
        setViewport(0, 0, viewportSize.width, viewportSize.height);
    }

    void Core11RenderTarget::bindSceneTarget()
    {
        bindPass({ m_scene.renderTarget, nullptr, nullptr }, m_sceneDepthStencil.depthStencil, nullptr, 0, m_scene.size);
    }

    void Core11RenderTarget::bindCustomTarget(ID3D11RenderTargetView* view, const Size& size)
    {
        bindPass({ view, nullptr, nullptr }, nullptr, nullptr, 0, size);
    }

    void Core11RenderTarget::bindGBuffer()
    {
        bindPass({ m_gBuffer0.renderTarget, m_gBuffer1.renderTarget, m_gBuffer2.renderTarget }, m_depth3D.depthStencil,
                 nullptr, 0, m_scene.size);
    }

    void Core11RenderTarget::bindLightingPass()
    {
        ID3D11ShaderResourceView* const inputs[] = { m_gBuffer1.shaderResource, m_gBuffer2.shaderResource,
                                                     m_shadowMap.shaderResource };
        bindPass({ m_lightAccumulation.renderTarget, nullptr, nullptr }, nullptr, inputs, 3, m_lightAccumulation.size);
    }

    void Core11RenderTarget::bindLightCompose()
    {
        ID3D11ShaderResourceView* const inputs[] = { m_gBuffer0.shaderResource, m_lightAccumulation.shaderResource };
        bindPass({ m_composite3D.renderTarget, nullptr, nullptr }, nullptr, inputs, 2, m_composite3D.size);
    }

    void Core11RenderTarget::bindForwardTarget()
    {
        bindPass({ m_composite3D.renderTarget, nullptr, nullptr }, m_depth3D.depthStencil, nullptr, 0,
                 m_composite3D.size);
    }

    void Core11RenderTarget::bindShadowTarget()
    {
        bindPass({ nullptr, nullptr, nullptr }, m_shadowMap.depthStencil, nullptr, 0, m_shadowMap.size);
    }

    void Core11RenderTarget::bindComposeIntoScene()
    {
        ID3D11ShaderResourceView* const inputs[] = { m_composite3D.shaderResource };
        bindPass({ m_scene.renderTarget, nullptr, nullptr }, nullptr, inputs, 1, m_scene.size);
    }

    void Core11RenderTarget::bindResolveToBackBuffer()
    {
        ID3D11ShaderResourceView* const inputs[] = { m_scene.shaderResource };
        bindPass({ m_backBuffer.renderTarget, nullptr, nullptr }, nullptr, inputs, 1, m_backBuffer.size);
    }

    bool Core11RenderTarget::bindPostEffectSource()
    {
        if (m_postEffectSource.isEmpty() || m_postEffectSource.size.width != m_backBuffer.size.width
            || m_postEffectSource.size.height != m_backBuffer.size.height)
        {
            if (!makeRender(m_postEffectSource, ColourFormat, m_backBuffer.size, 1, 0))
                return false;
        }
        ID3D11ShaderResourceView* const inputs[] = { m_scene.shaderResource };
        bindPass({ m_postEffectSource.renderTarget, nullptr, nullptr }, nullptr, inputs, 1, m_postEffectSource.size);
        return true;
    }

    void Core11RenderTarget::bindPostEffectPass()
    {
        ID3D11ShaderResourceView* const inputs[] = { m_postEffectSource.shaderResource };
        bindPass({ m_backBuffer.renderTarget, nullptr, nullptr }, nullptr, inputs, 1, m_backBuffer.size);
    }

    void Core11RenderTarget::bind2DResolve()
    {
        ID3D11ShaderResourceView* const inputs[] = { m_scene.shaderResource };
        bindPass({ m_composite3D.renderTarget, nullptr, nullptr }, nullptr, inputs, 1, m_composite3D.size);
    }
}
