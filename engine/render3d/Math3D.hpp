#pragma once
// Single-precision 3D values, the 4 x 4 matrix with row vectors (p' = p x M, translation in
// the fourth row) and the camera record with its view, projection and light matrices. The main
// projection stores depth reversed (near 1, far towards 0); the light projection does not.

#include "engine/foundation/Types.hpp"
#include "engine/runtime/system/Vec3.hpp"

namespace zarn
{
    struct Float3
    {
        float32 x = 0.0f;
        float32 y = 0.0f;
        float32 z = 0.0f;

        friend constexpr bool operator==(const Float3&, const Float3&) = default;
    };

    struct Float4
    {
        float32 x = 0.0f;
        float32 y = 0.0f;
        float32 z = 0.0f;
        float32 w = 0.0f;

        friend constexpr bool operator==(const Float4&, const Float4&) = default;
    };

    // Four rows; points are row vectors multiplied on the left.
    struct alignas(16) Mat4x4
    {
        Float4 r[4]{ { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };

        static constexpr Mat4x4 Identity() { return Mat4x4{}; }
        static Mat4x4 Translation(double x, double y, double z);
        static Mat4x4 Scaling(double x, double y, double z);
        // Turned by angle radians about the y axis (x towards -z for a positive angle seen from above).
        static Mat4x4 RotationY(double angle);

        float32 at(int row, int column) const { return (&r[row].x)[column]; }
        float32& at(int row, int column) { return (&r[row].x)[column]; }

        friend constexpr bool operator==(const Mat4x4&, const Mat4x4&) = default;
    };

    struct SinCos
    {
        float32 sine = 0.0f;
        float32 cosine = 0.0f;
    };

    // The row-by-column product A x B (A applied first).
    Mat4x4 Mat4x4Multiply(const Mat4x4& a, const Mat4x4& b);
    // The inverse by cofactors; a singular matrix gives infinities or NaN. The determinant goes
    // to determinant when given.
    Mat4x4 Mat4x4Inverse(const Mat4x4& m, float32* determinant = nullptr);
    // Left-handed look-to view matrix; a zero-length direction or up parallel to it gives zero rows.
    Mat4x4 LookToMatrix(const Float3& eye, const Float3& direction, const Float3& up);
    // Single-precision sine and cosine by a minimax polynomial after range reduction.
    SinCos ScalarSinCos(float32 angle);
    // Whether every entry is finite.
    bool IsFinite(const Mat4x4& m);

    // The viewer. The six doubles after up mean fovDegrees, nearZ, farZ (and three unread ones)
    // for a perspective camera, and left, right, bottom, top, near, far for an orthographic one.
    struct Camera
    {
        Vec3 eye{ 0.0, 4.0, -16.0 };
        Vec3 focus{ 0.0, 1.0, 0.0 };
        Vec3 up{ 0.0, 1.0, 0.0 };
        double fovDegrees = 45.0;
        double nearZ = 0.1;
        double farZ = 1000000.0;
        double value3 = 0.0;
        double value4 = 0.0;
        double value5 = 0.0;
        bool perspective = true;

        static Camera Perspective(const Vec3& eye, const Vec3& focus, const Vec3& up, double fovDegrees, double nearZ,
                                  double farZ);
        static Camera Orthographic(const Vec3& eye, const Vec3& focus, const Vec3& up, double left, double right,
                                   double bottom, double top, double nearZ, double farZ);

        // The orthographic view bounds, stored in the shared doubles.
        double left() const { return fovDegrees; }
        double right() const { return nearZ; }
        double bottom() const { return farZ; }
        double top() const { return value3; }
        double orthographicNear() const { return value4; }
        double orthographicFar() const { return value5; }

        Mat4x4 viewMatrix() const;
        Mat4x4 projectionMatrix(double aspect) const;
        Mat4x4 viewProjectionMatrix(double aspect) const;
        Mat4x4 inverseViewProjectionMatrix(double aspect) const;
        // Places an object at the eye, turned like the camera.
        Mat4x4 worldMatrix() const;
        // The shadow view-projection: aspect 1, far plane 8192, ordinary depth.
        Mat4x4 lightViewProjectionMatrix() const;

        // False when the camera's matrices hold infinities or NaN or the view-projection cannot
        // be inverted (eye on the focus, up along the view, an empty view volume).
        bool isUsable(double aspect) const;
    };
    static_assert(sizeof(Camera) == 128);

    // The current camera's view-projection and its inverse.
    struct CameraMatrices
    {
        Mat4x4 viewProjection;
        Mat4x4 inverseViewProjection;
    };
}
