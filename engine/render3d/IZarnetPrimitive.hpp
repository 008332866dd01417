#pragma once
// The primitive component (registry slot 43): the seven built-in meshes by index.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class Mesh;

    class IZarnetPrimitive
    {
    public:
        virtual ~IZarnetPrimitive() = default;
        // Builds the seven meshes; always true (a failed one keeps the null box).
        virtual bool init() = 0;
        // 0 plane, 1 cube, 2 sphere, 3 disc, 4 cylinder, 5 cone, 6 vertical plane; any other
        // index gives the null mesh.
        virtual const Mesh& getMesh(uint32 index) = 0;
    };
}
