#pragma once
// A 2D affine transform in the row-vector convention: (x, y) maps to
// (x*m11 + y*m21 + m31, x*m12 + y*m22 + m32). The product A * B applies A first.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    struct Mat3x2
    {
        float32 m11 = 1.0f;
        float32 m12 = 0.0f;
        float32 m21 = 0.0f;
        float32 m22 = 1.0f;
        float32 m31 = 0.0f;
        float32 m32 = 0.0f;

        // The identity.
        constexpr Mat3x2() noexcept = default;

        constexpr Mat3x2(float32 _11, float32 _12, float32 _21, float32 _22, float32 _31, float32 _32) noexcept
            : m11(_11), m12(_12), m21(_21), m22(_22), m31(_31), m32(_32)
        {
        }

        static constexpr Mat3x2 Identity() noexcept { return Mat3x2(); }

        static constexpr Mat3x2 Translate(float32 x, float32 y) noexcept { return {1.0f, 0.0f, 0.0f, 1.0f, x, y}; }

        // Scaling about the origin.
        static constexpr Mat3x2 Scale(float32 sx, float32 sy) noexcept { return {sx, 0.0f, 0.0f, sy, 0.0f, 0.0f}; }

        // The point mapped by this transform, in single precision.
        constexpr Float2 transformPoint(const Float2& p) const noexcept
        {
            return {p.x * m11 + p.y * m21 + m31, p.x * m12 + p.y * m22 + m32};
        }

        // The inverse with d = 1 / (m11*m22 - m12*m21), in single precision; a
        // singular matrix gives infinities or NaNs.
        constexpr Mat3x2 inverse() const noexcept
        {
            const float32 d = 1.0f / (m11 * m22 - m12 * m21);
            return {m22 * d,
                    -m12 * d,
                    -m21 * d,
                    m11 * d,
                    (m21 * m32 - m22 * m31) * d,
                    (m31 * m12 - m11 * m32) * d};
        }

        // a * b: applies a, then b.
        friend constexpr Mat3x2 operator*(const Mat3x2& a, const Mat3x2& b) noexcept
        {
            return {a.m11 * b.m11 + a.m12 * b.m21,
                    a.m11 * b.m12 + a.m12 * b.m22,
                    a.m21 * b.m11 + a.m22 * b.m21,
                    a.m21 * b.m12 + a.m22 * b.m22,
                    a.m31 * b.m11 + a.m32 * b.m21 + b.m31,
                    a.m31 * b.m12 + a.m32 * b.m22 + b.m32};
        }

        // Float-for-float equality.
        friend constexpr bool operator==(const Mat3x2&, const Mat3x2&) = default;
    };

    static_assert(sizeof(Mat3x2) == 6 * sizeof(float32), "Mat3x2 is six packed floats");
}
