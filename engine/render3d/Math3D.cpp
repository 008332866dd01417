/*
 * Builds the matrices of the 3D renderers in single precision: basic transforms, a general
 * inverse, and a camera's view and projection. Vectors are rows, so translation sits in the fourth
 * row and the left matrix of a product acts first, which is why the view stands before the
 * projection. A camera keeps its values in double precision and computes its matrices anew on each
 * call. A degenerate camera gives infinities, NaN or a singular matrix rather than an error;
 * isUsable is the check for that.
 */
#include "engine/render3d/Math3D.hpp"

#include <cmath>

namespace zarn
{
    namespace
    {
        constexpr double Pi = 3.14159265358979323846;

        Float3 ToFloat3(const Vec3& v)
        {
            return { static_cast<float32>(v.x), static_cast<float32>(v.y), static_cast<float32>(v.z) };
        }

        float32 Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
        Float3 Cross(const Float3& a, const Float3& b)
        {
            return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
        }

        // A zero-length vector stays zero; an infinite length gives NaN.
        Float3 Normalize(const Float3& v)
        {
            const float32 length = std::sqrt(Dot(v, v));
            if (length == 0.0f)
                return {};
            return { v.x / length, v.y / length, v.z / length };
        }

        // The projection's cotangent of half the vertical field of view.
        float32 CotHalfFov(double fovDegrees)
        {
            const float32 angle = static_cast<float32>(fovDegrees * Pi / 180.0);
            const SinCos sc = ScalarSinCos(angle * 0.5f);
            // A field of view of 90 degrees gives 1, and 45 about 2.414. A field of view of 0
            // divides by zero and gives an infinity, which isUsable turns down.
            return sc.cosine / sc.sine;
        }
    }

    Mat4x4 Mat4x4::Translation(double x, double y, double z)
    {
        Mat4x4 m;
        m.r[3] = { static_cast<float32>(x), static_cast<float32>(y), static_cast<float32>(z), 1.0f };
        return m;
    }

    Mat4x4 Mat4x4::Scaling(double x, double y, double z)
    {
        Mat4x4 m;
        m.r[0].x = static_cast<float32>(x);
        m.r[1].y = static_cast<float32>(y);
        m.r[2].z = static_cast<float32>(z);
        return m;
    }

    Mat4x4 Mat4x4::RotationY(double angle)
    {
        const SinCos sc = ScalarSinCos(static_cast<float32>(angle));
        Mat4x4 m;
        // The angle is in radians; a quarter turn takes +x to -z and +z to +x.
        m.r[0] = { sc.cosine, 0.0f, -sc.sine, 0.0f };
        m.r[2] = { sc.sine, 0.0f, sc.cosine, 0.0f };
        return m;
    }

    Mat4x4 Mat4x4Multiply(const Mat4x4& a, const Mat4x4& b)
    {
        Mat4x4 out;
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
            {
                float32 sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += a.at(row, k) * b.at(k, column);
                out.at(row, column) = sum;
            }
        }
        return out;
    }

    Mat4x4 Mat4x4Inverse(const Mat4x4& m, float32* determinant)
    {
        float32 a[16];
        for (int i = 0; i < 16; ++i)
            a[i] = m.at(i / 4, i % 4);
        float32 inv[16];
        // Each inv entry is a signed 3x3 minor, already transposed, so only the division by the
        // determinant remains. For a diagonal matrix 2, 4, 5, 1, inv[0] is 4 * 5 * 1 = 20.
        inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14]
            + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
        inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14]
            - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
        inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13]
            + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
        inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13]
            - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
        inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14]
            - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
        inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14]
            + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
        inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13]
            - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
        inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13]
            + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
        inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14]
            + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
        inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14]
            - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
        inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13]
            + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
        inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13]
            - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
        inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10]
            - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
        inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10]
            + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
        inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9]
            - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
        inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9]
            + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
        // Expands along the first row, reusing the first column of inv; the diagonal 2, 4, 5, 1
        // gives 2 * 20 = 40.
        const float32 det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
        if (determinant)
            *determinant = det;
        Mat4x4 out;
        // In the example the first entry becomes 20 / 40 = 0.5. A determinant of 0 yields
        // infinities or NaN here, so a caller that must know has to ask for it.
        for (int i = 0; i < 16; ++i)
            out.at(i / 4, i % 4) = inv[i] / det;
        return out;
    }

    Mat4x4 LookToMatrix(const Float3& eye, const Float3& direction, const Float3& up)
    {
        const Float3 d = Normalize(direction);
        // up needs neither unit length nor a right angle to direction. If it runs along direction,
        // the cross product is zero and so are r and u.
        const Float3 r = Normalize(Cross(up, d));
        const Float3 u = Cross(d, r);
        Mat4x4 m;
        m.r[0] = { r.x, u.x, d.x, 0.0f };
        m.r[1] = { r.y, u.y, d.y, 0.0f };
        m.r[2] = { r.z, u.z, d.z, 0.0f };
        // Moves the eye to the origin: an eye at (0, 0, -5) looking along +z gives a last row of
        // (0, 0, 5, 1), so the world origin lies 5 ahead.
        m.r[3] = { -Dot(r, eye), -Dot(u, eye), -Dot(d, eye), 1.0f };
        return m;
    }

    SinCos ScalarSinCos(float32 x)
    {
        // Divides by a full turn and rounds to the nearest whole number of turns, which leaves y
        // within about half a turn of 0. For x = 5, q is 1 and y about -1.283. x must be finite,
        // and its turn count must fit int32.
        float32 q = x * 0.15915494f;
        q = static_cast<float32>(static_cast<int32>(x >= 0.0f ? q + 0.5f : q - 0.5f));
        float32 y = x - 6.2831855f * q;
        float32 sign = 1.0f;
        // Folds y into a quarter turn either side of 0, the range the polynomials work on: sin(pi
        // - y) equals sin(y), while the cosine changes sign. For x = 2, y becomes about 1.142 and
        // sign -1, giving a cosine of about -0.416.
        if (y > 1.5707964f)
        {
            y = 3.1415927f - y;
            sign = -1.0f;
        }
        else if (y < -1.5707964f)
        {
            y = -3.1415927f - y;
            sign = -1.0f;
        }
        const float32 y2 = y * y;
        SinCos out;
        // An odd polynomial of degree 11 in y, evaluated from the highest power down; the cosine's
        // is even, of degree 10.
        out.sine = (((((-2.3889859e-8f * y2 + 2.7525562e-6f) * y2 - 1.9840874e-4f) * y2 + 8.333331e-3f) * y2
                     - 0.16666667f) * y2 + 1.0f) * y;
        out.cosine = sign * (((((-2.6051615e-7f * y2 + 2.4760495e-5f) * y2 - 1.3888378e-3f) * y2 + 4.1666638e-2f) * y2
                              - 0.5f) * y2 + 1.0f);
        return out;
    }

    bool IsFinite(const Mat4x4& m)
    {
        for (int i = 0; i < 16; ++i)
        {
            if (!std::isfinite(m.at(i / 4, i % 4)))
                return false;
        }
        return true;
    }

    Camera Camera::Perspective(const Vec3& eye, const Vec3& focus, const Vec3& up, double fovDegrees, double nearZ,
                               double farZ)
    {
        Camera c;
        c.eye = eye;
        c.focus = focus;
        c.up = up;
        c.fovDegrees = fovDegrees;
        c.nearZ = nearZ;
        c.farZ = farZ;
        c.perspective = true;
        return c;
    }

    Camera Camera::Orthographic(const Vec3& eye, const Vec3& focus, const Vec3& up, double left, double right,
                                double bottom, double top, double nearZ, double farZ)
    {
        Camera c;
        c.eye = eye;
        c.focus = focus;
        c.up = up;
        // The bounds reuse the perspective fields: here fovDegrees holds left, nearZ right and
        // farZ bottom. Code that reads those fields directly must look at perspective first.
        c.fovDegrees = left;
        c.nearZ = right;
        c.farZ = bottom;
        c.value3 = top;
        c.value4 = nearZ;
        c.value5 = farZ;
        c.perspective = false;
        return c;
    }

    Mat4x4 Camera::viewMatrix() const
    {
        // Subtracted in double before narrowing: 100,000,001 and 100,000,000 differ by 1 here, but
        // as float32 they would be the same number.
        const Vec3 direction{ focus.x - eye.x, focus.y - eye.y, focus.z - eye.z };
        return LookToMatrix(ToFloat3(eye), ToFloat3(direction), ToFloat3(up));
    }

    Mat4x4 Camera::projectionMatrix(double aspect) const
    {
        Mat4x4 m;
        if (perspective)
        {
            const float32 n = static_cast<float32>(nearZ);
            const float32 f = static_cast<float32>(farZ);
            const float32 a = static_cast<float32>(aspect);
            const float32 h = CotHalfFov(fovDegrees);
            const float32 e = n / (n - f);
            // Dividing only x by the aspect keeps shapes undistorted on a view wider than it is
            // high. The 1 in the third row copies view z into w for the perspective divide.
            m.r[0] = { h / a, 0.0f, 0.0f, 0.0f };
            m.r[1] = { 0.0f, h, 0.0f, 0.0f };
            m.r[2] = { 0.0f, 0.0f, -e, 1.0f };
            m.r[3] = { 0.0f, 0.0f, -e * f, 0.0f };
            return m;
        }
        const float32 l = static_cast<float32>(left());
        const float32 r = static_cast<float32>(right());
        const float32 b = static_cast<float32>(bottom());
        const float32 t = static_cast<float32>(top());
        const float32 n = static_cast<float32>(orthographicNear());
        const float32 f = static_cast<float32>(orthographicFar());
        // Left and right map to -1 and 1, bottom and top likewise. Depth is reversed: view z at
        // near gives (n - f) / (n - f) = 1, and at far 0. Equal bounds divide by zero.
        const float32 rw = 1.0f / (r - l);
        const float32 rh = 1.0f / (t - b);
        const float32 fr = 1.0f / (n - f);
        m.r[0] = { 2.0f * rw, 0.0f, 0.0f, 0.0f };
        m.r[1] = { 0.0f, 2.0f * rh, 0.0f, 0.0f };
        m.r[2] = { 0.0f, 0.0f, fr, 0.0f };
        m.r[3] = { -(l + r) * rw, -(t + b) * rh, -fr * f, 1.0f };
        return m;
    }

    Mat4x4 Camera::viewProjectionMatrix(double aspect) const
    {
        return Mat4x4Multiply(viewMatrix(), projectionMatrix(aspect));
    }

    Mat4x4 Camera::inverseViewProjectionMatrix(double aspect) const
    {
        // The determinant is not asked for, so a camera that fails isUsable gives no sign of it
        // here.
        return Mat4x4Inverse(viewProjectionMatrix(aspect));
    }

    // For a usable camera the fourth row of this inverse is the eye position.
    Mat4x4 Camera::worldMatrix() const { return Mat4x4Inverse(viewMatrix()); }

    // Reads fovDegrees and nearZ whatever perspective says, so it needs a perspective camera. The
    // aspect is fixed at 1 and farZ is ignored.
    Mat4x4 Camera::lightViewProjectionMatrix() const
    {
        const float32 n = static_cast<float32>(nearZ);
        const float32 h = CotHalfFov(fovDegrees);
        // Depth runs from 0 at near to 1 at 8192, the opposite way to the orthographic projection:
        // at z = 8192, (range * 8192 - range * n) / 8192 is 1.
        const float32 range = 8192.0f / (8192.0f - n);
        Mat4x4 p;
        p.r[0] = { h, 0.0f, 0.0f, 0.0f };
        p.r[1] = { 0.0f, h, 0.0f, 0.0f };
        p.r[2] = { 0.0f, 0.0f, range, 1.0f };
        p.r[3] = { 0.0f, 0.0f, -range * n, 0.0f };
        return Mat4x4Multiply(viewMatrix(), p);
    }

    bool Camera::isUsable(double aspect) const
    {
        // The negated test turns down NaN as well as zero and negative values.
        if (!(aspect > 0.0) || !std::isfinite(aspect))
            return false;
        const Mat4x4 view = viewMatrix();
        // A zero first row block: the eye sits on the focus, or up runs along the view.
        const Float3 right{ view.r[0].x, view.r[1].x, view.r[2].x };
        const Float3 forward{ view.r[0].z, view.r[1].z, view.r[2].z };
        if (!IsFinite(view) || Dot(right, right) == 0.0f || Dot(forward, forward) == 0.0f)
            return false;
        // The view can pass while the projection fails, for instance with equal near and far
        // planes, so the product and its inverse are checked too.
        const Mat4x4 viewProjection = viewProjectionMatrix(aspect);
        float32 determinant = 0.0f;
        const Mat4x4 inverse = Mat4x4Inverse(viewProjection, &determinant);
        return IsFinite(viewProjection) && determinant != 0.0f && std::isfinite(determinant) && IsFinite(inverse);
    }
}
