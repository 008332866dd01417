// The user side of the file monitor: one call on the component per operation.
#include "engine/foundation/FileMonitor.hpp"

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/IZarnetProfiler.hpp"

namespace zarn
{
    namespace
    {
        // Monitors can outlive the registry (statics); then they watch nothing.
        IZarnetFileMonitor* Component() { return g_engine ? g_engine->fileMonitor : nullptr; }
    }

    FileMonitor::FileMonitor() : m_handle(MakeHandle<Handle>(0)) {}

    bool FileMonitor::monitor(const String& path)
    {
        IZarnetFileMonitor* monitors = Component();
        if (!monitors)
            return true;
        // Naming the file already watched keeps the current handle, so copies of this monitor go
        // on sharing its id.
        if (FileSystem::LowerCaseFullPath(path) != monitors->path(id()))
        {
            const uint32 created = monitors->create(path);
            // A component was found, so g_engine is known to be set here; the profiler may still
            // be absent.
            if (created != 0 && g_engine->profiler)
                g_engine->profiler->reportAssetCreation();
            // Only this object moves to the new handle. Copies made earlier keep the old one and
            // go on watching the old file.
            m_handle = MakeHandle<Handle>(created);
        }
        return true;
    }

    bool FileMonitor::hasChanged() const
    {
        IZarnetFileMonitor* monitors = Component();
        return monitors && monitors->hasChanged(id());
    }

    FileChange FileMonitor::retrieveAction() const
    {
        IZarnetFileMonitor* monitors = Component();
        return monitors ? monitors->retrieveAction(id()) : FileChange::None;
    }

    // Drops only this copy's share of the handle; other copies are unaffected.
    void FileMonitor::release() { m_handle = MakeHandle<Handle>(0); }
}
