#pragma once
// The full-screen triangle passes on Direct3D 11. The operations of the interface work on the
// graphics component's render-target set; the ones taking a set work on the caller's.

#include <memory>

#include "engine/graphics/objects/InputLayout.hpp"
#include "engine/graphics/passes/IZarnetFullScreenTriangle.hpp"

struct ID3D11DeviceContext;

namespace zarn
{
    class ConstantBufferBase;
    class Core11RenderTarget;

    class CFullScreenTriangle final : public IZarnetFullScreenTriangle
    {
    public:
        CFullScreenTriangle();
        ~CFullScreenTriangle() override;

        bool init() override;
        void resolveToBackBuffer() override;
        void resolveForPostEffect() override;
        void drawPostEffect() override;
        void resolve2D() override;
        void drawShadowedLighting(ID3D11ShaderResourceView* lightTable = nullptr) override;
        void drawDeferredComposite() override;
        void compose3D(uint32 filterMode) override;

        // The resolve by the scene's own sample count: 1 -> pixel shader 5, 2 -> 6, 4 -> 7.
        void resolveToBackBuffer(Core11RenderTarget& targets);
        void resolveForPostEffect(Core11RenderTarget& targets);
        void drawPostEffect(Core11RenderTarget& targets);

    private:
        // Opaque blending, solid without culling, depth and stencil off, then pixel samplers
        // 0 and 1.
        void setFixedStates(uint32 samplerWord);
        // Vertex shader 1, no buffers, no layout, three vertices; counted by the profiler.
        // plainVertexShader: select built-in vertex shader 1 first (all passes but the lighting).
        void draw(bool applyPostEffect = false, bool plainVertexShader = true);
        static void bindResolveShader(uint32 sampleCount, uint32 first);

        ID3D11DeviceContext* m_context = nullptr;
        InputLayout m_layout;
        std::unique_ptr<ConstantBufferBase> m_psConstants;
        alignas(16) float m_psConstantData[4] = {};
        // Set by a resolve that filled the post-effect source, taken by the post-effect pass.
        bool m_postEffectSourceReady = false;
    };
}
