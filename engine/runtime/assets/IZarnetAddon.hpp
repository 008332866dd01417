#pragma once
// Add-ons: named objects with a per-frame update of their own, run at the end of System::Update.

#include <memory>

#include "engine/foundation/String.hpp"

namespace zarn
{
    class IAddon
    {
    public:
        virtual ~IAddon() = default;
        virtual String name() const = 0;
        // Once, at registration; false refuses the registration.
        virtual bool init() = 0;
        // Once per frame; false ends the application.
        virtual bool update() = 0;
    };

    // Main thread only.
    class IZarnetAddon
    {
    public:
        // Releases every add-on.
        virtual ~IZarnetAddon() = default;
        // Every add-on's update; false (logged once) at the first that fails.
        virtual bool updateAll() = 0;
        // False for a null add-on, a name in use or a failing init (both logged once).
        virtual bool registerAddon(const std::shared_ptr<IAddon>& addon) = 0;
        virtual void unregister(const String& name) = 0;
        virtual bool isRegistered(const String& name) = 0;
        // The registered add-on, or null.
        virtual IAddon* get(const String& name) = 0;
    };
}
