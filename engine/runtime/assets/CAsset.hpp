#pragma once
// The asset registry component. It knows no group or asset kind of its own.

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/runtime/assets/IZarnetAsset.hpp"

namespace zarn
{
    class CAsset final : public IZarnetAsset
    {
    public:
        void update() override;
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

        // The operations over many assets walk a list taken before the first call, since an
        // asset's hooks may register and unregister assets: one registered meanwhile waits for
        // the next walk, one unregistered meanwhile is skipped and lives on until the outermost
        // walk ends, so that no asset is destroyed while one of its hooks runs.
        bool walk(const std::vector<IAsset*>& assets, const std::function<bool(IAsset&)>& operation);
        bool forEach(Group& group, bool (IAsset::*operation)());
        bool forEachTagged(Group& group, const String& tag, bool (IAsset::*operation)());
        bool isRetired(const IAsset* asset) const;
        // Erases the entry (destroying the asset, or keeping it until the walks end).
        Group::iterator remove(Group& group, Group::iterator it);

        std::unordered_map<String, Group> m_groups;
        int32 m_walks = 0;                              // walks running, outermost included
        std::vector<std::unique_ptr<IAsset>> m_retired; // unregistered during a walk
    };
}
