#pragma once
// Ear-clipping triangulation of one simple ring without holes.

#include <cstddef>
#include <vector>

#include "engine/foundation/Geometry2D.hpp"

namespace zarn
{
    // Triangles of ring, three corners each, appended to triangles in clipping order; each
    // clipped triangle is (previous, ear, next). Convex corners are those with
    // (v - p) x (q - p) > 0 for previous p and next q (clockwise on a y-down screen); each
    // step clips the ear whose corner has the greatest cosine, the first on ties. Three
    // vertices come back as they are. False when no ear can be found.
    bool TriangulateEarClipping(const std::vector<Vec2>& ring, std::vector<Vec2>& triangles);

    // The same triangles as positions in ring, so that corners at equal coordinates stay apart.
    // On false, corners holds the triangles clipped before no ear was left.
    bool TriangulateEarClipping(const std::vector<Vec2>& ring, std::vector<std::size_t>& corners);
}
