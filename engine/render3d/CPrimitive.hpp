/*
 * Holds its meshes by value and lends them by const reference, so a returned reference lasts as
 * long as the component.
 */
#pragma once
// The built-in meshes, made once at start-up.

#include <array>

#include "engine/render3d/IZarnetPrimitive.hpp"
#include "engine/render3d/Mesh.hpp"

namespace zarn
{
    class CPrimitive final : public IZarnetPrimitive
    {
    public:
        static constexpr uint32 MeshCount = 7;

        bool init() override;
        const Mesh& getMesh(uint32 index) override;

    private:
        std::array<Mesh, MeshCount> m_meshes;
        Mesh m_null;
    };
}
