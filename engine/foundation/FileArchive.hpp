#pragma once
// The engine's asset archive ("ZRAF", extension "zrc"): a 24-byte header,
// a directory of 24-byte entries each followed by its UTF-16 name, and the
// members' raw bytes. The directory is read once at opening; members are
// handed out as ArchivedFileReader objects and read on demand. Names are
// stored in lower case with "/" separators and looked up with A-Z lowered.

#include <memory>
#include <vector>

#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/String.hpp"

namespace zarn
{
    // Where a member lies in its archive.
    struct ArchiveEntry
    {
        int64 size = 0;
        int64 offset = 0;
    };

    class FileArchive
    {
    public:
        // A closed archive.
        FileArchive();

        // Opens a file or a resource path ("/1010") and reads the directory; a broken
        // header or directory is logged and leaves the archive closed.
        explicit FileArchive(const String& path);

        // Reads the directory from reader (from its start), which the archive then shares
        // with its member readers.
        explicit FileArchive(std::shared_ptr<IReader> reader);

        // Whether the whole directory was read.
        bool isOpened() const;

        // A reader over the member named path (A-Z lowered before the lookup); an empty
        // reader, logged, when there is no such member.
        ArchivedFileReader load(const String& path) const;

        // The member names as stored, in ascending order of UTF-16 code units.
        std::vector<String> list() const;

    private:
        class CFileArchive;
        std::shared_ptr<CFileArchive> pImpl;
    };
}
