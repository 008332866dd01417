/*
 * Runs screen passes as one three-vertex draw with no vertex or index buffer: multisample
 * resolves, the post effect, lighting, and composing into the scene. A pass first has the render
 * target component bind its targets, then sets the shared pipeline states, picks a pixel shader
 * where it has one of its own, and ends in draw(). The device context fetched by init() is shared
 * by the passes, and without it nothing is drawn. The post effect takes two calls in order,
 * resolveForPostEffect() and then drawPostEffect(), linked by a flag that says whether the source
 * was filled.
 */
#include <windows.h>
#include <d3d11.h>
#undef GetCommandLine

#include "engine/graphics/passes/CFullScreenTriangle.hpp"

#include <utility>

#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/StateCaches.hpp"
#include "engine/graphics/objects/IZarnetInputLayout.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/graphics/passes/IZarnetPostEffect.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // Border addressing, comparison filter with linear minification and magnification,
        // maximum anisotropy 1, white border: the shadow map's sampler.
        constexpr SamplerState ShadowComparison{ 0x01940444, 0xFFFFFFFF };

        constexpr uint32 ResolvePS = 5;        // 5, 6, 7 by 1, 2, 4 samples
        constexpr uint32 LinearResolvePS = 8;  // 8, 9, 10
        constexpr uint32 ComposePS = 23;
        constexpr uint32 EdgeFilterShortPS = 24;
        constexpr uint32 EdgeFilterLongPS = 26;
    }

    CFullScreenTriangle::CFullScreenTriangle() : m_psConstants(std::make_unique<ConstantBufferBase>())
    {
        // Sized to the whole constant array, the same size compose3D() passes when it uploads.
        m_psConstants->setSize(sizeof(m_psConstantData));
    }

    CFullScreenTriangle::~CFullScreenTriangle() = default;

    // Succeeds even without a device. m_context is then left as it was, and the code that uses it
    // tests it for null first.
    bool CFullScreenTriangle::init()
    {
        if (Core11Device* device = GetGraphics()->getDevice())
            m_context = device->context();
        return true;
    }

    // Opaque blending makes the pass overwrite its target, and with culling off the triangle's
    // winding does not matter. Both sampler slots 0 and 1 get the same sampler, so a pass that
    // wants a different one must set it after this call.
    void CFullScreenTriangle::setFixedStates(uint32 samplerWord)
    {
        IZarnetGraphics* graphics = GetGraphics();
        graphics->getBlendState()->set(BlendState::Opaque);
        graphics->getRasterizerState()->set(RasterizerState::SolidCullNone);
        graphics->getDepthStencilState()->set(DepthStencilState::Preset(0));
        const SamplerState sampler{ samplerWord, 0 };
        graphics->getSamplerState()->setPS(0, sampler);
        graphics->getSamplerState()->setPS(1, sampler);
    }

    // Sample counts other than 1, 2 and 4 keep the pixel shader bound already.
    void CFullScreenTriangle::bindResolveShader(uint32 sampleCount, uint32 first)
    {
        // The shader numbers of a series are consecutive: with first = 8, a count of 1 gives 8, 2
        // gives 9 and 4 gives 10.
        switch (sampleCount)
        {
        case 1: GetShader()->setBuiltinPS(first); break;
        case 2: GetShader()->setBuiltinPS(first + 1); break;
        case 4: GetShader()->setBuiltinPS(first + 2); break;
        default: break;
        }
    }

    void CFullScreenTriangle::draw(bool applyPostEffect, bool plainVertexShader)
    {
        if (plainVertexShader)
            GetShader()->setBuiltinVS(1);
        // Applied after the vertex shader is chosen, so whatever the effect binds is what the draw
        // uses.
        if (applyPostEffect)
            GetPostEffect()->apply();
        if (!m_context)
            return;
        // With no buffers bound, the vertex shader gets no vertex data and has to work from the
        // vertex index alone. The one zero serves as both stride and offset.
        ID3D11Buffer* const none[1] = { nullptr };
        const UINT zero[1] = { 0 };
        m_context->IASetVertexBuffers(0, 1, none, zero, zero);
        m_context->IASetIndexBuffer(nullptr, DXGI_FORMAT_UNKNOWN, 0);
        GetInputLayout()->bind(m_layout);
        m_context->Draw(3, 0);
        if (IZarnetProfiler* profiler = GetProfiler())
            profiler->addFullScreenDrawCalls(1);
    }

    void CFullScreenTriangle::resolveToBackBuffer(Core11RenderTarget& targets)
    {
        targets.bindResolveToBackBuffer();
        setFixedStates(SamplerState::ClampPoint.word);
        bindResolveShader(targets.sceneSampleCount(), ResolvePS);
        draw();
    }

    void CFullScreenTriangle::resolveForPostEffect(Core11RenderTarget& targets)
    {
        // Remembered for drawPostEffect(), which draws only when this is true.
        m_postEffectSourceReady = targets.bindPostEffectSource();
        if (!m_postEffectSourceReady)
        {
            // The source could not be made (logged by the texture component): the frame goes
            // without its post effect rather than from an empty source.
            resolveToBackBuffer(targets);
            // The flag stays false, so a later drawPostEffect() leaves the image just resolved
            // untouched.
            return;
        }
        setFixedStates(SamplerState::ClampPoint.word);
        bindResolveShader(targets.sceneSampleCount(), ResolvePS);
        draw();
    }

    // Reading the flag also clears it, so a second call without a new resolveForPostEffect() draws
    // nothing.
    void CFullScreenTriangle::drawPostEffect(Core11RenderTarget& targets)
    {
        // Only after this frame's resolve filled the source.
        if (!std::exchange(m_postEffectSourceReady, false))
            return;
        targets.bindPostEffectPass();
        setFixedStates(SamplerState::ClampPoint.word);
        draw(true);
    }

    // The overloads without arguments use the graphics object's own render target, which must
    // exist by then.
    void CFullScreenTriangle::resolveToBackBuffer() { resolveToBackBuffer(*GetGraphics()->getRenderTarget()); }
    void CFullScreenTriangle::resolveForPostEffect() { resolveForPostEffect(*GetGraphics()->getRenderTarget()); }
    void CFullScreenTriangle::drawPostEffect() { drawPostEffect(*GetGraphics()->getRenderTarget()); }

    void CFullScreenTriangle::resolve2D()
    {
        Core11RenderTarget& targets = *GetGraphics()->getRenderTarget();
        targets.bind2DResolve();
        setFixedStates(SamplerState::ClampPoint.word);
        bindResolveShader(targets.sceneSampleCount(), LinearResolvePS);
        draw();
    }

    // Selects no pixel shader itself, so the right one must be bound by the time draw() runs. A
    // null lightTable leaves slot 3 as the pass binding left it.
    void CFullScreenTriangle::drawShadowedLighting(ID3D11ShaderResourceView* lightTable)
    {
        Core11RenderTarget& targets = *GetGraphics()->getRenderTarget();
        // Binding the pass unbinds every shader resource: the light table goes in after it.
        targets.bindLightingPass();
        if (lightTable && m_context)
            m_context->PSSetShaderResources(3, 1, &lightTable);
        targets.setLightingViewport();
        // A reduced lighting target is read back with filtering.
        const Size lighting = targets.lightingSize();
        // Full scale means both sides match: 960 x 540 lighting in a 1920 x 1080 target is reduced
        // and gets the linear sampler.
        const bool fullScale = lighting.width == targets.size().width && lighting.height == targets.size().height;
        setFixedStates(fullScale ? SamplerState::ClampPoint.word : SamplerState::ClampLinear.word);
        // Slot 2 is set separately because setFixedStates() covers only slots 0 and 1.
        GetGraphics()->getSamplerState()->setPS(2, ShadowComparison);
        // The caller's vertex shader makes the view ray the lighting shaders read: it stays.
        draw(false, false);
        // Must follow the draw, which needs the lighting viewport set above.
        targets.restoreViewport();
    }

    void CFullScreenTriangle::drawDeferredComposite()
    {
        Core11RenderTarget& targets = *GetGraphics()->getRenderTarget();
        targets.bindLightCompose();
        const Size lighting = targets.lightingSize();
        const bool fullScale = lighting.width == targets.size().width && lighting.height == targets.size().height;
        setFixedStates(fullScale ? SamplerState::ClampPoint.word : SamplerState::ClampLinear.word);
        draw();
    }

    // Mode 0 composes plainly, 1 uses the short edge filter, and any other value the long one.
    void CFullScreenTriangle::compose3D(uint32 filterMode)
    {
        Core11RenderTarget& targets = *GetGraphics()->getRenderTarget();
        targets.bindComposeIntoScene();
        setFixedStates(SamplerState::ClampPoint.word);
        // Has to come after setFixedStates(), which would put the point sampler back. Only slot 0
        // becomes linear; slot 1 keeps point sampling.
        if (filterMode != 0)
            GetGraphics()->getSamplerState()->setPS(0, SamplerState::ClampLinear);
        if (filterMode == 0)
        {
            GetShader()->setBuiltinPS(ComposePS);
        }
        else
        {
            GetShader()->setBuiltinPS(filterMode == 1 ? EdgeFilterShortPS : EdgeFilterLongPS);
            GetShader()->setConstantBuffer(ShaderStage::PS, 0, *m_psConstants);
            const Size size = targets.size();
            // The size of one pixel in texture coordinates: a 1920 x 1080 target gives about
            // 0.00052 and 0.00093. It is worked out again on every filtered call, so a resized
            // target needs no extra step here.
            m_psConstantData[0] = 1.0f / static_cast<float>(size.width);
            m_psConstantData[1] = 1.0f / static_cast<float>(size.height);
            m_psConstantData[2] = 0.0f;
            m_psConstantData[3] = 0.0f;
            m_psConstants->update(m_psConstantData, sizeof(m_psConstantData));
        }
        draw();
    }
}
