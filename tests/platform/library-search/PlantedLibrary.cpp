// A library that only says it was loaded: on attach it appends its own full path, one line, to
// the file ZARNET_PLANTED_RECORD names. The tests put copies of it under the names of the
// libraries the engine loads, where the engine must not look.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t record[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ZARNET_PLANTED_RECORD", record, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    wchar_t path[MAX_PATH + 1];
    DWORD pathLength = GetModuleFileNameW(self, path, MAX_PATH);
    if (pathLength == 0 || pathLength >= MAX_PATH)
        return TRUE;
    path[pathLength++] = L'\n';
    HANDLE file = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
    {
        DWORD written = 0;
        WriteFile(file, path, pathLength * sizeof(wchar_t), &written, nullptr);
        CloseHandle(file);
    }
    return TRUE;
}
