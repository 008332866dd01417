// The swap chain: creation for the engine window, present with its captures, and resizing.
#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>
#include <wrl/client.h>
#undef GetCommandLine

#include "engine/graphics/d3d11/Core11SwapChain.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/window/Window.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <cstring>

using Microsoft::WRL::ComPtr;

namespace zarn
{
    namespace
    {
        // Windows virtual-key codes: 0x2C is VK_SNAPSHOT and 0x11 is VK_CONTROL.
        constexpr Key PrintScreenKey{ 0, 0, 0x2C };
        constexpr Key ControlKey{ 0, 0, 0x11 };
    }

    // The device and context pointers are kept without an AddRef here and are not released in the
    // destructor, so the device object must outlive the swap chain. The description starts zeroed,
    // so bufferSize() gives 0 x 0 until create() fills it.
    Core11SwapChain::Core11SwapChain(const Core11Device& device)
        : m_device(device.device()), m_context(device.context()), m_desc(std::make_unique<DXGI_SWAP_CHAIN_DESC>())
    {
        *m_desc = DXGI_SWAP_CHAIN_DESC{};
    }

    Core11SwapChain::~Core11SwapChain()
    {
        // DXGI does not allow a swap chain to be released while it is full screen, so the switch
        // to windowed mode must come before its Release.
        stopRecording();
        if (m_swapChain)
            m_swapChain->SetFullscreenState(FALSE, nullptr);
        if (m_stagingTexture)
            m_stagingTexture->Release();
        if (m_swapChain)
            m_swapChain->Release();
        if (m_output)
            m_output->Release();
    }

    // Walks from the D3D11 device to its DXGI device, adapter and factory, because the swap chain
    // has to come from the factory that the device itself belongs to. It may be called again: the
    // earlier output and swap chain are released before their replacements are made.
    bool Core11SwapChain::create(const Size& size)
    {
        const HWND window = GetWindow()->getHandle();
        ComPtr<IDXGIDevice1> dxgiDevice;
        if (FAILED(m_device->QueryInterface(__uuidof(IDXGIDevice1), reinterpret_cast<void**>(dxgiDevice.GetAddressOf()))))
        {
            Log(LogLevel::Fail, L"DXGI の作成に失敗しました。");
            return false;
        }
        ComPtr<IDXGIAdapter> adapter;
        if (FAILED(dxgiDevice->GetAdapter(&adapter)))
        {
            Log(LogLevel::Fail, L"DXGI アダプターの取得に失敗しました。");
            return false;
        }
        DXGI_ADAPTER_DESC adapterDesc{};
        if (SUCCEEDED(adapter->GetDesc(&adapterDesc)))
            Log(LogLevel::Info, String(L"使用するグラフィックスアダプター: ")
                                    + String(adapterDesc.Description, wcsnlen(adapterDesc.Description, 128)));

        if (m_output)
        {
            m_output->Release();
            m_output = nullptr;
        }
        // An adapter without an attached output is logged but does not end creation; only the mode
        // list depends on the output.
        if (FAILED(adapter->EnumOutputs(0, &m_output)))
        {
            m_output = nullptr;
            Log(LogLevel::Fail, L"failed: EnumOutputs");
        }
        else
        {
            UINT count = 0;
            // The usual two calls: with a null array DXGI only reports the count, then the second
            // call fills the resized vector. The second call also writes back the number it
            // delivered, hence the resize after it.
            if (SUCCEEDED(m_output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr)))
            {
                m_displayModes.resize(count);
                if (count > 0
                    && FAILED(m_output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, m_displayModes.data())))
                    return false;
                m_displayModes.resize(count);
            }
        }

        ComPtr<IDXGIFactory> factory;
        if (FAILED(adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(factory.GetAddressOf()))))
        {
            Log(LogLevel::Fail, L"DXGI ファクトリーの取得に失敗しました。");
            return false;
        }

        // The description stays in the member because bufferSize() reads the size from it and
        // resizeTarget() reuses its format and buffer count.
        DXGI_SWAP_CHAIN_DESC& desc = *m_desc;
        desc = DXGI_SWAP_CHAIN_DESC{};
        desc.BufferDesc.Width = static_cast<UINT>(size.width);
        desc.BufferDesc.Height = static_cast<UINT>(size.height);
        // 0/1 leaves the refresh rate for DXGI to choose.
        desc.BufferDesc.RefreshRate = { 0, 1 };
        desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
        desc.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
        desc.SampleDesc = { 1, 0 };
        desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 1;
        desc.OutputWindow = window;
        desc.Windowed = TRUE;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        // The old chain goes first, so that two chains are not bound to the same window at once.
        if (m_swapChain)
        {
            m_swapChain->Release();
            m_swapChain = nullptr;
        }
        if (FAILED(factory->CreateSwapChain(m_device, &desc, &m_swapChain)))
        {
            m_swapChain = nullptr;
            Log(LogLevel::Fail, L"スワップチェーンの作成に失敗しました。");
            return false;
        }
        // Stops DXGI from watching the window's messages and from switching to full screen on
        // Alt+Enter. The association belongs to this factory, so it is made on the one that
        // created the chain.
        if (FAILED(factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER)))
        {
            Log(LogLevel::Fail, L"failed: MakeWindowAssociation");
            return false;
        }
        return true;
    }

    Size Core11SwapChain::bufferSize() const
    {
        return Size{ static_cast<int32>(m_desc->BufferDesc.Width), static_cast<int32>(m_desc->BufferDesc.Height) };
    }

    // Acts on the click of PrintScreen and uses Ctrl only to choose: without it a screenshot is
    // requested, with it recording is toggled. The calls go through ScreenCapture, which returns
    // to the graphics component's swap chain, so a screenshot ends up in m_captureRequest.
    void Core11SwapChain::serveShortcuts()
    {
        if (!PrintScreenKey.clicked())
            return;
        const bool control = ControlKey.pressed();
        if (m_screenshotKeyEnabled && !control)
            ScreenCapture::SaveScreenshot();
        if (m_recordingKeyEnabled && control)
        {
            if (isRecording())
                ScreenCapture::StopRecording();
            else
                ScreenCapture::StartRecording(Window::Size());
        }
    }

    bool Core11SwapChain::present()
    {
        // Cleared first, so after a present the flag is true only if that present read a frame
        // back.
        m_hasNewFrame = false;
        // A shortcut of this frame captures this frame.
        serveShortcuts();

        // The back buffer is copied before Present: with the discard swap effect its contents
        // are undefined afterwards.
        const bool recordingDue = m_recorder.frameDue();
        // Tests whether a request exists, not its text: an empty text is still a request, for a
        // copy in memory only.
        const bool capturing = m_captureRequest || recordingDue;
        // A failed copy drops the request and returns before Present, so this frame is not shown.
        if (capturing && !copyToStaging())
        {
            m_captureRequest.reset();
            return false;
        }

        const HRESULT hr = m_swapChain->Present(m_syncInterval, 0);
        if (FAILED(hr))
        {
            Log(LogLevel::Error, L"D3D11SwapChain::present() : m_swapChain->Present() Failed");
            return false;
        }
        // Occlusion is a success code. Present does not wait for a vertical blank then, so the
        // sleep keeps the frame loop from spinning while the window is hidden.
        if (hr == DXGI_STATUS_OCCLUDED)
            ::Sleep(13);
        if (!capturing)
            return true;

        // Map waits for the GPU to finish the copy, so the read comes after Present. On failure
        // the request is dropped rather than retried on the next frame.
        if (!readStaging())
        {
            m_captureRequest.reset();
            return false;
        }
        if (m_captureRequest && !m_captureRequest->empty())
            m_frame.save(*m_captureRequest);
        // One read serves both uses: a screenshot taken while recording saves and records the same
        // pixels.
        if (recordingDue)
            m_recorder.write(m_frame);
        m_captureRequest.reset();
        return true;
    }

    // Works without Present and leaves a pending request untouched; on success hasNewFrame()
    // becomes true.
    bool Core11SwapChain::captureScreen()
    {
        return copyToStaging() && readStaging();
    }

    bool Core11SwapChain::copyToStaging()
    {
        Core11RenderTarget* targets = GetGraphics()->getRenderTarget();
        const SwapChainTexture* backBuffer = targets ? &targets->backBuffer() : nullptr;
        ID3D11Texture2D* source
            = backBuffer && !backBuffer->isEmpty() ? GetTexture()->getTexture(backBuffer->id()) : nullptr;
        if (!source)
        {
            // Nothing to copy: the staging texture still holds an earlier frame.
            Log(LogLevel::Fail, L"Core11SwapChain::captureScreen() : バックバッファがありません。");
            return false;
        }
        const Size size = targets->size();
        // CopyResource needs equal dimensions, so a change from 1280 x 720 to 1920 x 1080 replaces
        // the staging texture; otherwise it is reused from capture to capture.
        if (size.width != m_stagingSize.width || size.height != m_stagingSize.height || !m_stagingTexture)
        {
            if (m_stagingTexture)
            {
                m_stagingTexture->Release();
                m_stagingTexture = nullptr;
            }
            // Zeroed until creation succeeds, so the recorded size never describes a texture that
            // does not exist.
            m_stagingSize = Size{ 0, 0 };
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = static_cast<UINT>(size.width);
            desc.Height = static_cast<UINT>(size.height);
            desc.MipLevels = 1;
            desc.ArraySize = 1;
            desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            desc.SampleDesc = { 1, 0 };
            // Only a staging texture with CPU read access can be mapped for reading; the back
            // buffer itself cannot.
            desc.Usage = D3D11_USAGE_STAGING;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            if (FAILED(m_device->CreateTexture2D(&desc, nullptr, &m_stagingTexture)))
            {
                m_stagingTexture = nullptr;
                Log(LogLevel::Fail, L"Core11SwapChain::captureScreen() : m_device->CreateTexture2D() failed.");
                return false;
            }
            m_stagingSize = size;
        }
        m_context->CopyResource(m_stagingTexture, source);
        return true;
    }

    // Needs an earlier successful copyToStaging(), which provides both the texture and
    // m_stagingSize.
    bool Core11SwapChain::readStaging()
    {
        const Size size = m_stagingSize;
        m_frame.resize(size.width, size.height);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (FAILED(m_context->Map(m_stagingTexture, 0, D3D11_MAP_READ, 0, &mapped)))
        {
            Log(LogLevel::Fail, L"Core11SwapChain::captureScreen() : m_context->Map) failed.");
            return false;
        }
        const std::size_t rowBytes = std::size_t(size.width) * 4;
        auto* dst = reinterpret_cast<uint8*>(m_frame.data());
        const auto* src = static_cast<const uint8*>(mapped.pData);
        // The driver may pad rows. At width 1366 a row holds 5464 bytes; with a pitch of 5632, row
        // 2 is read at offset 11264 but written at 10928. One block copy is right only when the
        // two are equal.
        if (mapped.RowPitch == rowBytes)
            std::memcpy(dst, src, rowBytes * size.height);
        else
            for (int32 y = 0; y < size.height; ++y)
                std::memcpy(dst + rowBytes * y, src + std::size_t(mapped.RowPitch) * y, rowBytes);
        m_context->Unmap(m_stagingTexture, 0);
        m_hasNewFrame = true;
        return true;
    }

    // ResizeTarget changes the window, or the display mode in full screen; ResizeBuffers then fits
    // the buffers to it. Needs a successful create().
    bool Core11SwapChain::resizeTarget(const Size& size)
    {
        DXGI_SWAP_CHAIN_DESC& desc = *m_desc;
        desc.BufferDesc.Width = static_cast<UINT>(size.width);
        desc.BufferDesc.Height = static_cast<UINT>(size.height);
        if (FAILED(m_swapChain->ResizeTarget(&desc.BufferDesc)))
        {
            Log(LogLevel::Fail, L"Core11SwapChain::resizeTarget() : m_swapChain->ResizeTarget() failed.");
            return false;
        }
        // ResizeBuffers replaces the chain's flags, so the mode-switch flag from create() has to
        // be passed again.
        if (FAILED(m_swapChain->ResizeBuffers(desc.BufferCount, desc.BufferDesc.Width, desc.BufferDesc.Height,
                                              desc.BufferDesc.Format, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH)))
        {
            Log(LogLevel::Fail, L"Core11SwapChain::resizeTarget() : m_swapChain->ResizeBuffers() failed.");
            return false;
        }
        return true;
    }

    // The first request wins: if RequestCurrentFrame() is already pending when PrintScreen is
    // clicked, the screenshot request is ignored. present() frees the place again.
    void Core11SwapChain::requestCapture(const Optional<String>& request)
    {
        if (!m_captureRequest)
            m_captureRequest = request;
    }

    // Ctrl+PrintScreen arrives here through ScreenCapture::StartRecording, which supplies a dated
    // .mp4 name when no path is given.
    bool Core11SwapChain::startRecording(const String& path, const Size& size)
    {
        return m_recorder.start(path, size);
    }

    // The destructor calls this too, whether or not a recording is running.
    void Core11SwapChain::stopRecording()
    {
        m_recorder.stop();
    }
}
