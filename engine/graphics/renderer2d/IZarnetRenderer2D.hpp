#pragma once
// The 2D renderer component (registry slot 36). Drawing calls only record: vertices and
// indices go into CPU batches, state changes and draws into a command list. Once per frame
// the graphics component calls flush(), which replays the list on the device context and
// starts the next one. Every call is made on the main thread.

#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Mat3x2.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/TransformStack.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"
#include "engine/graphics/d3d11/RendererSlots.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/renderer2d/Renderer2DTypes.hpp"

namespace zarn
{
    class ConstantBufferBase;
    class PixelShader;
    class VertexShader;

    class IZarnetRenderer2D
    {
    public:
        // init: layout, engine textures, GPU buffers and the first command list; false ends the
        // start. isEmpty: always false, the frame end flushes every frame. flush: replays the
        // recorded frame and resets the list and the batches.
        ZARNET_RENDERER_FRAME_SLOTS(IZarnetRenderer2D)
        // Rewrites the list from the current states without drawing; the batches stay.
        virtual void resetCommands() = 0;

        virtual void pushTransform(const Mat3x2& m) = 0;
        // Back to the combined matrix before the last push; nothing on an empty stack.
        virtual void popTransform() = 0;
        // Empties the stack; m is the combined matrix and the base of later pushes.
        virtual void setTransform(const Mat3x2& m) = 0;
        virtual const Mat3x2& getTransform() = 0;

        virtual void setDepthValue(uint16 value) = 0;
        virtual uint16 getDepthValue() = 0;
        virtual float32 getMaxScaling() = 0;
        ZARNET_RENDER_STATE_SLOTS
        // Slots above 7 and stages other than 0 and 1 are ignored.
        virtual void setSamplerState(ShaderStage stage, uint32 slot, const SamplerState& state) = 0;
        // The eight samplers of the stage (vertex for VS, pixel otherwise).
        virtual const SamplerState* getSamplerStates(ShaderStage stage) = 0;
        virtual void setScissorRect(const Rect& rect) = 0;
        virtual Rect getScissorRect() = 0;
        virtual void setTexture(ShaderStage stage, uint32 slot, const Texture& texture) = 0;
        // Draws go into texture; the null texture stands for the frame's own target. Pixel
        // texture slot 0 is emptied so a target is never its own input.
        virtual void setRenderTarget(const Texture& texture) = 0;
        virtual const Texture& getRenderTarget() = 0;

        // One custom shader per stage: false while one is set.
        virtual bool setCustomVS(const VertexShader& shader) = 0;
        virtual void clearCustomVS() = 0;
        // n quads built by the custom vertex shader from the vertex index; false above 10,000
        // or without a custom vertex shader.
        virtual bool drawGeneratedQuadsTextured(uint32 n, const Texture& texture) = 0;
        virtual bool drawGeneratedQuads(uint32 n) = 0;
        virtual bool setCustomPS(const PixelShader& shader) = 0;
        virtual void clearCustomPS() = 0;
        // count 16-byte units of data for buffer at the stage's slot, uploaded at replay;
        // ignored for data not 16-byte aligned or count above 4096.
        virtual void setConstants(ShaderStage stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                                  uint32 count) = 0;

        // Shapes: each records one draw, or nothing when it does not fit a batch.
        virtual void addTriangle(const Triangle& triangle, const Color colours[3]) = 0;
        virtual void addTriangle(const Triangle& triangle, const Color& colour) = 0;
        virtual void addLine(const Float2& begin, const Float2& end, float32 thickness, const Color colours[2]) = 0;
        virtual void addRect(const FloatRect& rect, const Color colours[4]) = 0;
        virtual void addRect(const FloatRect& rect, const Color& colour) = 0;
        virtual void addRectFrame(const FloatRect& inner, float32 thickness, const Color& colour) = 0;
        virtual void addCircle(const Float2& centre, float32 r, uint32 mode, const Color& colour) = 0;
        virtual void addCircleFrame(const Float2& centre, float32 innerRadius, float32 thickness,
                                    const Color& colour) = 0;
        virtual void addCirclePie(const Float2& centre, float32 r, float32 startAngle, float32 angle,
                                  const Color& colour) = 0;
        virtual void addCircleArc(const Float2& centre, float32 innerRadius, float32 startAngle, float32 angle,
                                  float32 thickness, const Color& colour) = 0;
        virtual void addEllipse(const Float2& centre, float32 a, float32 b, const Color& colour) = 0;
        virtual void addEllipseFrame(const Float2& centre, float32 a, float32 b, float32 thickness,
                                     const Color& colour) = 0;
        virtual void addQuad(const Float2 p[4], const Color colours[4]) = 0;
        virtual void addQuad(const Float2 p[4], const Color& colour) = 0;
        virtual void addLineString(const Vec2* points, uint16 count, const Optional<Float2>& offset,
                                   float32 thickness, const Color& colour, bool closed) = 0;
        virtual void addPolygonTransformed(const std::vector<const Vec2*>& points, float32 s, float32 c,
                                           const Float2& offset, const std::vector<uint32>& indices,
                                           const Color* colours, uint32 colourMode) = 0;
        virtual void addPolygonTransformed(const std::vector<Vec2>& points, float32 s, float32 c,
                                           const Float2& offset, const std::vector<uint32>& indices,
                                           const Color* colours, uint32 colourMode) = 0;
        virtual void addPolygon(const std::vector<const Vec2*>& points, const Optional<Float2>& offset,
                                const std::vector<uint32>& indices, const Color* colours, uint32 colourMode) = 0;
        virtual void addPolygon(const std::vector<Vec2>& points, const Optional<Float2>& offset,
                                const std::vector<uint32>& indices, const Color* colours, uint32 colourMode) = 0;
        virtual void addTexturedQuad(const Texture& texture, const Float2 p[4], const FloatRect& uv,
                                     const Color& colour) = 0;
        virtual void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                                     const Color& colour) = 0;
        virtual void addSpriteRange(const Optional<Texture>& texture, const Sprite& sprite, uint32 start,
                                    uint32 count, const Optional<Float2>& offset,
                                    const Optional<Color>& colour) = 0;
        virtual void addSprite(const Optional<Texture>& texture, const Sprite& sprite, const Optional<Float2>& offset,
                               const Optional<Color>& colour) = 0;

        virtual const Texture& getCircleTexture() = 0;
        virtual const Texture& getBoxShadowTexture() = 0;

        // The whole transform stack, for state snapshots that must survive a frame.
        virtual const TransformStack& getTransformStack() = 0;
        virtual void setTransformStack(const TransformStack& stack) = 0;

        // The system component's frame overlay: keeps the game's state, switches to the default
        // 2D state, and puts the kept state (with its transform stack) back.
        virtual void saveState() = 0;
        virtual void applyDefaultState() = 0;
        virtual void restoreState() = 0;
    };
}
