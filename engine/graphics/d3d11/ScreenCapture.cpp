// The capture requests, left with the swap chain of the graphics component.
#include "engine/graphics/d3d11/ScreenCapture.hpp"

#include "engine/foundation/DateTime.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn::ScreenCapture
{
    namespace
    {
        // Built when the request is made, not when the frame is presented.
        String DefaultName(const wchar_t* extension)
        {
            return FileSystem::InitialPath() + L"/Screenshot/" + DateTime::Now().format(L"yyyyMMdd-HHmmss-SSS")
                + extension;
        }

        // None before the graphics component has made one (or after its start failed).
        Core11SwapChain* SwapChain()
        {
            IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
            return graphics ? graphics->getSwapChain() : nullptr;
        }

        // The swap chain, or none after logging that the call cannot be served.
        Core11SwapChain* SwapChainFor(const wchar_t* function)
        {
            Core11SwapChain* chain = SwapChain();
            if (!chain)
                Log(LogLevel::Fail, Format(L"ScreenCapture::", function, L": スワップチェーンがありません。"));
            return chain;
        }
    }

    void SaveScreenshot(const String& path)
    {
        if (Core11SwapChain* chain = SwapChainFor(L"SaveScreenshot"))
            chain->requestCapture(path.empty() ? DefaultName(L".png") : path);
    }

    void SaveScreenshot() { SaveScreenshot(String()); }

    void RequestCurrentFrame()
    {
        if (Core11SwapChain* chain = SwapChainFor(L"RequestCurrentFrame"))
            chain->requestCapture(String());
    }

    bool HasNewFrame()
    {
        Core11SwapChain* chain = SwapChain();
        return chain && chain->hasNewFrame();
    }

    const Image& GetFrame()
    {
        static const Image none;
        Core11SwapChain* chain = SwapChain();
        if (!chain)
            return none;
        chain->clearNewFrame();
        return chain->frame();
    }

    bool StartRecording(const String& path, const Size& size)
    {
        Core11SwapChain* chain = SwapChainFor(L"StartRecording");
        return chain && chain->startRecording(path.empty() ? DefaultName(L".mp4") : path, size);
    }

    bool StartRecording(const Size& size) { return StartRecording(String(), size); }

    void StopRecording()
    {
        if (Core11SwapChain* chain = SwapChain())
            chain->stopRecording();
    }
}
