// The matrix convention, the camera's matrices with their constants, and the single-precision
// sine and cosine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render3d/CD3D11DeferredRenderer.hpp"
#include "engine/render3d/Math3D.hpp"

using namespace zarn;

namespace
{
    ::testing::AssertionResult MatrixNear(const Mat4x4& m, const float (&expected)[4][4], float tolerance = 1e-4f)
    {
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                // Written as a negated <= so that a NaN fails: each comparison with NaN is false,
                // and a plain > would let it through.
                if (!(std::fabs(m.at(r, c) - expected[r][c]) <= tolerance))
                    return ::testing::AssertionFailure() << "row " << r << " column " << c << " is " << m.at(r, c)
                                                         << ", expected " << expected[r][c];
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Multiplies the point as a row vector from the left, so a translation sits in row 3 of the
    // matrix. The result is not divided by w; callers do that themselves.
    Float4 Transform(const Float4& p, const Mat4x4& m)
    {
        Float4 out;
        // Treats x, y, z and w as four consecutive floats, so this relies on Float4 declaring them
        // in that order.
        for (int c = 0; c < 4; ++c)
            (&out.x)[c] = p.x * m.at(0, c) + p.y * m.at(1, c) + p.z * m.at(2, c) + p.w * m.at(3, c);
        return out;
    }
}

TEST(CameraMatrices, ViewAndWorldMatrixOfTheLookToCase)
{
    const Camera camera = Camera::Perspective({ 0, 4, -16 }, { 0, 0, 0 }, { 0, 1, 0 }, 45, 0.1, 1000);
    // The camera's axes are the columns. The eye is sqrt(4 * 4 + 16 * 16) = 16.49242 from the
    // focus, so the forward axis in column 2 is (0, -4, 16) / 16.49242 = (0, -0.24254, 0.97014).
    const float view[4][4] = { { 1, 0, 0, 0 }, { 0, 0.97014f, -0.24254f, 0 }, { 0, 0.24254f, 0.97014f, 0 },
                               { 0, 0, 16.49242f, 1 } };
    EXPECT_TRUE(MatrixNear(camera.viewMatrix(), view));
    // The world matrix undoes the view matrix, so its last row is the eye position.
    const Mat4x4 world = camera.worldMatrix();
    EXPECT_NEAR(world.at(3, 0), 0.0f, 1e-4f);
    EXPECT_NEAR(world.at(3, 1), 4.0f, 1e-4f);
    EXPECT_NEAR(world.at(3, 2), -16.0f, 1e-4f);
    EXPECT_NEAR(world.at(3, 3), 1.0f, 1e-6f);
}

TEST(CameraMatrices, PerspectiveAndOrthographicProjections)
{
    const Camera perspective = Camera::Perspective({}, { 0, 0, 1 }, { 0, 1, 0 }, 90, 0.1, 1000);
    // With 90 degrees the y scale is 1 / tan(45) = 1, and x is that divided by the aspect 1.5.
    // Depth uses near / (far - near) = 0.1 / 999.9 and near * far / (far - near) = 100 / 999.9.
    const float p[4][4] = { { 0.66667f, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0.00010001f, 1 }, { 0, 0, 0.10001f, 0 } };
    EXPECT_TRUE(MatrixNear(perspective.projectionMatrix(1.5), p, 1e-5f));

    const Camera ortho = Camera::Orthographic({}, { 0, 0, 1 }, { 0, 1, 0 }, -2, 3, -4, 5, 6, 7);
    // The bounds are left -2, right 3, bottom -4, top 5, near 6, far 7. The scales are 2 / 5 and 2
    // / 9, the offsets -1 / 5 and -1 / 9. Depth is 7 - z, so near gives 1 and far gives 0.
    const float o[4][4] = { { 0.4f, 0, 0, 0 }, { 0, 0.22222f, 0, 0 }, { 0, 0, -1, 0 }, { -0.2f, -0.11111f, 7, 1 } };
    EXPECT_TRUE(MatrixNear(ortho.projectionMatrix(123.0), o)) << "the aspect is not read";
}

// Reversed depth: the near plane lands slightly above 1, the far plane near 0, nearer is larger.
TEST(CameraMatrices, MainProjectionStoresDepthReversed)
{
    const Camera camera = Camera::Perspective({}, { 0, 0, 1 }, { 0, 1, 0 }, 60, 1, 100);
    const Mat4x4 vp = camera.viewProjectionMatrix(1.0);
    // Depth after the perspective divide, for a point on the view axis z units in front of the
    // eye.
    const auto depth = [&](float z) {
        const Float4 c = Transform({ 0, 0, z, 1 }, vp);
        return c.z / c.w;
    };
    // At the near plane depth is (far + near) / (far - near) = 101 / 99, and at the far plane 2 *
    // near / (far - near) = 2 / 99. The ends are therefore not exactly 1 and 0.
    EXPECT_NEAR(depth(1), 101.0f / 99.0f, 1e-5f);
    EXPECT_NEAR(depth(100), 2.0f / 99.0f, 1e-5f);
    EXPECT_GT(depth(10), depth(50));
}

TEST(CameraMatrices, LightProjectionIgnoresFarAndAspectAndGoesFromZeroToOne)
{
    Camera a = Camera::Perspective({ 0, 10, -10 }, { 0, 0, 0 }, { 0, 1, 0 }, 45, 1, 50);
    Camera b = a;
    b.farZ = 1e6;
    // Compared exactly: if farZ entered the calculation at all, the matrices would differ.
    EXPECT_EQ(a.lightViewProjectionMatrix(), b.lightViewProjectionMatrix());
    const Camera straight = Camera::Perspective({}, { 0, 0, 1 }, { 0, 1, 0 }, 45, 1, 10);
    const Mat4x4 m = straight.lightViewProjectionMatrix();
    const Float4 nearPoint = Transform({ 0, 0, 1, 1 }, m);
    // The camera's own far plane is 10, yet depth reaches 1 at 8192, the fixed far distance of the
    // light projection.
    const Float4 farPoint = Transform({ 0, 0, 8192, 1 }, m);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
}

TEST(CameraMatrices, InverseUndoesTheViewProjection)
{
    const Camera camera = Camera::Perspective({ 3, 4, -16 }, { 1, 0, 2 }, { 0, 1, 0 }, 50, 0.5, 500);
    // The same aspect has to go into both calls, or the product is not the identity.
    const Mat4x4 product = Mat4x4Multiply(camera.viewProjectionMatrix(1.25), camera.inverseViewProjectionMatrix(1.25));
    const float identity[4][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };
    EXPECT_TRUE(MatrixNear(product, identity, 1e-3f));
    float determinant = 0.0f;
    // A scaling matrix has the product of its factors as determinant, 2 * 3 * 4 = 24.
    Mat4x4Inverse(Mat4x4::Scaling(2, 3, 4), &determinant);
    EXPECT_FLOAT_EQ(determinant, 24.0f);
    // A applied first: translate then scale moves the point by the scaled offset.
    const Float4 p = Transform({ 1, 0, 0, 1 }, Mat4x4Multiply(Mat4x4::Translation(1, 0, 0), Mat4x4::Scaling(2, 2, 2)));
    EXPECT_FLOAT_EQ(p.x, 4.0f);
}

TEST(CameraMatrices, DegenerateViewsGiveZeroRowsAndColumnsAndAreRefused)
{
    const Camera onFocus = Camera::Perspective({ 1, 2, 3 }, { 1, 2, 3 }, { 0, 1, 0 }, 45, 0.1, 100);
    // Without a viewing direction the axes come out as zero rather than NaN, which the zero
    // tolerance checks exactly.
    const float zeroRows[4][4] = { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 1 } };
    EXPECT_TRUE(MatrixNear(onFocus.viewMatrix(), zeroRows, 0.0f));
    // The view matrix is singular here, so its inverse has no finite values, and neither has the
    // inverse of the view projection.
    EXPECT_TRUE(std::isnan(onFocus.worldMatrix().at(0, 0)));
    EXPECT_TRUE(std::isnan(onFocus.inverseViewProjectionMatrix(1.0).at(3, 3)));

    // The view runs parallel to up, so their cross product vanishes, and with it the right and up
    // axes in columns 0 and 1.
    const Camera alongUp = Camera::Perspective({ 0, 0, 0 }, { 0, 5, 0 }, { 0, 1, 0 }, 45, 0.1, 100);
    const Mat4x4 v = alongUp.viewMatrix();
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(v.at(r, 0), 0.0f);
        EXPECT_EQ(v.at(r, 1), 0.0f);
    }

    struct Case
    {
        const char* name;
        Camera camera;
        double aspect;
        bool usable;
    };
    // The refused cases each spoil one input: the direction, the up vector, the field of view, the
    // depth range, the aspect or the width.
    const Case cases[] = {
        { "default", Camera{}, 16.0 / 9.0, true },
        { "eye on focus", onFocus, 1.0, false },
        { "up along the view", alongUp, 1.0, false },
        { "zero field of view", Camera::Perspective({ 0, 0, -5 }, {}, { 0, 1, 0 }, 0, 0.1, 100), 1.0, false },
        { "near equals far", Camera::Perspective({ 0, 0, -5 }, {}, { 0, 1, 0 }, 45, 10, 10), 1.0, false },
        { "no aspect", Camera{}, 0.0, false },
        { "orthographic", Camera::Orthographic({ 0, 0, -5 }, {}, { 0, 1, 0 }, -2, 2, -1, 1, 0.1, 100), 1.0, true },
        { "orthographic without width", Camera::Orthographic({ 0, 0, -5 }, {}, { 0, 1, 0 }, 2, 2, -1, 1, 0.1, 100),
          1.0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.camera.isUsable(c.aspect), c.usable) << c.name;
}

// The lighting pass's ray: a perspective camera's from its field of view, an orthographic one's
// from its bounds (its first double is left, not a field of view).
TEST(CameraMatrices, LightingRayFollowsTheCameraKind)
{
    const Camera perspective = Camera::Perspective({ 0, 0, -5 }, {}, { 0, 1, 0 }, 90, 0.1, 100);
    const LightingVSConstants p = MakeLightingVSConstants(perspective, 2.0);
    // tan(90 / 2 degrees) = 1, and the aspect is passed through. The ray is centred, so its offset
    // is zero.
    EXPECT_NEAR(p.tanHalfFOV, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.viewAspect, 2.0f);
    EXPECT_EQ(p.rayOffset[0], 0.0f);

    const Camera ortho = Camera::Orthographic({ 0, 0, -5 }, {}, { 0, 1, 0 }, -4, 2, -1, 3, 0.1, 100);
    // The bounds are 6 wide and 4 high, centred on (-1, 1). The equations below give tanHalfFOV 2,
    // viewAspect 3 / 2 = 1.5 and offset (-1, 1), so the aspect of 2 passed in does not shape the
    // ray.
    const LightingVSConstants o = MakeLightingVSConstants(ortho, 2.0);
    // Clip x -1..1 spans left..right, y bottom..top.
    EXPECT_FLOAT_EQ(-1.0f * o.tanHalfFOV * o.viewAspect + o.rayOffset[0], -4.0f);
    EXPECT_FLOAT_EQ(1.0f * o.tanHalfFOV * o.viewAspect + o.rayOffset[0], 2.0f);
    EXPECT_FLOAT_EQ(-1.0f * o.tanHalfFOV + o.rayOffset[1], -1.0f);
    EXPECT_FLOAT_EQ(1.0f * o.tanHalfFOV + o.rayOffset[1], 3.0f);
    EXPECT_TRUE(std::isfinite(o.tanHalfFOV));
}

TEST(ScalarSinCos, MatchesTheLibraryAcrossTheRangeReduction)
{
    // Both signs of a quarter and a half turn are included, where the range reduction changes
    // branch, along with angles several turns out.
    const float angles[] = { 0.0f, 0.5f, -0.5f, 1.5707964f, -1.5707964f, 2.0f, -2.0f, 3.1415927f, -3.1415927f,
                             4.0f, -4.0f, 6.2831855f, 10.0f, -10.0f, 100.0f, -100.0f, 1000.0f };
    for (const float a : angles)
    {
        const SinCos sc = ScalarSinCos(a);
        // The error grows with the reduction's rounding of large angles.
        const float tolerance = std::fabs(a) > 50.0f ? 2e-4f : 2e-6f;
        // The reference is computed in double from the same float value, so its own rounding does
        // not use up the tolerance.
        EXPECT_NEAR(sc.sine, std::sin(static_cast<double>(a)), tolerance) << a;
        EXPECT_NEAR(sc.cosine, std::cos(static_cast<double>(a)), tolerance) << a;
    }
    // The fold flips the cosine's sign only past a quarter turn.
    EXPECT_GT(ScalarSinCos(1.5f).cosine, 0.0f);
    // A quarter turn is about 1.5708, so 1.5 and 1.6 lie on either side of it.
    EXPECT_LT(ScalarSinCos(1.6f).cosine, 0.0f);
    EXPECT_LT(ScalarSinCos(-1.6f).cosine, 0.0f);
}
