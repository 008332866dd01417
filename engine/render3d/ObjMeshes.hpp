#pragma once
// The meshes of an OBJ import made from what the loader read: the corners checked against the
// attribute arrays, the faces as triangles, a shape split by material, one vertex per distinct
// corner. Internal to the OBJ import (ObjImport.cpp reads the OBJ and MTL files).

#include <cstddef>
#include <vector>

#include <tiny_obj_loader.h>

#include "engine/render3d/MeshData.hpp"

namespace zarn::objImport
{
    // Every corner of the shape names a position, and at most a texture coordinate and a
    // normal, that the attribute arrays hold.
    bool CornersFit(const tinyobj::shape_t& shape, const tinyobj::attrib_t& attrib);

    // The shape's faces, as the loader leaves them untriangulated, as triangles, with one
    // material number per triangle; the number of triangles that could not be made is added
    // to dropped. Every corner's position index is in range.
    void Triangulate(tinyobj::shape_t& shape, const tinyobj::attrib_t& attrib, std::size_t& dropped);

    // The triangulated shape as one shape per material its faces use, in the order the
    // materials first appear (an object whose faces change material with "usemtl" is
    // several nodes of its name); the shape itself when it uses one, or when the file
    // defines none.
    std::vector<tinyobj::shape_t> SplitByMaterial(tinyobj::shape_t shape, bool noMaterials);

    // One vertex per distinct corner; v is flipped (the OBJ's v axis points up, ours down).
    // Corners without a normal get the angle-weighted normal of the faces around them.
    MeshData BuildMesh(const tinyobj::shape_t& shape, const tinyobj::attrib_t& attrib);
}
