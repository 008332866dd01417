/*
 * Keeps add-ons by name under shared ownership, so one can unregister itself while its own update
 * runs. Registration stores an add-on only after its init() succeeded.
 */
#pragma once
// The add-on registry component.

#include <memory>
#include <unordered_map>

#include "engine/runtime/assets/IZarnetAddon.hpp"

namespace zarn
{
    class CAddon final : public IZarnetAddon
    {
    public:
        bool updateAll() override;
        bool registerAddon(const std::shared_ptr<IAddon>& addon) override;
        void unregister(const String& name) override;
        bool isRegistered(const String& name) override;
        IAddon* get(const String& name) override;

    private:
        std::unordered_map<String, std::shared_ptr<IAddon>> m_addons;
    };
}
