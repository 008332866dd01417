#pragma once
// The DXGI swap chain of the engine's window: presents every frame with vertical sync, resizes,
// copies the presented frame into memory or a file on request, records the screen into a video
// file, and serves PrintScreen and Ctrl+PrintScreen.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/ScreenRecorder.hpp"

#include <memory>
#include <vector>

struct DXGI_MODE_DESC;
struct DXGI_SWAP_CHAIN_DESC;
struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11Texture2D;
struct IDXGIOutput;
struct IDXGISwapChain;

namespace zarn
{
    class Core11Device;

    class Core11SwapChain
    {
    public:
        explicit Core11SwapChain(const Core11Device& device);
        // Closes the recorder, leaves full screen, then releases the staging texture, the swap
        // chain and the output.
        ~Core11SwapChain();
        Core11SwapChain(const Core11SwapChain&) = delete;
        Core11SwapChain& operator=(const Core11SwapChain&) = delete;

        // The swap chain of the engine window at this client size; false (logged) on failure.
        bool create(const Size& size);

        // Serves the shortcuts, copies the frame for a pending capture or the recorder, presents,
        // then saves or keeps the copy. False (logged) when Present or the capture failed.
        bool present();

        // New buffer size; false (logged) when DXGI refuses. Nothing may still reference the buffers.
        bool resizeTarget(const Size& size);

        // Copies the current back buffer into the frame at once.
        bool captureScreen();

        // Pending until the next successful present; ignored while another request is pending.
        // An empty text keeps the frame in memory only; any other text is the file to save it to.
        void requestCapture(const Optional<String>& request);
        // A capture waits for the next present.
        bool captureRequested() const { return bool(m_captureRequest); }

        // False while recording or for a side below 1. Opens H.264 through Media Foundation at 60
        // frames per second; where the platform cannot write that, Motion JPEG frames go into an
        // AVI file of the same name with ".avi". False when neither opens.
        bool startRecording(const String& path, const Size& size);
        void stopRecording();
        bool isRecording() const { return m_recorder.isRecording(); }
        // The file the running (or last) recording writes.
        const String& recordingPath() const { return m_recorder.path(); }

        const Image& frame() const { return m_frame; }
        bool hasNewFrame() const { return m_hasNewFrame; }
        void clearNewFrame() { m_hasNewFrame = false; }
        uint8 syncInterval() const { return m_syncInterval; }
        Size bufferSize() const;
        IDXGISwapChain* swapChain() const { return m_swapChain; }

    private:
        void serveShortcuts();
        // The back buffer into the staging texture; made again when the target size changed.
        bool copyToStaging();
        // The staging texture into frame.
        bool readStaging();

        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        IDXGIOutput* m_output = nullptr;
        std::vector<DXGI_MODE_DESC> m_displayModes;
        IDXGISwapChain* m_swapChain = nullptr;
        std::unique_ptr<DXGI_SWAP_CHAIN_DESC> m_desc;
        uint8 m_syncInterval = 1;
        Optional<String> m_captureRequest;
        Size m_stagingSize{ 0, 0 };
        ID3D11Texture2D* m_stagingTexture = nullptr;
        Image m_frame;
        bool m_hasNewFrame = false;
        bool m_screenshotKeyEnabled = true;
        bool m_recordingKeyEnabled = true;
        // Frames are stamped on a 60 Hz grid of the clock (a present need not wait for a
        // vertical blank).
        ScreenRecorder m_recorder;
    };
}
