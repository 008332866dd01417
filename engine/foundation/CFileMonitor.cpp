// The file monitor over ReadDirectoryChangesW with completion routines.
#include <windows.h>

#include "engine/foundation/CFileMonitor.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        constexpr DWORD BufferBytes = 0x40000;
        constexpr DWORD ChangeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                       FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;
        static_assert(ChangeFilter == 0x53);
        // How long a watcher waits for its cancelled request to come back before it gives up.
        constexpr DWORD CancelWaitMs = 1000;

        FileChange ChangeOf(DWORD action) noexcept
        {
            switch (action)
            {
            case FILE_ACTION_REMOVED:
            case FILE_ACTION_RENAMED_OLD_NAME:
                return FileChange::Removed;
            case FILE_ACTION_ADDED:
            case FILE_ACTION_MODIFIED:
            case FILE_ACTION_RENAMED_NEW_NAME:
                return FileChange::Modified;
            default:
                return FileChange::Other;
            }
        }
    }

    struct FileChangeRecord
    {
        String path;
        FileChange action = FileChange::None;
    };

    // One watch over a volume's whole tree. Its request is made on, and completes on, the thread
    // that constructed it.
    class VolumeWatcher
    {
    public:
        explicit VolumeWatcher(const String& volumePath);
        ~VolumeWatcher();
        VolumeWatcher(const VolumeWatcher&) = delete;
        VolumeWatcher& operator=(const VolumeWatcher&) = delete;

        // A watcher and its buffers live in pages of their own, so that a stale access after
        // its release faults instead of quietly writing into the heap.
        static void* operator new(std::size_t size);
        static void operator delete(void* block) noexcept;

        // The changes reported since the last call; missed is set when changes were lost
        // meanwhile (an overflow, or a time without a request out), so the files must be looked at again.
        std::vector<FileChangeRecord> takeChanges(bool& missed);

        // Issues the request again when it is not out; false while that keeps failing. A watch
        // ended by an error is not issued again.
        bool rearm();

        // The error that ended the watch, once: 0 when none did or it was taken already.
        DWORD takeEndingError();

        // Whether the watch is over: an error ended it (it is never asked again), or the volume
        // could not be opened. A new watcher opens it anew.
        bool hasEnded();

        // For tests: the outstanding request is cancelled and its routine runs, then the routine
        // runs again as the system runs it for a request that completed with error and no bytes.
        // False when no request was out.
        bool completeWith(DWORD error);

        // Ends the watch; true when no request of this watcher is outstanding any more, so
        // that its memory may be freed. False leaves a request the system may still complete.
        bool stop();

    private:
        static void CALLBACK Completed(DWORD error, DWORD bytes, OVERLAPPED* overlapped);
        void onCompleted(DWORD error, DWORD bytes);
        bool issue();
        void parse(const uint8* buffer, DWORD bytes);

        String m_path;
        HANDLE m_directory = INVALID_HANDLE_VALUE;
        // The thread whose alertable waits run the completion routine.
        HANDLE m_issuer = nullptr;
        DWORD m_issuerId = 0;
        alignas(8) uint8 m_buffers[2][BufferBytes];
        // The buffer the outstanding request fills.
        int m_active = 0;
        OVERLAPPED m_overlapped{};
        // Touched by the completion routine, which runs on the issuing thread only.
        // Atomic because stop() may read them off the issuing thread.
        std::atomic<bool> m_pending{false};
        std::atomic<bool> m_closing{false};
        std::mutex m_mutex;
        // Guarded by m_mutex.
        std::vector<FileChangeRecord> m_changes;
        bool m_missed = false;
        // The error a request completed with, which ended the watch; reported once.
        DWORD m_endingError = 0;
        bool m_ended = false;
    };

    VolumeWatcher::VolumeWatcher(const String& volumePath)
    {
        if (volumePath.empty() || !FileSystem::IsDirectory(volumePath))
            return;
        m_path = FileSystem::FullPath(volumePath);
        if (m_path.empty())
            return;
        m_directory = ::CreateFileW(m_path.replaced(L'/', L'\\').c_str(), FILE_LIST_DIRECTORY,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (m_directory == INVALID_HANDLE_VALUE)
            return;
        m_issuerId = ::GetCurrentThreadId();
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &m_issuer,
                          SYNCHRONIZE, FALSE, 0);
        m_overlapped.hEvent = this;
        if (!issue())
        {
            ::CloseHandle(m_directory);
            m_directory = INVALID_HANDLE_VALUE;
        }
    }

    void* VolumeWatcher::operator new(std::size_t size)
    {
        void* block = ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!block)
            throw std::bad_alloc();
        return block;
    }

    void VolumeWatcher::operator delete(void* block) noexcept
    {
        if (block)
            ::VirtualFree(block, 0, MEM_RELEASE);
    }

    VolumeWatcher::~VolumeWatcher()
    {
        if (m_issuer)
            ::CloseHandle(m_issuer);
    }

    bool VolumeWatcher::issue()
    {
        m_pending = ::ReadDirectoryChangesW(m_directory, m_buffers[m_active], BufferBytes, TRUE, ChangeFilter,
                                            nullptr, &m_overlapped, &VolumeWatcher::Completed) != FALSE;
        return m_pending;
    }

    void CALLBACK VolumeWatcher::Completed(DWORD error, DWORD bytes, OVERLAPPED* overlapped)
    {
        static_cast<VolumeWatcher*>(overlapped->hEvent)->onCompleted(error, bytes);
    }

    void VolumeWatcher::onCompleted(DWORD error, DWORD bytes)
    {
        m_pending = false;
        // A watcher being stopped never asks again: its memory is about to go.
        if (m_closing || error == ERROR_OPERATION_ABORTED)
            return;
        if (error != ERROR_SUCCESS && error != ERROR_NOTIFY_ENUM_DIR)
        {
            // Access denied, a share gone, a handle no longer valid: asking again would only
            // complete with the same error, so the watch ends here.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            m_endingError = error;
            return;
        }
        if (bytes == 0)
        {
            // More changes than the buffer holds (the system then reports none of them): the
            // watch goes on, and the owner is told that changes were lost.
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_missed = true;
            }
            issue();
            return;
        }
        const int filled = m_active;
        if (error != ERROR_IO_PENDING)
            m_active ^= 1;
        // A request that cannot be issued now is issued again by the next update.
        issue();
        parse(m_buffers[filled], std::min<DWORD>(bytes, BufferBytes));
    }

    bool VolumeWatcher::rearm()
    {
        if (m_directory == INVALID_HANDLE_VALUE || m_closing)
            return true;
        if (m_pending)
            return true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_ended)
                return true;
        }
        if (!issue())
            return false;
        // Nothing was watched between the failed request and this one.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_missed = true;
        return true;
    }

    DWORD VolumeWatcher::takeEndingError()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_endingError, 0);
    }

    bool VolumeWatcher::hasEnded()
    {
        if (m_directory == INVALID_HANDLE_VALUE)
            return true;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended;
    }

    bool VolumeWatcher::completeWith(DWORD error)
    {
        if (m_directory == INVALID_HANDLE_VALUE || !m_pending || m_issuerId != ::GetCurrentThreadId())
            return false;
        // A change that completed before the cancel asks again from its completion routine:
        // that request is cancelled in turn.
        const DWORD started = ::GetTickCount();
        while (m_pending && ::GetTickCount() - started < CancelWaitMs)
        {
            ::CancelIoEx(m_directory, &m_overlapped);
            ::SleepEx(1, TRUE);
        }
        if (m_pending)
            return false;
        onCompleted(error, 0);
        return true;
    }

    void VolumeWatcher::parse(const uint8* buffer, DWORD bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        DWORD offset = 0;
        constexpr DWORD header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
        while (offset + header <= bytes)
        {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + offset);
            const DWORD nameBytes = std::min<DWORD>(record->FileNameLength, bytes - offset - header);
            String name(record->FileName, nameBytes / sizeof(wchar_t));
            FileChangeRecord change;
            change.path = (m_path + name.replaced(L'\\', L'/')).lowercased();
            change.action = ChangeOf(record->Action);
            m_changes.push_back(std::move(change));
            if (record->NextEntryOffset == 0)
                break;
            offset += record->NextEntryOffset;
        }
    }

    std::vector<FileChangeRecord> VolumeWatcher::takeChanges(bool& missed)
    {
        std::vector<FileChangeRecord> taken;
        std::lock_guard<std::mutex> lock(m_mutex);
        taken.swap(m_changes);
        missed = m_missed;
        m_missed = false;
        return taken;
    }

    bool VolumeWatcher::stop()
    {
        if (m_directory == INVALID_HANDLE_VALUE)
            return true;
        m_closing = true;
        // The request may already be complete with its routine queued (CancelIoEx then fails):
        // the routine, which sees m_closing, still has to run before the memory can go.
        ::CancelIoEx(m_directory, &m_overlapped);
        const bool onIssuer = m_issuerId == ::GetCurrentThreadId();
        if (onIssuer)
        {
            const DWORD started = ::GetTickCount();
            while (m_pending && ::GetTickCount() - started < CancelWaitMs)
                ::SleepEx(1, TRUE);
        }
        ::CloseHandle(m_directory);
        m_directory = INVALID_HANDLE_VALUE;
        if (!m_pending)
            return true;
        // Off the issuing thread, the routine can run only there: safe once that thread is gone.
        return !onIssuer && m_issuer && ::WaitForSingleObject(m_issuer, 0) == WAIT_OBJECT_0;
    }

    CFileMonitor::VolumeEntry::VolumeEntry() = default;
    CFileMonitor::VolumeEntry::VolumeEntry(VolumeEntry&&) noexcept = default;
    CFileMonitor::VolumeEntry& CFileMonitor::VolumeEntry::operator=(VolumeEntry&&) noexcept = default;

    CFileMonitor::VolumeEntry::~VolumeEntry()
    {
        stopWatcher();
    }

    void CFileMonitor::VolumeEntry::stopWatcher()
    {
        if (watcher && !watcher->stop())
        {
            // Its request is still out and may yet write into the watcher: it stays allocated.
            Log(LogLevel::Warning, L"CFileMonitor: ディレクトリ監視の取り消しを確認できませんでした。");
            static_cast<void>(watcher.release());
        }
        watcher.reset();
    }

    CFileMonitor::CFileMonitor() = default;

    CFileMonitor::~CFileMonitor()
    {
        m_monitors.clear();
        m_volumes.clear();
    }

    bool CFileMonitor::init()
    {
        std::shared_ptr<FileMonitorData> null = std::make_shared<FileMonitorData>();
        if (!null)
        {
            Log(LogLevel::Fail, L"CFileMonitor: Null FileMonitor の作成に失敗しました。");
            return false;
        }
        m_monitors.setNullData(null);
        return true;
    }

    uint32 CFileMonitor::create(const String& path)
    {
        if (path.empty())
        {
            Log(LogLevel::Fail, L"CFileMonitor: ファイル名が空文字列です");
            return 0;
        }
        if (FileSystem::IsResource(path))
        {
            Log(LogLevel::Fail, L"CFileMonitor: リソースはモニタリングできません");
            return 0;
        }
        const String volume = FileSystem::VolumePath(path);
        if (!FileSystem::Exists(volume))
        {
            Log(LogLevel::Fail, L"CFileMonitor: 存在しないボリュームパスです");
            return 0;
        }
        std::shared_ptr<FileMonitorData> data = std::make_shared<FileMonitorData>();
        data->volumePath = volume.lowercased();
        data->filePath = FileSystem::LowerCaseFullPath(path);
        if (data->filePath.empty())
        {
            Log(LogLevel::Fail, L"CFileMonitor: FileMonitor の作成に失敗しました。");
            return 0;
        }

        auto [volumeIt, inserted] = m_volumes.try_emplace(data->volumePath);
        // A watch an error ended (a share gone for a while, say) is opened anew for the new file;
        // it watches the volume's earlier files too.
        const bool ended = !inserted && volumeIt->second.watcher && volumeIt->second.watcher->hasEnded();
        if (ended)
        {
            volumeIt->second.stopWatcher();
            volumeIt->second.watching = true;
        }
        if (inserted || ended)
        {
            // Without memory for the watch the volume stays unwatched, like one that cannot open.
            try
            {
                volumeIt->second.watcher = std::make_unique<VolumeWatcher>(volume);
            }
            catch (const std::bad_alloc&)
            {
            }
        }
        ++volumeIt->second.files[data->filePath].refCount;
        const uint32 id = m_monitors.add(data);
        if (id == 0)
        {
            // No id was left: the watch just counted is undone.
            FileMonitorData unwatched = *data;
            auto fileIt = volumeIt->second.files.find(unwatched.filePath);
            if (--fileIt->second.refCount <= 0)
                volumeIt->second.files.erase(fileIt);
            if (volumeIt->second.files.empty())
                m_volumes.erase(volumeIt);
        }
        return id;
    }

    void CFileMonitor::release(uint32 id)
    {
        const std::shared_ptr<FileMonitorData> data = m_monitors[id];
        if (data && !data->volumePath.empty() && !data->filePath.empty())
        {
            auto volumeIt = m_volumes.find(data->volumePath);
            if (volumeIt != m_volumes.end())
            {
                auto fileIt = volumeIt->second.files.find(data->filePath);
                if (fileIt != volumeIt->second.files.end() && --fileIt->second.refCount <= 0)
                    volumeIt->second.files.erase(fileIt);
                if (volumeIt->second.files.empty())
                    m_volumes.erase(volumeIt);
            }
        }
        m_monitors.release(id);
    }

    void CFileMonitor::update()
    {
        ::SleepEx(0, TRUE);
        for (auto& [volume, entry] : m_volumes)
        {
            if (!entry.watcher)
                continue;
            const bool watching = entry.watcher->rearm();
            if (watching != entry.watching)
            {
                if (!watching)
                    Log(LogLevel::Warning, L"CFileMonitor: ディレクトリ監視を再開できません: " + volume);
                entry.watching = watching;
            }
            const DWORD error = entry.watcher->takeEndingError();
            if (error)
                Log(LogLevel::Warning, Format(L"CFileMonitor: ディレクトリ監視をエラー ", static_cast<uint32>(error),
                                              L" で終了しました: ", volume));
            bool missed = false;
            for (FileChangeRecord& change : entry.watcher->takeChanges(missed))
            {
                auto fileIt = entry.files.find(change.path);
                if (fileIt != entry.files.end())
                    fileIt->second.action = change.action;
            }
            if (missed || error)
            {
                // What changed is not known: every watched file reports what it is now, so that
                // its owner looks at it again (once more when the watch has just ended: from here
                // on nothing is seen until a new monitor of the volume opens the watch anew).
                if (missed)
                    Log(LogLevel::Warning, L"CFileMonitor: 変更通知を取りこぼしました。監視中のファイルを調べ直します: " + volume);
                for (auto& [path, file] : entry.files)
                    file.action = FileSystem::Exists(path) ? FileChange::Modified : FileChange::Removed;
            }
        }
    }

    bool CFileMonitor::completeWatchWith(const String& volumePath, uint32 error)
    {
        const auto volumeIt = m_volumes.find(volumePath.lowercased());
        return volumeIt != m_volumes.end() && volumeIt->second.watcher
               && volumeIt->second.watcher->completeWith(error);
    }

    CFileMonitor::FileEntry* CFileMonitor::findEntry(uint32 id)
    {
        const std::shared_ptr<FileMonitorData> data = m_monitors[id];
        if (!data || data->volumePath.empty() || data->filePath.empty())
            return nullptr;
        auto volumeIt = m_volumes.find(data->volumePath);
        if (volumeIt == m_volumes.end())
            return nullptr;
        auto fileIt = volumeIt->second.files.find(data->filePath);
        return fileIt == volumeIt->second.files.end() ? nullptr : &fileIt->second;
    }

    bool CFileMonitor::hasChanged(uint32 id)
    {
        const FileEntry* entry = findEntry(id);
        return entry && entry->action != FileChange::None;
    }

    FileChange CFileMonitor::retrieveAction(uint32 id)
    {
        FileEntry* entry = findEntry(id);
        if (!entry)
            return FileChange::None;
        const FileChange action = entry->action;
        entry->action = FileChange::None;
        return action;
    }

    String CFileMonitor::path(uint32 id)
    {
        const std::shared_ptr<FileMonitorData> data = m_monitors[id];
        return data ? data->filePath : String();
    }
}
