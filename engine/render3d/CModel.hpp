#pragma once
// The model component: ModelData records in a handle manager named "Model", and the count of
// users of each diffuse texture path.

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/foundation/HandleManager.hpp"
#include "engine/render3d/IZarnetModel.hpp"

namespace zarn
{
    struct ModelData
    {
        std::vector<ModelNode> nodes;
        // Exactly when nodes is not empty.
        bool loaded = false;

        // The empty model.
        ModelData() = default;
        // Imports the OBJ file at path; no nodes (logged) when it cannot be imported.
        explicit ModelData(const String& path);
    };

    class CModel final : public IZarnetModel
    {
    public:
        CModel();
        ~CModel() override;

        bool init() override;
        uint32 create(const String& path) override;
        void release(uint32 id) override;
        const std::vector<ModelNode>& getNodes(uint32 id) override;
        void addTextureReferences(uint32 id) override;
        void dropTextureReferences(uint32 id) override;

    private:
        HandleManager<ModelData> m_models;
        // Signed: a drop without an add goes below zero and is made up by later adds.
        std::unordered_map<String, int32> m_textureUsers;
    };
}
