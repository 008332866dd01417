#pragma once
// The file monitor: one directory-change watch per volume, a record for each watched file.
// The watches' completion routines run on the thread that made them (the main thread), inside
// the alertable wait of update().

#include <memory>
#include <unordered_map>

#include "engine/foundation/HandleManager.hpp"
#include "engine/foundation/IZarnetFileMonitor.hpp"

namespace zarn
{
    struct FileMonitorData
    {
        // Lower-cased volume root and full path, "/" separators; both empty for id 0.
        String volumePath;
        String filePath;
    };

    class VolumeWatcher;

    class CFileMonitor final : public IZarnetFileMonitor
    {
    public:
        CFileMonitor();
        ~CFileMonitor() override;
        CFileMonitor(const CFileMonitor&) = delete;
        CFileMonitor& operator=(const CFileMonitor&) = delete;

        bool init() override;
        uint32 create(const String& path) override;
        void release(uint32 id) override;
        void update() override;
        bool hasChanged(uint32 id) override;
        FileChange retrieveAction(uint32 id) override;
        String path(uint32 id) override;

        // Volumes watched now (one watcher each).
        std::size_t watchedVolumes() const noexcept { return m_volumes.size(); }

        // For tests: the volume's request completes as the system completes one with this error
        // code and no bytes (after its real request is cancelled); false when nothing was out.
        bool completeWatchWith(const String& volumePath, uint32 error);

    private:
        struct FileEntry
        {
            int32 refCount = 0;
            FileChange action = FileChange::None;
        };

        struct VolumeEntry
        {
            VolumeEntry();
            ~VolumeEntry();
            VolumeEntry(VolumeEntry&&) noexcept;
            VolumeEntry& operator=(VolumeEntry&&) noexcept;

            // Stops and frees the watcher (one whose request may still complete stays allocated).
            void stopWatcher();

            std::unique_ptr<VolumeWatcher> watcher;
            std::unordered_map<String, FileEntry> files;
            // False from a request that could not be issued again until one could (logged once).
            bool watching = true;
        };

        FileEntry* findEntry(uint32 id);

        HandleManager<FileMonitorData> m_monitors{ L"FileMonitor" };
        std::unordered_map<String, VolumeEntry> m_volumes;
    };
}
