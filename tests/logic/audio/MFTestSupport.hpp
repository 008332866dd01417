#pragma once
// Shared by the Media Foundation tests: the temporary directory pointed at a folder of the
// test's own (so that files left behind are seen and parallel tests do not meet), and the
// names in a folder.

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/String.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

namespace zarn::test
{
    // TMP names folder while it lives (GetTempPath reads it first); "" for a folder that does not exist.
    class TempDirectoryOverride
    {
    public:
        explicit TempDirectoryOverride(const String& folder)
        {
            wchar_t old[MAX_PATH + 1] = {};
            m_hadOld = ::GetEnvironmentVariableW(L"TMP", old, MAX_PATH + 1) > 0;
            m_old = old;
            ::SetEnvironmentVariableW(L"TMP", folder.c_str());
        }
        ~TempDirectoryOverride() { ::SetEnvironmentVariableW(L"TMP", m_hadOld ? m_old.c_str() : nullptr); }
        TempDirectoryOverride(const TempDirectoryOverride&) = delete;
        TempDirectoryOverride& operator=(const TempDirectoryOverride&) = delete;

    private:
        std::wstring m_old;
        bool m_hadOld = false;
    };

    // The sorted names of the entries of a folder.
    inline std::vector<std::wstring> FolderNames(const String& folder)
    {
        std::vector<std::wstring> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder), error))
            names.push_back(entry.path().filename().wstring());
        std::sort(names.begin(), names.end());
        return names;
    }

    inline bool EndsWith(const std::wstring& text, const std::wstring& end)
    {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
}
