#include <windows.h>

#include "engine/foundation/FileReplacing.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/BinaryWriter.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue line of a file that cannot be opened for writing.
        constexpr uint32 MessageOpenFailed = 20;

        // BinaryWriter takes at most 4 GiB - 1 per call; larger files go in pieces of this size.
        constexpr int64 WriteChunk = 1 << 30;

        constexpr std::wstring_view PartSuffix = L".part";

        // Whether the file at path holds exactly these bytes.
        bool HoldsBytes(const String& path, const uint8* data, int64 size)
        {
            if (!FileSystem::IsFile(path) || FileSystem::FileSize(path) != size)
            {
                return false;
            }
            BinaryReader reader(path);
            if (!reader.isOpened() || reader.size() != size)
            {
                return false;
            }
            std::vector<uint8> buffer(static_cast<std::size_t>(std::min<int64>(size, WriteChunk)));
            for (int64 done = 0; done < size;)
            {
                const int64 piece = std::min<int64>(size - done, static_cast<int64>(buffer.size()));
                if (reader.read(buffer.data(), done, piece) != piece || std::memcmp(buffer.data(), data + done, piece) != 0)
                {
                    return false;
                }
                done += piece;
            }
            return true;
        }

        // The process id of a "<name>.<digits>.part" file name; false for any other name.
        bool PartFileProcess(const std::wstring& name, DWORD& process)
        {
            const std::size_t suffixLength = PartSuffix.size();
            if (name.size() <= suffixLength || name.compare(name.size() - suffixLength, suffixLength, PartSuffix) != 0)
            {
                return false;
            }
            const std::size_t end = name.size() - suffixLength;
            std::size_t begin = end;
            while (begin > 0 && name[begin - 1] >= L'0' && name[begin - 1] <= L'9')
            {
                --begin;
            }
            // Digits, a full stop before them and a name before that; ids fit in 32 bits.
            if (begin == end || end - begin > 10 || begin < 2 || name[begin - 1] != L'.')
            {
                return false;
            }
            const uint64 value = std::stoull(name.substr(begin, end - begin));
            if (value > 0xFFFFFFFFull)
            {
                return false;
            }
            process = static_cast<DWORD>(value);
            return true;
        }

        // Whether process id names a process that has not ended. A process this one may not
        // look at still exists.
        bool IsProcessRunning(DWORD process)
        {
            if (process == ::GetCurrentProcessId())
            {
                return true;
            }
            HANDLE handle = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
            if (!handle)
            {
                return ::GetLastError() == ERROR_ACCESS_DENIED;
            }
            const bool running = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
            ::CloseHandle(handle);
            return running;
        }

        int32 RemoveStalePartFilesIn(const std::wstring& folder)
        {
            WIN32_FIND_DATAW entry;
            HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &entry);
            if (find == INVALID_HANDLE_VALUE)
            {
                return 0;
            }
            int32 removed = 0;
            do
            {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..")
                {
                    continue;
                }
                const std::wstring path = folder + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                {
                    // Links are not followed: only the folder's own tree is cleaned.
                    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    {
                        removed += RemoveStalePartFilesIn(path + L"/");
                    }
                    continue;
                }
                DWORD process = 0;
                if (PartFileProcess(name, process) && !IsProcessRunning(process) && ::DeleteFileW(path.c_str()))
                {
                    ++removed;
                }
            } while (::FindNextFileW(find, &entry));
            ::FindClose(find);
            return removed;
        }
    }

    String PartFilePath(const String& path)
    {
        // Named per process, so that two programs writing the same file never share a temporary.
        return path + L"." + std::to_wstring(::GetCurrentProcessId()) + std::wstring(PartSuffix);
    }

    bool WriteFileReplacing(const String& path, const void* data, int64 size)
    {
        // A resource is read-only, and a path ending in a separator names a folder.
        if (path.empty() || path.back() == L'/' || path.back() == L'\\' || FileSystem::IsResourcePath(path) || size < 0 ||
            (size > 0 && !data))
        {
            // What the file writer reports for a path it cannot open.
            LogByIndex(LogLevel::Fail, MessageOpenFailed, path);
            return false;
        }
        const uint8* bytes = static_cast<const uint8*>(data);
        const String temporary = PartFilePath(path);
        {
            // The writer creates the parent folders and logs its own open failure.
            BinaryWriter writer(temporary);
            if (!writer.isOpened())
            {
                return false;
            }
            for (int64 done = 0; done < size;)
            {
                const uint32 piece = static_cast<uint32>(std::min(size - done, WriteChunk));
                if (writer.write(bytes + done, piece) != piece)
                {
                    break;
                }
                done += piece;
            }
            // On the disk before it takes the name: a rename is written through at once, and after
            // a power cut the file of that name could otherwise hold zeros in place of the bytes.
            const bool durable = writer.flushToDisk();
            if (!writer.close() || !durable || FileSystem::FileSize(temporary) != size)
            {
                ::DeleteFileW(temporary.c_str());
                Log(LogLevel::Fail, L"WriteFileReplacing: ファイル \"" + temporary + L"\" への書き込みに失敗しました。");
                return false;
            }
        }
        if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        {
            ::DeleteFileW(temporary.c_str());
            // Another process may have put the same bytes in place and still hold the file open.
            if (HoldsBytes(path, bytes, size))
            {
                return true;
            }
            Log(LogLevel::Fail, L"WriteFileReplacing: ファイル \"" + path + L"\" を置き換えられませんでした。");
            return false;
        }
        return true;
    }

    bool ReplaceWithPartFile(const String& path)
    {
        const String temporary = PartFilePath(path);
        if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        {
            ::DeleteFileW(temporary.c_str());
            Log(LogLevel::Fail, L"WriteFileReplacing: ファイル \"" + path + L"\" を置き換えられませんでした。");
            return false;
        }
        return true;
    }

    int32 RemoveStalePartFilesOf(const String& path)
    {
        if (path.empty() || path.back() == L'/' || path.back() == L'\\' || FileSystem::IsResourcePath(path))
        {
            return 0;
        }
        const std::wstring full = path;
        const std::size_t slash = full.find_last_of(L"/\\");
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
        const std::wstring name = slash == std::wstring::npos ? full : full.substr(slash + 1);
        WIN32_FIND_DATAW entry;
        HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE)
        {
            return 0;
        }
        int32 removed = 0;
        do
        {
            // "<name>.<digits>.part" exactly, a file of its own: never a folder, never a link.
            const std::wstring entryName = entry.cFileName;
            DWORD process = 0;
            if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
                !PartFileProcess(entryName, process) ||
                entryName != name + L"." + std::to_wstring(process) + std::wstring(PartSuffix))
            {
                continue;
            }
            if (!IsProcessRunning(process) && ::DeleteFileW((folder + entryName).c_str()))
            {
                ++removed;
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
        return removed;
    }

    int32 RemoveStalePartFiles(const String& folder)
    {
        if (folder.empty() || FileSystem::IsResourcePath(folder))
        {
            return 0;
        }
        std::wstring base = folder;
        if (base.back() != L'/' && base.back() != L'\\')
        {
            base.push_back(L'/');
        }
        return RemoveStalePartFilesIn(base);
    }
}
