/*
 * Declares a registry that owns its assets in a two-level map, group name first and asset name
 * second, so two groups can use the same asset name. Apart from update(), each public operation
 * starts from a group name.
 */
#pragma once
// The asset registry component. It knows no group or asset kind of its own.

#include <memory>
#include <unordered_map>

#include "engine/runtime/IZarnetAsset.hpp"

namespace zarn
{
    class CAsset final : public IZarnetAsset
    {
    public:
        void update() override;
        // The pointer comes by reference, so a refused asset can stay with the caller; a by-value
        // parameter would destroy it.
        bool registerAsset(const String& group, const String& name, std::unique_ptr<IAsset>& asset,
                           bool preload) override;
        IAsset* get(const String& group, const String& name) override;
        bool isRegistered(const String& group, const String& name) override;
        bool preload(const String& group, const String& name) override;
        bool preloadByTag(const String& group, const String& tag) override;
        bool preloadGroup(const String& group) override;
        bool release(const String& group, const String& name) override;
        bool releaseByTag(const String& group, const String& tag) override;
        bool releaseGroup(const String& group) override;
        void unregister(const String& group, const String& name) override;
        void unregisterByTag(const String& group, const String& tag) override;
        void unregisterGroup(const String& group) override;

    private:
        using Group = std::unordered_map<String, std::unique_ptr<IAsset>>;

        Group* findGroup(const String& group);

        // Sole owner of the assets: pointers handed out by get() own nothing.
        std::unordered_map<String, Group> m_groups;
    };
}
