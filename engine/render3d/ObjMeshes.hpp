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
    // to dropped, the number of large concave faces not made to largeConcave. The faces'
    // corner counts are taken from faceCorners at nextFace on (the loader's byte is the count
    // modulo 256); false when they do not match the loader's. Every corner's position index is
    // in range.
    bool Triangulate(tinyobj::shape_t& shape, const tinyobj::attrib_t& attrib, const std::vector<std::size_t>& faceCorners,
                     std::size_t& nextFace, std::size_t& dropped, std::size_t& largeConcave);

    // The triangulated shape as one shape per material its faces use, in the order the
    // materials first appear (an object whose faces change material with "usemtl" is
    // several nodes of its name); the shape itself when it uses one, or when the file
    // defines none.
    std::vector<tinyobj::shape_t> SplitByMaterial(tinyobj::shape_t shape, bool noMaterials);

    // One vertex per distinct corner; v is flipped (the OBJ's v axis points up, ours down).
    // Corners without a normal get the angle-weighted normal of the faces around them.
    MeshData BuildMesh(const tinyobj::shape_t& shape, const tinyobj::attrib_t& attrib);
}
