#pragma once
// A mesh on the CPU: 32-byte vertices (position, normal, texture coordinate) and a 32-bit
// triangle list, with the bounding box, the angle-weighted normals and the primitive builders.
// Space is left-handed (y up, z away from the viewer) and front faces run clockwise.

#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/render3d/Math3D.hpp"
#include "engine/runtime/system/Vec3.hpp"

namespace zarn
{
    struct MeshVertex
    {
        Float3 position;
        Float3 normal;
        Float2 texcoord;

        friend constexpr bool operator==(const MeshVertex&, const MeshVertex&) = default;
    };
    static_assert(sizeof(MeshVertex) == 32);

    // Full edge lengths in size; the boxes made here always carry the identity rotation.
    struct OrientedBox
    {
        Float4 rotation{ 0.0f, 0.0f, 0.0f, 1.0f };
        Vec3 center;
        Vec3 size;
    };

    // XZ: horizontal, front up; XY: upright, front towards -z; YZ: front towards +x.
    enum class PlaneOrientation : int32
    {
        XZ = 0,
        XY = 1,
        YZ = 2,
    };

    struct MeshData
    {
        std::vector<MeshVertex> vertices;
        std::vector<uint32> indices;

        // Over every vertex, referenced or not; an empty mesh gives the zero box.
        OrientedBox boundingBox() const;
        // Angle-weighted smooth normals; false (vertices untouched) on an index past the vertices.
        bool computeNormals();

        static MeshData Box(const Vec3& size, bool inside = false);
        static MeshData Cube(double size, bool inside = false);
        static MeshData Plane(const Vec2& size, const Vec2& uvScale = { 1.0, 1.0 }, const Vec2& uvOffset = { 0.0, 0.0 },
                              PlaneOrientation orientation = PlaneOrientation::XZ);
        static MeshData Plane(double size, const Vec2& uvScale = { 1.0, 1.0 }, const Vec2& uvOffset = { 0.0, 0.0 },
                              PlaneOrientation orientation = PlaneOrientation::XZ);
        static MeshData VerticalPlane(const Vec2& size, const Vec2& uvScale = { 1.0, 1.0 },
                                      const Vec2& uvOffset = { 0.0, 0.0 });
        static MeshData VerticalPlane(double size, const Vec2& uvScale = { 1.0, 1.0 },
                                      const Vec2& uvOffset = { 0.0, 0.0 });
        // quality: rings from pole to pole, clamped to 4-100.
        static MeshData Sphere(double radius, uint32 quality = 12, bool inside = false);
        // quality: rim segments, clamped to 4-1000 (also for the cylinder and the cone).
        static MeshData Disc(double radius, PlaneOrientation orientation = PlaneOrientation::XZ, uint32 quality = 24);
        static MeshData Cylinder(const Vec2& radiusHeight, uint32 quality = 24);
        static MeshData Cone(const Vec2& radiusHeight, uint32 quality = 24);
    };
}
