#pragma once
// The model component (registry slot 44): models imported from Wavefront OBJ files with their
// MTL materials, one node per shape, by id, with the empty model under id 0. It also counts the
// users of each diffuse texture and keeps those textures registered as texture assets while
// they are used. Main thread only.

#include <vector>

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/render3d/Mesh.hpp"

namespace zarn
{
    // A material as the MTL file gives it; a node without a material gets these values:
    // white diffuse, black otherwise, opaque.
    struct Material
    {
        ColorF ambient{ 0.0, 0.0, 0.0, 1.0 };
        ColorF diffuse{ 1.0, 1.0, 1.0, 1.0 };
        ColorF specular{ 0.0, 0.0, 0.0, 1.0 };
        ColorF transmittance{ 0.0, 0.0, 0.0, 1.0 };
        ColorF emission{ 0.0, 0.0, 0.0, 1.0 };
        float32 shininess = 1.0f;
        float32 ior = 1.0f;
        float32 dissolve = 1.0f;
        int32 illum = 0;
        String name;
        // Full paths ("map_Ka", "map_Kd", "map_Ks", "map_Ns"); empty when the material has none.
        String ambientTexture;
        String diffuseTexture;
        String specularTexture;
        String shininessTexture;
    };

    // One shape of the file: its name, its immutable mesh and its material.
    struct ModelNode
    {
        String name;
        Mesh mesh;
        Material material;
    };

    class IZarnetModel
    {
    public:
        virtual ~IZarnetModel() = default;
        // Stores the empty model under id 0.
        virtual bool init() = 0;
        // A new id for the model in the OBJ file at path, or 0 (logged) when it gives no node.
        virtual uint32 create(const String& path) = 0;
        // Drops the model's texture references (also for id 0), then erases a non-zero id.
        virtual void release(uint32 id) = 0;
        // The model's nodes in file order; empty for an id without a record.
        virtual const std::vector<ModelNode>& getNodes(uint32 id) = 0;
        // One reference per node naming a diffuse texture; the first registers the texture asset.
        virtual void addTextureReferences(uint32 id) = 0;
        // Drops one reference per such node; the last one unregisters the texture asset.
        virtual void dropTextureReferences(uint32 id) = 0;
    };
}
