// The OBJ import's meshes: every corner's indices checked, polygons cut into triangles by ear
// clipping in their own plane, a shape of several materials split into one per material, and the
// vertices made one per distinct corner, with normals where the file gives none.
#include "engine/render3d/ObjMeshes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/foundation/geometry/EarClipping.hpp"
#include "engine/render3d/ObjImport.hpp"

namespace zarn
{
    namespace
    {
        // index in [0, count), or -1 (absent) where allowed. The loader turns relative indices
        // into absolute ones without checking either kind.
        bool IndexFits(int index, std::size_t count, bool optional)
        {
            if (index == -1)
                return optional;
            return index >= 0 && static_cast<std::size_t>(index) < count;
        }

        // Whether the ring turns once around, to the left at every corner (straight on at most).
        bool IsConvexRing(const std::vector<Vec2>& ring)
        {
            double turning = 0.0;
            for (std::size_t i = 0; i < ring.size(); ++i)
            {
                const Vec2& previous = ring[(i + ring.size() - 1) % ring.size()];
                const Vec2& next = ring[(i + 1) % ring.size()];
                const Vec2 in = ring[i] - previous;
                const Vec2 out = next - ring[i];
                const double cross = static_cast<double>(in.x) * out.y - static_cast<double>(in.y) * out.x;
                if (cross < 0.0)
                    return false;
                turning += std::atan2(cross, static_cast<double>(in.x) * out.x + static_cast<double>(in.y) * out.y);
            }
            return std::fabs(turning - 2.0 * 3.14159265358979323846) < 1e-3;
        }

        // Takes out of the ring, and the corner list beside it, the corners that add no area: one
        // at the same point as the next, and the tip of a spike (where the outline turns back on
        // itself along a line). The ear clipping would make triangles outside the polygon of them.
        void WithoutZeroAreaCorners(std::vector<Vec2>& ring, std::vector<std::size_t>& corners)
        {
            bool changed = true;
            while (changed && ring.size() >= 3)
            {
                changed = false;
                for (std::size_t i = 0; i < ring.size() && ring.size() >= 3;)
                {
                    const Vec2& previous = ring[(i + ring.size() - 1) % ring.size()];
                    const Vec2& next = ring[(i + 1) % ring.size()];
                    const Vec2 in = ring[i] - previous;
                    const Vec2 out = next - ring[i];
                    const bool repeated = ring[i] == next;
                    const bool tip = in.x * out.y - in.y * out.x == 0.0 && in.x * out.x + in.y * out.y < 0.0;
                    if (repeated || tip)
                    {
                        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
                        corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(i));
                        changed = true;
                    }
                    else
                    {
                        ++i;
                    }
                }
            }
        }

        // The polygon's triangles as positions among corners, in the polygon's own winding, appended
        // to triangles; the number of its n - 2 triangles that could not be made (none for a large
        // concave face, which is counted in largeConcave instead). The polygon is seen along its
        // Newell normal, turned so that the ear clipping sees it counter-clockwise.
        std::size_t TriangulatePolygon(const tinyobj::index_t* corners, std::size_t n, const tinyobj::attrib_t& attrib,
                                       std::vector<std::size_t>& triangles, std::size_t& largeConcave)
        {
            const auto position = [&](std::size_t i, int axis) {
                return static_cast<double>(attrib.vertices[3 * static_cast<std::size_t>(corners[i].vertex_index) + axis]);
            };
            double normal[3] = { 0.0, 0.0, 0.0 };
            for (std::size_t i = 0; i < n; ++i)
            {
                const std::size_t j = (i + 1) % n;
                for (int axis = 0; axis < 3; ++axis)
                {
                    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
                    normal[axis] += (position(i, a) - position(j, a)) * (position(i, b) + position(j, b));
                }
            }
            int seen = 0; // the axis the polygon is seen along
            for (int axis = 1; axis < 3; ++axis)
                if (std::fabs(normal[axis]) > std::fabs(normal[seen]))
                    seen = axis;
            if (!(std::fabs(normal[seen]) > 0.0) || !std::isfinite(normal[seen]))
                return n - 2;
            const int u = (seen + 1) % 3, v = (seen + 2) % 3;
            const double mirror = normal[seen] > 0.0 ? 1.0 : -1.0;
            std::vector<Vec2> ring(n);
            std::vector<std::size_t> kept(n); // the corner each point of ring is
            for (std::size_t i = 0; i < n; ++i)
            {
                ring[i] = Vec2{ mirror * position(i, u), position(i, v) };
                kept[i] = i;
            }
            WithoutZeroAreaCorners(ring, kept);
            if (ring.size() < 3)
                return n - 2;
            std::vector<std::size_t> clipped;
            if (ring.size() > ObjLimits::FaceCorners)
            {
                // The ear clipping's time grows with the cube of the corners: a larger face is
                // made a fan when it is convex, and is not made at all when it is not.
                if (!IsConvexRing(ring))
                {
                    // Said once for the face, not again among the degenerate faces' triangles.
                    ++largeConcave;
                    return 0;
                }
                for (std::size_t i = 1; i + 1 < ring.size(); ++i)
                    clipped.insert(clipped.end(), { 0, i, i + 1 });
            }
            else
            {
                TriangulateEarClipping(ring, clipped);
            }
            for (const std::size_t point : clipped)
                triangles.push_back(kept[point]);
            // Every triangle of the n - 2 that is not made counts, those of the corners that
            // added no area too: the face's area is all there, but not all of its triangles.
            return n - 2 - clipped.size() / 3;
        }
    }

    namespace objImport
    {
        // Every corner of the shape names a position, and at most a texture coordinate and a
        // normal, that the attribute arrays hold.
        bool CornersFit(const tinyobj::shape_t& shape, const tinyobj::attrib_t& attrib)
        {
            const std::size_t positions = attrib.vertices.size() / 3;
            const std::size_t texcoords = attrib.texcoords.size() / 2;
            const std::size_t normals = attrib.normals.size() / 3;
            for (const tinyobj::index_t& corner : shape.mesh.indices)
            {
                if (!IndexFits(corner.vertex_index, positions, false)
                    || !IndexFits(corner.texcoord_index, texcoords, true)
                    || !IndexFits(corner.normal_index, normals, true))
                    return false;
            }
            return true;
        }

        bool Triangulate(tinyobj::shape_t& shape, const tinyobj::attrib_t& attrib, const std::vector<std::size_t>& faceCorners,
                         std::size_t& nextFace, std::size_t& dropped, std::size_t& largeConcave)
        {
            tinyobj::mesh_t& mesh = shape.mesh;
            std::vector<tinyobj::index_t> indices;
            std::vector<int> materials;
            indices.reserve(mesh.indices.size());
            std::vector<std::size_t> triangles;
            std::size_t first = 0;
            for (std::size_t face = 0; face < mesh.num_face_vertices.size(); ++face)
            {
                if (nextFace >= faceCorners.size() || (faceCorners[nextFace] & 0xFF) != mesh.num_face_vertices[face])
                    return false;
                const std::size_t n = faceCorners[nextFace++];
                if (first + n > mesh.indices.size())
                    return false;
                const tinyobj::index_t* corners = mesh.indices.data() + first;
                triangles.clear();
                if (n == 3)
                    triangles = { 0, 1, 2 };
                else
                    dropped += TriangulatePolygon(corners, n, attrib, triangles, largeConcave);
                for (const std::size_t corner : triangles)
                    indices.push_back(corners[corner]);
                const int material = face < mesh.material_ids.size() ? mesh.material_ids[face] : -1;
                materials.insert(materials.end(), triangles.size() / 3, material);
                first += n;
            }
            mesh.indices = std::move(indices);
            mesh.material_ids = std::move(materials);
            mesh.num_face_vertices.assign(mesh.material_ids.size(), 3);
            mesh.smoothing_group_ids.clear();
            return true;
        }

        // The triangulated shape as one shape per material its faces use, in the order the
        // materials first appear (an object whose faces change material with "usemtl" is
        // several nodes of its name); the shape itself when it uses one, or when the file
        // defines none.
        std::vector<tinyobj::shape_t> SplitByMaterial(tinyobj::shape_t shape, bool noMaterials)
        {
            std::vector<tinyobj::shape_t> parts;
            const std::vector<int>& ids = shape.mesh.material_ids;
            if (noMaterials || std::all_of(ids.begin(), ids.end(), [&](int id) { return id == ids.front(); }))
            {
                parts.push_back(std::move(shape));
                return parts;
            }
            std::map<int, std::size_t> partOf;
            for (std::size_t t = 0; t < ids.size(); ++t)
            {
                const auto [it, added] = partOf.try_emplace(ids[t], parts.size());
                if (added)
                {
                    parts.emplace_back();
                    parts.back().name = shape.name;
                }
                tinyobj::mesh_t& mesh = parts[it->second].mesh;
                mesh.indices.insert(mesh.indices.end(), shape.mesh.indices.begin() + static_cast<std::ptrdiff_t>(3 * t),
                                    shape.mesh.indices.begin() + static_cast<std::ptrdiff_t>(3 * t + 3));
                mesh.material_ids.push_back(ids[t]);
                mesh.num_face_vertices.push_back(3);
            }
            return parts;
        }

        // One vertex per distinct corner; v is flipped (the OBJ's v axis points up, ours down).
        // Corners without a normal get the angle-weighted normal of the faces around them.
        MeshData BuildMesh(const tinyobj::shape_t& shape, const tinyobj::attrib_t& attrib)
        {
            MeshData data;
            std::map<std::tuple<int, int, int>, uint32> made;
            std::vector<bool> needsNormal;
            bool anyWithoutNormal = false;
            data.indices.reserve(shape.mesh.indices.size());
            for (const tinyobj::index_t& corner : shape.mesh.indices)
            {
                const auto key = std::make_tuple(corner.vertex_index, corner.texcoord_index, corner.normal_index);
                const auto [it, added] = made.try_emplace(key, static_cast<uint32>(data.vertices.size()));
                if (added)
                {
                    MeshVertex v{};
                    const std::size_t p = 3 * static_cast<std::size_t>(corner.vertex_index);
                    v.position = { static_cast<float32>(attrib.vertices[p]), static_cast<float32>(attrib.vertices[p + 1]),
                                   static_cast<float32>(attrib.vertices[p + 2]) };
                    if (corner.texcoord_index >= 0)
                    {
                        const std::size_t t = 2 * static_cast<std::size_t>(corner.texcoord_index);
                        v.texcoord = { static_cast<float32>(attrib.texcoords[t]),
                                       static_cast<float32>(1.0 - attrib.texcoords[t + 1]) };
                    }
                    if (corner.normal_index >= 0)
                    {
                        const std::size_t n = 3 * static_cast<std::size_t>(corner.normal_index);
                        v.normal = { static_cast<float32>(attrib.normals[n]), static_cast<float32>(attrib.normals[n + 1]),
                                     static_cast<float32>(attrib.normals[n + 2]) };
                    }
                    data.vertices.push_back(v);
                    needsNormal.push_back(corner.normal_index < 0);
                    anyWithoutNormal = anyWithoutNormal || corner.normal_index < 0;
                }
                data.indices.push_back(it->second);
            }
            if (anyWithoutNormal)
            {
                // A failure leaves those normals zero; the indices were made here, so it does not happen.
                MeshData computed = data;
                if (computed.computeNormals())
                    for (std::size_t i = 0; i < data.vertices.size(); ++i)
                        if (needsNormal[i])
                            data.vertices[i].normal = computed.vertices[i].normal;
            }
            return data;
        }
    }
}
