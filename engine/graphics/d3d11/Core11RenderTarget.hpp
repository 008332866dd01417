#pragma once
// The render-target and depth textures of a frame: the back buffer, the multisampled 2D scene,
// the 3D G-buffer, lighting, composition and shadow targets and the post-effect source. Cleared
// once a frame before their first use, rebuilt when the window size changes, and bound per pass:
// every binding unbinds all shader resources first, then binds its targets, its inputs and a viewport.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/objects/Texture.hpp"

struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11RenderTargetView;
struct ID3D11ShaderResourceView;
struct ID3D11DepthStencilView;

namespace zarn
{
    class Core11Device;
    class IZarnetTexture;
    struct MSAASetting;

    struct Viewport
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float minDepth = 0.0f;
        float maxDepth = 1.0f;
    };

    // Every target is an entry of the texture component, so its id stays the same across a
    // resize: the records are re-created in place under their ids.
    class Core11RenderTarget
    {
    public:
        // Takes the texture component from the registry: it must have been initialised.
        Core11RenderTarget(const Core11Device& device, const MSAASetting& msaa);
        ~Core11RenderTarget();
        Core11RenderTarget(const Core11RenderTarget&) = delete;
        Core11RenderTarget& operator=(const Core11RenderTarget&) = delete;

        // Makes every target at size (the swap chain's buffer size); false (logged by the texture
        // component) on the first target that could not be made.
        bool create(const Size& size);
        // Before a resize: releases the window-sized targets' platform objects, so the swap
        // chain's buffers are free; their ids stay registered.
        void releaseTargets();
        // After the swap chain was resized: rebuilds the window-sized targets under their ids.
        bool resize(const Size& size);

        // The frame's cleared targets, one bit each; a binding clears those it writes or reads
        // that are still due, so a frame that never binds a target never pays for clearing it.
        enum ClearBit : uint32
        {
            ClearSceneColour = 1u << 0,
            ClearSceneDepth = 1u << 1,
            ClearGBuffer0 = 1u << 2,
            ClearGBuffer1 = 1u << 3,
            ClearGBuffer2 = 1u << 4,
            ClearLightAccumulation = 1u << 5,
            ClearComposite3D = 1u << 6,
            ClearDepth3D = 1u << 7,
            ClearShadowMap = 1u << 8,
            ClearEveryTarget = (1u << 9) - 1,
        };

        // Start of a frame: the shadow map to depth 1, the 3D and scene targets to their clear
        // values (the background as it is now), each done at its first binding in the frame.
        void clear();
        // The scene to the background colour and its depth-stencil to 0, at once.
        void clearScene();
        // Clears at once those of the given targets that are still due this frame.
        void clearDue(uint32 targets);
        // The targets whose clear is still due this frame.
        uint32 dueClears() const { return m_dueClears; }
        void setClearColor(const ColorF& color) { m_clearColor = color; }
        const ColorF& clearColor() const { return m_clearColor; }
        const Size& size() const { return m_size; }
        // Each side of the window scaled by the square root of the light scale, at least 4.
        Size lightingSize() const;
        // The sample count the scene and its depth-stencil were last made with.
        uint32 sceneSampleCount() const { return m_sceneSampleCount; }

        void setViewport(double x, double y, double width, double height);
        void restoreViewport();
        void setLightingViewport();
        const Viewport& viewport() const { return m_viewport; }

        // The scene alone: its depth-stencil joins it only through bindSceneDepth, so a frame
        // that tests no depth or stencil neither binds nor clears it.
        void bindSceneTarget();
        // The scene's depth-stencil beside the scene (cleared first when its clear is due); the
        // shader inputs stay bound. Call after bindSceneTarget.
        void bindSceneDepth();
        void bindCustomTarget(ID3D11RenderTargetView* view, const Size& size);
        void bindGBuffer();
        void bindLightingPass();
        void bindLightCompose();
        void bindForwardTarget();
        void bindShadowTarget();
        void bindComposeIntoScene();
        void bindResolveToBackBuffer();
        // Creates postEffectSource at the back buffer's size first, or again (same id) when that size changed.
        bool bindPostEffectSource();
        void bindPostEffectPass();
        void bind2DResolve();
        // Unbinds every render target and the first eight shader resources of both stages,
        // leaving the rest of the context's state alone.
        void unbindAll();

        const SwapChainTexture& backBuffer() const { return m_backBuffer; }
        const RenderTexture& scene() const { return m_scene; }
        const DepthStencilTexture& sceneDepthStencil() const { return m_sceneDepthStencil; }
        const RenderTexture& gBuffer0() const { return m_gBuffer0; }
        const RenderTexture& gBuffer1() const { return m_gBuffer1; }
        const RenderTexture& gBuffer2() const { return m_gBuffer2; }
        const RenderTexture& lightAccumulation() const { return m_lightAccumulation; }
        const RenderTexture& composite3D() const { return m_composite3D; }
        const DepthStencilTexture& depth3D() const { return m_depth3D; }
        const ShadowTexture& shadowMap() const { return m_shadowMap; }
        // The null texture until the first post-effect frame.
        const RenderTexture& postEffectSource() const { return m_postEffectSource; }

    private:
        ID3D11RenderTargetView* rtv(const Texture& texture) const;
        ID3D11DepthStencilView* dsv(const Texture& texture) const;
        ID3D11ShaderResourceView* srv(const Texture& texture) const;
        Size sizeOf(const Texture& texture) const;
        void bindPass(ID3D11RenderTargetView* const (&colours)[3], ID3D11DepthStencilView* depth,
                      ID3D11ShaderResourceView* const* inputs, uint32 inputCount, const Size& viewportSize);
        void clearColour(const Texture& texture, const float (&rgba)[4]);
        void clearDepth(const Texture& texture, uint32 flags, float depth);

        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        IZarnetTexture* m_textures = nullptr;
        const MSAASetting& m_msaa;
        // Destroyed from the last to the first, which drops their ids in the order the set
        // made them backwards: the post-effect source first, the back buffer last.
        SwapChainTexture m_backBuffer;
        RenderTexture m_scene;
        DepthStencilTexture m_sceneDepthStencil;
        RenderTexture m_gBuffer0;
        RenderTexture m_gBuffer1;
        RenderTexture m_gBuffer2;
        RenderTexture m_lightAccumulation;
        RenderTexture m_composite3D;
        DepthStencilTexture m_depth3D;
        ShadowTexture m_shadowMap;
        RenderTexture m_postEffectSource;
        Viewport m_viewport;
        Size m_size{ 0, 0 };
        uint32 m_sceneSampleCount = 1;
        ColorF m_clearColor{ 11 / 255.0, 22 / 255.0, 33 / 255.0, 1.0 };
        // What clear() asked for: the targets still to clear and the background they get, taken
        // when it was asked, so a colour set during the frame shows from the next one as before.
        uint32 m_dueClears = 0;
        ColorF m_dueColor{ 11 / 255.0, 22 / 255.0, 33 / 255.0, 1.0 };
        uint32 m_lightScalePercent = 100;
        Size m_shadowSize{ 1024, 1024 };
    };
}
