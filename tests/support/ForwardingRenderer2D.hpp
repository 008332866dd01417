/*
 * Sits between callers and a real renderer as a transparent layer: state changes, queries and
 * shapes reach m_inner in the order they arrive, one inner call for each outer one. Nothing is
 * cached, so a getter reports what inner holds even after someone has changed inner directly.
 * Forwarders can be stacked, and Underlying walks such a stack down to the first renderer that is
 * not one. An override that leaves out the base call keeps that call from inner, which can
 * unbalance pairs such as pushTransform and popTransform or saveState and restoreState.
 */
#pragma once
// A 2D renderer component that hands every call on to another one: the tests' observers derive
// from it and override only what they watch. The engine's own renderer stays the one that draws.

#include <vector>

#include "engine/graphics/renderer2d/IZarnetRenderer2D.hpp"

namespace zarn::test
{
    class ForwardingRenderer2D : public IZarnetRenderer2D
    {
    public:
        // Takes no ownership and makes no null check. The inner renderer must exist before the
        // first forwarded call and stay alive until after the last one.
        explicit ForwardingRenderer2D(IZarnetRenderer2D* inner) : m_inner(inner) {}
        // Deleting the copy operations also suppresses the implicit moves, so a forwarder stays at
        // one address and a pointer to it held elsewhere is not left behind by a move.
        ForwardingRenderer2D(const ForwardingRenderer2D&) = delete;
        ForwardingRenderer2D& operator=(const ForwardingRenderer2D&) = delete;

        // The component under this one and any other forwarders over it.
        static IZarnetRenderer2D* Underlying(IZarnetRenderer2D* renderer)
        {
            // Each pass removes one layer. With forwarder A over forwarder B over renderer R, the
            // first pass moves from A to B, the second from B to R, and the third cast fails, so R
            // is returned. The cast matches derived observers too, but a wrapper that does not
            // derive from this class ends the walk. The chain has to end in a non-forwarder or
            // null, or the loop would not finish.
            while (auto* forwarding = dynamic_cast<ForwardingRenderer2D*>(renderer))
                renderer = forwarding->m_inner;
            return renderer;
        }

        bool init() override { return m_inner->init(); }
        bool isEmpty() override { return m_inner->isEmpty(); }
        // Passed on at once, because no commands are queued at this level. An observer that
        // collects shapes itself has to override both this and resetCommands to follow what
        // happens to them.
        void flush() override { m_inner->flush(); }
        void resetCommands() override { m_inner->resetCommands(); }
        void pushTransform(const Mat3x2& m) override { m_inner->pushTransform(m); }
        void popTransform() override { m_inner->popTransform(); }
        void setTransform(const Mat3x2& m) override { m_inner->setTransform(m); }
        // Hands out inner's own matrix by reference, without a copy. A caller that needs the value
        // across later transform changes should copy it first.
        const Mat3x2& getTransform() override { return m_inner->getTransform(); }
        void setDepthValue(uint16 value) override { m_inner->setDepthValue(value); }
        uint16 getDepthValue() override { return m_inner->getDepthValue(); }
        float32 getMaxScaling() override { return m_inner->getMaxScaling(); }
        void setBlendState(const BlendState& state) override { m_inner->setBlendState(state); }
        BlendState getBlendState() override { return m_inner->getBlendState(); }
        void setRasterizerState(const RasterizerState& state) override { m_inner->setRasterizerState(state); }
        RasterizerState getRasterizerState() override { return m_inner->getRasterizerState(); }
        void setDepthStencilState(const DepthStencilState& state) override { m_inner->setDepthStencilState(state); }
        DepthStencilState getDepthStencilState() override { return m_inner->getDepthStencilState(); }
        void setStencilValue(uint8 value) override { m_inner->setStencilValue(value); }
        uint8 getStencilValue() override { return m_inner->getStencilValue(); }
        void setSamplerState(ShaderStage stage, uint32 slot, const SamplerState& state) override
        {
            m_inner->setSamplerState(stage, slot, state);
        }
        // The returned pointer carries no element count and is inner's as it stands, so the caller
        // has to know how many slots may be read from it.
        const SamplerState* getSamplerStates(ShaderStage stage) override { return m_inner->getSamplerStates(stage); }
        void setScissorRect(const Rect& rect) override { m_inner->setScissorRect(rect); }
        Rect getScissorRect() override { return m_inner->getScissorRect(); }
        void setTexture(ShaderStage stage, uint32 slot, const Texture& texture) override
        {
            m_inner->setTexture(stage, slot, texture);
        }
        void setRenderTarget(const Texture& texture) override { m_inner->setRenderTarget(texture); }
        const Texture& getRenderTarget() override { return m_inner->getRenderTarget(); }
        bool setCustomVS(const VertexShader& shader) override { return m_inner->setCustomVS(shader); }
        void clearCustomVS() override { m_inner->clearCustomVS(); }
        bool drawGeneratedQuadsTextured(uint32 n, const Texture& texture) override
        {
            return m_inner->drawGeneratedQuadsTextured(n, texture);
        }
        bool drawGeneratedQuads(uint32 n) override { return m_inner->drawGeneratedQuads(n); }
        bool setCustomPS(const PixelShader& shader) override { return m_inner->setCustomPS(shader); }
        void clearCustomPS() override { m_inner->clearCustomPS(); }
        // Only the pointer and the count travel on, and the bytes behind data are neither read nor
        // copied here. An observer that wants to compare constants later has to copy them inside
        // its override.
        void setConstants(ShaderStage stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                          uint32 count) override
        {
            m_inner->setConstants(stage, slot, buffer, data, count);
        }
        // An array parameter is really a pointer, so the 3 is a requirement on the caller that the
        // compiler does not check: three colours must be readable. The same holds for the [2] and
        // [4] parameters below.
        void addTriangle(const Triangle& triangle, const Color colours[3]) override
        {
            m_inner->addTriangle(triangle, colours);
        }
        // Each overload goes to its exact counterpart, and the single colour is not expanded into
        // an array here. Watching all triangles therefore takes overrides of both versions.
        // Overriding just one also hides the other from calls made through the derived type,
        // though calls through the interface still find it.
        void addTriangle(const Triangle& triangle, const Color& colour) override
        {
            m_inner->addTriangle(triangle, colour);
        }
        void addLine(const Float2& begin, const Float2& end, float32 thickness, const Color colours[2]) override
        {
            m_inner->addLine(begin, end, thickness, colours);
        }
        void addRect(const FloatRect& rect, const Color colours[4]) override { m_inner->addRect(rect, colours); }
        void addRect(const FloatRect& rect, const Color& colour) override { m_inner->addRect(rect, colour); }
        void addRectFrame(const FloatRect& inner, float32 thickness, const Color& colour) override
        {
            m_inner->addRectFrame(inner, thickness, colour);
        }
        void addCircle(const Float2& centre, float32 r, uint32 mode, const Color& colour) override
        {
            m_inner->addCircle(centre, r, mode, colour);
        }
        void addCircleFrame(const Float2& centre, float32 innerRadius, float32 thickness, const Color& colour) override
        {
            m_inner->addCircleFrame(centre, innerRadius, thickness, colour);
        }
        void addCirclePie(const Float2& centre, float32 r, float32 startAngle, float32 angle,
                          const Color& colour) override
        {
            m_inner->addCirclePie(centre, r, startAngle, angle, colour);
        }
        void addCircleArc(const Float2& centre, float32 innerRadius, float32 startAngle, float32 angle,
                          float32 thickness, const Color& colour) override
        {
            m_inner->addCircleArc(centre, innerRadius, startAngle, angle, thickness, colour);
        }
        void addEllipse(const Float2& centre, float32 a, float32 b, const Color& colour) override
        {
            m_inner->addEllipse(centre, a, b, colour);
        }
        void addEllipseFrame(const Float2& centre, float32 a, float32 b, float32 thickness,
                             const Color& colour) override
        {
            m_inner->addEllipseFrame(centre, a, b, thickness, colour);
        }
        void addQuad(const Float2 p[4], const Color colours[4]) override { m_inner->addQuad(p, colours); }
        void addQuad(const Float2 p[4], const Color& colour) override { m_inner->addQuad(p, colour); }
        // An empty offset is passed on empty and no default is filled in, so inner decides what a
        // missing offset means.
        void addLineString(const Vec2* points, uint16 count, const Optional<Float2>& offset, float32 thickness,
                           const Color& colour, bool closed) override
        {
            m_inner->addLineString(points, count, offset, thickness, colour, closed);
        }
        // This version takes pointers to points and the next one takes the points themselves. They
        // stay separate all the way to inner, so an observer of transformed polygons needs both.
        void addPolygonTransformed(const std::vector<const Vec2*>& points, float32 s, float32 c, const Float2& offset,
                                   const std::vector<uint32>& indices, const Color* colours, uint32 colourMode) override
        {
            m_inner->addPolygonTransformed(points, s, c, offset, indices, colours, colourMode);
        }
        void addPolygonTransformed(const std::vector<Vec2>& points, float32 s, float32 c, const Float2& offset,
                                   const std::vector<uint32>& indices, const Color* colours, uint32 colourMode) override
        {
            m_inner->addPolygonTransformed(points, s, c, offset, indices, colours, colourMode);
        }
        // The colours pointer comes without a length, and colourMode is handed on uninterpreted.
        // An override that reads colours must work out for itself how many entries are there.
        void addPolygon(const std::vector<const Vec2*>& points, const Optional<Float2>& offset,
                        const std::vector<uint32>& indices, const Color* colours, uint32 colourMode) override
        {
            m_inner->addPolygon(points, offset, indices, colours, colourMode);
        }
        void addPolygon(const std::vector<Vec2>& points, const Optional<Float2>& offset,
                        const std::vector<uint32>& indices, const Color* colours, uint32 colourMode) override
        {
            m_inner->addPolygon(points, offset, indices, colours, colourMode);
        }
        void addTexturedQuad(const Texture& texture, const Float2 p[4], const FloatRect& uv,
                             const Color& colour) override
        {
            m_inner->addTexturedQuad(texture, p, uv, colour);
        }
        void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                             const Color& colour) override
        {
            m_inner->addTexturedRect(texture, rect, uv, colour);
        }
        // Both the texture and the colour may be empty, and that emptiness reaches inner intact.
        // An observer must test them before reading their values.
        void addSpriteRange(const Optional<Texture>& texture, const Sprite& sprite, uint32 start, uint32 count,
                            const Optional<Float2>& offset, const Optional<Color>& colour) override
        {
            m_inner->addSpriteRange(texture, sprite, start, count, offset, colour);
        }
        // Forwarded as a whole sprite, not turned into a call to addSpriteRange above, so an
        // override of the range version alone misses whole sprites.
        void addSprite(const Optional<Texture>& texture, const Sprite& sprite, const Optional<Float2>& offset,
                       const Optional<Color>& colour) override
        {
            m_inner->addSprite(texture, sprite, offset, colour);
        }
        const Texture& getCircleTexture() override { return m_inner->getCircleTexture(); }
        const Texture& getBoxShadowTexture() override { return m_inner->getBoxShadowTexture(); }
        const TransformStack& getTransformStack() override { return m_inner->getTransformStack(); }
        // Replaces the stack in inner. A derived class that mirrors transforms by counting pushes
        // and pops has to handle this call too, or its copy drifts from the real stack.
        void setTransformStack(const TransformStack& stack) override { m_inner->setTransformStack(stack); }
        // The saved state lives in inner, not in this layer. If an observer holds state of its own
        // that must follow the renderer's, it has to save and restore it in its own overrides of
        // these methods.
        void saveState() override { m_inner->saveState(); }
        void applyDefaultState() override { m_inner->applyDefaultState(); }
        void restoreState() override { m_inner->restoreState(); }

    protected:
        // Not deleted here. Underlying reads it from other instances, which is allowed because it
        // is a member of the same class.
        IZarnetRenderer2D* m_inner;
    };
} // namespace zarn::test
