// The capture requests, left with the swap chain of the graphics component.
#include "engine/graphics/d3d11/ScreenCapture.hpp"

#include "engine/foundation/DateTime.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/runtime/ZarnetEngine.hpp"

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

        Core11SwapChain* SwapChain() { return GetGraphics()->getSwapChain(); }
    }

    void SaveScreenshot(const String& path)
    {
        SwapChain()->requestCapture(path.empty() ? DefaultName(L".png") : path);
    }

    void SaveScreenshot() { SaveScreenshot(String()); }

    void RequestCurrentFrame() { SwapChain()->requestCapture(String()); }

    bool HasNewFrame() { return SwapChain()->hasNewFrame(); }

    const Image& GetFrame()
    {
        SwapChain()->clearNewFrame();
        return SwapChain()->frame();
    }

    bool StartRecording(const String& path, const Size& size)
    {
        return SwapChain()->startRecording(path.empty() ? DefaultName(L".mp4") : path, size);
    }

    bool StartRecording(const Size& size) { return StartRecording(String(), size); }

    void StopRecording() { SwapChain()->stopRecording(); }
}
