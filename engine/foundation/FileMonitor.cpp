// The user side of the file monitor: one call on the component per operation.
#include "engine/foundation/FileMonitor.hpp"

#include "engine/foundation/FileSystem.hpp"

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
        if (FileSystem::LowerCaseFullPath(path) != monitors->path(id()))
            m_handle = MakeHandle<Handle>(monitors->create(path));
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

    void FileMonitor::release() { m_handle = MakeHandle<Handle>(0); }
}
