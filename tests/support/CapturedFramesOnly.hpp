#pragma once
// The graphics component for tests that play the game through, presenting only the frames
// somebody looks at: those a capture waits for (a screenshot, the game's own captured frames) and
// those of a recording. The others are recorded as ever and then dropped, so the game runs as
// before without the software rasteriser's work for pictures nobody sees; but a frame that draws
// into a render texture is drawn (not presented), since what it puts there is seen later: the
// circle textures of the title's steam are filled once, in the frame a steam line is born. A test
// that reads no pixel at all (a trace of the components' calls) drops those frames as well.

#include <algorithm>
#include <memory>

#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/renderer2d/CD3D11Renderer2D.hpp"
#include "engine/render3d/IDeferredRenderer.hpp"
#include "engine/render3d/IForwardRenderer.hpp"
#include "engine/render3d/IShadowRenderer.hpp"
#include "tests/support/ForwardingRenderer2D.hpp"

namespace zarn::test
{
    class CapturedFramesOnly : public IZarnetGraphics
    {
    public:
        // Over inner, which it owns when owned says so (a component installed for good); the frames
        // that draw into a render texture are drawn unless renderTextures says no.
        CapturedFramesOnly(IZarnetGraphics* inner, bool owned, bool renderTextures = true)
            : m_inner(inner), m_owned(owned ? inner : nullptr), m_renderTextures(renderTextures)
        {
        }
        CapturedFramesOnly(const CapturedFramesOnly&) = delete;
        CapturedFramesOnly& operator=(const CapturedFramesOnly&) = delete;

        bool init() override { return m_inner->init(); }
        Core11Device* getDevice() override { return m_inner->getDevice(); }
        const MSAASetting& getMSAA() override { return m_inner->getMSAA(); }
        Core11SwapChain* getSwapChain() override { return m_inner->getSwapChain(); }
        Core11RenderTarget* getRenderTarget() override { return m_inner->getRenderTarget(); }
        D3D11BlendState* getBlendState() override { return m_inner->getBlendState(); }
        D3D11RasterizerState* getRasterizerState() override { return m_inner->getRasterizerState(); }
        D3D11DepthStencilState* getDepthStencilState() override { return m_inner->getDepthStencilState(); }
        D3D11SamplerState* getSamplerState() override { return m_inner->getSamplerState(); }
        void clear() override { m_inner->clear(); }
        bool resizeBuffers(const Size& size) override { return m_inner->resizeBuffers(size); }
        bool flush2D() override { return m_inner->flush2D(); }

        bool flush() override
        {
            const Core11SwapChain* chain = m_inner->getSwapChain();
            m_drawn = !chain || chain->captureRequested() || chain->isRecording();
            if (m_drawn || (m_renderTextures && DrawsIntoARenderTexture()))
                return m_inner->flush();
            GetShadowRenderer()->reset();
            GetDeferredRenderer()->reset();
            GetForwardRenderer()->reset();
            EngineRenderer()->dropFrame();
            return true;
        }

        bool present() override
        {
            if (m_drawn)
                return m_inner->present();
            // As a present does, the last capture stops being new: a game that asks for a frame
            // and takes it at once gets the coming one, not an older screenshot.
            m_inner->getSwapChain()->clearNewFrame();
            return true;
        }

    protected:
        IZarnetGraphics* m_inner;

    private:
        // The engine's own 2D renderer, under any test's observer of it.
        static CD3D11Renderer2D* EngineRenderer()
        {
            return static_cast<CD3D11Renderer2D*>(ForwardingRenderer2D::Underlying(GetRenderer2D()));
        }

        // A frame's 2D commands change the render target only to draw into a render texture.
        static bool DrawsIntoARenderTexture()
        {
            const auto& commands = EngineRenderer()->commands().commands();
            return std::any_of(commands.begin(), commands.end(), [](const Renderer2DCommand& c) {
                return c.type == Renderer2DCommandType::SetRenderTarget;
            });
        }

        std::unique_ptr<IZarnetGraphics> m_owned;
        bool m_renderTextures;
        bool m_drawn = true; // this frame is presented
    };
}
