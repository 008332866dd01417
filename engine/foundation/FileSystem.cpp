/*
 * Answers questions about files, folders and paths, creates and deletes them, and guesses the
 * encoding of text. A path of the form "/digits" names a resource inside the program; functions
 * that take a path test for that form before asking Windows, or leave it to a function here that
 * does. Full paths pass through FullPath and NormalizePath, which give "/" separators and a
 * trailing "/" on existing folders, and the functions that split paths build on that form.
 * Failures come back as an empty string, 0 or false rather than as exceptions from the system
 * calls.
 */
#include <windows.h>
#include <shellapi.h>

#include "engine/foundation/FileSystem.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue lines.
        constexpr uint32 MessageEmptyDirectoryName = 5;
        constexpr uint32 MessageCreateDirectoryFailed = 8;

        // The buffer sizes of the platform queries; a longer result counts as a failure.
        constexpr DWORD FullPathBufferLength = 1024;
        constexpr DWORD ShortBufferLength = MAX_PATH;
        // The longest path Windows has ("\\?\" paths), in characters with the final null.
        constexpr std::size_t LongestPath = 32768;

        bool IsSeparator(wchar_t c) noexcept
        {
            return c == L'/' || c == L'\\';
        }

        String WithBackslashes(const String& path)
        {
            return path.replaced(L'/', L'\\');
        }

        // path without its trailing separators, unless that would leave a root ("C:/", "/").
        String WithoutTrailingSeparators(const String& path)
        {
            std::size_t end = path.size();
            // "C:/a//" loses both trailing separators and becomes "C:/a". "C:/" stays because a
            // colon stands before its separator, and "/" stays because one character is left in
            // place.
            while (end > 1 && IsSeparator(path[end - 1]) && path[end - 2] != L':')
            {
                --end;
            }
            return String(path.substr(0, end));
        }

        DWORD Attributes(const String& path)
        {
            // An empty path is answered without a system call, so GetLastError says nothing about
            // it; IsMissing handles that case before it comes here.
            return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
        }

        // The total size of the files below a directory; 0 when it cannot be enumerated.
        int64 DirectoryTotal(const String& directory)
        {
            WIN32_FIND_DATAW entry;
            const String pattern = directory + L"\\*";
            const HANDLE find = ::FindFirstFileW(pattern.c_str(), &entry);
            if (find == INVALID_HANDLE_VALUE)
            {
                return 0;
            }
            int64 total = 0;
            do
            {
                const std::wstring_view name(entry.cFileName);
                // Every folder lists itself and its parent; following these two names would make
                // the recursion endless.
                if (name == L"." || name == L"..")
                {
                    continue;
                }
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                {
                    // A subfolder that cannot be enumerated adds 0, so the total may cover only
                    // the readable part of the tree.
                    total += DirectoryTotal(directory + L"\\" + String(name));
                }
                else
                {
                    // The size arrives in two 32-bit halves. High 1 and low 5 make 4294967296 + 5
                    // = 4294967301; the high half is widened before the shift so that it is not
                    // lost.
                    total += (static_cast<int64>(entry.nFileSizeHigh) << 32) + entry.nFileSizeLow;
                }
            } while (::FindNextFileW(find, &entry));
            ::FindClose(find);
            return total;
        }

        // The current directory at the first call; InitialPathHolder makes that first
        // call during static initialisation, before the entry point can change it.
        const String& StartDirectory()
        {
            static const String path = [] {
                // Called without a buffer, the function returns the size needed including the
                // final null. The second call returns the length without it, so a good result is
                // below needed; anything else means that the directory changed to a longer one in
                // between.
                const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
                if (needed == 0)
                {
                    return String();
                }
                std::wstring buffer(needed, L'\0');
                const DWORD length = ::GetCurrentDirectoryW(needed, buffer.data());
                if (length == 0 || length >= needed)
                {
                    return String();
                }
                buffer.resize(length);
                return FileSystem::NormalizePath(String(std::move(buffer)));
            }();
            return path;
        }

        [[maybe_unused]] const String& InitialPathHolder = StartDirectory();

        // Scanner state of the UTF-8 validity test: continuation bytes still expected.
        // Returns false at the first byte that cannot stand where it stands.
        bool ScanUTF8(const uint8* bytes, std::size_t count, int32& expected) noexcept
        {
            for (std::size_t i = 0; i < count; ++i)
            {
                const uint8 b = bytes[i];
                // The count of expected bytes lives with the caller, so a character split between
                // two chunks is still followed. For E3 81 82 the lead byte sets it to 2, and the
                // next two bytes take it to 1 and then 0.
                if (expected > 0)
                {
                    if (b < 0x80 || 0xBF < b)
                    {
                        return false;
                    }
                    --expected;
                }
                else if (b <= 0x7F)
                {
                }
                else if (0xC2 <= b && b <= 0xDF)
                {
                    expected = 1;
                }
                else if (0xE0 <= b && b <= 0xEF)
                {
                    expected = 2;
                }
                else if (0xF0 <= b && b <= 0xF7)
                {
                    expected = 3;
                }
                else if (0xF8 <= b && b <= 0xFB)
                {
                    expected = 4;
                }
                else if (0xFC <= b && b <= 0xFD)
                {
                    expected = 5;
                }
                else
                {
                    // Lands here for a continuation byte with no lead byte before it, for C0 and
                    // C1, which could only spell ASCII in two bytes, and for FE and FF, which
                    // begin no sequence.
                    return false;
                }
            }
            return true;
        }
    }

    namespace FileSystem
    {
        bool IsResourcePath(StringView path) noexcept
        {
            // At least one digit must follow the slash, and nothing but digits: "/1010" is a
            // resource path, while "/", "/10a" and "/10/2" are ordinary ones.
            if (path.length() < 2 || path[0] != L'/')
            {
                return false;
            }
            for (uint32 i = 1; i < path.length(); ++i)
            {
                if (path[i] < L'0' || L'9' < path[i])
                {
                    return false;
                }
            }
            return true;
        }

        ResourceBytes GetResource(StringView path) noexcept
        {
            if (!IsResourcePath(path))
            {
                return {};
            }
            // Resource numbers are 16-bit; anything larger names nothing.
            uint32 number = 0;
            for (uint32 i = 1; i < path.length(); ++i)
            {
                number = number * 10 + (path[i] - L'0');
                // Testing after each digit keeps the number from overflowing however long the path
                // is: it is at most 65535 before a step and so at most 655359 after it. "/70000"
                // is given up at its last digit.
                if (number > 0xFFFF)
                {
                    return {};
                }
            }
            // A null name means the program's own executable, so resources in DLLs are not
            // searched.
            const HMODULE module = ::GetModuleHandleW(nullptr);
            const HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(number), L"FILE");
            if (!info)
            {
                return {};
            }
            const HGLOBAL handle = ::LoadResource(module, info);
            const void* data = handle ? ::LockResource(handle) : nullptr;
            if (!data)
            {
                return {};
            }
            // The pointer leads into the loaded executable image. Nothing is copied, and the
            // caller must neither free nor change the bytes.
            return {static_cast<const uint8*>(data), static_cast<int64>(::SizeofResource(module, info))};
        }

        // The result depends on the disk as well as on the text: "C:\data" becomes "C:/data/" if
        // it is an existing folder and "C:/data" otherwise. The same path can therefore normalize
        // differently before and after the folder is created.
        String NormalizePath(const String& path)
        {
            String result = path.replaced(L'\\', L'/');
            if (!result.empty() && result.back() != L'/' && IsDirectory(result))
            {
                result.push_back(L'/');
            }
            return result;
        }

        bool Exists(const String& path)
        {
            if (IsResourcePath(path))
            {
                return IsResource(path);
            }
            return Attributes(path) != INVALID_FILE_ATTRIBUTES;
        }

        // This is narrower than the negation of Exists: it is true only when the system says that
        // the file or its folder is not there. If the query fails for another reason, such as
        // denied access, both functions return false.
        bool IsMissing(const String& path)
        {
            if (IsResourcePath(path))
            {
                return !IsResource(path);
            }
            if (path.empty())
            {
                return true;
            }
            if (Attributes(path) != INVALID_FILE_ATTRIBUTES)
            {
                return false;
            }
            // Must directly follow the failed query, since another system call could replace the
            // error code.
            const DWORD error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        }

        bool IsFile(const String& path)
        {
            if (IsResourcePath(path))
            {
                // A resource that is present counts as a file, which lets Size and other callers
                // treat both kinds alike.
                return IsResource(path);
            }
            const DWORD attributes = Attributes(path);
            return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        }

        bool IsDirectory(const String& path)
        {
            if (IsResourcePath(path))
            {
                return false;
            }
            const DWORD attributes = Attributes(path);
            // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be
            // ruled out before that bit is tested.
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        }

        bool IsResource(const String& path)
        {
            return GetResource(path).data != nullptr;
        }

        // A result of 0 can mean an empty file or one that could not be queried; callers that need
        // the difference must ask IsFile or Exists as well.
        int64 FileSize(const String& path)
        {
            if (IsResourcePath(path))
            {
                return GetResource(path).size;
            }
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (path.empty() || !::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
            {
                return 0;
            }
            return (static_cast<int64>(data.nFileSizeHigh) << 32) + data.nFileSizeLow;
        }

        int64 Size(const String& path)
        {
            if (path.empty())
            {
                return 0;
            }
            if (IsFile(path))
            {
                return FileSize(path);
            }
            // Reached only by a resource path that names no resource, because IsFile has already
            // accepted the others. It must not go on to the folder search below.
            if (IsResourcePath(path))
            {
                return 0;
            }
            // DirectoryTotal appends its own separator and wildcard, so the path is handed over
            // without a trailing one. A path that does not exist ends up here too and gives 0.
            return DirectoryTotal(WithoutTrailingSeparators(WithBackslashes(path)));
        }

        String FullPath(const String& path)
        {
            // A resource path has to pass unchanged, because Windows would read its leading slash
            // as the root of the current drive.
            if (path.empty() || IsResourcePath(path))
            {
                return path;
            }
            wchar_t buffer[FullPathBufferLength];
            const DWORD length = ::GetFullPathNameW(path.c_str(), FullPathBufferLength, buffer, nullptr);
            // On success the length excludes the final null and is below the buffer size. If the
            // buffer is too small, the function returns the size it needs instead, and the buffer
            // must not be used.
            if (length == 0 || length >= FullPathBufferLength)
            {
                return String();
            }
            return NormalizePath(String(buffer, length));
        }

        String LowerCaseFullPath(const String& path)
        {
            // Gives a form for telling whether two paths name the same file, as FileMonitor does.
            // Relative paths resolve against the current directory of the moment, so the result
            // may change when that directory does.
            return FullPath(path).lowercased();
        }

        String FileName(const String& path)
        {
            if (IsResourcePath(path))
            {
                return path;
            }
            const String full = FullPath(path);
            if (full.empty())
            {
                return String();
            }
            if (full.back() == L'/')
            {
                // An existing folder ends in "/", so its name lies between the last two
                // separators. In "C:/data/img/" the search from index 10 finds the one at 7, and
                // three characters from 8 give "img". For "C:/" none is found and the name is
                // "C:".
                const std::size_t previous = full.rfind(L'/', full.size() - 2);
                // For a full path of one character the subtraction above wraps around and the
                // search finds the trailing slash itself; the size test then sets begin to 0 and
                // the name comes out empty.
                const std::size_t begin = (previous == String::npos || full.size() < 2) ? 0 : previous + 1;
                return String(full.substr(begin, full.size() - 1 - begin));
            }
            const std::size_t last = full.rfind(L'/');
            return last == String::npos ? full : String(full.substr(last + 1));
        }

        String BaseName(const String& path)
        {
            if (IsResourcePath(path))
            {
                return path;
            }
            const String name = FileName(path);
            // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".cfg" gives an empty name.
            const std::size_t dot = name.rfind(L'.');
            return dot == String::npos ? name : String(name.substr(0, dot));
        }

        String Extension(const String& path)
        {
            if (IsResourcePath(path))
            {
                return String();
            }
            const std::size_t dot = path.rfind(L'.');
            const std::size_t separator = path.find_last_of(L"/\\");
            // Works on the text as given, without resolving it. A dot before the last separator
            // belongs to a folder, so "v1.2/readme" has no extension, while "Photo.PNG" gives
            // "png" without the dot.
            if (dot == String::npos || (separator != String::npos && dot < separator))
            {
                return String();
            }
            return String(path.substr(dot + 1)).lowercased();
        }

        String ParentPath(const String& path)
        {
            if (IsResourcePath(path))
            {
                return String();
            }
            String full = FullPath(path);
            // A folder's own trailing separator goes first, or the folder would count as its own
            // parent. The loop then stops at the separator before the name and keeps it:
            // "C:/data/a.png" and "C:/data/img/" both give "C:/data/", and "C:/" gives an empty
            // string.
            if (!full.empty() && IsSeparator(full.back()))
            {
                full.pop_back();
            }
            while (!full.empty() && !IsSeparator(full.back()))
            {
                full.pop_back();
            }
            return full;
        }

        String VolumePath(const String& path)
        {
            if (path.empty() || IsResourcePath(path))
            {
                return String();
            }
            wchar_t buffer[ShortBufferLength];
            if (!::GetVolumePathNameW(path.c_str(), buffer, ShortBufferLength))
            {
                return String();
            }
            return String(buffer).replaced(L'\\', L'/');
        }

        String ModulePath()
        {
            // A program folder may be longer than MAX_PATH: the buffer grows until the name fits
            // (a name that fills it exactly was cut off), up to the longest path there is.
            std::wstring buffer(ShortBufferLength, L'\0');
            for (;;)
            {
                const DWORD size = static_cast<DWORD>(buffer.size());
                const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
                if (length == 0)
                {
                    return String();
                }
                if (length < size)
                {
                    return NormalizePath(String(buffer.data(), length));
                }
                if (size >= LongestPath)
                {
                    return String();
                }
                // The size doubles from 260 through 520 and 1040 to 16640, and is then capped at
                // 32768 instead of 33280. The test above ends the loop if even that buffer is
                // filled.
                buffer.resize(std::min<std::size_t>(buffer.size() * 2, LongestPath));
            }
        }

        String InitialPath()
        {
            return StartDirectory();
        }

        String TempDirectoryPath()
        {
            wchar_t buffer[ShortBufferLength + 1];
            const DWORD length = ::GetTempPathW(ShortBufferLength, buffer);
            // A length equal to the limit cannot come from a cut-off result: a buffer that is too
            // small returns the size needed with its null, which is at least one more than the
            // size passed in.
            if (length == 0 || length > ShortBufferLength)
            {
                return String();
            }
            return NormalizePath(String(buffer, length));
        }

        String UniqueTempFilePath()
        {
            wchar_t directory[ShortBufferLength + 1];
            const DWORD length = ::GetTempPathW(ShortBufferLength, directory);
            if (length == 0 || length > ShortBufferLength)
            {
                return String();
            }
            wchar_t buffer[ShortBufferLength];
            // With 0 as the number, Windows picks an unused name and creates an empty file under
            // it, which reserves the name. The file stays until the caller deletes it.
            if (::GetTempFileNameW(directory, L"tmp", 0, buffer) == 0)
            {
                return String();
            }
            return NormalizePath(String(buffer));
        }

        bool CreateDirectories(const String& path)
        {
            if (path.empty())
            {
                LogByIndex(LogLevel::Fail, MessageEmptyDirectoryName, path);
                return false;
            }
            if (IsResourcePath(path))
            {
                return false;
            }
            // With an error code passed in, create_directories reports a failure without throwing.
            // The code itself is not examined; the folder test below decides, so a folder that was
            // already there is a success.
            std::error_code error;
            const std::wstring target = WithoutTrailingSeparators(path);
            std::filesystem::create_directories(std::filesystem::path(target), error);
            // The outcome is what exists afterwards: a file in the way or a bad name both fail here.
            if (!IsDirectory(path))
            {
                LogByIndex(LogLevel::Fail, MessageCreateDirectoryFailed, path);
                return false;
            }
            return true;
        }

        bool CreateParentDirectories(const String& path)
        {
            if (path.empty() || IsResourcePath(path))
            {
                return false;
            }
            const String parent = ParentPath(path);
            // Any existing entry of that name is enough to skip creation. For a root such as "C:/"
            // the parent is empty, so CreateDirectories logs the empty name and returns false.
            if (Exists(parent))
            {
                return true;
            }
            return CreateDirectories(parent);
        }

        bool Remove(const String& path, bool toRecycleBin)
        {
            if (path.empty() || IsResourcePath(path) || !Exists(path))
            {
                return false;
            }
            // The shell takes a list of absolute paths ended by an empty one.
            String list = WithoutTrailingSeparators(WithBackslashes(FullPath(path)));
            // FullPath gives an empty string for a path it cannot resolve or fit into its buffer;
            // the shell must not receive an empty list.
            if (list.empty())
            {
                return false;
            }
            // Both nulls are part of the string, so the list is fully ended without counting on
            // the one c_str adds.
            list.push_back(L'\0');
            list.push_back(L'\0');

            SHFILEOPSTRUCTW operation = {};
            operation.wFunc = FO_DELETE;
            operation.pFrom = list.c_str();
            // Keeps the shell from showing progress, questions or error windows; the return value
            // is the only report of a failure.
            operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
            if (toRecycleBin)
            {
                // Without this flag the deletion is permanent. The shell needs a full path to use
                // the recycle bin, which the list provides.
                operation.fFlags |= FOF_ALLOWUNDO;
            }
            // The shell can return 0 although part of the work was called off, so the abort flag
            // is tested as well.
            return ::SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
        }

        // A byte order mark decides first. Without one, the whole content is tested as UTF-8, and
        // the first byte that does not fit makes it ANSI. bomSize is set on every path, to 0 when
        // no mark was found, so callers can skip that many bytes.
        TextEncoding DetectEncoding(const IReader& reader, int32& bomSize)
        {
            bomSize = 0;
            if (!reader.isOpened())
            {
                return TextEncoding::UTF8;
            }

            // Starts as zeros so that in a file of fewer than three bytes the unread places match
            // no mark.
            uint8 mark[3] = {};
            reader.lookahead(mark, 3);
            if (mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
            {
                bomSize = 3;
                return TextEncoding::UTF8;
            }
            if (mark[0] == 0xFF && mark[1] == 0xFE)
            {
                bomSize = 2;
                return TextEncoding::UTF16LE;
            }
            if (mark[0] == 0xFE && mark[1] == 0xFF)
            {
                bomSize = 2;
                return TextEncoding::UTF16BE;
            }

            const int64 size = reader.size();
            constexpr int64 ChunkSize = 65536;
            // Content is tested in pieces of at most 64 KiB, so a large file never has to fit in
            // memory; a smaller one gets a buffer of its own size.
            std::vector<uint8> chunk(static_cast<std::size_t>(std::min(size, ChunkSize)));
            int32 expected = 0;
            for (int64 pos = 0; pos < size;)
            {
                const int64 got = reader.lookahead(chunk.data(), pos, std::min(size - pos, ChunkSize));
                if (got <= 0)
                {
                    break;
                }
                // expected carries over from piece to piece. Text in Shift-JIS, for example, may
                // begin with 0x82, which cannot start a UTF-8 character, and is reported as ANSI
                // at once.
                if (!ScanUTF8(chunk.data(), static_cast<std::size_t>(got), expected))
                {
                    return TextEncoding::ANSI;
                }
                pos += got;
            }
            // Empty content and pure ASCII come out as UTF-8. So does text whose last character is
            // cut short, since expected is not looked at after the end.
            return TextEncoding::UTF8;
        }

        TextEncoding DetectEncoding(const String& path, int32& bomSize)
        {
            // A file that cannot be opened gives UTF8 with a bomSize of 0, so this result does not
            // show that the file exists.
            const BinaryReader reader(path);
            return DetectEncoding(reader, bomSize);
        }
    }
}
