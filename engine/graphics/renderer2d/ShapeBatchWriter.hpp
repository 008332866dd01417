#pragma once
// The shape writers of the 2D renderer: each turns one shape into vertices and
// indices of the current batch and ends with one draw record. Curved shapes
// take their segment count from the recorder's current scale. The renderer
// component owns one writer over its batch buffer and command list and
// forwards its shape operations to it.

#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/renderer2d/Renderer2DTypes.hpp"

namespace zarn
{
    class Renderer2DBatchBuffer;
    class Renderer2DCommandList;

    // Segments of a curve whose radius on screen is q: 4 up to 1, 7 up to 6, 11 up to 8,
    // then trunc(min(255, 0.225 q + 18)).
    uint32 CurveSegmentCount(float32 q);

    // Segments of a filled circle or ellipse: trunc(min(255, 0.225 q + 18)), at least 18.
    uint32 FilledSegmentCount(float32 q);

    // Rim points of a pie of sweep angle: the curve count scaled by the sweep, at least 3; a
    // sweep of pi or more keeps the full count.
    uint32 PieSegmentCount(float32 q, float32 angle);

    // Circle modes of addCircle.
    inline constexpr uint32 CircleModeAuto = 0;
    inline constexpr uint32 CircleModeMesh = 1;
    inline constexpr uint32 CircleModeTexture = 2;

    class ShapeBatchWriter
    {
    public:
        ShapeBatchWriter(Renderer2DBatchBuffer& batches, Renderer2DCommandList& commands);

        // The engine circle mask, drawn for small circles.
        void setCircleTexture(const Renderer2DResourceRef& texture) { m_circleTexture = texture; }
        const Renderer2DResourceRef& circleTexture() const noexcept { return m_circleTexture; }

        void addTriangle(const Triangle& triangle, const Color colours[3]);
        void addTriangle(const Triangle& triangle, const Color& colour);

        // A quad of the thickness with square caps half the thickness past both ends,
        // coloured colours[0] at begin and colours[1] at end. Coinciding ends draw nothing.
        void addLine(const Float2& begin, const Float2& end, float32 thickness, const Color colours[2]);

        // Colours top-left, top-right, bottom-right, bottom-left.
        void addRect(const FloatRect& rect, const Color colours[4]);
        void addRect(const FloatRect& rect, const Color& colour);

        // A frame of the thickness around inner, growing outward.
        void addRectFrame(const FloatRect& inner, float32 thickness, const Color& colour);

        // Mode 2, or mode 0 up to 64 pixels on screen: a quad of the circle mask; otherwise a
        // triangle fan.
        void addCircle(const Float2& centre, float32 r, uint32 mode, const Color& colour);
        void addCircleFrame(const Float2& centre, float32 innerRadius, float32 thickness, const Color& colour);

        // Angles in radians, clockwise from 12 o'clock.
        void addCirclePie(const Float2& centre, float32 r, float32 startAngle, float32 angle, const Color& colour);
        void addCircleArc(const Float2& centre, float32 innerRadius, float32 startAngle, float32 angle,
                          float32 thickness, const Color& colour);

        void addEllipse(const Float2& centre, float32 a, float32 b, const Color& colour);
        void addEllipseFrame(const Float2& centre, float32 a, float32 b, float32 thickness, const Color& colour);

        // The points go round the quad.
        void addQuad(const Float2 p[4], const Color colours[4]);
        void addQuad(const Float2 p[4], const Color& colour);

        // A polyline of constant thickness with mitred joins, open or closed.
        void addLineString(const Vec2* points, uint16 count, const Optional<Float2>& offset, float32 thickness,
                           const Color& colour, bool closed);

        // Triangles given as indices into points; colourMode 1 colours every vertex
        // colours[0], otherwise vertex i takes colours[i]. The transformed form rotates by
        // (s, c) and then moves by offset.
        void addPolygonTransformed(const std::vector<const Vec2*>& points, float32 s, float32 c, const Float2& offset,
                                   const std::vector<uint32>& indices, const Color* colours, uint32 colourMode);
        void addPolygonTransformed(const std::vector<Vec2>& points, float32 s, float32 c, const Float2& offset,
                                   const std::vector<uint32>& indices, const Color* colours, uint32 colourMode);
        void addPolygon(const std::vector<const Vec2*>& points, const Optional<Float2>& offset,
                        const std::vector<uint32>& indices, const Color* colours, uint32 colourMode);
        void addPolygon(const std::vector<Vec2>& points, const Optional<Float2>& offset,
                        const std::vector<uint32>& indices, const Color* colours, uint32 colourMode);

        void addTexturedQuad(const Renderer2DResourceRef& texture, const Float2 p[4], const FloatRect& uv,
                             const Color& colour);
        void addTexturedRect(const Renderer2DResourceRef& texture, const FloatRect& rect, const FloatRect& uv,
                             const Color& colour);

        // Copies every sprite vertex and draws count of its indices from start (clamped).
        void addSpriteRange(const Optional<Renderer2DResourceRef>& texture, const Sprite& sprite, uint32 start,
                            uint32 count, const Optional<Float2>& offset, const Optional<Color>& colour);
        void addSprite(const Optional<Renderer2DResourceRef>& texture, const Sprite& sprite,
                       const Optional<Float2>& offset, const Optional<Color>& colour);

    private:
        // A filled ellipse of semi-axes (a, b): a fan of n triangles around the centre.
        void addFan(const Float2& centre, float32 a, float32 b, uint32 n, const Color& colour);
        // A ring of n segments between the ellipse of semi-axes (a, b) and the one of (oa, ob).
        void addRing(const Float2& centre, float32 a, float32 b, float32 oa, float32 ob, uint32 n, const Color& colour);

        struct Reservation
        {
            Vertex2D* vertices = nullptr;
            uint32* indices = nullptr;
            uint32 base = 0;
        };

        bool reserve(std::size_t vertexCount, std::size_t indexCount, Reservation& out);
        void draw(uint32 indexCount, Renderer2DPSMode psMode);
        // Pixel slot 0 = texture; the mode its format draws with.
        Renderer2DPSMode bindTexture(const Renderer2DResourceRef& texture);
        float32 maxScaling() const;

        template <class PointAt>
        void writePolygon(std::size_t count, PointAt pointAt, const std::vector<uint32>& indices,
                          const Color* colours, uint32 colourMode);

        Renderer2DBatchBuffer& m_batches;
        Renderer2DCommandList& m_commands;
        Renderer2DResourceRef m_circleTexture;
    };
}
