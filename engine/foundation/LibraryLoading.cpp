#include <windows.h>

#include "engine/foundation/LibraryLoading.hpp"
#include "engine/foundation/FileSystem.hpp"

#include <algorithm>

namespace zarn
{
    namespace
    {
        using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

        // Present where the loader knows the LOAD_LIBRARY_SEARCH_* flags (Windows 8, and
        // Windows 7 with its update KB2533623); without it they make every load fail.
        SetDefaultDllDirectoriesFn SearchFlagsEntry()
        {
            static const SetDefaultDllDirectoriesFn entry = reinterpret_cast<SetDefaultDllDirectoriesFn>(
                reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
            return entry;
        }

        bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

        // "C:\…" or "\\server\…": a path that does not depend on any folder.
        bool IsFullPath(const String& path)
        {
            return (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2])) ||
                   (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]));
        }

        String SystemFolder()
        {
            wchar_t buffer[MAX_PATH];
            const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
            return length == 0 || length >= MAX_PATH ? String() : String(buffer, length) + L"\\";
        }

        // Without the search flags: the file at a full path, its imports looked for beside it
        // (and then along the process's search, from which RestrictLibrarySearch took the
        // current directory).
        LibraryHandle LoadFrom(const String& folder, const wchar_t* name)
        {
            if (folder.empty())
                return nullptr;
            String path = folder + name;
            std::replace(path.begin(), path.end(), L'/', L'\\');
            return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }

    void RestrictLibrarySearch()
    {
        ::SetDllDirectoryW(L"");
        if (const SetDefaultDllDirectoriesFn setDefault = SearchFlagsEntry())
            setDefault(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }

    LibraryHandle LoadSystemLibrary(const wchar_t* name)
    {
        if (SearchFlagsEntry())
            return ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return LoadFrom(SystemFolder(), name);
    }

    LibraryHandle LoadDeviceLibrary(const wchar_t* name)
    {
        if (SearchFlagsEntry())
            return ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (LibraryHandle beside = LoadFrom(FileSystem::ParentPath(FileSystem::ModulePath()), name))
            return beside;
        return LoadFrom(SystemFolder(), name);
    }

    String EngineLibraryPath(const String& path)
    {
        if (path.empty())
            return String();
        String full = IsFullPath(path) ? path : FileSystem::ParentPath(FileSystem::ModulePath()) + path;
        // Without the program's folder (its path could not be had) the path would be relative,
        // and a relative library path is searched for: none then.
        if (!IsFullPath(full))
            return String();
        std::replace(full.begin(), full.end(), L'/', L'\\');
        return full;
    }

    LibraryHandle LoadEngineLibrary(const String& path)
    {
        const String full = EngineLibraryPath(path);
        if (full.empty())
        {
            ::SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        const DWORD flags = SearchFlagsEntry() ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                                               : LOAD_WITH_ALTERED_SEARCH_PATH;
        return ::LoadLibraryExW(full.c_str(), nullptr, flags);
    }
}
