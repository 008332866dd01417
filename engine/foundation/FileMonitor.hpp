#pragma once
// FileMonitor: the user side of the file monitor. Copies share one id; the last copy hands it
// back. A default-made monitor holds id 0 and reports nothing.

#include <memory>

#include "engine/foundation/IZarnetFileMonitor.hpp"
#include "engine/foundation/ZarnetHandle.hpp"

namespace zarn
{
    class FileMonitor
    {
    public:
        struct Handle
        {
            using Component = IZarnetFileMonitor;
            static constexpr auto Slot = &ZarnetEngine::fileMonitor;
            static void Release(Component& component, uint32 id) { component.release(id); }
        };

        FileMonitor();

        // Watches path unless it names the file already watched (compared as lower-cased full
        // paths); always true, also when the component refused (the monitor then holds id 0).
        bool monitor(const String& path);
        bool hasChanged() const;
        // The recorded change, which is reset for every copy of this monitor.
        FileChange retrieveAction() const;
        // Stops watching: the monitor holds id 0 again.
        void release();

        uint32 id() const noexcept { return m_handle->id(); }
        bool isEmpty() const noexcept { return m_handle->isEmpty(); }

    private:
        std::shared_ptr<ZarnetHandle<Handle>> m_handle;
    };
}
