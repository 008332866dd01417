/*
 * Copies the 2D renderer's recorded state into a value and puts it back through the renderer's
 * ordinary setters, so a restore goes down the same path as any other state change. The overloads
 * without a renderer argument work on GetRenderer2D(). Textures, the render target, custom shaders
 * and constants are not in the snapshot, so code that changes them has to put them back itself.
 */
#include "engine/graphics/renderer2d/Graphics2D.hpp"

#include "engine/graphics/renderer2d/IZarnetRenderer2D.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    Graphics2DState::Graphics2DState()
    {
        // The sampler arrays have no initialisers in the struct, so they are filled here.
        SamplerState::DefaultArray(vsSamplers);
        SamplerState::DefaultArray(psSamplers);
    }

    namespace Graphics2D
    {
        Graphics2DState SaveState(IZarnetRenderer2D& renderer)
        {
            Graphics2DState state;
            // Copied by value, so later pushes and pops leave the snapshot alone.
            state.transforms = renderer.getTransformStack();
            state.blend = renderer.getBlendState();
            state.rasterizer = renderer.getRasterizerState();
            state.depthStencil = renderer.getDepthStencilState();
            state.scissor = renderer.getScissorRect();
            const SamplerState* vs = renderer.getSamplerStates(ShaderStage::VS);
            const SamplerState* ps = renderer.getSamplerStates(ShaderStage::PS);
            // Eight matches both the renderer's slots per stage and the arrays in Graphics2DState;
            // change them together.
            for (uint32 i = 0; i < 8; ++i)
            {
                state.vsSamplers[i] = vs[i];
                state.psSamplers[i] = ps[i];
            }
            state.stencilValue = renderer.getStencilValue();
            state.depthValue = renderer.getDepthValue();
            return state;
        }

        void RestoreState(IZarnetRenderer2D& renderer, const Graphics2DState& state)
        {
            // setTransform() would empty the stack, and a pop matching a push made before the
            // snapshot would then find nothing.
            renderer.setTransformStack(state.transforms);
            renderer.setBlendState(state.blend);
            renderer.setRasterizerState(state.rasterizer);
            renderer.setDepthStencilState(state.depthStencil);
            renderer.setScissorRect(state.scissor);
            renderer.setStencilValue(state.stencilValue);
            for (uint32 i = 0; i < 8; ++i)
                renderer.setSamplerState(ShaderStage::VS, i, state.vsSamplers[i]);
            for (uint32 i = 0; i < 8; ++i)
                renderer.setSamplerState(ShaderStage::PS, i, state.psSamplers[i]);
            renderer.setDepthValue(state.depthValue);
        }

        // The pointer is dereferenced unchecked, so the renderer component must already exist.
        Graphics2DState SaveState() { return SaveState(*GetRenderer2D()); }
        void RestoreState(const Graphics2DState& state) { RestoreState(*GetRenderer2D(), state); }

        SamplerState GetSamplerState() { return GetRenderer2D()->getSamplerStates(ShaderStage::PS)[0]; }
        void SetSamplerState(const SamplerState& state) { GetRenderer2D()->setSamplerState(ShaderStage::PS, 0, state); }
    }
}
