#pragma once
// Mesh handles: shared holders of a mesh id of the mesh component. Copies share the id; the last
// copy releases it. The null mesh (id 0) is the 3 x 3 x 3 box.

#include <memory>

#include "engine/foundation/Types.hpp"
#include "engine/foundation/ZarnetHandle.hpp"
#include "engine/render3d/IZarnetMesh.hpp"

namespace zarn
{
    class Mesh
    {
    public:
        struct Handle
        {
            using Component = IZarnetMesh;
            static constexpr auto Slot = &ZarnetEngine::mesh;
            static void Release(Component& component, uint32 id) { component.release(id); }
        };

        // The null mesh; no component call.
        Mesh();
        virtual ~Mesh() = default;
        // An immutable mesh of the data (the null mesh when creation fails).
        explicit Mesh(const MeshData& data);

        uint32 id() const noexcept { return m_handle->id(); }
        bool isEmpty() const noexcept { return m_handle->isEmpty(); }
        uint32 indexCount() const;

        friend bool operator==(const Mesh& a, const Mesh& b) noexcept { return a.id() == b.id(); }

    private:
        std::shared_ptr<ZarnetHandle<Handle>> m_handle;
    };
}
