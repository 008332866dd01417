/*
 * Builds seven meshes in a fixed order at init and hands them out by that position, so callers
 * depend on the order; an index past the end gets the default-constructed m_null.
 */
#include "engine/render3d/CPrimitive.hpp"

#include "engine/foundation/Log.hpp"

namespace zarn
{
    bool CPrimitive::init()
    {
        m_meshes[0] = Mesh(MeshData::Plane(Vec2{ 1.0, 1.0 }, { 1.0, 1.0 }, { 0.0, 0.0 }, PlaneOrientation::XZ));
        m_meshes[1] = Mesh(MeshData::Cube(1.0, false));
        m_meshes[2] = Mesh(MeshData::Sphere(1.0, 24, false));
        m_meshes[3] = Mesh(MeshData::Disc(1.0, PlaneOrientation::XZ, 63));
        m_meshes[4] = Mesh(MeshData::Cylinder({ 1.0, 1.0 }, 63));
        m_meshes[5] = Mesh(MeshData::Cone({ 1.0, 1.0 }, 63));
        m_meshes[6] = Mesh(MeshData::VerticalPlane(Vec2{ 1.0, 1.0 }, { 1.0, 1.0 }, { 0.0, 0.0 }));
        return true;
    }

    const Mesh& CPrimitive::getMesh(uint32 index)
    {
        // The index is unsigned, so a negative number converted by a caller becomes huge and is
        // caught here too.
        if (index >= MeshCount)
        {
            LogOnce(LogLevel::Fail, 0x6102, L"CPrimitive: getMesh() の番号が範囲外です。Null Mesh を返します。");
            return m_null;
        }
        return m_meshes[index];
    }
}
