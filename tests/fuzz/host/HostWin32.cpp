// The Win32 calls of windows.h carried out on the host (see there). Files are POSIX descriptors,
// the text conversions those of Windows: UTF-8 with U+FFFD for what is not UTF-8, the ANSI code
// page as Japanese Windows has it (932, through iconv), UTF-16 with surrogate pairs.

#include <windows.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // One error value per thread, as Windows keeps it. A successful call leaves the earlier value
    // in place, so it means something just after a call that reported failure.
    thread_local DWORD lastError = 0;

    // Translates errno to the Win32 code a caller may test for; an errno not listed, such as
    // ENOSPC, becomes the general failure 31.
    DWORD FromErrno(int error)
    {
        switch (error)
        {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        default: return 31;   // ERROR_GEN_FAILURE
        }
    }

    // Records the error and returns FALSE, so that a BOOL call can end with "return Fail(errno)".
    // Calls that report failure by another value, such as INVALID_HANDLE_VALUE, ignore the result
    // and return their own.
    BOOL Fail(int error)
    {
        lastError = FromErrno(error);
        return FALSE;
    }

    // Appends c in one to four bytes: U+3042 takes the third branch and gives E3 81 82. Surrogates
    // are not checked here; ToUTF8 replaces them beforehand.
    void AppendUTF8(std::string& out, char32_t c)
    {
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
        }
        else if (c < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }

    // UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
    std::string ToUTF8(const wchar_t* text, std::size_t count)
    {
        std::string out;
        for (std::size_t i = 0; i < count; ++i)
        {
            char32_t c = static_cast<char16_t>(text[i]);
            // The test of i + 1 comes before the look at the next unit, so a high surrogate at the
            // very end is not paired with something outside the text.
            if (0xD800 <= c && c <= 0xDBFF && i + 1 < count && 0xDC00 <= static_cast<char16_t>(text[i + 1]) &&
                static_cast<char16_t>(text[i + 1]) <= 0xDFFF)
            {
                // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i
                // then skips the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
                ++i;
            }
            else if (0xD800 <= c && c <= 0xDFFF)
            {
                c = 0xFFFD;
            }
            AppendUTF8(out, c);
        }
        return out;
    }

    // The inverse of the pairing in ToUTF8: U+1F600 less 0x10000 is 0xF600, whose upper bits give
    // D83D and lower ten bits DE00.
    void AppendUTF16(std::u16string& out, char32_t c)
    {
        if (c < 0x10000)
        {
            out.push_back(static_cast<char16_t>(c));
        }
        else
        {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }

    // UTF-8 to UTF-16 as Windows decodes it: each ill-formed sequence becomes U+FFFD.
    std::u16string FromUTF8(const unsigned char* b, std::size_t n, bool& invalid)
    {
        std::u16string out;
        // Cleared here, so callers need not set it; it becomes true at the first replacement and
        // stays so for the rest of the text.
        invalid = false;
        std::size_t i = 0;
        while (i < n)
        {
            const unsigned char c = b[i];
            int extra = 0;
            char32_t value = 0;
            char32_t least = 0;
            if (c < 0x80)
            {
                out.push_back(c);
                ++i;
                continue;
            }
            // C0, C1 and F5 upwards cannot begin a well-formed sequence and fall to the last
            // branch. The variable least is the smallest value that needs this length; it exposes
            // overlong forms, such as E0 80 80, whose value 0 is below 0x800.
            if (0xC2 <= c && c <= 0xDF) { extra = 1; value = c & 0x1F; least = 0x80; }
            else if (0xE0 <= c && c <= 0xEF) { extra = 2; value = c & 0x0F; least = 0x800; }
            else if (0xF0 <= c && c <= 0xF4) { extra = 3; value = c & 0x07; least = 0x10000; }
            else
            {
                out.push_back(0xFFFD);
                invalid = true;
                ++i;
                continue;
            }
            std::size_t j = 1;
            // Stops at the first byte that is not a continuation, leaving j as the number of bytes
            // taken, lead included.
            for (; j <= static_cast<std::size_t>(extra) && i + j < n && (b[i + j] & 0xC0) == 0x80; ++j)
            {
                value = (value << 6) | (b[i + j] & 0x3F);
            }
            // A j not above extra means the sequence was cut short. Just the bytes taken are
            // skipped: E3 81 41 gives one U+FFFD, then 'A' is decoded on its own.
            if (j <= static_cast<std::size_t>(extra) || value < least || value > 0x10FFFF ||
                (0xD800 <= value && value <= 0xDFFF))
            {
                out.push_back(0xFFFD);
                invalid = true;
                i += j;
                continue;
            }
            AppendUTF16(out, value);
            i += j;
        }
        return out;
    }

    // Code page 932 to UTF-16 through iconv, one character at a time so that a byte iconv
    // cannot take becomes U+30FB as Windows' default character does not, but a known one.
    std::u16string FromCP932(const unsigned char* b, std::size_t n)
    {
        std::u16string out;
        // The LE form writes no byte order mark, and its bytes land directly in char16_t, which
        // relies on a little-endian host.
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        // Without a converter ASCII still passes, and each other byte becomes U+FFFD.
        if (cd == reinterpret_cast<iconv_t>(-1))
        {
            for (std::size_t i = 0; i < n; ++i)
                out.push_back(b[i] < 0x80 ? b[i] : 0xFFFD);
            return out;
        }
        std::size_t i = 0;
        while (i < n)
        {
            // Bytes 81 to 9F and E0 to FC lead a two-byte character; the rest, half-width katakana
            // at A1 to DF among them, stand alone.
            const std::size_t take = (b[i] >= 0x81 && b[i] <= 0x9F) || (b[i] >= 0xE0 && b[i] <= 0xFC) ? 2 : 1;
            char16_t units[4];
            char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(b + i));
            // A lead byte that ends the input is offered alone; iconv reports it as incomplete and
            // it is replaced below.
            std::size_t inLeft = std::min(take, n - i);
            char* outPtr = reinterpret_cast<char*>(units);
            std::size_t outLeft = sizeof(units);
            // Returns the converter to its initial state, so that a failed character cannot affect
            // the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            {
                out.push_back(0x30FB);
                // One byte is skipped even when two were offered, so the second gets its own
                // chance: if 81 20 is refused, the space survives.
                ++i;
                continue;
            }
            for (char16_t* u = units; reinterpret_cast<char*>(u) < outPtr; ++u)
                out.push_back(*u);
            i += std::min(take, n - i);
        }
        iconv_close(cd);
        return out;
    }

    // Converts one character at a time so that a character the code page lacks costs a single '?'
    // and not the rest of the text. If no converter can be opened the result is empty.
    std::string ToCP932(const std::u16string& text)
    {
        std::string out;
        iconv_t cd = iconv_open("CP932", "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return out;
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            // A surrogate pair goes to iconv whole, since half of it is not a character; one that
            // cannot be mapped then gives one '?' instead of two.
            const std::size_t take = (0xD800 <= text[i] && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
            char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(text.data() + i));
            std::size_t inLeft = take * 2;
            char bytes[8];
            char* outPtr = bytes;
            std::size_t outLeft = sizeof(bytes);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
                out.push_back('?');
            else
                out.append(bytes, outPtr);
            i += take - 1;
        }
        iconv_close(cd);
        return out;
    }

    // A Windows path as the host's: UTF-8, forward slashes.
    std::string HostPath(LPCWSTR path)
    {
        std::string p = ToUTF8(path, std::wcslen(path));
        for (char& c : p)
        {
            // Replacing after the conversion works bytewise, because every byte of a multi-byte
            // UTF-8 sequence is 0x80 or above and cannot equal a backslash.
            if (c == '\\')
                c = '/';
        }
        return p;
    }

    void CopyName(const std::string& name, WCHAR* out, std::size_t capacity)
    {
        bool invalid = false;
        const std::u16string text =
            FromUTF8(reinterpret_cast<const unsigned char*>(name.data()), name.size(), invalid);
        // Longer names are cut to leave room for the terminator. The capacity must be at least 1,
        // as capacity - 1 is unsigned and would wrap at 0.
        const std::size_t n = std::min(text.size(), capacity - 1);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<WCHAR>(text[i]);
        out[n] = 0;
    }

    // The common ending of a Win32 text conversion: a length of 0 asks for the size needed and
    // leaves out untouched. No terminator is added; there is one if text itself contains it.
    int CopyOut(const std::u16string& text, LPWSTR out, int length)
    {
        if (length == 0)
            return static_cast<int>(text.size());
        // A buffer that is too small gets nothing written, not a cut text.
        if (static_cast<std::size_t>(length) < text.size())
        {
            lastError = 122;   // ERROR_INSUFFICIENT_BUFFER
            return 0;
        }
        for (std::size_t i = 0; i < text.size(); ++i)
            out[i] = static_cast<WCHAR>(text[i]);
        return static_cast<int>(text.size());
    }

    // The reparse flag can appear just where s came from lstat, as in NextEntry; stat follows a
    // link and describes its target.
    DWORD StatAttributes(const struct stat& s)
    {
        DWORD a = S_ISDIR(s.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        if (S_ISLNK(s.st_mode))
            a |= FILE_ATTRIBUTE_REPARSE_POINT;
        return a;
    }

    // What a file HANDLE points to: CreateFileW allocates it, CloseHandle closes the descriptor
    // and deletes it.
    struct HostFile
    {
        int fd;
    };

    // What a search HANDLE points to, from FindFirstFileW until FindClose. It is a different type
    // from HostFile, so CloseHandle must not be given one.
    struct HostFind
    {
        DIR* dir;
        std::string folder;
        std::string pattern;
    };

    // Advances the directory stream to the next matching name. The position lives in find.dir, so
    // FindFirstFileW and FindNextFileW continue one another. Names come in readdir's order,
    // unsorted, and "*" matches "." and ".." too.
    bool NextEntry(HostFind& find, WIN32_FIND_DATAW* data)
    {
        while (dirent* entry = readdir(find.dir))
        {
            if (fnmatch(find.pattern.c_str(), entry->d_name, 0) != 0)
                continue;
            struct stat s{};
            // The folder is prefixed because d_name is a bare name; lstat describes a link itself,
            // which lets StatAttributes mark it.
            lstat((find.folder + "/" + entry->d_name).c_str(), &s);
            *data = {};
            data->dwFileAttributes = StatAttributes(s);
            data->nFileSizeHigh = static_cast<DWORD>(static_cast<unsigned long long>(s.st_size) >> 32);
            data->nFileSizeLow = static_cast<DWORD>(s.st_size);
            CopyName(entry->d_name, data->cFileName, MAX_PATH);
            return true;
        }
        return false;
    }
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE)
{
    // Access that asks for neither reading nor writing opens the file for reading, since POSIX has
    // no open without a mode.
    int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition)
    {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    // OPEN_EXISTING adds no flag: open then fails with ENOENT if the file is absent.
    default: break;
    }
    const std::string p = HostPath(path);
    struct stat s{};
    // POSIX would open a directory for reading, so it is turned away first with the error Windows
    // gives.
    if (stat(p.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
    {
        lastError = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    // O_CLOEXEC keeps the descriptor out of child processes, such as the shell SHFileOperationW
    // starts.
    const int fd = open(p.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    return new HostFile{fd};
}

// End of file is a success with *read set to 0, and fewer bytes than asked may arrive, so callers
// must look at *read.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void*)
{
    const ssize_t n = ::read(static_cast<HostFile*>(file)->fd, buffer, count);
    if (n < 0)
        return Fail(errno);
    if (read)
        *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void*)
{
    const ssize_t n = ::write(static_cast<HostFile*>(file)->fd, buffer, count);
    if (n < 0)
        return Fail(errno);
    if (written)
        *written = static_cast<DWORD>(n);
    return TRUE;
}

// A distance of 0 with FILE_CURRENT moves nothing and reports the position. A method other than
// FILE_BEGIN and FILE_CURRENT counts from the end.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method)
{
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    const off_t at = lseek(static_cast<HostFile*>(file)->fd, distance.QuadPart, whence);
    if (at < 0)
        return Fail(errno);
    if (position)
        position->QuadPart = at;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size)
{
    struct stat s{};
    if (fstat(static_cast<HostFile*>(file)->fd, &s) != 0)
        return Fail(errno);
    size->QuadPart = s.st_size;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    return fsync(static_cast<HostFile*>(file)->fd) == 0 ? TRUE : Fail(errno);
}

BOOL CloseHandle(HANDLE handle)
{
    // Neither value points to a HostFile, so they are refused before the cast. Any other handle is
    // taken at its word and is dangling after this call.
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return FALSE;
    HostFile* file = static_cast<HostFile*>(handle);
    close(file->fd);
    delete file;
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path)
{
    struct stat s{};
    if (stat(HostPath(path).c_str(), &s) != 0)
    {
        Fail(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    return StatAttributes(s);
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS, void* out)
{
    struct stat s{};
    if (stat(HostPath(path).c_str(), &s) != 0)
        return Fail(errno);
    // The level is ignored, so out must point to a WIN32_FILE_ATTRIBUTE_DATA. Fields not set
    // below, the times among them, stay zero.
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(out);
    *data = {};
    data->dwFileAttributes = StatAttributes(s);
    // The size is split in two halves: 0x100000005 bytes give high 1 and low 5.
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<unsigned long long>(s.st_size) >> 32);
    data->nFileSizeLow = static_cast<DWORD>(s.st_size);
    return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data)
{
    const std::string p = HostPath(pattern);
    const std::size_t slash = p.rfind('/');
    // The last slash parts folder from pattern: "save\*.dat" searches "save" for "*.dat", and a
    // bare "*.dat" searches the current directory.
    HostFind find{nullptr, slash == std::string::npos ? "." : p.substr(0, slash),
                  slash == std::string::npos ? p : p.substr(slash + 1)};
    find.dir = opendir(find.folder.c_str());
    if (!find.dir)
    {
        Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    // The copy shares the DIR pointer, and HostFind has no destructor that closes it, so from here
    // the heap object alone is responsible for it.
    auto* held = new HostFind(find);
    // A search without a match hands out no handle, so the stream and the object must be released
    // here.
    if (!NextEntry(*held, data))
    {
        closedir(held->dir);
        delete held;
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    return held;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data)
{
    if (!NextEntry(*static_cast<HostFind*>(find), data))
    {
        // The end of the search is told from other failures by this code; the handle stays open
        // and still needs FindClose.
        lastError = 18;   // ERROR_NO_MORE_FILES
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    auto* held = static_cast<HostFind*>(find);
    closedir(held->dir);
    delete held;
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    return unlink(HostPath(path).c_str()) == 0 ? TRUE : Fail(errno);
}

// The flags are ignored: rename replaces an existing target file, and a move to another file
// system fails with the general error.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD)
{
    return rename(HostPath(from).c_str(), HostPath(to).c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL CreateDirectoryW(LPCWSTR path, void*)
{
    return mkdir(HostPath(path).c_str(), 0755) == 0 ? TRUE : Fail(errno);
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    return rmdir(HostPath(path).c_str()) == 0 ? TRUE : Fail(errno);
}

DWORD GetFullPathNameW(LPCWSTR path, DWORD length, LPWSTR buffer, LPWSTR* filePart)
{
    std::string p = HostPath(path);
    // A relative path is put behind the current directory; "." and ".." parts are kept as they
    // are.
    if (p.empty() || p[0] != '/')
    {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof(cwd)))
            return 0;
        p = std::string(cwd) + "/" + p;
    }
    bool invalid = false;
    const std::u16string text = FromUTF8(reinterpret_cast<const unsigned char*>(p.data()), p.size(), invalid);
    // The result has two meanings: the size needed with terminator if the buffer is too small,
    // else the length without it. For "/tmp/a.txt" a length of 10 returns 11, and 11 returns 10.
    if (text.size() + 1 > length)
        return static_cast<DWORD>(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<WCHAR>(text[i]);
    buffer[text.size()] = 0;
    if (filePart)
        *filePart = nullptr;
    return static_cast<DWORD>(text.size());
}

DWORD GetCurrentDirectoryW(DWORD length, LPWSTR buffer)
{
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        return 0;
    bool invalid = false;
    const std::u16string text = FromUTF8(reinterpret_cast<const unsigned char*>(cwd), std::strlen(cwd), invalid);
    if (text.size() + 1 > length)
        return static_cast<DWORD>(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<WCHAR>(text[i]);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

BOOL GetVolumePathNameW(LPCWSTR, LPWSTR buffer, DWORD length)
{
    // The root is reported as the volume of any path; it needs two units with its terminator.
    if (length < 2)
        return FALSE;
    buffer[0] = L'/';
    buffer[1] = 0;
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD length)
{
    char self[PATH_MAX];
    // readlink adds no terminator, so the text below is taken by its length n.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return 0;
    bool invalid = false;
    const std::u16string text = FromUTF8(reinterpret_cast<const unsigned char*>(self), static_cast<std::size_t>(n), invalid);
    const std::size_t count = std::min<std::size_t>(text.size(), length ? length - 1 : 0);
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<WCHAR>(text[i]);
    if (length)
        buffer[count] = 0;
    return static_cast<DWORD>(count);
}

HMODULE GetModuleHandleW(LPCWSTR)
{
    return nullptr;
}

DWORD GetTempPathW(DWORD length, LPWSTR buffer)
{
    const wchar_t text[] = L"/tmp/";
    const DWORD n = 5;
    if (length < n + 1)
        return n + 1;
    // Runs to n inclusive, which copies the terminator after the five characters.
    for (DWORD i = 0; i <= n; ++i)
        buffer[i] = text[i];
    return n;
}

UINT GetTempFileNameW(LPCWSTR directory, LPCWSTR prefix, UINT, LPWSTR buffer)
{
    std::string pattern = HostPath(directory) + "/" + HostPath(prefix) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    // mkstemp fills in the X's in place, hence the writable vector, and creates the file, which
    // reserves the name. The empty file stays on disk for the caller, whose buffer must hold
    // MAX_PATH units.
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return 0;
    close(fd);
    CopyName(name.data(), buffer, MAX_PATH);
    return 1;
}

// The host build carries no resources: every resource path names nothing.
HRSRC FindResourceW(HMODULE, LPCWSTR, LPCWSTR)
{
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC)
{
    return nullptr;
}

void* LockResource(HGLOBAL)
{
    return nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC)
{
    return 0;
}

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

HANDLE OpenProcess(DWORD, BOOL, DWORD)
{
    return nullptr;
}

DWORD WaitForSingleObject(HANDLE, DWORD)
{
    // Returns at once as if the object were signalled, whatever the handle; OpenProcess hands out
    // none to wait for.
    return WAIT_OBJECT_0;
}

int SHFileOperationW(SHFILEOPSTRUCTW* operation)
{
    // A list of paths each ended by a zero, the list by another; removed from disk (no recycle bin).
    for (LPCWSTR p = operation->pFrom; p && *p; p += std::wcslen(p) + 1)
    {
        const std::string path = HostPath(p);
        const std::string command = "rm -rf -- '" + path + "'";
        // A quote in the path would end the quoting in the command, so such a path is refused
        // before the shell runs. The first failure ends the loop, with the earlier paths already
        // removed.
        if (path.find('\'') != std::string::npos || std::system(command.c_str()) != 0)
            return 1;
    }
    return 0;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int count, LPWSTR text, int length)
{
    // A negative count means terminated text, and the terminator is converted and counted too:
    // "ab" with -1 returns 3, with 2 returns 2.
    const std::size_t n = count < 0 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(count);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    std::u16string out;
    if (codePage == CP_UTF8)
    {
        bool invalid = false;
        out = FromUTF8(b, n, invalid);
        // Strict decoding applies to UTF-8 alone, as FromCP932 does not report what it replaced.
        if (invalid && (flags & MB_ERR_INVALID_CHARS))
        {
            lastError = 1113;   // ERROR_NO_UNICODE_TRANSLATION
            return 0;
        }
    }
    else if (codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == 932)
    {
        out = FromCP932(b, n);
    }
    else
    {
        // In other code pages each byte becomes the unit of the same number, as in Latin-1.
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(b[i]);
    }
    if (n == 0)
    {
        lastError = 87;   // ERROR_INVALID_PARAMETER
        return 0;
    }
    return CopyOut(out, text, length);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int count, char* bytes, int length, const char*, BOOL*)
{
    const std::size_t n = count < 0 ? std::wcslen(text) + 1 : static_cast<std::size_t>(count);
    std::string out;
    if (codePage == CP_UTF8)
    {
        out = ToUTF8(text, n);
    }
    else
    {
        // Any page but UTF-8 is written as 932, whatever number was asked for.
        std::u16string units;
        for (std::size_t i = 0; i < n; ++i)
            units.push_back(static_cast<char16_t>(text[i]));
        out = ToCP932(units);
    }
    if (length == 0)
        return static_cast<int>(out.size());
    if (static_cast<std::size_t>(length) < out.size())
    {
        lastError = 122;
        return 0;
    }
    std::memcpy(bytes, out.data(), out.size());
    return static_cast<int>(out.size());
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module)
{
    // dlclose returns 0 on success, the reverse of a BOOL.
    return dlclose(module) == 0;
}

void OutputDebugStringW(LPCWSTR)
{
}

// mmio on a whole file read into memory.
struct HMMIO__
{
    std::vector<char> bytes;
    // Not negative, but it may lie past the end after mmioSeek; mmioRead allows for that.
    LONG pos = 0;
};

HMMIO mmioOpenW(LPWSTR path, void*, DWORD)
{
    FILE* f = std::fopen(HostPath(path).c_str(), "rb");
    if (!f)
        return nullptr;
    auto* file = new HMMIO__;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        file->bytes.insert(file->bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return file;
}

LONG mmioRead(HMMIO file, HPSTR buffer, LONG count)
{
    const LONG left = static_cast<LONG>(file->bytes.size()) - file->pos;
    // With 100 bytes and pos 90, a count of 20 gives 10. With pos 120, left is -20 and the clamp
    // gives 0, leaving pos as it was.
    const LONG n = std::max<LONG>(0, std::min(count, left));
    if (n > 0)
        std::memcpy(buffer, file->bytes.data() + file->pos, static_cast<std::size_t>(n));
    file->pos += n;
    return n;
}

LONG mmioSeek(HMMIO file, LONG offset, int origin)
{
    const long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? file->pos : static_cast<long long>(file->bytes.size());
    // Computed in long long so that adding offset cannot overflow a 32-bit LONG; a target before
    // the start is refused with pos unchanged.
    const long long target = base + offset;
    if (target < 0)
        return -1;
    file->pos = static_cast<LONG>(target);
    return file->pos;
}

unsigned mmioClose(HMMIO file, UINT)
{
    delete file;
    return 0;
}

std::FILE* _wfopen(const wchar_t* path, const wchar_t* mode)
{
    return std::fopen(HostPath(path).c_str(), HostPath(mode).c_str());
}

namespace zarn::host
{
    // Takes a range and not terminated text, which is why HostPath, with its wcslen, does not
    // serve here.
    std::string PathBytes(const wchar_t* first, const wchar_t* last)
    {
        std::string path = ToUTF8(first, static_cast<std::size_t>(last - first));
        for (char& c : path)
        {
            if (c == '\\')
                c = '/';
        }
        return path;
    }
}
