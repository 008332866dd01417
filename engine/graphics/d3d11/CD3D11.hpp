#pragma once
// The Direct3D 11 graphics component.

#include "engine/graphics/d3d11/IZarnetGraphics.hpp"

#include <memory>

namespace zarn
{
    class IStateDevice;

    class CD3D11 final : public IZarnetGraphics
    {
    public:
        CD3D11();
        ~CD3D11() override;

        bool init() override;
        Core11Device* getDevice() override { return m_device.get(); }
        const MSAASetting& getMSAA() override;
        Core11SwapChain* getSwapChain() override { return m_swapChain.get(); }
        Core11RenderTarget* getRenderTarget() override { return m_renderTarget.get(); }
        D3D11BlendState* getBlendState() override { return m_blendStates.get(); }
        D3D11RasterizerState* getRasterizerState() override { return m_rasterizerStates.get(); }
        D3D11DepthStencilState* getDepthStencilState() override { return m_depthStencilStates.get(); }
        D3D11SamplerState* getSamplerState() override { return m_samplerStates.get(); }
        bool present() override;
        void clear() override;
        bool resizeBuffers(const Size& size) override;
        bool flush() override;
        bool flush2D() override;

    private:
        // Frame end, 3D part: the shadow map, the deferred passes, the forward renderer and the
        // compose of the 3D image into the scene; true when a 3D image was composed.
        bool flush3D();
        // After a back-buffer resize: the 3D renderers' matrices and viewports follow the size.
        void resize3D(const Size& size);

        // Destroyed from the last member to the first: the caches before the device they use.
        std::unique_ptr<Core11Device> m_device;
        std::unique_ptr<MSAASetting> m_msaa;
        std::unique_ptr<Core11SwapChain> m_swapChain;
        std::unique_ptr<Core11RenderTarget> m_renderTarget;
        std::unique_ptr<IStateDevice> m_stateDevice;
        std::unique_ptr<D3D11BlendState> m_blendStates;
        std::unique_ptr<D3D11RasterizerState> m_rasterizerStates;
        std::unique_ptr<D3D11DepthStencilState> m_depthStencilStates;
        std::unique_ptr<D3D11SamplerState> m_samplerStates;
    };
}
