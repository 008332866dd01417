/*
 * Turns the draw calls of shapes, textures, texture regions and sprites into operations of the 2D
 * renderer. Plain shapes convert their coordinates to float32 and go straight to it, while rounded
 * rectangles and shadows are first built as polygons or sprites by the geometry helpers and then
 * drawn from those. The renderer is looked up anew for each call and not stored, so without one
 * nothing is drawn, yet the call still returns its usual value and chained calls keep working.
 * Curved geometry built here depends on the renderer's scale at the moment of the call.
 */
#include "engine/graphics/renderer2d/ShapeDrawing.hpp"

#include <algorithm>
#include <vector>

#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/renderer2d/IZarnetRenderer2D.hpp"
#include "engine/graphics/renderer2d/ShapeBatchWriter.hpp"
#include "engine/graphics/renderer2d/ShapeGeometry.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // The registry's renderer; none before the engine is made or after it is gone.
        IZarnetRenderer2D* Renderer()
        {
            return g_engine ? g_engine->renderer2D : nullptr;
        }

        // Sums such as x + w are formed in double before the conversion.
        FloatRect ToFloatRect(double left, double top, double right, double bottom)
        {
            return {float32(left), float32(top), float32(right), float32(bottom)};
        }

        Float2 ToFloat2(const Vec2& v)
        {
            return {float32(v.x), float32(v.y)};
        }

        // The indices count into whichever point list is passed with them, so the two must come
        // from the same detail. Vertex pointers take precedence; the outer ring serves only when
        // there are none.
        void DrawPolygon(const Polygon& polygon, const Optional<Float2>& offset, const Color& colour)
        {
            IZarnetRenderer2D* renderer = Renderer();
            if (!renderer || polygon.isEmpty())
            {
                return;
            }
            const Polygon::PolygonDetail& detail = polygon.detail();
            if (detail.vertexPointers.empty())
            {
                // Mode 1 reads just colours[0], which is why the address of a single colour is
                // enough; another mode would index past it.
                renderer->addPolygon(detail.outer, offset, detail.indices, &colour, 1);
            }
            else
            {
                renderer->addPolygon(detail.vertexPointers, offset, detail.indices, &colour, 1);
            }
        }

        // Chooses between two forms by radius and scale: a polygon, which goes back through
        // Polygon::draw, or a nine-patch textured with the circle mask. The nine-patch gets its
        // colour when it is built, as its draw call takes only the texture.
        void DrawRoundRect(const RoundRect& shape, const Color& colour, bool topRounded)
        {
            IZarnetRenderer2D* renderer = Renderer();
            if (!renderer)
            {
                return;
            }
            const float32 maxScaling = renderer->getMaxScaling();
            if (RoundRectNeedsPolygon(shape.r, maxScaling))
            {
                RoundRectPolygon(shape.rect(), shape.r, maxScaling, topRounded).draw(colour);
                return;
            }
            MakeRoundRectNinePatch(shape.rect(), shape.r, colour, topRounded).draw(renderer->getCircleTexture());
        }

        // An empty optional means there is no shadow to draw and is skipped without error.
        void DrawBoxShadow(const Optional<Sprite>& shadow)
        {
            IZarnetRenderer2D* renderer = Renderer();
            if (renderer && shadow)
            {
                shadow->draw(renderer->getBoxShadowTexture());
            }
        }
    }

    namespace Graphics
    {
        // Only sets the clear colour of the render target and draws nothing itself. If the engine,
        // its graphics or the target is absent, the colour is dropped rather than kept for later.
        void SetBackground(const Color& colour)
        {
            IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
            Core11RenderTarget* target = graphics ? graphics->getRenderTarget() : nullptr;
            if (target)
            {
                target->setClearColor(ColorF(colour));
            }
        }
    }

    const Rect& Rect::draw(const Color& colour) const
    {
        if (IZarnetRenderer2D* renderer = Renderer())
        {
            renderer->addRect(ToFloatRect(x, y, double(x) + w, double(y) + h), colour);
        }
        return *this;
    }

    const Rect& Rect::draw(const Color colours[4]) const
    {
        if (IZarnetRenderer2D* renderer = Renderer())
        {
            renderer->addRect(ToFloatRect(x, y, double(x) + w, double(y) + h), colours);
        }
        return *this;
    }

    const Rect& Rect::drawFrame(double inner, double outer, const Color& colour) const
    {
        if (IZarnetRenderer2D* renderer = Renderer())
        {
            // The renderer grows a frame outward from its inner edge, so that edge is moved in by
            // inner and the thickness covers both parts. With x = 10, w = 100, inner = 1 and outer
            // = 2, the inner edge runs from 11 to 109 and a thickness of 3 puts the outer edge at
            // 8 and 112.
            const FloatRect shrunk = ToFloatRect(x + inner, y + inner, x + w - inner, y + h - inner);
            renderer->addRectFrame(shrunk, float32(inner + outer), colour);
        }
        return *this;
    }

    const Rect& Rect::drawShadow(const Vec2& offset, double blur, double spread, const ColorF& colour) const
    {
        RectF(x, y, w, h).drawShadow(offset, blur, spread, colour);
        return *this;
    }

    // Needs no scale to build the shadow, unlike the circle's, so the renderer is first looked up
    // when the finished sprite is drawn.
    const RectF& RectF::drawShadow(const Vec2& offset, double blur, double spread, const ColorF& colour) const
    {
        DrawBoxShadow(MakeRectShadow(*this, offset, blur, spread, colour));
        return *this;
    }

    const RoundRect& RoundRect::draw(const Color& colour) const
    {
        DrawRoundRect(*this, colour, false);
        return *this;
    }

    const RoundRect& RoundRect::drawTopRounded(const Color& colour) const
    {
        DrawRoundRect(*this, colour, true);
        return *this;
    }

    // Draws the frame as one closed line string, whose last point joins the first. It is skipped
    // only when width and height are both zero.
    const RoundRect& RoundRect::drawFrame(double inner, double outer, const Color& colour) const
    {
        IZarnetRenderer2D* renderer = Renderer();
        if (!renderer || (w == 0.0 && h == 0.0))
        {
            return *this;
        }
        // The strip is centred on the outline moved by d, so it runs from inner inside the
        // edge to outer outside it.
        const double d = (outer - inner) / 2;
        // With inner = 1 and outer = 3, d is 1 and the thickness 4, so the strip reaches 2 to
        // either side of the moved outline: from 1 inside the edge to 3 outside.
        const std::vector<Vec2> points = RoundRectOutline(rect(), r, d, renderer->getMaxScaling());
        renderer->addLineString(points.data(), uint16(points.size()), none, float32(inner + outer), colour, true);
        return *this;
    }

    // Works without a renderer by assuming a scale of 1. The points are fixed on return, so a
    // polygon kept while the scale grows does not gain detail; call this again for a finer one.
    Polygon RoundRect::asPolygon() const
    {
        IZarnetRenderer2D* renderer = Renderer();
        return RoundRectPolygon(rect(), r, renderer ? renderer->getMaxScaling() : 1.0f, false);
    }

    Polygon RoundRect::asTopRoundedPolygon() const
    {
        IZarnetRenderer2D* renderer = Renderer();
        return RoundRectPolygon(rect(), r, renderer ? renderer->getMaxScaling() : 1.0f, true);
    }

    // The renderer is fetched before the shadow is built because its scale is an input to the
    // geometry.
    const Circle& Circle::drawShadow(const Vec2& offset, double blur, double spread, const ColorF& colour) const
    {
        IZarnetRenderer2D* renderer = Renderer();
        if (renderer)
        {
            DrawBoxShadow(MakeCircleShadow(center(), r, offset, blur, spread, colour, renderer->getMaxScaling()));
        }
        return *this;
    }

    const Line& Line::draw(const Color& colour) const
    {
        return draw(1.0, colour);
    }

    // Both ends get the same colour, so the line has no gradient. The square caps lengthen it:
    // from (0, 0) to (10, 0) at thickness 1 it covers x from -0.5 to 10.5.
    const Line& Line::draw(double thickness, const Color& colour) const
    {
        if (IZarnetRenderer2D* renderer = Renderer())
        {
            const Color colours[2] = {colour, colour};
            renderer->addLine(ToFloat2(begin), ToFloat2(end), float32(thickness), colours);
        }
        return *this;
    }

    const Polygon& Polygon::draw(const Color& colour) const
    {
        DrawPolygon(*this, none, colour);
        return *this;
    }

    // The offset is applied by the renderer while it writes the vertices, so the polygon itself
    // stays unchanged and can be drawn at many places.
    const Polygon& Polygon::draw(const Vec2& offset, const Color& colour) const
    {
        DrawPolygon(*this, ToFloat2(offset), colour);
        return *this;
    }

    const Polygon& Polygon::draw(double x, double y, const Color& colour) const
    {
        return draw(Vec2(x, y), colour);
    }

    // Draws the whole texture at its own size with pos as the top-left corner. The returned
    // rectangle is the area covered, and it is computed even when there is no renderer, so layout
    // code can rely on it.
    RectF Texture::draw(const Vec2& pos, const Color& colour) const
    {
        const Size s = size();
        if (IZarnetRenderer2D* renderer = Renderer())
        {
            renderer->addTexturedRect(*this, ToFloatRect(pos.x, pos.y, pos.x + s.width, pos.y + s.height),
                                      FloatRect{0.0f, 0.0f, 1.0f, 1.0f}, colour);
        }
        return {pos.x, pos.y, double(s.width), double(s.height)};
    }

    RectF Texture::draw(const Color& colour) const
    {
        return draw(Vec2(0, 0), colour);
    }

    // The size on screen comes from width and height and the part of the texture from the uv
    // edges. The two are independent, which is what lets a scaled region show the same pixels
    // larger or smaller.
    RectF TextureRegion::draw(const Vec2& pos, const Color& colour) const
    {
        if (IZarnetRenderer2D* renderer = Renderer())
        {
            renderer->addTexturedRect(texture, ToFloatRect(pos.x, pos.y, pos.x + width, pos.y + height),
                                      FloatRect{uvLeft, uvTop, uvRight, uvBottom}, colour);
        }
        return {pos.x, pos.y, width, height};
    }

    RectF TextureRegion::draw(double x, double y, const Color& colour) const
    {
        return draw(Vec2(x, y), colour);
    }

    // Moves the centre to the top-left corner that draw expects: a 64 by 32 region centred on
    // (100, 100) starts at (68, 84). The rectangle returned is likewise given by its top-left
    // corner.
    RectF TextureRegion::drawAt(const Vec2& centre, const Color& colour) const
    {
        return draw(Vec2(centre.x - width / 2, centre.y - height / 2), colour);
    }

    RectF TextureRegion::drawAt(double x, double y, const Color& colour) const
    {
        return drawAt(Vec2(x, y), colour);
    }

    TextureRegion TextureRegion::scale(const Vec2& s) const
    {
        return scale(s.x, s.y);
    }

    // Returns a new region and leaves this one as it is. Only the drawn size changes, so scales
    // multiply when chained: a width of 64 scaled by 0.5 twice becomes 16.
    TextureRegion TextureRegion::scale(double sx, double sy) const
    {
        return {texture, uvLeft, uvTop, uvRight, uvBottom, width * sx, height * sy};
    }

    // Passes neither offset nor colour, so the sprite is drawn with the positions and colours its
    // vertices already hold.
    const Sprite& Sprite::draw(const Texture& texture) const
    {
        if (IZarnetRenderer2D* renderer = Renderer())
        {
            renderer->addSprite(texture, *this, none, none);
        }
        return *this;
    }
}
