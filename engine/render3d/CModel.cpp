/*
 * Turns OBJ files into model records kept under ids, and counts how many nodes name each diffuse
 * texture so that its asset is registered for the first user and unregistered after the last.
 * create imports first and stores only a record that has nodes. Both counting methods walk the
 * nodes through getNodes. init sets the empty record that id 0 answers with.
 */
#include "engine/render3d/CModel.hpp"

#include <new>

#include "engine/foundation/Log.hpp"
#include "engine/render3d/ObjImport.hpp"
#include "engine/runtime/assets/TextureAsset.hpp"

namespace zarn
{
    namespace
    {
        // getNodes returns a reference, so an id without a record needs an empty vector that
        // outlives the call.
        const std::vector<ModelNode> NoNodes;
    }

    ModelData::ModelData(const String& path)
    {
        std::vector<ImportedShape> shapes = ImportObj(path);
        nodes.reserve(shapes.size());
        for (ImportedShape& shape : shapes)
            nodes.push_back(ModelNode{ std::move(shape.name), Mesh(shape.mesh), std::move(shape.material) });
        loaded = !nodes.empty();
    }

    CModel::CModel() : m_models(L"Model") {}

    CModel::~CModel() = default;

    bool CModel::init()
    {
        std::shared_ptr<ModelData> empty;
        try
        {
            empty = std::make_shared<ModelData>();
        }
        catch (const std::bad_alloc&)
        {
        }
        if (!empty)
        {
            Log(LogLevel::Fail, L"CModel: Null Model の作成に失敗しました。");
            return false;
        }
        m_models.setNullData(empty);
        return true;
    }

    uint32 CModel::create(const String& path)
    {
        if (path.empty())
        {
            Log(LogLevel::Fail, L"CModel: 空のファイルパスです。");
            return 0;
        }
        auto record = std::make_shared<ModelData>(path);
        if (!record->loaded)
        {
            Log(LogLevel::Fail, L"CModel: Model の作成に失敗しました。");
            return 0;
        }
        return m_models.add(record);
    }

    void CModel::release(uint32 id)
    {
        // Must come before the erase: the texture paths are read from the record's own nodes.
        dropTextureReferences(id);
        m_models.release(id);
    }

    const std::vector<ModelNode>& CModel::getNodes(uint32 id)
    {
        // The record stays in the manager, so its nodes outlive this call.
        const auto record = m_models[id];
        return record ? record->nodes : NoNodes;
    }

    void CModel::addTextureReferences(uint32 id)
    {
        for (const ModelNode& node : getNodes(id))
        {
            const String& path = node.material.diffuseTexture;
            if (path.empty())
                continue;
            // The old count decides: 0 to 1 registers, while -1 to 0 only makes up for an earlier
            // drop.
            if (m_textureUsers[path]++ == 0)
                TextureAsset::Register(path, path, TextureCreateMode::MippedUnormSRGB, {}, 0);
        }
    }

    void CModel::dropTextureReferences(uint32 id)
    {
        for (const ModelNode& node : getNodes(id))
        {
            const String& path = node.material.diffuseTexture;
            if (path.empty())
                continue;
            // Only the step from 1 to 0 unregisters; 2 to 1 leaves the asset to its other user.
            if (m_textureUsers[path]-- == 1)
                TextureAsset::Unregister(path);
        }
    }
}
