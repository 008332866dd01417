#pragma once
// Double-precision 3D values: a point or direction, and a ray.

namespace zarn
{
    struct Vec3
    {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;

        friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
    };

    // A half-line: origin and (normalised) direction.
    struct Ray
    {
        Vec3 origin;
        Vec3 direction;
    };
}
