// The primitive solids. Vertex and index orders are fixed: callers and tests rely on them.
#include "engine/render3d/MeshData.hpp"

#include <algorithm>
#include <cmath>

namespace zarn
{
    namespace
    {
        constexpr float32 TwoPi = 6.2831855f;

        MeshVertex Vertex(float32 x, float32 y, float32 z, const Float3& normal, float32 u, float32 v)
        {
            return { { x, y, z }, normal, { u, v } };
        }

        // An out-of-range quality is pulled in silently rather than refused: 0 gives lo. The upper
        // bounds also keep the uint32 index arithmetic far from overflow, as a Cylinder has at
        // most 12 * 1000 indices.
        uint32 Clamp(uint32 quality, uint32 lo, uint32 hi) { return std::clamp(quality, lo, hi); }

        // The rim point of angle a in the disc's plane.
        Float3 RimPoint(PlaneOrientation orientation, float32 r, float32 a)
        {
            // Angle 0 lies on the axis that gets c, and a quarter turn later the point is on the
            // axis that gets s. For XZ that is +z and then +x, and z cross x is +y, so centre,
            // angle a, larger angle winds towards FrontNormal. Swapping s and c would turn the
            // Disc's triangles against their normals.
            const float32 s = r * std::sin(a), c = r * std::cos(a);
            switch (orientation)
            {
            case PlaneOrientation::XZ: return { s, 0.0f, c };
            case PlaneOrientation::XY: return { s, c, 0.0f };
            case PlaneOrientation::YZ: return { 0.0f, c, s };
            }
            // Reached only by a value that is none of the three enumerators.
            return {};
        }

        // The normal of the side whose vertices and triangles come first in Plane and Disc. It has
        // to agree with their winding: in this file (b - a) cross (c - a) of a triangle a, b, c
        // points to the side its normal faces. A sign changed here needs the corner order in Plane
        // and the angles in RimPoint changed with it.
        Float3 FrontNormal(PlaneOrientation orientation)
        {
            switch (orientation)
            {
            case PlaneOrientation::XZ: return { 0.0f, 1.0f, 0.0f };
            case PlaneOrientation::XY: return { 0.0f, 0.0f, -1.0f };
            case PlaneOrientation::YZ: return { 1.0f, 0.0f, 0.0f };
            }
            return {};
        }

        bool Known(PlaneOrientation orientation)
        {
            return orientation == PlaneOrientation::XZ || orientation == PlaneOrientation::XY
                || orientation == PlaneOrientation::YZ;
        }

        Float3 Negated(const Float3& v) { return { -v.x, -v.y, -v.z }; }
    }

    // Six separate quads around the origin. The inside form mirrors every position through the
    // centre and keeps the normals: the face with normal -z moves to z = +Z, where that normal
    // points inwards. Mirroring negates both edges of a triangle, which leaves their cross product
    // as it was, so one index order serves both forms.
    MeshData MeshData::Box(const Vec3& size, bool inside)
    {
        const float32 X = static_cast<float32>(size.x / 2), Y = static_cast<float32>(size.y / 2),
                      Z = static_cast<float32>(size.z / 2);
        struct Face
        {
            Float3 normal;
            Float3 corners[4];
        };
        // The corners of a face go in the order of uv below: (0,0), (1,0), (0,1), (1,1). The
        // shared index pattern relies on this order, since it alone makes the winding agree with
        // the normal.
        const Face faces[6] = {
            { { 0, 0, -1 }, { { -X, Y, -Z }, { X, Y, -Z }, { -X, -Y, -Z }, { X, -Y, -Z } } },
            { { 1, 0, 0 }, { { X, Y, -Z }, { X, Y, Z }, { X, -Y, -Z }, { X, -Y, Z } } },
            { { 0, 0, 1 }, { { X, Y, Z }, { -X, Y, Z }, { X, -Y, Z }, { -X, -Y, Z } } },
            { { 0, 1, 0 }, { { -X, Y, Z }, { X, Y, Z }, { -X, Y, -Z }, { X, Y, -Z } } },
            { { -1, 0, 0 }, { { -X, Y, Z }, { -X, Y, -Z }, { -X, -Y, Z }, { -X, -Y, -Z } } },
            { { 0, -1, 0 }, { { -X, -Y, -Z }, { X, -Y, -Z }, { -X, -Y, Z }, { X, -Y, Z } } },
        };
        const Float2 uv[4] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
        MeshData data;
        // Four vertices for each face rather than eight for the box, because a corner has a
        // different normal on each of the three faces that meet there.
        data.vertices.reserve(24);
        data.indices.reserve(36);
        // The texture coordinates are negated as well, so they run from 0 to -1 for the inside
        // form. With a repeating texture this shows the same image, not turned upside down by the
        // mirroring; with clamped addressing it would not.
        const float32 sign = inside ? -1.0f : 1.0f;
        for (uint32 f = 0; f < 6; ++f)
        {
            for (uint32 k = 0; k < 4; ++k)
            {
                const Float3& p = faces[f].corners[k];
                data.vertices.push_back(
                    Vertex(sign * p.x, sign * p.y, sign * p.z, faces[f].normal, sign * uv[k].x, sign * uv[k].y));
            }
            // The two triangles share the diagonal from corner 1 to corner 2. Face 1, for example,
            // gets 4, 5, 6 and 6, 5, 7.
            for (uint32 i : { 0u, 1u, 2u, 2u, 1u, 3u })
                data.indices.push_back(4 * f + i);
        }
        return data;
    }

    MeshData MeshData::Cube(double size, bool inside) { return Box({ size, size, size }, inside); }

    // A two-sided rectangle centred on the origin: four vertices for the front, then the same four
    // positions with the opposite normal for the back. An orientation that is none of the three
    // leaves all corners at zero but keeps the vertex and index counts.
    MeshData MeshData::Plane(const Vec2& size, const Vec2& uvScale, const Vec2& uvOffset, PlaneOrientation orientation)
    {
        const float32 sx = static_cast<float32>(size.x / 2), sy = static_cast<float32>(size.y / 2);
        Float3 corners[4] = {};
        switch (orientation)
        {
        case PlaneOrientation::XZ:
            corners[0] = { -sx, 0, sy }, corners[1] = { sx, 0, sy }, corners[2] = { -sx, 0, -sy }, corners[3] = { sx, 0, -sy };
            break;
        case PlaneOrientation::XY:
            corners[0] = { -sx, sy, 0 }, corners[1] = { sx, sy, 0 }, corners[2] = { -sx, -sy, 0 }, corners[3] = { sx, -sy, 0 };
            break;
        case PlaneOrientation::YZ:
            // Here size.x is the extent along y and size.y the extent along z, while u runs along
            // z, from corner 0 to corner 1.
            corners[0] = { 0, sx, -sy }, corners[1] = { 0, sx, sy }, corners[2] = { 0, -sx, -sy }, corners[3] = { 0, -sx, sy };
            break;
        }
        const Float3 front = FrontNormal(orientation);
        // Corner 0 gets the offset and corner 3 the offset plus the scale: offset (0.5, 0) and
        // scale (2, 3) run from (0.5, 0) to (2.5, 3).
        const float32 u0 = static_cast<float32>(uvOffset.x), v0 = static_cast<float32>(uvOffset.y);
        const float32 u1 = static_cast<float32>(uvOffset.x + uvScale.x), v1 = static_cast<float32>(uvOffset.y + uvScale.y);
        const Float2 uv[4] = { { u0, v0 }, { u1, v0 }, { u0, v1 }, { u1, v1 } };
        MeshData data;
        data.vertices.reserve(8);
        for (const Float3& normal : { front, Negated(front) })
        {
            for (uint32 k = 0; k < 4; ++k)
                data.vertices.push_back({ corners[k], normal, uv[k] });
        }
        // The last six indices are the back, vertices 4 to 7, with each triangle reversed: 0, 1, 2
        // becomes 5, 4, 6. Both sides share their texture coordinates, so the image is mirrored
        // when seen from behind.
        data.indices = { 0, 1, 2, 2, 1, 3, 5, 4, 6, 7, 5, 6 };
        return data;
    }

    MeshData MeshData::Plane(double size, const Vec2& uvScale, const Vec2& uvOffset, PlaneOrientation orientation)
    {
        return Plane(Vec2{ size, size }, uvScale, uvOffset, orientation);
    }

    MeshData MeshData::VerticalPlane(const Vec2& size, const Vec2& uvScale, const Vec2& uvOffset)
    {
        return Plane(size, uvScale, uvOffset, PlaneOrientation::XY);
    }

    MeshData MeshData::VerticalPlane(double size, const Vec2& uvScale, const Vec2& uvOffset)
    {
        return Plane(Vec2{ size, size }, uvScale, uvOffset, PlaneOrientation::XY);
    }

    // A grid of n + 1 rings from the +y pole down to the -y pole, with 2n quads between two rings.
    // Quality 4 gives 9 * 5 = 45 vertices and 12 * 16 = 192 indices.
    MeshData MeshData::Sphere(double radius, uint32 quality, bool inside)
    {
        const uint32 n = Clamp(quality, 4, 100);
        // One column more than there are quads around: the last repeats the first one's position,
        // up to rounding, with u = 1 instead of 0, so the texture does not run backwards across
        // the last quad.
        const uint32 columns = 2 * n + 1;
        const float32 r = static_cast<float32>(radius);
        const float32 toRadians = 3.1415927f / 180.0f;
        MeshData data;
        data.vertices.reserve(static_cast<std::size_t>(n + 1) * columns);
        data.indices.reserve(static_cast<std::size_t>(12) * n * n);
        for (uint32 i = 0; i <= n; ++i)
        {
            const float32 theta = static_cast<float32>(i) * (180.0f / static_cast<float32>(n)) * toRadians;
            for (uint32 j = 0; j <= 2 * n; ++j)
            {
                const float32 phi = static_cast<float32>(j) * (360.0f / static_cast<float32>(2 * n)) * toRadians;
                const Float3 d{ std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi) };
                data.vertices.push_back({ { r * d.x, r * d.y, r * d.z }, inside ? Negated(d) : d,
                                          { static_cast<float32>(j) / static_cast<float32>(2 * n),
                                            static_cast<float32>(i) / static_cast<float32>(n) } });
            }
        }
        for (uint32 i = 0; i < n; ++i)
        {
            for (uint32 j = 0; j < 2 * n; ++j)
            {
                // Corners a and b lie on the upper ring, c and d below them. In the top row a and
                // b are the same point, so the triangle a, b, c has no area there; it is kept, so
                // the index count stays 12 * n * n.
                const uint32 a = i * columns + j, b = a + 1, c = a + columns, d = c + 1;
                // Unlike Box, the inside form leaves the positions alone. It negates the normals
                // and lists the six indices in reverse order, and the two must change together.
                if (inside)
                    data.indices.insert(data.indices.end(), { b, c, d, c, b, a });
                else
                    data.indices.insert(data.indices.end(), { a, b, c, d, c, b });
            }
        }
        return data;
    }

    // Each side is a fan of n triangles around its own centre vertex: the front uses vertices 0 to
    // n, the back n + 1 to 2n + 1.
    MeshData MeshData::Disc(double radius, PlaneOrientation orientation, uint32 quality)
    {
        const uint32 n = Clamp(quality, 4, 1000);
        const float32 step = TwoPi / static_cast<float32>(n);
        const float32 r = static_cast<float32>(radius);
        const bool known = Known(orientation);
        const Float3 front = FrontNormal(orientation);
        MeshData data;
        data.vertices.reserve(2 * n + 2);
        data.indices.reserve(6 * n);
        for (const Float3& normal : { front, Negated(front) })
        {
            data.vertices.push_back({ {}, normal, { 0.5f, 0.5f } });
            for (uint32 j = 0; j < n; ++j)
            {
                const float32 a = static_cast<float32>(j) * step;
                if (!known)
                {
                    // The vertex is still added, so the counts and the index arithmetic below hold
                    // for an unknown orientation too.
                    data.vertices.push_back({});
                    continue;
                }
                data.vertices.push_back(
                    { RimPoint(orientation, r, a), normal, { 0.5f - 0.5f * std::sin(a), 0.5f - 0.5f * std::cos(a) } });
            }
        }
        // Makes n - 1 triangles; the line after the loop closes the circle from rim vertex n back
        // to 1. For n = 4 these are 0,1,2, then 0,2,3, then 0,3,4, and last 0,4,1.
        for (uint32 k = 0; k + 2 <= n; ++k)
            data.indices.insert(data.indices.end(), { 0, k + 1, k + 2 });
        data.indices.insert(data.indices.end(), { 0, n, 1 });
        const std::size_t frontCount = data.indices.size();
        // Walking the front's indices backwards reverses every triangle's winding for the back.
        // With n = 4 the front's last triangle 0, 4, 1 becomes the back's first, 6, 9, 5. The
        // count is taken before the loop because the loop appends to the same list.
        for (std::size_t i = frontCount; i-- > 0;)
            data.indices.push_back(data.indices[i] + n + 1);
        return data;
    }

    // Centred on the origin, with the vertices in three blocks the indices below count on: the
    // bottom cap at 0 to n, the top cap at n + 1 to 2n + 1, and the side from 2n + 2 as pairs of
    // top and bottom. The rims are repeated for the side because its normals point outwards, not
    // up or down.
    MeshData MeshData::Cylinder(const Vec2& radiusHeight, uint32 quality)
    {
        const uint32 n = Clamp(quality, 4, 1000);
        const float32 step = TwoPi / static_cast<float32>(n);
        const float32 r = static_cast<float32>(radiusHeight.x);
        const float32 h = static_cast<float32>(radiusHeight.y / 2);
        const Float3 down{ 0, -1, 0 }, up{ 0, 1, 0 };
        MeshData data;
        data.vertices.reserve(4 * n + 4);
        data.indices.reserve(12 * n);
        data.vertices.push_back({ { 0, -h, 0 }, down, { 0.5f, 0.5f } });
        for (uint32 j = 0; j < n; ++j)
        {
            const float32 a = static_cast<float32>(j) * step, s = std::sin(a), c = std::cos(a);
            data.vertices.push_back({ { r * s, -h, r * c }, down, { 0.5f + 0.5f * s, 0.5f + 0.5f * c } });
        }
        data.vertices.push_back({ { 0, h, 0 }, up, { 0.5f, 0.5f } });
        for (uint32 j = 0; j < n; ++j)
        {
            const float32 a = static_cast<float32>(j) * step, s = std::sin(a), c = std::cos(a);
            // The cosine's sign is opposite to the bottom cap's, so v falls along z here and rises
            // along z there, as on the top and bottom faces of Box.
            data.vertices.push_back({ { r * s, h, r * c }, up, { 0.5f + 0.5f * s, 0.5f - 0.5f * c } });
        }
        for (uint32 j = 0; j <= n; ++j)
        {
            // j = n repeats angle 0 as the seam.
            const float32 a = static_cast<float32>(j % n) * step, s = std::sin(a), c = std::cos(a);
            // Falls from 1 at j = 0 to 0 at j = n. Sharing column 0 instead of adding a seam would
            // make the last quad run from 1/n back to 1 and squeeze the whole texture into it.
            const float32 u = 1.0f - static_cast<float32>(j) / static_cast<float32>(n);
            data.vertices.push_back({ { r * s, h, r * c }, { s, 0, c }, { u, 0.0f } });
            data.vertices.push_back({ { r * s, -h, r * c }, { s, 0, c }, { u, 1.0f } });
        }
        // The centre comes last and the rim runs backwards, which turns this cap downwards; the
        // top cap below runs forwards from its centre n + 1.
        for (uint32 j = 0; j + 2 <= n; ++j)
            data.indices.insert(data.indices.end(), { j + 2, j + 1, 0 });
        data.indices.insert(data.indices.end(), { 1, n, 0 });
        for (uint32 j = 0; j + 2 <= n; ++j)
            data.indices.insert(data.indices.end(), { n + 1, n + 2 + j, n + 3 + j });
        data.indices.insert(data.indices.end(), { n + 1, 2 * n + 1, n + 2 });
        for (uint32 j = 0; j < n; ++j)
        {
            // The side has n + 1 pairs, so tNext needs no wrap even for the last quad: for n = 4
            // and j = 3 it is 18, and bNext is 19, the last of 20 vertices.
            const uint32 t = 2 * n + 2 + 2 * j, tNext = t + 2, b = t + 1, bNext = tNext + 1;
            data.indices.insert(data.indices.end(), { tNext, t, bNext, b, bNext, t });
        }
        return data;
    }

    // The base lies at y = 0 and the tip at y = height, so unlike Cylinder it is not centred on
    // the origin. Vertices 0 to n are the base; the side follows from n + 1 as pairs of tip and
    // rim.
    MeshData MeshData::Cone(const Vec2& radiusHeight, uint32 quality)
    {
        const uint32 n = Clamp(quality, 4, 1000);
        const float32 step = TwoPi / static_cast<float32>(n);
        const float32 r = static_cast<float32>(radiusHeight.x);
        const float32 height = static_cast<float32>(radiusHeight.y);
        const Float3 down{ 0, -1, 0 };
        MeshData data;
        data.vertices.reserve(3 * n + 3);
        data.indices.reserve(6 * n);
        data.vertices.push_back({ { 0, 0, 0 }, down, { 0.5f, 0.5f } });
        for (uint32 j = 0; j < n; ++j)
        {
            const float32 a = static_cast<float32>(j) * step, s = std::sin(a), c = std::cos(a);
            data.vertices.push_back({ { r * s, 0, r * c }, down, { 0.5f + 0.5f * s, 0.5f + 0.5f * c } });
        }
        for (uint32 j = 0; j <= n; ++j)
        {
            const float32 a = static_cast<float32>(j % n) * step, s = std::sin(a), c = std::cos(a);
            // The tip is repeated for each column so that each copy can carry the normal of its
            // own angle.
            data.vertices.push_back({ { 0, height, 0 }, { s, 0, c }, { 0.5f, 0.5f } });
            data.vertices.push_back({ { r * s, 0, r * c }, { s, 0, c }, { 0.5f + 0.5f * s, 0.5f - 0.5f * c } });
        }
        for (uint32 j = 0; j + 2 <= n; ++j)
            data.indices.insert(data.indices.end(), { j + 2, j + 1, 0 });
        data.indices.insert(data.indices.end(), { 1, n, 0 });
        for (uint32 j = 0; j < n; ++j)
        {
            // One triangle for each column is enough, as the tips of neighbouring columns are the
            // same point. apex + 1 is this column's rim vertex and apex + 3 the next one's: for n
            // = 4 the first triangle is 5, 6, 8.
            const uint32 apex = n + 1 + 2 * j;
            data.indices.insert(data.indices.end(), { apex, apex + 1, apex + 3 });
        }
        return data;
    }
}
