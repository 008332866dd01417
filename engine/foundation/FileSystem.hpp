#pragma once
// Paths and files. Paths are Strings with "/" separators; a path naming an
// existing directory ends in "/". A resource path, "/" followed by decimal
// digits only ("/1010"), names FILE resource 1010 of the executable; every
// function here accepts both kinds. "//server/share" is a file path.

#include "engine/foundation/String.hpp"
#include "engine/foundation/TextEncoding.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;

    // The bytes of an embedded resource: read-only, valid for the whole run.
    struct ResourceBytes
    {
        const uint8* data = nullptr;
        int64 size = 0;
    };

    namespace FileSystem
    {
        // Whether path is "/" followed by one or more decimal digits and nothing else.
        bool IsResourcePath(StringView path) noexcept;

        // The FILE resource named by a resource path; data is null when there is none.
        ResourceBytes GetResource(StringView path) noexcept;

        // Backslashes become slashes; an existing directory gets a final slash.
        String NormalizePath(const String& path);

        // An existing file or directory; for a resource path, an existing resource.
        bool Exists(const String& path);

        // Whether nothing is at path: the system says the file, or a folder on its way, is not
        // there. A look that fails for another reason (access denied, a file being deleted) is not
        // "missing". For a resource path, no such resource.
        bool IsMissing(const String& path);

        // An existing regular file; for a resource path, an existing resource.
        bool IsFile(const String& path);

        // An existing directory; false for a resource path.
        bool IsDirectory(const String& path);

        // Whether path is a resource path naming an existing resource.
        bool IsResource(const String& path);

        // The size of a file or resource; 0 when it cannot be read.
        int64 FileSize(const String& path);

        // FileSize of a file or resource, the total of all files below a directory, 0 for "".
        int64 Size(const String& path);

        // The absolute, normalised path; "" for ""; a resource path unchanged.
        String FullPath(const String& path);

        // FullPath with A-Z lowered.
        String LowerCaseFullPath(const String& path);

        // The last component of the full path ("dir" for "C:/dir/", "C:" for "C:/").
        String FileName(const String& path);

        // FileName without its last extension ("x.tar" for "x.tar.gz").
        String BaseName(const String& path);

        // The lower-cased text after the last full stop of the last component; "" when none.
        String Extension(const String& path);

        // The parent directory of the full path, ending in "/"; "" for a root or a resource.
        String ParentPath(const String& path);

        // The volume's mount point ("C:/"); "" on failure or for a resource.
        String VolumePath(const String& path);

        // The executable's path.
        String ModulePath();

        // The current directory when the program started, ending in "/".
        String InitialPath();

        // The user's temporary directory, ending in "/"; "" on failure.
        String TempDirectoryPath();

        // Creates an empty file of a unique name ("tmp" prefix) in the temporary
        // directory and returns its path; "" on failure. The caller removes it.
        String UniqueTempFilePath();

        // Creates the directory and its missing parents; true when it exists afterwards.
        // Failures are logged; a resource path gives false.
        bool CreateDirectories(const String& path);

        // Creates the parent directory of path when it is missing.
        bool CreateParentDirectories(const String& path);

        // Deletes a file or a directory tree, into the recycle bin when asked.
        bool Remove(const String& path, bool toRecycleBin = false);

        // The encoding of the text at the reader's position: from a byte-order mark
        // (bomSize its length), else UTF-8 when every byte forms valid UTF-8, else ANSI.
        // The reader's position does not move.
        TextEncoding DetectEncoding(const IReader& reader, int32& bomSize);

        // DetectEncoding of the file or resource at path.
        TextEncoding DetectEncoding(const String& path, int32& bomSize);
    }
}
