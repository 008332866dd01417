#pragma once
// The asset registry: named assets in named groups, loaded on first use, dropped or unregistered
// one by one, by tag or by group, and given one update per frame so they can reload themselves.

#include <memory>
#include <vector>

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // An asset's tags and flags.
    struct AssetParameter
    {
        // Bit 0: reload the asset when its source file changes.
        static constexpr uint32 ReloadOnChange = 0x1;
        // Bit 1: preload the asset when it is registered.
        static constexpr uint32 PreloadOnRegister = 0x2;

        std::vector<String> tags;
        uint32 flags = 0;
    };

    // Any kind of asset the registry can hold.
    class IAsset
    {
    public:
        virtual ~IAsset() = default;
        // Makes the resource available; true when it is (also when it already was).
        virtual bool preload() = 0;
        // Per-frame hook (hot reload); the registry ignores the result.
        virtual bool update() = 0;
        // Drops the loaded resource; the registration stays.
        virtual bool release() = 0;
        virtual AssetParameter& parameter() = 0;
    };

    // Main thread only.
    class IZarnetAsset
    {
    public:
        virtual ~IZarnetAsset() = default;
        virtual void update() = 0;
        // Takes the asset out of `asset` only when the name is free (asset is null afterwards);
        // a refused asset stays with the caller. The result is false when refused, and also when
        // the asset was taken but preloading it failed (it stays registered then).
        virtual bool registerAsset(const String& group, const String& name, std::unique_ptr<IAsset>& asset,
                                   bool preload) = 0;
        // The loaded asset, or null (unregistered, or its loading failed). Valid until unregistered.
        virtual IAsset* get(const String& group, const String& name) = 0;
        virtual bool isRegistered(const String& group, const String& name) = 0;
        virtual bool preload(const String& group, const String& name) = 0;
        virtual bool preloadByTag(const String& group, const String& tag) = 0;
        virtual bool preloadGroup(const String& group) = 0;
        virtual bool release(const String& group, const String& name) = 0;
        virtual bool releaseByTag(const String& group, const String& tag) = 0;
        virtual bool releaseGroup(const String& group) = 0;
        virtual void unregister(const String& group, const String& name) = 0;
        virtual void unregisterByTag(const String& group, const String& tag) = 0;
        virtual void unregisterGroup(const String& group) = 0;
    };
}
