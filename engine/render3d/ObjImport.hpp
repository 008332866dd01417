#pragma once
// Reading a Wavefront OBJ file and its MTL materials into one mesh per shape, on the CPU.
// The file and its material libraries are read straight from the file system (not from
// embedded resources or archives); texture names are taken relative to the OBJ file's folder.

#include <vector>

#include "engine/foundation/String.hpp"
#include "engine/render3d/IZarnetModel.hpp"
#include "engine/render3d/MeshData.hpp"

namespace zarn
{
    struct ImportedShape
    {
        String name;
        // One vertex per distinct (position, texture coordinate, normal) corner of the shape.
        MeshData mesh;
        Material material;
    };

    // The file's shapes in file order; empty (logged) when the loader reports an error or a face
    // refers to a position, texture coordinate or normal the file does not have.
    std::vector<ImportedShape> ImportObj(const String& path);
}
