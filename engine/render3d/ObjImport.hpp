#pragma once
// Reading a Wavefront OBJ file and its MTL materials into one mesh per shape, on the CPU.
// The file and its material libraries are read straight from the file system (not from
// embedded resources or archives); texture names are taken relative to the OBJ file's folder.

#include <cstddef>
#include <functional>
#include <string>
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

    // What one OBJ file and its material libraries may hold, so that the time and memory of an
    // import grow with the file: every shape and material costs far more memory than its lines
    // take. The ear clipping's time grows with the cube of a face's corners: a face of more than
    // FaceCorners corners is made a fan when it is convex, and passed over with a line when not.
    struct ObjLimits
    {
        static constexpr std::size_t FaceCorners = 256;
        // A shape begins at the first face after the file's start or after an "o" or "g" line.
        static constexpr std::size_t Shapes = 16384;
        static constexpr std::size_t Materials = 4096;
    };

    // Reads a whole file into text; false when it cannot be opened or read.
    using ObjFileReader = std::function<bool(const String& path, std::string& text)>;

    // The file's shapes in file order; empty (logged) when the loader reports an error, a face
    // refers to a position, texture coordinate or normal the file does not have, or the file or
    // its materials hold more than ObjLimits allows. Polygons become triangles in their own
    // winding; what of a degenerate polygon has no triangle is logged as dropped. An "mtllib" line
    // of several words names first the library of its whole rest, then each word.
    std::vector<ImportedShape> ImportObj(const String& path);

    // The same, with the OBJ file and each distinct material library it names read through read,
    // once per import.
    std::vector<ImportedShape> ImportObj(const String& path, const ObjFileReader& read);
}
