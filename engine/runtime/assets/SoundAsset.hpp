#pragma once
// Sound assets: sounds registered by name in the asset registry's group "Sound", loaded on first
// use from a file (or by a loader of the caller's), and reloaded when their file changes.

#include <functional>

#include "engine/audio/xaudio2/Sound.hpp"
#include "engine/foundation/FileMonitor.hpp"
#include "engine/runtime/assets/IZarnetAsset.hpp"

namespace zarn
{
    // A sound asset's description, its loaded sound and its hooks. A copy shares the sound and
    // the file monitor of the record it was copied from.
    struct SoundAssetData : IAsset
    {
        using Hook = std::function<bool(SoundAssetData&)>;

        double maxSpeed = 2.0;
        String path;
        LoopPoints loop{ 0 };
        bool enable3D = false;
        FileMonitor monitor;
        Sound sound;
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

    // A Sound that shares the sound of a registered sound asset.
    class SoundAsset : public Sound
    {
    public:
        // The asset's sound, loading it on first use; the empty sound when there is no such
        // asset or it cannot be loaded.
        explicit SoundAsset(const String& name);

        // Registers a copy of data under name, preloading it when flag bit 1 asks for it. False
        // when the name is taken (the copy is dropped) or when preloading failed (it stays).
        static bool Register(const String& name, const SoundAssetData& data);
    };
}
