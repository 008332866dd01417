#pragma once
// Plain 2D value types and point-in-shape tests. Shapes contain their left and
// top edges and not their right and bottom edges; negative sizes are stored
// unchanged and contain no point.

#include <type_traits>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    struct Color;
    struct ColorF;
    struct Vec2;
    class Polygon;

    // Pixel position.
    struct Point
    {
        int32 x = 0;
        int32 y = 0;

        friend constexpr Point operator-(const Point& a, const Point& b) noexcept { return {a.x - b.x, a.y - b.y}; }
        friend constexpr Point operator+(const Point& a, const Point& b) noexcept { return {a.x + b.x, a.y + b.y}; }
        friend constexpr bool operator==(const Point&, const Point&) = default;
    };

    // Extent in pixels.
    struct Size
    {
        int32 width = 0;
        int32 height = 0;

        friend constexpr bool operator==(const Size&, const Size&) = default;
    };

    // Top-left corner and size in pixels.
    struct Rect
    {
        int32 x = 0;
        int32 y = 0;
        int32 w = 0;
        int32 h = 0;

        constexpr Rect() noexcept = default;
        constexpr Rect(int32 x_, int32 y_, int32 w_, int32 h_) noexcept : x(x_), y(y_), w(w_), h(h_) {}

        // {x + w/2, y + h/2}, halves truncated toward zero.
        constexpr Point center() const noexcept { return {x + w / 2, y + h / 2}; }

        // Grown by n on every side (shrunk for negative n).
        constexpr Rect stretched(int32 n) const noexcept { return {x - n, y - n, w + 2 * n, h + 2 * n}; }

        // The cursor (Mouse::PosF) inside this rectangle, and with it the left button clicked,
        // held or released this frame; defined by the input component.
        bool mouseOver() const;
        bool leftClicked() const;
        bool leftPressed() const;
        bool leftReleased() const;

        // Drawing in the 2D renderer (defined with the renderer). The four-colour fill takes
        // the corners top-left, top-right, bottom-right, bottom-left. The frame straddles the
        // edge: inner thickness inside, outer outside. The shadow is RectF's.
        const Rect& draw(const Color& colour) const;
        const Rect& draw(const Color colours[4]) const;
        const Rect& drawFrame(double inner, double outer, const Color& colour) const;
        const Rect& drawShadow(const Vec2& offset, double blur, double spread, const ColorF& colour) const;

        friend constexpr bool operator==(const Rect&, const Rect&) = default;
    };

    // Double-precision position or vector.
    struct Vec2
    {
        double x = 0.0;
        double y = 0.0;

        constexpr Vec2() noexcept = default;

        // Any two numbers, converted to double (two int32 among them).
        template <class X, class Y>
            requires(std::is_arithmetic_v<X> && std::is_arithmetic_v<Y>)
        constexpr Vec2(X x_, Y y_) noexcept : x(static_cast<double>(x_)), y(static_cast<double>(y_))
        {
        }

        constexpr Vec2(const Point& p) noexcept : x(p.x), y(p.y) {}

        friend constexpr Vec2 operator+(const Vec2& a, const Vec2& b) noexcept { return {a.x + b.x, a.y + b.y}; }
        friend constexpr Vec2 operator-(const Vec2& a, const Vec2& b) noexcept { return {a.x - b.x, a.y - b.y}; }
        friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
    };

    constexpr Vec2 operator+(const Point& p, const Vec2& v) noexcept
    {
        return {p.x + v.x, p.y + v.y};
    }

    // Top-left corner and size in double precision.
    struct RectF
    {
        double x = 0.0;
        double y = 0.0;
        double w = 0.0;
        double h = 0.0;

        constexpr RectF() noexcept = default;
        constexpr RectF(double x_, double y_, double w_, double h_) noexcept : x(x_), y(y_), w(w_), h(h_) {}

        // A soft shadow over the box-shadow mask: moved by offset and grown by blur / 2 +
        // spread on every side; nothing for negative blur.
        const RectF& drawShadow(const Vec2& offset, double blur, double spread, const ColorF& colour) const;

        friend constexpr bool operator==(const RectF&, const RectF&) = default;
    };

    // A rectangle with rounded corners of radius r (the corner size is clamped to half the
    // shorter side).
    struct RoundRect
    {
        double x = 0.0;
        double y = 0.0;
        double w = 0.0;
        double h = 0.0;
        double r = 0.0;

        constexpr RoundRect() noexcept = default;
        constexpr RoundRect(double x_, double y_, double w_, double h_, double r_) noexcept
            : x(x_), y(y_), w(w_), h(h_), r(r_)
        {
        }

        constexpr RectF rect() const noexcept { return {x, y, w, h}; }

        // Small corners are drawn over the circle mask, large ones (radius on screen above 64)
        // as a polygon. The top-rounded form keeps the bottom corners square. The frame
        // straddles the edge like Rect's. The shadow is a box shadow with corners at least
        // as round as the shape's.
        const RoundRect& draw(const Color& colour) const;
        const RoundRect& drawTopRounded(const Color& colour) const;
        const RoundRect& drawFrame(double inner, double outer, const Color& colour) const;

        // The filled shape as a polygon (a fan over its outline); empty for a corner size of 0.
        Polygon asPolygon() const;
        Polygon asTopRoundedPolygon() const;

        friend constexpr bool operator==(const RoundRect&, const RoundRect&) = default;
    };

    struct Circle
    {
        double x = 0.0;
        double y = 0.0;
        double r = 0.0;

        constexpr Circle() noexcept = default;
        constexpr Circle(double x_, double y_, double r_) noexcept : x(x_), y(y_), r(r_) {}
        constexpr Circle(const Vec2& centre, double r_) noexcept : x(centre.x), y(centre.y), r(r_) {}

        constexpr Vec2 center() const noexcept { return {x, y}; }

        // Filled; a ring straddling the edge (inner inside, outer outside); a soft shadow moved
        // by offset and grown by spread, fading over blur; nothing for negative blur.
        const Circle& drawShadow(const Vec2& offset, double blur, double spread, const ColorF& colour) const;

        friend constexpr bool operator==(const Circle&, const Circle&) = default;
    };

    struct Line
    {
        Vec2 begin;
        Vec2 end;

        constexpr Line() noexcept = default;
        constexpr Line(const Vec2& begin_, const Vec2& end_) noexcept : begin(begin_), end(end_) {}
        constexpr Line(double x0, double y0, double x1, double y1) noexcept : begin(x0, y0), end(x1, y1) {}

        // Thickness 1 unless given; the colour at both ends.
        const Line& draw(const Color& colour) const;
        const Line& draw(double thickness, const Color& colour) const;

        friend constexpr bool operator==(const Line&, const Line&) = default;
    };

    // Single-precision pair (renderer offsets and positions).
    struct Float2
    {
        float32 x = 0.0f;
        float32 y = 0.0f;

        friend constexpr bool operator==(const Float2&, const Float2&) = default;
    };

    struct Triangle
    {
        Vec2 p0;
        Vec2 p1;
        Vec2 p2;
    };

    // r.x <= p.x < r.x + r.w and r.y <= p.y < r.y + r.h; a NaN coordinate is outside.
    constexpr bool Intersects(const RectF& r, const Vec2& p) noexcept
    {
        return (r.x <= p.x && p.x < r.x + r.w) && (r.y <= p.y && p.y < r.y + r.h);
    }

    // The same test in int32.
    constexpr bool Intersects(const Rect& r, const Point& p) noexcept
    {
        return (r.x <= p.x && p.x < r.x + r.w) && (r.y <= p.y && p.y < r.y + r.h);
    }

    constexpr bool Intersects(const Point& p, const Rect& r) noexcept
    {
        return Intersects(r, p);
    }
}
