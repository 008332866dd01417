// The graphics component: start-up in its fixed order and the frame's clear, flush and present.
#include <windows.h>
#include <d3d11.h>
#undef GetCommandLine

#include "engine/graphics/d3d11/CD3D11.hpp"

#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"
#include "engine/graphics/d3d11/StateCaches.hpp"
#include "engine/render3d/IForwardRenderer.hpp"
#include "engine/runtime/system/ComponentInterfaces.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // The swap chain's first size: the window's initial client size.
        constexpr Size InitialSize{ 640, 480 };
        const MSAASetting SingleSample{};
    }

    CD3D11::CD3D11() = default;
    CD3D11::~CD3D11() = default;

    const MSAASetting& CD3D11::getMSAA() { return m_msaa ? *m_msaa : SingleSample; }

    bool CD3D11::init()
    {
        m_device.reset(); // an earlier record goes first
        m_device = std::make_unique<Core11Device>();
        if (!m_device->create())
            return false;

        m_msaa = std::make_unique<MSAASetting>();
        m_msaa->detect(m_device->device(), m_device->isKnownVendor());

        m_swapChain = std::make_unique<Core11SwapChain>(*m_device);
        if (!m_swapChain->create(InitialSize))
            return false;

        if (!GetTexture()->init())
            return false;

        m_renderTarget = std::make_unique<Core11RenderTarget>(*m_device, *m_msaa);
        if (!m_renderTarget->create(m_swapChain->bufferSize()))
            return false;

        m_stateDevice = std::make_unique<ContextStateDevice>(m_device->device(), m_device->context());
        m_blendStates = std::make_unique<D3D11BlendState>();
        m_blendStates->init(m_stateDevice.get());
        m_rasterizerStates = std::make_unique<D3D11RasterizerState>();
        m_rasterizerStates->init(m_stateDevice.get());
        m_depthStencilStates = std::make_unique<D3D11DepthStencilState>();
        m_depthStencilStates->init(m_stateDevice.get());
        m_samplerStates = std::make_unique<D3D11SamplerState>();
        m_samplerStates->init(m_stateDevice.get());

        const auto start = [](auto* component, const wchar_t* failure) {
            if (component->init())
                return true;
            Log(LogLevel::Fail, failure);
            return false;
        };
        if (!start(GetShader(), L"Shader マネージャーの初期化に失敗しました。")
            || !start(GetInputLayout(), L"InputLayout マネージャーの初期化に失敗しました。")
            || !start(GetRenderer2D(), L"2D Renderer の初期化に失敗しました。"))
            return false;
        GetFullScreenTriangle()->init(); // its failure does not stop the start
        if (!start(GetMesh(), L"Mesh マネージャーの初期化に失敗しました。")
            || !start(GetPrimitive(), L"Primitive マネージャーの初期化に失敗しました。")
            || !start(GetDeferredRenderer(), L"DeferredRenderer マネージャーの初期化に失敗しました。")
            || !start(GetForwardRenderer(), L"ForwardRenderer マネージャーの初期化に失敗しました。")
            || !start(GetShadowRenderer(), L"ShadowRenderer マネージャーの初期化に失敗しました。")
            || !start(GetModel(), L"Model マネージャーの初期化に失敗しました。"))
            return false;

        m_device->context()->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        return true;
    }

    // Before a successful init there is nothing to present, clear or resize: the frame steps
    // then do nothing and succeed, as they must for a window that exists without a device.
    bool CD3D11::present() { return !m_swapChain || !m_renderTarget || m_swapChain->present(); }

    void CD3D11::clear()
    {
        if (m_renderTarget)
            m_renderTarget->clear();
    }

    bool CD3D11::resizeBuffers(const Size& size)
    {
        if (!m_renderTarget)
            return true;
        const Size& current = m_renderTarget->size();
        if (size.width == current.width && size.height == current.height)
            return true;
        // ResizeBuffers refuses while anything still holds the buffers: the views bound to the
        // context go first. No ClearState: the state caches would then skip binds they need.
        m_renderTarget->unbindAll();
        m_renderTarget->releaseTargets();
        if (!m_swapChain->resizeTarget(size))
            return false;
        if (!m_renderTarget->resize(size))
            return false;
        resize3D(size);
        return true;
    }

    void CD3D11::resize3D(const Size& size)
    {
        GetDeferredRenderer()->resize(size.width, size.height);
        GetForwardRenderer()->resize(size.width, size.height);
    }

    bool CD3D11::flush3D()
    {
        const bool shadowWork = !GetShadowRenderer()->isEmpty();
        const bool deferredWork = !GetDeferredRenderer()->isEmpty();
        const bool forwardWork = !GetForwardRenderer()->isEmpty();
        if (shadowWork)
            GetShadowRenderer()->flush();
        else
            GetShadowRenderer()->reset();
        if (deferredWork)
        {
            GetDeferredRenderer()->flush();
            GetDeferredRenderer()->drawLighting(shadowWork);
            GetDeferredRenderer()->drawFinalize();
        }
        else
        {
            GetDeferredRenderer()->reset();
        }
        if (forwardWork)
            GetForwardRenderer()->flush();
        else
            GetForwardRenderer()->reset();
        if (deferredWork || forwardWork)
            GetFullScreenTriangle()->compose3D(static_cast<uint32>(GetDeferredRenderer()->getFilterMode()));
        return deferredWork || forwardWork;
    }

    bool CD3D11::flush()
    {
        // The 3D image goes into the scene first, then the 2D list draws over it; the final
        // pass brings the scene into the back buffer.
        if (!m_renderTarget)
            return true;
        flush3D();
        if (!GetRenderer2D()->isEmpty())
            GetRenderer2D()->flush();
        else
            GetRenderer2D()->resetCommands();
        if (GetPostEffect()->isActive())
        {
            GetFullScreenTriangle()->resolveForPostEffect();
            GetFullScreenTriangle()->drawPostEffect();
        }
        else
        {
            GetFullScreenTriangle()->resolveToBackBuffer();
        }
        return true;
    }

    // The 2D-only frame end: the scene goes into composite3D and is cleared; the 3D renderers
    // and the post effect are not touched.
    bool CD3D11::flush2D()
    {
        if (!m_renderTarget)
            return true;
        if (GetRenderer2D()->isEmpty())
        {
            GetRenderer2D()->resetCommands();
            return true;
        }
        GetRenderer2D()->flush();
        GetFullScreenTriangle()->resolve2D();
        m_renderTarget->clearScene();
        return true;
    }
}
