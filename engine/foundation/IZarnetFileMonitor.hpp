#pragma once
// The file monitor component: tells the engine which watched files changed on disk, so that
// assets and settings can reload themselves. Files are watched by id; id 0 watches nothing.

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // What happened to a watched file since its change was last retrieved.
    enum class FileChange : int32
    {
        None = 0,
        Removed = 1,
        Modified = 2,
        Other = 3,
    };

    class IZarnetFileMonitor
    {
    public:
        virtual ~IZarnetFileMonitor() = default;
        virtual bool init() = 0;
        // Starts watching the file; its id, or 0 (logged) when it cannot be watched.
        virtual uint32 create(const String& path) = 0;
        virtual void release(uint32 id) = 0;
        // Main thread, once per frame: collects the changes the platform reported.
        virtual void update() = 0;
        virtual bool hasChanged(uint32 id) = 0;
        // The recorded change, which is reset to FileChange::None.
        virtual FileChange retrieveAction(uint32 id) = 0;
        // The lower-cased full path watched under the id; empty for id 0.
        virtual String path(uint32 id) = 0;
    };
}
