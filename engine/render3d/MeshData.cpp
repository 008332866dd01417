/*
 * Computes the axis-aligned bounds of a mesh and rebuilds its vertex normals from the triangle
 * list. The normals take two passes: triangles first add weighted face directions into a separate
 * array, then each sum is normalised into its vertex, so a failure midway leaves the old normals
 * intact.
 */
#include "engine/render3d/MeshData.hpp"

#include <algorithm>
#include <cmath>

namespace zarn
{
    namespace
    {
        Float3 Sub(const Float3& a, const Float3& b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
        float32 Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
        Float3 Cross(const Float3& a, const Float3& b)
        {
            return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
        }
        Float3 Normalized(const Float3& v)
        {
            const float32 length = std::sqrt(Dot(v, v));
            // A zero vector stays zero instead of dividing into NaN, so a triangle without area
            // adds nothing to its corners.
            return length > 0.0f ? Float3{ v.x / length, v.y / length, v.z / length } : Float3{};
        }
        // The angle between two edges, from their normalised directions.
        float32 Angle(const Float3& a, const Float3& b)
        {
            // Rounding can push the dot product just past 1, where acos gives NaN.
            return std::acos(std::clamp(Dot(Normalized(a), Normalized(b)), -1.0f, 1.0f));
        }
    }

    OrientedBox MeshData::boundingBox() const
    {
        OrientedBox box;
        if (vertices.empty())
            return box;
        Float3 lo = vertices.front().position;
        Float3 hi = lo;
        for (const MeshVertex& v : vertices)
        {
            lo = { std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z) };
            hi = { std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z) };
        }
        const Float3 centre{ (lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f, (lo.z + hi.z) / 2.0f };
        const Float3 half{ (hi.x - lo.x) / 2.0f, (hi.y - lo.y) / 2.0f, (hi.z - lo.z) / 2.0f };
        box.center = { centre.x, centre.y, centre.z };
        box.size = { 2.0 * half.x, 2.0 * half.y, 2.0 * half.z };
        return box;
    }

    bool MeshData::computeNormals()
    {
        const std::size_t count = vertices.size();
        std::vector<Float3> sums(count);
        // One or two leftover indices are ignored: 7 indices give two triangles.
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            const uint32 i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
            // Tested before the range check, which would otherwise fail the whole mesh on this
            // marker.
            if (i0 == 0xFFFFFFFFu || i1 == 0xFFFFFFFFu || i2 == 0xFFFFFFFFu)
                continue;
            if (i0 >= count || i1 >= count || i2 >= count)
                return false;
            const Float3 p0 = vertices[i0].position, p1 = vertices[i1].position, p2 = vertices[i2].position;
            // Corners (0,0,0), (0,0,1), (1,0,0) give (0,1,0); swapping two corners flips it.
            const Float3 n = Normalized(Cross(Sub(p1, p0), Sub(p2, p0)));
            // Weighting by corner angle makes a flat corner split into two 45-degree triangles
            // count the same as one of 90.
            const float32 w0 = Angle(Sub(p1, p0), Sub(p2, p0));
            const float32 w1 = Angle(Sub(p2, p1), Sub(p0, p1));
            const float32 w2 = Angle(Sub(p0, p2), Sub(p1, p2));
            const auto add = [&](uint32 i, float32 w) {
                sums[i] = { sums[i].x + n.x * w, sums[i].y + n.y * w, sums[i].z + n.z * w };
            };
            add(i0, w0);
            add(i1, w1);
            add(i2, w2);
        }
        // A vertex that no triangle with area uses gets a zero normal.
        for (std::size_t i = 0; i < count; ++i)
            vertices[i].normal = Normalized(sums[i]);
        return true;
    }
}
