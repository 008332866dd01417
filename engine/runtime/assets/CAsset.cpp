// The asset registry: lookups by group and name, and the per-asset operations by name, by tag
// and by group.
#include "engine/runtime/assets/CAsset.hpp"

#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // One once-key per call site and situation.
        enum OnceKey : int32
        {
            // The rest count up from here: GetNameKey is 0x21130002, ReleaseGroupGroupKey
            // 0x2113000A. Inserting a key in the middle renumbers those after it.
            GetGroupKey = 0x21130001,
            GetNameKey,
            PreloadGroupKey,
            PreloadNameKey,
            PreloadByTagGroupKey,
            PreloadGroupGroupKey,
            ReleaseGroupKey,
            ReleaseNameKey,
            ReleaseByTagGroupKey,
            ReleaseGroupGroupKey,
        };

        const String Q = L"\"";

        // What an operation is called in its messages ("...しようとしました。").
        struct Verb
        {
            const wchar_t* text;
        };
        constexpr Verb Get{ L"取得" };
        constexpr Verb Preload{ L"プリロード" };
        constexpr Verb Release{ L"リリース" };
        constexpr Verb Unregister{ L"登録解除" };

        String GroupMessage(const String& group, Verb verb)
        {
            return L"登録されていないアセットグループ " + group + L" のアセットを" + verb.text + L"しようとしました。";
        }

        String NameMessage(const String& group, const String& name, Verb verb)
        {
            return L"登録されていない " + group + L" アセット " + Q + name + Q + L" を" + verb.text + L"しようとしました。";
        }

        // Stops at the first match, which is enough for unregistering; preload and release by tag
        // need TagCount() instead.
        bool HasTag(IAsset& asset, const String& tag)
        {
            for (const String& t : asset.parameter().tags)
                if (t == tag)
                    return true;
            return false;
        }

        // How many of the asset's tag entries equal the tag.
        int32 TagCount(IAsset& asset, const String& tag)
        {
            // Repeated entries count: tags {a, b, a} give 2 for a, and 0 for c.
            int32 count = 0;
            for (const String& t : asset.parameter().tags)
                count += t == tag ? 1 : 0;
            return count;
        }

        // Appends the group's assets to the list of a walk.
        template <class Group>
        void AddAssets(const Group& group, std::vector<IAsset*>& assets)
        {
            // The pointers do not own, so the list must be walked before anything can unregister
            // an asset. The order is that of the hash map, hence unspecified.
            for (const auto& [name, asset] : group)
                assets.push_back(asset.get());
        }
    }

    // Walks can nest, since a hook may call another group operation. Only the count in m_walks
    // tells the outermost one, so operations that run hooks over a list must come through here.
    bool CAsset::walk(const std::vector<IAsset*>& assets, const std::function<bool(IAsset&)>& operation)
    {
        // Ends the walk however it leaves, a hook's exception included: the outermost walk
        // destroys what was unregistered during it.
        struct WalkScope
        {
            CAsset& registry;
            explicit WalkScope(CAsset& r) : registry(r) { ++registry.m_walks; }
            WalkScope(const WalkScope&) = delete;
            WalkScope& operator=(const WalkScope&) = delete;
            ~WalkScope()
            {
                // With an update() walk whose hook calls releaseGroup(), the count goes 1, 2, 1,
                // 0. The inner walk leaves the retired assets alone because the outer list may
                // still point to them.
                if (--registry.m_walks == 0)
                {
                    // Swapped into a local first, so an asset's destructor that calls back into
                    // the registry meets an empty m_retired, not a vector in the middle of being
                    // cleared.
                    std::vector<std::unique_ptr<IAsset>> retired;
                    retired.swap(registry.m_retired);
                }
            }
        } scope(*this);
        bool all = true;
        for (IAsset* asset : assets)
        {
            // The retired test comes first and compares addresses only. A failed operation is
            // remembered but does not stop the walk; an empty list gives true.
            if (!isRetired(asset) && !operation(*asset))
                all = false;
        }
        return all;
    }

    bool CAsset::isRetired(const IAsset* asset) const
    {
        // A retired asset keeps its memory until the walks end, so no newly registered asset can
        // have the same address and be skipped by mistake.
        for (const std::unique_ptr<IAsset>& retired : m_retired)
            if (retired.get() == asset)
                return true;
        return false;
    }

    CAsset::Group::iterator CAsset::remove(Group& group, Group::iterator it)
    {
        // Moved out before the erase, so a destructor that runs here finds the entry already gone.
        // Outside a walk this local destroys the asset on return.
        std::unique_ptr<IAsset> asset = std::move(it->second);
        it = group.erase(it);
        if (m_walks > 0)
            m_retired.push_back(std::move(asset));
        return it;
    }

    // The operation on every asset of the group; true when every call returned true.
    bool CAsset::forEach(Group& group, bool (IAsset::*operation)())
    {
        std::vector<IAsset*> assets;
        AddAssets(group, assets);
        return walk(assets, [operation](IAsset& asset) { return (asset.*operation)(); });
    }

    // Calls the operation once per matching tag entry; true when every call returned true.
    bool CAsset::forEachTagged(Group& group, const String& tag, bool (IAsset::*operation)())
    {
        std::vector<IAsset*> assets;
        AddAssets(group, assets);
        return walk(assets, [&](IAsset& asset) {
            bool all = true;
            // The count is taken once, so tags changed by the operation do not alter the number of
            // calls. An asset tagged {a, a} is called twice for a, but only once if the first call
            // unregisters it.
            for (int32 k = TagCount(asset, tag); k > 0 && !isRetired(&asset); --k)
            {
                if (!(asset.*operation)())
                    all = false;
            }
            return all;
        });
    }

    // The pointer survives later registrations, as a rehash does not move the map's elements.
    // Groups are never erased, so an emptied group is still found and its group operations return
    // true without a message.
    CAsset::Group* CAsset::findGroup(const String& group)
    {
        const auto it = m_groups.find(group);
        return it == m_groups.end() ? nullptr : &it->second;
    }

    void CAsset::update()
    {
        std::vector<IAsset*> assets;
        // One list across the groups, so an asset unregistered by a hook in another group is
        // skipped too.
        for (const auto& [groupName, group] : m_groups)
            AddAssets(group, assets);
        walk(assets, [](IAsset& asset) {
            asset.update();
            return true;
        });
    }

    bool CAsset::registerAsset(const String& group, const String& name, std::unique_ptr<IAsset>& asset, bool preload)
    {
        // Tested before the lookup below, which would otherwise create an empty group for a null
        // asset.
        if (!asset)
            return false;
        Group& assets = m_groups[group];
        // On a duplicate the asset has not been moved yet and stays with the caller.
        if (assets.contains(name))
        {
            Log(LogLevel::Fail, group + L" アセット名 " + Q + name + Q + L" はすでに登録されています。違う名前を使用してください。");
            return false;
        }
        // A reference to the asset itself, because its preload() may register more assets and a
        // rehash would invalidate an iterator.
        IAsset& inserted = *assets.emplace(name, std::move(asset)).first->second;
        // False here means that preload() failed while the asset stays registered. The caller can
        // tell this from a duplicate by its pointer, which is now null.
        return !preload || inserted.preload();
    }

    IAsset* CAsset::get(const String& group, const String& name)
    {
        Group* assets = findGroup(group);
        if (!assets)
        {
            LogOnce(LogLevel::Fail, GetGroupKey, GroupMessage(group, Get));
            return nullptr;
        }
        const auto it = assets->find(name);
        if (it == assets->end())
        {
            LogOnce(LogLevel::Fail, GetNameKey, NameMessage(group, name, Get));
            return nullptr;
        }
        // The record, not the iterator: a loader may register further assets.
        IAsset* asset = it->second.get();
        // Runs preload() on every call, so an asset registered without preloading is loaded on
        // first use. Null can therefore also mean a registered asset whose preload() failed.
        return asset->preload() ? asset : nullptr;
    }

    bool CAsset::isRegistered(const String& group, const String& name)
    {
        // Asks quietly: a missing group is simply false, with no message.
        const Group* assets = findGroup(group);
        return assets && assets->contains(name);
    }

    bool CAsset::preload(const String& group, const String& name)
    {
        Group* assets = findGroup(group);
        if (!assets)
        {
            LogOnce(LogLevel::Fail, PreloadGroupKey, GroupMessage(group, Preload));
            return false;
        }
        const auto it = assets->find(name);
        if (it == assets->end())
        {
            LogOnce(LogLevel::Fail, PreloadNameKey, NameMessage(group, name, Preload));
            return false;
        }
        return it->second->preload();
    }

    bool CAsset::preloadByTag(const String& group, const String& tag)
    {
        Group* assets = findGroup(group);
        if (!assets)
        {
            LogOnce(LogLevel::Fail, PreloadByTagGroupKey, GroupMessage(group, Preload));
            return false;
        }
        // True when no asset carries the tag, since then no call failed.
        return forEachTagged(*assets, tag, &IAsset::preload);
    }

    bool CAsset::preloadGroup(const String& group)
    {
        Group* assets = findGroup(group);
        if (!assets)
        {
            LogOnce(LogLevel::Fail, PreloadGroupGroupKey, GroupMessage(group, Preload));
            return false;
        }
        return forEach(*assets, &IAsset::preload);
    }

    bool CAsset::release(const String& group, const String& name)
    {
        Group* assets = findGroup(group);
        if (!assets)
        {
            LogOnce(LogLevel::Fail, ReleaseGroupKey, GroupMessage(group, Release));
            return false;
        }
        const auto it = assets->find(name);
        if (it == assets->end())
        {
            LogOnce(LogLevel::Fail, ReleaseNameKey, NameMessage(group, name, Release));
            return false;
        }
        // The entry stays registered, so a later get() calls preload() on it again.
        return it->second->release();
    }

    bool CAsset::releaseByTag(const String& group, const String& tag)
    {
        Group* assets = findGroup(group);
        if (!assets)
        {
            LogOnce(LogLevel::Fail, ReleaseByTagGroupKey, GroupMessage(group, Release));
            return false;
        }
        return forEachTagged(*assets, tag, &IAsset::release);
    }

    bool CAsset::releaseGroup(const String& group)
    {
        Group* assets = findGroup(group);
        if (!assets)
        {
            LogOnce(LogLevel::Fail, ReleaseGroupGroupKey, GroupMessage(group, Release));
            return false;
        }
        return forEach(*assets, &IAsset::release);
    }

    void CAsset::unregister(const String& group, const String& name)
    {
        Group* assets = findGroup(group);
        if (!assets)
        {
            Log(LogLevel::Warning, GroupMessage(group, Unregister));
            return;
        }
        const auto it = assets->find(name);
        if (it == assets->end())
        {
            Log(LogLevel::Warning, NameMessage(group, name, Unregister));
            return;
        }
        // When called from a hook during a walk, this only retires the asset; the name is free for
        // a new registration at once.
        remove(*assets, it);
    }

    void CAsset::unregisterByTag(const String& group, const String& tag)
    {
        Group* assets = findGroup(group);
        if (!assets)
        {
            Log(LogLevel::Warning, GroupMessage(group, Unregister));
            return;
        }
        // remove() already returns the following entry, so only a kept asset needs std::next;
        // advancing after an erase would skip one.
        for (auto it = assets->begin(); it != assets->end();)
            it = HasTag(*it->second, tag) ? remove(*assets, it) : std::next(it);
    }

    void CAsset::unregisterGroup(const String& group)
    {
        Group* assets = findGroup(group);
        if (!assets)
        {
            Log(LogLevel::Warning, GroupMessage(group, Unregister));
            return;
        }
        // Goes entry by entry instead of clearing the map, because remove() must keep the assets
        // alive while a walk runs.
        for (auto it = assets->begin(); it != assets->end();)
            it = remove(*assets, it);
    }
}
