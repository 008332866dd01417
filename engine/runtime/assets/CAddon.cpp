// The add-on registry: registration with init, and the per-frame update of every add-on.
#include "engine/runtime/assets/CAddon.hpp"

#include "engine/foundation/Log.hpp"

#include <utility>
#include <vector>

namespace zarn
{
    namespace
    {
        enum OnceKey : int32
        {
            DuplicateKey = 0x21070001,
            InitFailedKey,
            UpdateFailedKey,
        };
    }

    bool CAddon::updateAll()
    {
        // A copy of the entries: an update may register or unregister add-ons, itself included.
        // One registered during the pass waits for the next; one unregistered before its turn
        // is skipped.
        const std::vector<std::pair<String, std::shared_ptr<IAddon>>> pass(m_addons.begin(), m_addons.end());
        for (const auto& [name, addon] : pass)
        {
            const auto it = m_addons.find(name);
            if (it == m_addons.end() || it->second != addon)
                continue;
            if (!addon->update())
            {
                LogOnce(LogLevel::Fail, UpdateFailedKey, L"アドオン: " + name + L" の処理に失敗しました。");
                return false;
            }
        }
        return true;
    }

    bool CAddon::registerAddon(const std::shared_ptr<IAddon>& addon)
    {
        if (!addon)
            return false;
        const String name = addon->name();
        if (m_addons.contains(name))
        {
            LogOnce(LogLevel::Fail, DuplicateKey, L"アドオン: " + name + L" は既に登録されています。");
            return false;
        }
        if (!addon->init())
        {
            LogOnce(LogLevel::Fail, InitFailedKey, L"アドオン: " + name + L" の初期化に失敗しました。");
            return false;
        }
        m_addons.emplace(name, addon);
        return true;
    }

    void CAddon::unregister(const String& name) { m_addons.erase(name); }

    bool CAddon::isRegistered(const String& name) { return m_addons.contains(name); }

    IAddon* CAddon::get(const String& name)
    {
        const auto it = m_addons.find(name);
        return it == m_addons.end() ? nullptr : it->second.get();
    }
}
