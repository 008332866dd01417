// Texture assets: the built-in load, release and hot reload, and the facades over the registry.
#include "engine/runtime/assets/TextureAsset.hpp"

#include "engine/foundation/FileSystem.hpp"

namespace zarn
{
    namespace
    {
        // Keeps textures as registry records under one group name. Register builds a record and
        // hands it to the registry, which drives it through preload, update and release. All three
        // work on the record's one texture, and a hook, when set, takes the place of the built-in
        // step. The file is read only while the texture is empty or after a change to it was seen.
        const String TextureGroup = L"Texture";
    }

    TextureAssetData::TextureAssetData(const String& path_, TextureCreateMode mode_, const std::vector<String>& tags,
                                       uint32 flags, Hook loader_, Hook updater_, Hook releaser_)
        : path(path_), mode(mode_), assetParameter{ tags, flags }, loader(std::move(loader_)),
          updater(std::move(updater_)), releaser(std::move(releaser_))
    {
    }

    bool TextureAssetData::preload()
    {
        if (!texture.isEmpty())
            return true;
        if (loader)
            return loader(*this);
        if (!FileSystem::Exists(path))
            return false;
        texture = Texture(path, mode);
        // Files embedded in the executable never change.
        if (!texture.isEmpty() && !FileSystem::IsResource(path))
            monitor.monitor(path);
        return !texture.isEmpty();
    }

    bool TextureAssetData::release()
    {
        if (releaser)
            return releaser(*this);
        texture.release();
        return true;
    }

    bool TextureAssetData::update()
    {
        if (!(assetParameter.flags & AssetParameter::ReloadOnChange))
            return true;
        if (updater)
            return updater(*this);
        // A texture that is not loaded is left to preload(), and a record without a path has no
        // file to read again.
        if (texture.isEmpty() || path.empty())
            return true;
        // The action is retrieved only after hasChanged() reports one; an action other than
        // Modified is consumed without a reload.
        if (monitor.hasChanged() && monitor.retrieveAction() == FileChange::Modified)
        {
            texture = Texture(path, mode);
            monitor.monitor(path);
        }
        return !texture.isEmpty();
    }

    namespace TextureAsset
    {
        bool Register(const String& name, const String& path, TextureCreateMode mode, const std::vector<String>& tags,
                      uint32 flags)
        {
            std::unique_ptr<IAsset> record = std::make_unique<TextureAssetData>(path, mode, tags, flags);
            // With flags 0x3 this is true and hot reload is on as well; with 0x1 it is false and
            // the file waits for the first use.
            const bool preload = (flags & AssetParameter::PreloadOnRegister) != 0;
            // A refused record stays in `record` and goes with it.
            return GetAsset()->registerAsset(TextureGroup, name, record, preload);
        }

        void Unregister(const String& name) { GetAsset()->unregister(TextureGroup, name); }
    }
}
