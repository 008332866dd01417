#pragma once
// The render-target and depth textures of a frame: the back buffer, the multisampled 2D scene,
// the 3D G-buffer, lighting, composition and shadow targets and the post-effect source. Cleared
// at the start of every frame, rebuilt when the window size changes, and bound per pass: every
// binding unbinds all shader resources first, then binds its targets, its inputs and a viewport.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"

struct ID3D11DepthStencilView;
struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11RenderTargetView;
struct ID3D11ShaderResourceView;
struct ID3D11Texture2D;
struct IDXGISwapChain;

namespace zarn
{
    class Core11Device;
    struct MSAASetting;

    // One texture with the views its target needs; each pointer holds one reference.
    struct TargetTexture
    {
        ID3D11Texture2D* texture = nullptr;
        ID3D11RenderTargetView* renderTarget = nullptr;
        ID3D11DepthStencilView* depthStencil = nullptr;
        ID3D11ShaderResourceView* shaderResource = nullptr;
        Size size{ 0, 0 };
        uint32 sampleCount = 1;

        bool isEmpty() const { return texture == nullptr; }
        void release();
    };

    struct Viewport
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float minDepth = 0.0f;
        float maxDepth = 1.0f;
    };

    class Core11RenderTarget
    {
    public:
        Core11RenderTarget(const Core11Device& device, const MSAASetting& msaa, IDXGISwapChain* swapChain);
        ~Core11RenderTarget();
        Core11RenderTarget(const Core11RenderTarget&) = delete;
        Core11RenderTarget& operator=(const Core11RenderTarget&) = delete;

        // Makes every target at size (the swap chain's buffer size); false (logged) on the first failure.
        bool create(const Size& size);
        // Before a resize: drops the window-sized targets, so the swap chain's buffers are free.
        void releaseTargets();
        // After the swap chain was resized: makes the window-sized targets again.
        bool resize(const Size& size);

        // Start of a frame: the shadow map to depth 1, the 3D and scene targets to their clear values.
        void clear();
        // The scene to the background colour and its depth-stencil to 0.
        void clearScene();
        void setClearColor(const ColorF& color) { m_clearColor = color; }
        const ColorF& clearColor() const { return m_clearColor; }
        const Size& size() const { return m_size; }
        // Each side of the window scaled by the square root of the light scale, at least 4.
        Size lightingSize() const;

        void setViewport(double x, double y, double width, double height);
        void restoreViewport();
        void setLightingViewport();
        const Viewport& viewport() const { return m_viewport; }

        void bindSceneTarget();
        void bindCustomTarget(ID3D11RenderTargetView* view, const Size& size);
        void bindGBuffer();
        void bindLightingPass();
        void bindLightCompose();
        void bindForwardTarget();
        void bindShadowTarget();
        void bindComposeIntoScene();
        void bindResolveToBackBuffer();
        // Creates postEffectSource at the back buffer's size first, or again when that size changed.
        bool bindPostEffectSource();
        void bindPostEffectPass();
        void bind2DResolve();
        // Unbinds every render target and the first eight shader resources of both stages,
        // leaving the rest of the context's state alone.
        void unbindAll();

        const TargetTexture& backBuffer() const { return m_backBuffer; }
        const TargetTexture& scene() const { return m_scene; }
        const TargetTexture& composite3D() const { return m_composite3D; }

    private:
        bool createWindowTargets();
        bool createBackBuffer();
        bool makeRender(TargetTexture& target, uint32 format, const Size& size, uint32 samples, uint32 quality);
        bool makeDepth(TargetTexture& target, const Size& size, uint32 samples, uint32 quality);
        bool makeShadow(TargetTexture& target, const Size& size);
        void bindPass(ID3D11RenderTargetView* const (&colours)[3], ID3D11DepthStencilView* depth,
                      ID3D11ShaderResourceView* const* inputs, uint32 inputCount, const Size& viewportSize);

        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        const MSAASetting& m_msaa;
        IDXGISwapChain* m_swapChain = nullptr;
        TargetTexture m_backBuffer;
        TargetTexture m_scene;
        TargetTexture m_sceneDepthStencil;
        TargetTexture m_gBuffer0;
        TargetTexture m_gBuffer1;
        TargetTexture m_gBuffer2;
        TargetTexture m_lightAccumulation;
        TargetTexture m_composite3D;
        TargetTexture m_depth3D;
        TargetTexture m_shadowMap;
        TargetTexture m_postEffectSource;
        Viewport m_viewport;
        Size m_size{ 0, 0 };
        ColorF m_clearColor{ 11 / 255.0, 22 / 255.0, 33 / 255.0, 1.0 };
        uint32 m_lightScalePercent = 100;
        Size m_shadowSize{ 1024, 1024 };
    };
}
