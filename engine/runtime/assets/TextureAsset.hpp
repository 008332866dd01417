#pragma once
// Texture assets: textures registered by name in the asset registry's group "Texture", loaded on
// first use from a file (or by a loader of the caller's), and reloaded when their file changes.

#include <functional>
#include <vector>

#include "engine/foundation/FileMonitor.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/runtime/assets/IZarnetAsset.hpp"

namespace zarn
{
    struct TextureAssetData : IAsset
    {
        using Hook = std::function<bool(TextureAssetData&)>;

        TextureAssetData(const String& path, TextureCreateMode mode, const std::vector<String>& tags, uint32 flags,
                         Hook loader = {}, Hook updater = {}, Hook releaser = {});

        String path;
        TextureCreateMode mode;
        FileMonitor monitor;
        Texture texture;
        AssetParameter assetParameter; // tags and flags, returned by parameter()
        // Replace the built-in load, hot reload and release when set.
        Hook loader;
        Hook updater;
        Hook releaser;

        bool preload() override;
        bool update() override;
        bool release() override;
        AssetParameter& parameter() override { return assetParameter; }
    };

    namespace TextureAsset
    {
        // Registers a texture asset loaded from path with mode, preloading it when flag bit 1 asks
        // for it. False when the name is taken or when preloading failed (it stays registered).
        bool Register(const String& name, const String& path, TextureCreateMode mode, const std::vector<String>& tags,
                      uint32 flags);

        void Unregister(const String& name);
    }
}
