#pragma once
// The graphics component (registry slot 32): owns the Direct3D 11 device, the multisampling
// choice, the swap chain, the frame's targets and the four state caches; starts the other
// graphics components; and runs the frame's clear, flush and present.

#include "engine/foundation/Geometry2D.hpp"

namespace zarn
{
    class Core11Device;
    class Core11RenderTarget;
    class Core11SwapChain;
    class D3D11BlendState;
    class D3D11DepthStencilState;
    class D3D11RasterizerState;
    class D3D11SamplerState;
    struct MSAASetting;

    class IZarnetGraphics
    {
    public:
        // Destroys the caches, the targets, the swap chain, the multisampling choice and the device.
        virtual ~IZarnetGraphics() = default;
        // UI thread, during start-up; false ends the start.
        virtual bool init() = 0;
        virtual Core11Device* getDevice() = 0;
        virtual const MSAASetting& getMSAA() = 0;
        virtual Core11SwapChain* getSwapChain() = 0;
        virtual Core11RenderTarget* getRenderTarget() = 0;
        virtual D3D11BlendState* getBlendState() = 0;
        virtual D3D11RasterizerState* getRasterizerState() = 0;
        virtual D3D11DepthStencilState* getDepthStencilState() = 0;
        virtual D3D11SamplerState* getSamplerState() = 0;
        // End of a frame, after flush; false ends the frame loop.
        virtual bool present() = 0;
        // Start of a frame: the targets to their clear values.
        virtual void clear() = 0;
        // A new client size; true at once for the current size.
        virtual bool resizeBuffers(const Size& size) = 0;
        // Replays every renderer's recorded work, then writes the frame into the back buffer.
        virtual bool flush() = 0;
        // The 2D-only frame end.
        virtual bool flush2D() = 0;
    };
}
