/*
 * Turns rectangles, lines, circles, polygons, textured quads and sprites into triangles in the
 * current 2D batch. Each shape follows the same path: reserve space, write vertices, write indices
 * shifted by the batch's base, bind a texture if there is one, and record a draw of exactly the
 * reserved index count. When the reservation is refused, the shape is left out and nothing is
 * recorded. Round shapes choose their segment count from the radius times the current transform's
 * scaling, so the transform has to be pushed before the shape is added.
 */
#include "engine/graphics/renderer2d/ShapeBatchWriter.hpp"

#include <algorithm>
#include <cmath>

#include "engine/graphics/renderer2d/Renderer2DBatchBuffer.hpp"
#include "engine/graphics/renderer2d/Renderer2DCommandList.hpp"

namespace zarn
{
    namespace
    {
        constexpr float32 TwoPi = 6.2831855f;
        constexpr float32 HalfPi = 1.5707964f;

        // The point at angle theta (counter-clockwise on screen from 3 o'clock) on the
        // ellipse of radii rx, ry; sine and cosine in double.
        void RimPoint(Vertex2D& v, const Float2& centre, float32 theta, float32 rx, float32 ry, const Color& colour)
        {
            const double t = theta;
            v.x = static_cast<float32>(centre.x + std::cos(t) * rx);
            // Screen y grows downward, hence the minus: with ry = 10, a quarter turn lands 10
            // above the centre.
            v.y = static_cast<float32>(centre.y - std::sin(t) * ry);
            v.color = colour;
        }

        void Position(Vertex2D& v, float32 x, float32 y, const Color& colour)
        {
            // u and v are not written and may still hold values from an earlier use of the array,
            // so this serves only draws in Shape mode.
            v.x = x;
            v.y = y;
            v.color = colour;
        }

        void Textured(Vertex2D& v, float32 x, float32 y, float32 u, float32 tv, const Color& colour)
        {
            v.x = x;
            v.y = y;
            v.u = u;
            v.v = tv;
            v.color = colour;
        }

        // base + (0, 1, 2, 2, 1, 3).
        void QuadIndices(uint32* out, uint32 base)
        {
            // Both triangles share the edge between vertices 1 and 2. Callers therefore write the
            // corners row by row (top left, top right, bottom left, bottom right), not around the
            // outline.
            out[0] = base;
            out[1] = base + 1;
            out[2] = base + 2;
            out[3] = base + 2;
            out[4] = base + 1;
            out[5] = base + 3;
        }

        // A ring of n pairs (inner, outer) joined into a closed strip.
        void RingIndices(uint32* out, uint32 base, uint32 n)
        {
            const uint32 count = 2 * n;
            for (uint32 k = 0; k < n; ++k)
            {
                // The modulo joins the last pair to the first: for n = 4 the final pass has v = 6
                // and gives 6, 7, 0, 0, 7, 1.
                const uint32 v = 2 * k;
                *out++ = base + v % count;
                *out++ = base + (v + 1) % count;
                *out++ = base + (v + 2) % count;
                *out++ = base + (v + 2) % count;
                *out++ = base + (v + 1) % count;
                *out++ = base + (v + 3) % count;
            }
        }

        // A fan of n triangles around vertex 0 over the rim vertices 1..n.
        void FanIndices(uint32* out, uint32 base, uint32 n)
        {
            // The modulo closes the fan: for n = 4 the last triangle is 4, 0, 1.
            for (uint32 i = 0; i < n; ++i)
            {
                *out++ = base + i + 1;
                *out++ = base;
                *out++ = base + ((i + 1) % n) + 1;
            }
        }

        // The value rounded to float32 even where the compiler keeps wider intermediates (x87):
        // the segment counts truncate float32 results, so the rounding decides cases like
        // 0.225 * 80 + 18 = 36.
        float32 Rounded(float32 value)
        {
            volatile float32 stored = value;
            return stored;
        }

        float32 ClampSweep(float32 angle)
        {
            // Beyond a full turn the shape would cover itself, which shows with translucent
            // colours. The sign is kept because it gives the direction.
            return std::clamp(angle, -TwoPi, TwoPi);
        }
    }

    uint32 CurveSegmentCount(float32 q)
    {
        // Small outlines get by with few segments: 4 up to a size of 1, 7 up to 6 and 11 up to 8.
        // Just above 8 the filled formula takes over with 19, from 0.225 * 8 + 18 = 19.8 cut to a
        // whole number.
        if (q <= 1.0f)
        {
            return 4;
        }
        if (q <= 6.0f)
        {
            return 7;
        }
        if (q <= 8.0f)
        {
            return 11;
        }
        return FilledSegmentCount(q);
    }

    uint32 FilledSegmentCount(float32 q)
    {
        const float32 scaled = Rounded(0.225f * q);
        const float32 count = Rounded(scaled + 18.0f);
        // The result stays within 18 to 255: a size of 2,000 would give 468 and is capped. A NaN
        // fails the comparison inside std::max and ends up as 18.
        return static_cast<uint32>(std::min(255.0f, std::max(18.0f, count)));
    }

    uint32 PieSegmentCount(float32 q, float32 angle)
    {
        // The full count is already reached at half a turn. A quarter turn has a share of 0.5, so
        // a size of 80 gives 36 * 0.5 = 18 rim points.
        const float32 share = std::min(1.0f, Rounded(2.0f * std::fabs(angle) / TwoPi));
        const float32 count = Rounded(static_cast<float32>(CurveSegmentCount(q)) * share);
        // addCirclePie divides by n - 1, so at least 3 points keep the divisor at 2 or more.
        return static_cast<uint32>(std::max(3.0f, count));
    }

    ShapeBatchWriter::ShapeBatchWriter(Renderer2DBatchBuffer& batches, Renderer2DCommandList& commands)
        : m_batches(batches), m_commands(commands)
    {
    }

    bool ShapeBatchWriter::reserve(std::size_t vertexCount, std::size_t indexCount, Reservation& out)
    {
        // Passing the command list along puts the upload command of a new batch ahead of the
        // shape's own draw.
        return m_batches.reserve(vertexCount, indexCount, m_commands, out.vertices, out.indices, out.base);
    }

    // A draw records a count but no start, so the count has to equal the indices just reserved;
    // otherwise the draws after it would read the wrong ones.
    void ShapeBatchWriter::draw(uint32 indexCount, Renderer2DPSMode psMode)
    {
        m_commands.pushDraw(indexCount, Renderer2DVSMode::BuiltIn, psMode);
    }

    // Has to run before the shape's draw is recorded, or the shape would be drawn with the
    // previous texture. The returned mode follows from the texture's format.
    Renderer2DPSMode ShapeBatchWriter::bindTexture(const Renderer2DResourceRef& texture)
    {
        m_commands.pushPSTexture(0, texture);
        return texture.alphaOnly ? Renderer2DPSMode::AlphaTextured : Renderer2DPSMode::Textured;
    }

    // The scaling is that of the transform at this moment; a transform pushed later does not
    // change the segment count of shapes already written.
    float32 ShapeBatchWriter::maxScaling() const
    {
        return m_commands.maxScaling();
    }

    void ShapeBatchWriter::addTriangle(const Triangle& triangle, const Color colours[3])
    {
        Reservation r;
        if (!reserve(3, 3, r))
        {
            return;
        }
        const Vec2* corners[3] = {&triangle.p0, &triangle.p1, &triangle.p2};
        for (uint32 i = 0; i < 3; ++i)
        {
            // The corners are converted to float32 here, the type the vertices store.
            Textured(r.vertices[i], static_cast<float32>(corners[i]->x), static_cast<float32>(corners[i]->y), 0.0f,
                     0.0f, colours[i]);
            r.indices[i] = r.base + i;
        }
        draw(3, Renderer2DPSMode::Shape);
    }

    void ShapeBatchWriter::addTriangle(const Triangle& triangle, const Color& colour)
    {
        const Color colours[3] = {colour, colour, colour};
        addTriangle(triangle, colours);
    }

    void ShapeBatchWriter::addLine(const Float2& begin, const Float2& end, float32 thickness, const Color colours[2])
    {
        const float32 dx = end.x - begin.x;
        const float32 dy = end.y - begin.y;
        const float32 length = std::sqrt(dx * dx + dy * dy);
        // Coinciding ends give no direction: dividing by the zero length would write NaNs.
        if (length == 0.0f)
        {
            return;
        }
        Reservation r;
        if (!reserve(4, 6, r))
        {
            return;
        }
        // (ax, ay) runs along the line and (nx, ny) across it, each half a thickness long, so both
        // ends reach out by half a thickness. From (0, 0) to (10, 0) with thickness 2, the corners
        // are (-1, -1), (-1, 1), (11, -1) and (11, 1).
        const float32 half = thickness * 0.5f;
        const float32 ax = dx * half / length;
        const float32 ay = dy * half / length;
        const float32 nx = dy * half / length;
        const float32 ny = -dx * half / length;
        Position(r.vertices[0], begin.x + nx - ax, begin.y + ny - ay, colours[0]);
        Position(r.vertices[1], begin.x - nx - ax, begin.y - ny - ay, colours[0]);
        Position(r.vertices[2], end.x + nx + ax, end.y + ny + ay, colours[1]);
        Position(r.vertices[3], end.x - nx + ax, end.y - ny + ay, colours[1]);
        QuadIndices(r.indices, r.base);
        draw(6, Renderer2DPSMode::Shape);
    }

    void ShapeBatchWriter::addRect(const FloatRect& rect, const Color colours[4])
    {
        Reservation r;
        if (!reserve(4, 6, r))
        {
            return;
        }
        Position(r.vertices[0], rect.left, rect.top, colours[0]);
        Position(r.vertices[1], rect.right, rect.top, colours[1]);
        // The colours go around the rectangle from the top left, but the vertices go row by row,
        // so the bottom left takes colour 3 and the bottom right colour 2.
        Position(r.vertices[2], rect.left, rect.bottom, colours[3]);
        Position(r.vertices[3], rect.right, rect.bottom, colours[2]);
        QuadIndices(r.indices, r.base);
        draw(6, Renderer2DPSMode::Shape);
    }

    void ShapeBatchWriter::addRect(const FloatRect& rect, const Color& colour)
    {
        const Color colours[4] = {colour, colour, colour, colour};
        addRect(rect, colours);
    }

    void ShapeBatchWriter::addRectFrame(const FloatRect& inner, float32 thickness, const Color& colour)
    {
        Reservation r;
        if (!reserve(8, 24, r))
        {
            return;
        }
        const float32 t = thickness;
        // Even vertices are outer corners and odd ones the matching inner corners, in the order
        // top left, bottom left, top right, bottom right. The thickness is added outside the inner
        // rectangle.
        Position(r.vertices[0], inner.left - t, inner.top - t, colour);
        Position(r.vertices[1], inner.left, inner.top, colour);
        Position(r.vertices[2], inner.left - t, inner.bottom + t, colour);
        Position(r.vertices[3], inner.left, inner.bottom, colour);
        Position(r.vertices[4], inner.right + t, inner.top - t, colour);
        Position(r.vertices[5], inner.right, inner.top, colour);
        Position(r.vertices[6], inner.right + t, inner.bottom + t, colour);
        Position(r.vertices[7], inner.right, inner.bottom, colour);
        // Two triangles per side, in the order left, top, right, bottom. Neighbouring sides meet
        // along the line from an outer corner to its inner one, so no area is covered twice.
        static constexpr uint32 frame[24] = {0, 1, 2, 3, 2, 1, 0, 4, 1, 5, 1, 4, 5, 4, 7, 6, 7, 4, 3, 7, 2, 6, 2, 7};
        for (uint32 i = 0; i < 24; ++i)
        {
            r.indices[i] = r.base + frame[i];
        }
        draw(24, Renderer2DPSMode::Shape);
    }

    void ShapeBatchWriter::addCircle(const Float2& centre, float32 r, uint32 mode, const Color& colour)
    {
        // The size and the textured quad need the radius without its sign. The fan takes r as it
        // is, since a negative radius only turns its rim by half a circle.
        const float32 ra = std::fabs(r);
        const float32 q = maxScaling() * ra;
        // q is the radius after scaling. In automatic mode a circle with q up to 64 costs one
        // textured quad of 4 vertices; at q = 80 it becomes a fan of 36 segments with 37 vertices.
        if (mode == CircleModeTexture || (mode == CircleModeAuto && q <= 64.0f))
        {
            Reservation res;
            if (!reserve(4, 6, res))
            {
                return;
            }
            Textured(res.vertices[0], centre.x - ra, centre.y - ra, 0.0f, 0.0f, colour);
            Textured(res.vertices[1], centre.x + ra, centre.y - ra, 1.0f, 0.0f, colour);
            Textured(res.vertices[2], centre.x - ra, centre.y + ra, 0.0f, 1.0f, colour);
            Textured(res.vertices[3], centre.x + ra, centre.y + ra, 1.0f, 1.0f, colour);
            QuadIndices(res.indices, res.base);
            // Bound only after the reservation has succeeded, so a refused circle records no
            // texture change.
            m_commands.pushPSTexture(0, m_circleTexture);
            draw(6, Renderer2DPSMode::Textured);
            return;
        }

        addFan(centre, r, r, FilledSegmentCount(q), colour);
    }

    void ShapeBatchWriter::addCircleFrame(const Float2& centre, float32 innerRadius, float32 thickness,
                                          const Color& colour)
    {
        const float32 outer = innerRadius + thickness;
        // The outer radius sets the count because the longer edge shows its corners first; the
        // inner edge uses the same number of points so that they pair up.
        addRing(centre, innerRadius, innerRadius, outer, outer, CurveSegmentCount(maxScaling() * outer), colour);
    }

    void ShapeBatchWriter::addCirclePie(const Float2& centre, float32 r, float32 startAngle, float32 angle,
                                        const Color& colour)
    {
        // Without this test, the minimum of 3 rim points would still record two triangles without
        // area.
        if (angle == 0.0f)
        {
            return;
        }
        const float32 sweep = ClampSweep(angle);
        const uint32 n = PieSegmentCount(maxScaling() * r, sweep);
        Reservation res;
        // One centre and n rim points, but only n - 1 triangles because the fan stays open: n = 18
        // takes 19 vertices and 51 indices.
        if (!reserve(n + 1, 3 * (n - 1), res))
        {
            return;
        }
        Position(res.vertices[0], centre.x, centre.y, colour);
        // This comes to sweep / (n - 1), so the n points include both ends of the sweep.
        const float32 step = TwoPi / static_cast<float32>(n - 1) * (sweep / TwoPi);
        // The angles passed in run clockwise from 12 o'clock, those of RimPoint counter-clockwise
        // from 3 o'clock, so the rim is walked from the far end back to the start. A start of 0
        // with a quarter turn begins at 0, which is 3 o'clock, and ends at a quarter turn, which
        // is 12 o'clock.
        const float32 first = HalfPi - (startAngle + sweep);
        for (uint32 i = 1; i <= n; ++i)
        {
            RimPoint(res.vertices[i], centre, static_cast<float32>(i - 1) * step + first, r, r, colour);
        }
        uint32* out = res.indices;
        for (uint32 i = 0; i + 1 < n; ++i)
        {
            *out++ = res.base + i + 1;
            *out++ = res.base;
            *out++ = res.base + i + 2;
        }
        draw(3 * (n - 1), Renderer2DPSMode::Shape);
    }

    void ShapeBatchWriter::addCircleArc(const Float2& centre, float32 innerRadius, float32 startAngle, float32 angle,
                                        float32 thickness, const Color& colour)
    {
        const float32 sweep = ClampSweep(angle);
        const float32 outer = innerRadius + thickness;
        // Unlike the pie, the count does not shrink with the sweep: an outer size of 80 gives 36
        // points even for a short arc. It is at least 4, so the division by n - 1 below is
        // defined.
        const uint32 n = CurveSegmentCount(maxScaling() * outer);
        Reservation res;
        // Two rims of n points form an open strip of n - 1 quads: n = 4 takes 8 vertices and 18
        // indices.
        if (!reserve(2 * n, 6 * (n - 1), res))
        {
            return;
        }
        const float32 step = TwoPi / static_cast<float32>(n - 1) * (sweep / TwoPi);
        const float32 first = HalfPi - (startAngle + sweep);
        for (uint32 i = 0; i < n; ++i)
        {
            const float32 theta = static_cast<float32>(i) * step + first;
            // Inner points get the even places and outer points the odd ones; the index loop below
            // relies on this pairing.
            RimPoint(res.vertices[2 * i], centre, theta, innerRadius, innerRadius, colour);
            RimPoint(res.vertices[2 * i + 1], centre, theta, outer, outer, colour);
        }
        uint32* out = res.indices;
        for (uint32 j = 0; j + 1 < n; ++j)
        {
            const uint32 v = res.base + 2 * j;
            *out++ = v;
            *out++ = v + 1;
            *out++ = v + 2;
            *out++ = v + 2;
            *out++ = v + 1;
            *out++ = v + 3;
        }
        draw(6 * (n - 1), Renderer2DPSMode::Shape);
    }

    void ShapeBatchWriter::addEllipse(const Float2& centre, float32 a, float32 b, const Color& colour)
    {
        // The larger radius decides, so a long thin ellipse is as smooth as a circle of its
        // greater extent.
        addFan(centre, a, b, FilledSegmentCount(maxScaling() * std::max(std::fabs(a), std::fabs(b))), colour);
    }

    void ShapeBatchWriter::addEllipseFrame(const Float2& centre, float32 a, float32 b, float32 thickness,
                                           const Color& colour)
    {
        // Both radii grow by the same amount, so the band is exactly as wide as the thickness
        // where it crosses the axes.
        const float32 oa = a + thickness;
        const float32 ob = b + thickness;
        addRing(centre, a, b, oa, ob, CurveSegmentCount(maxScaling() * std::max(std::fabs(oa), std::fabs(ob))), colour);
    }

    void ShapeBatchWriter::addFan(const Float2& centre, float32 a, float32 b, uint32 n, const Color& colour)
    {
        Reservation res;
        if (!reserve(n + 1, 3 * n, res))
        {
            return;
        }
        Position(res.vertices[0], centre.x, centre.y, colour);
        // Dividing by n, not n - 1, leaves out a point at the full turn: it would repeat the first
        // one, and FanIndices already leads back to that.
        const float32 step = TwoPi / static_cast<float32>(n);
        for (uint32 k = 1; k <= n; ++k)
        {
            RimPoint(res.vertices[k], centre, static_cast<float32>(k - 1) * step, a, b, colour);
        }
        FanIndices(res.indices, res.base, n);
        draw(3 * n, Renderer2DPSMode::Shape);
    }

    void ShapeBatchWriter::addRing(const Float2& centre, float32 a, float32 b, float32 oa, float32 ob, uint32 n,
                                   const Color& colour)
    {
        Reservation res;
        if (!reserve(2 * n, 6 * n, res))
        {
            return;
        }
        const float32 step = TwoPi / static_cast<float32>(n);
        for (uint32 k = 0; k < n; ++k)
        {
            // The walk begins one step before 3 o'clock. As the ring is closed, this only changes
            // which pair comes first, not the set of points.
            const float32 theta = (static_cast<float32>(k) - 1.0f) * step;
            RimPoint(res.vertices[2 * k], centre, theta, a, b, colour);
            RimPoint(res.vertices[2 * k + 1], centre, theta, oa, ob, colour);
        }
        RingIndices(res.indices, res.base, n);
        draw(6 * n, Renderer2DPSMode::Shape);
    }

    void ShapeBatchWriter::addQuad(const Float2 p[4], const Color colours[4])
    {
        Reservation r;
        if (!reserve(4, 6, r))
        {
            return;
        }
        Position(r.vertices[0], p[0].x, p[0].y, colours[0]);
        Position(r.vertices[1], p[1].x, p[1].y, colours[1]);
        // p goes around the outline while QuadIndices expects rows, so corners 3 and 2 change
        // places together with their colours. In the given order the two triangles would overlap
        // and leave part of the quad empty.
        Position(r.vertices[2], p[3].x, p[3].y, colours[3]);
        Position(r.vertices[3], p[2].x, p[2].y, colours[2]);
        QuadIndices(r.indices, r.base);
        draw(6, Renderer2DPSMode::Shape);
    }

    void ShapeBatchWriter::addQuad(const Float2 p[4], const Color& colour)
    {
        const Color colours[4] = {colour, colour, colour, colour};
        addQuad(p, colours);
    }

    // The common path of the four public polygon methods. pointAt(i) yields the placed position of
    // point i, so it is written straight into the reserved space without a temporary list. The
    // indices number the points from 0 and have to stay below count.
    template <class PointAt>
    void ShapeBatchWriter::writePolygon(std::size_t count, PointAt pointAt, const std::vector<uint32>& indices,
                                        const Color* colours, uint32 colourMode)
    {
        Reservation r;
        if (!reserve(count, indices.size(), r))
        {
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            const Float2 p = pointAt(i);
            // Mode 1 reads colours[0] alone; with any other value, colours has to hold one entry
            // per point.
            Position(r.vertices[i], p.x, p.y, colourMode == 1 ? colours[0] : colours[i]);
        }
        for (std::size_t k = 0; k < indices.size(); ++k)
        {
            r.indices[k] = r.base + indices[k];
        }
        draw(static_cast<uint32>(indices.size()), Renderer2DPSMode::Shape);
    }

    namespace
    {
        // This pair of overloads lets the templates below read points held by value and by pointer
        // in the same way.
        const Vec2& At(const std::vector<Vec2>& points, std::size_t i) { return points[i]; }
        const Vec2& At(const std::vector<const Vec2*>& points, std::size_t i) { return *points[i]; }

        template <class Points>
        auto Rotated(const Points& points, float32 s, float32 c, const Float2& offset)
        {
            // points is captured by reference, so the returned function must not outlive the
            // caller's vector; here it is used up within one writePolygon call.
            return [&points, s, c, offset](std::size_t i) {
                const float32 x = static_cast<float32>(At(points, i).x);
                const float32 y = static_cast<float32>(At(points, i).y);
                // The point turns about the origin first and is moved afterwards: with s = 1, c =
                // 0 and offset (5, 5), the point (2, 0) becomes (0, 2) and lands at (5, 7).
                return Float2{x * c - y * s + offset.x, x * s + y * c + offset.y};
            };
        }

        template <class Points>
        auto Moved(const Points& points, const Optional<Float2>& offset)
        {
            const Float2 d = offset.valueOr(Float2{});
            return [&points, d](std::size_t i) {
                return Float2{static_cast<float32>(At(points, i).x) + d.x, static_cast<float32>(At(points, i).y) + d.y};
            };
        }
    }

    void ShapeBatchWriter::addPolygonTransformed(const std::vector<const Vec2*>& points, float32 s, float32 c,
                                                 const Float2& offset, const std::vector<uint32>& indices,
                                                 const Color* colours, uint32 colourMode)
    {
        writePolygon(points.size(), Rotated(points, s, c, offset), indices, colours, colourMode);
    }

    void ShapeBatchWriter::addPolygonTransformed(const std::vector<Vec2>& points, float32 s, float32 c,
                                                 const Float2& offset, const std::vector<uint32>& indices,
                                                 const Color* colours, uint32 colourMode)
    {
        writePolygon(points.size(), Rotated(points, s, c, offset), indices, colours, colourMode);
    }

    void ShapeBatchWriter::addPolygon(const std::vector<const Vec2*>& points, const Optional<Float2>& offset,
                                      const std::vector<uint32>& indices, const Color* colours, uint32 colourMode)
    {
        writePolygon(points.size(), Moved(points, offset), indices, colours, colourMode);
    }

    void ShapeBatchWriter::addPolygon(const std::vector<Vec2>& points, const Optional<Float2>& offset,
                                      const std::vector<uint32>& indices, const Color* colours, uint32 colourMode)
    {
        writePolygon(points.size(), Moved(points, offset), indices, colours, colourMode);
    }

    void ShapeBatchWriter::addTexturedQuad(const Renderer2DResourceRef& texture, const Float2 p[4], const FloatRect& uv,
                                           const Color& colour)
    {
        Reservation r;
        if (!reserve(4, 6, r))
        {
            return;
        }
        Textured(r.vertices[0], p[0].x, p[0].y, uv.left, uv.top, colour);
        Textured(r.vertices[1], p[1].x, p[1].y, uv.right, uv.top, colour);
        // Position and texture coordinates change places together here, so p[3] keeps the bottom
        // left of uv and p[2] the bottom right.
        Textured(r.vertices[2], p[3].x, p[3].y, uv.left, uv.bottom, colour);
        Textured(r.vertices[3], p[2].x, p[2].y, uv.right, uv.bottom, colour);
        QuadIndices(r.indices, r.base);
        // As an argument, bindTexture finishes before draw begins, so the texture command comes
        // before the draw that needs it.
        draw(6, bindTexture(texture));
    }

    void ShapeBatchWriter::addTexturedRect(const Renderer2DResourceRef& texture, const FloatRect& rect,
                                           const FloatRect& uv, const Color& colour)
    {
        Reservation r;
        if (!reserve(4, 6, r))
        {
            return;
        }
        Textured(r.vertices[0], rect.left, rect.top, uv.left, uv.top, colour);
        Textured(r.vertices[1], rect.right, rect.top, uv.right, uv.top, colour);
        Textured(r.vertices[2], rect.left, rect.bottom, uv.left, uv.bottom, colour);
        Textured(r.vertices[3], rect.right, rect.bottom, uv.right, uv.bottom, colour);
        QuadIndices(r.indices, r.base);
        draw(6, bindTexture(texture));
    }

    void ShapeBatchWriter::addSpriteRange(const Optional<Renderer2DResourceRef>& texture, const Sprite& sprite,
                                          uint32 start, uint32 count, const Optional<Float2>& offset,
                                          const Optional<Color>& colour)
    {
        const std::size_t total = sprite.indices.size();
        // A start past the end draws nothing, and the test also keeps total - start below from
        // wrapping around.
        if (total == 0 || start >= total)
        {
            return;
        }
        // A count that is too large is cut to what is left: with 12 indices, start 6 and count 100
        // draw 6.
        const std::size_t drawn = std::min<std::size_t>(count, total - start);
        Reservation r;
        // All vertices are taken even for a short range, because its indices may refer to any of
        // them.
        if (!reserve(sprite.vertices.size(), drawn, r))
        {
            return;
        }
        // Offset and colour are applied to this copy, so the sprite itself stays unchanged and can
        // be drawn again elsewhere.
        std::copy(sprite.vertices.begin(), sprite.vertices.end(), r.vertices);
        if (offset || colour)
        {
            for (std::size_t i = 0; i < sprite.vertices.size(); ++i)
            {
                if (offset)
                {
                    r.vertices[i].x += offset->x;
                    r.vertices[i].y += offset->y;
                }
                if (colour)
                {
                    // The colour replaces the vertex's own; it does not tint it.
                    r.vertices[i].color = *colour;
                }
            }
        }
        for (std::size_t k = 0; k < drawn; ++k)
        {
            // start moves only the reading position. The values still number the sprite's vertices
            // from 0 and need the batch's base added.
            r.indices[k] = r.base + sprite.indices[start + k];
        }
        // Without a texture the sprite is drawn in Shape mode, and the texture bound in slot 0
        // stays as it was.
        const Renderer2DPSMode mode = texture ? bindTexture(*texture) : Renderer2DPSMode::Shape;
        draw(static_cast<uint32>(drawn), mode);
    }

    void ShapeBatchWriter::addSprite(const Optional<Renderer2DResourceRef>& texture, const Sprite& sprite,
                                     const Optional<Float2>& offset, const Optional<Color>& colour)
    {
        // The whole index list is the range, so an empty sprite returns early in addSpriteRange.
        addSpriteRange(texture, sprite, 0, static_cast<uint32>(sprite.indices.size()), offset, colour);
    }
}
