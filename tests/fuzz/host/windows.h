// The few Win32 types and calls the engine's readers use, for the host build; HostWin32.cpp
// carries them out with POSIX calls. Paths are UTF-16 with either separator; they reach the
// host as UTF-8 with forward slashes. Nothing here is used by the Windows build.
#pragma once

#include <cstddef>
#include <cstdint>

// The widths are Win32's, not the host's: long has 8 bytes on 64-bit Linux, so DWORD, LONG and
// UINT are built on fixed 32-bit types. WCHAR is two bytes only because the build passes
// -fshort-wchar.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t UINT;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef char* HPSTR;
typedef const char* LPCSTR;
typedef void* HANDLE;
typedef void* LPVOID;
// HMODULE and HINSTANCE point to the same incomplete struct, so either can be passed for the
// other, as on Windows. HRSRC and HMMIO have tags of their own, so mixing them up does not
// compile.
typedef struct HINSTANCE__* HMODULE;
typedef struct HINSTANCE__* HINSTANCE;
typedef struct HRSRC__* HRSRC;
typedef void* HGLOBAL;
typedef struct HMMIO__* HMMIO;
typedef long long (*FARPROC)();
typedef long HRESULT;

#define WINAPI
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
// A pointer with all bits set, not null: a failed CreateFileW or FindFirstFileW is recognised by
// comparing with this value, and a null test would miss it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
// Equals 0xFFFFFFFF, which has every attribute bit set. Compare with it before testing a bit such
// as FILE_ATTRIBUTE_DIRECTORY, or a missing path looks like a folder.
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// Carries a 16-bit resource number inside a pointer: 101 becomes the address 0x65, and the WORD
// cast cuts 0x10065 to the same 0x65. The result is a number to compare, not text to read.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 1u
#define FILE_SHARE_WRITE 2u
#define FILE_SHARE_DELETE 4u
// The dispositions are consecutive numbers, not bits, so a call takes exactly one; the access,
// share and attribute values around them are bits and may be joined with |.
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x400u
// The three origins have the same numbers as SEEK_SET, SEEK_CUR and SEEK_END on Linux.
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_ALREADY_EXISTS 183u
#define MOVEFILE_REPLACE_EXISTING 1u
#define MOVEFILE_WRITE_THROUGH 8u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define SYNCHRONIZE 0x100000u
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define INFINITE 0xFFFFFFFFu
#define CP_ACP 0u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 8u
#define FO_DELETE 3u
#define FOF_SILENT 4u
#define FOF_NOCONFIRMATION 0x10u
#define FOF_ALLOWUNDO 0x40u
#define FOF_NOERRORUI 0x400u
#define MMIO_READ 0u

// Both members share the same eight bytes. LowPart comes first to fit a little-endian machine: a
// QuadPart of 0x100000002 reads as HighPart 1 and LowPart 2. Only the high half is signed, as it
// carries the sign of the whole.
typedef union _LARGE_INTEGER
{
    struct
    {
        DWORD LowPart;
        LONG HighPart;
    };
    long long QuadPart;
} LARGE_INTEGER;

// A 64-bit time in two halves, joined as high * 2^32 + low. The struct is aligned to 4 bytes only,
// so join the halves by arithmetic rather than through a 64-bit pointer.
typedef struct _FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

typedef struct _WIN32_FIND_DATAW
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // The high half of the size comes before the low one. A file of 5368709120 bytes (5 GiB) has 1
    // here and 1073741824 in nFileSizeLow.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    // Holds the entry's name without its folder, at most 259 units and the terminator.
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA;

typedef enum _GET_FILEEX_INFO_LEVELS
{
    GetFileExInfoStandard
} GET_FILEEX_INFO_LEVELS;

typedef struct _SHFILEOPSTRUCTW
{
    void* hwnd;
    UINT wFunc;
    // By Win32's convention this is a list of paths, each ended by a null, with one more null
    // after the last; a single path therefore needs two.
    LPCWSTR pFrom;
    LPCWSTR pTo;
    WORD fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCWSTR lpszProgressTitle;
} SHFILEOPSTRUCTW;

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags, HANDLE templ);
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped);
// The distance is a signed 64-bit value passed whole, so moves backwards and beyond 4 GiB need no
// splitting by the caller.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL FlushFileBuffers(HANDLE file);
BOOL CloseHandle(HANDLE handle);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, void* data);
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);
BOOL DeleteFileW(LPCWSTR path);
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL CreateDirectoryW(LPCWSTR path, void* security);
BOOL RemoveDirectoryW(LPCWSTR path);
DWORD GetFullPathNameW(LPCWSTR path, DWORD length, LPWSTR buffer, LPWSTR* filePart);
DWORD GetCurrentDirectoryW(DWORD length, LPWSTR buffer);
BOOL GetVolumePathNameW(LPCWSTR path, LPWSTR buffer, DWORD length);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD length);
HMODULE GetModuleHandleW(LPCWSTR name);
DWORD GetTempPathW(DWORD length, LPWSTR buffer);
UINT GetTempFileNameW(LPCWSTR directory, LPCWSTR prefix, UINT unique, LPWSTR buffer);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC info);
void* LockResource(HGLOBAL handle);
DWORD SizeofResource(HMODULE module, HRSRC info);
DWORD GetLastError();
void SetLastError(DWORD error);
DWORD GetCurrentProcessId();
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD id);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
int SHFileOperationW(SHFILEOPSTRUCTW* operation);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int count, LPWSTR text, int length);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int count, char* bytes, int length,
                        const char* defaultChar, BOOL* usedDefault);
// FARPROC is only a placeholder signature: cast the result to the function's real type before
// calling it.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
void OutputDebugStringW(LPCWSTR text);

HMMIO mmioOpenW(LPWSTR path, void* info, DWORD flags);
LONG mmioRead(HMMIO file, HPSTR buffer, LONG count);
LONG mmioSeek(HMMIO file, LONG offset, int origin);
unsigned mmioClose(HMMIO file, UINT flags);
