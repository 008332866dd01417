#pragma once
// The engine's per-user resource cache: a folder into which ZIP-packed FILE resources (the
// face-detection cascades, the built-in typefaces) can be unpacked, for libraries that read such
// data only from files. A cached file counts as complete when its size is that of its archive
// member, which says nothing of its content: the folder is writable by low-integrity processes.
// The engine itself reads its typefaces and cascades from memory (ReadEngineResource).

#include <array>
#include <memory>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;

    // Entry N of the engine resource table describes FILE resource 64000 + N.
    struct EngineResourceEntry
    {
        bool zipped = false;
        String fileName;
    };

    inline constexpr uint32 EngineResourceBase = 64000;
    inline constexpr uint32 EngineResourceCount = 42;

    // The engine resource table, filled before the entry point runs.
    const std::array<EngineResourceEntry, EngineResourceCount>& EngineResourceTable();

    // The local application data (low) folder, then "/Zarnet/20160812/x86/"; "_TEMP/" when the
    // platform has no such folder. Computed once per process; ends in a slash. The first call
    // also deletes the part files that runs which died while writing into the folder left.
    const String& GetEngineCachePath();

    // The cache path of entry N's file after making sure it is there with its full size; "" when
    // N names no entry (or an empty one) or the file cannot be made.
    String GetEngineResourcePath(uint32 n);

    // Entry N's file straight from the program's resources (its member, when zipped), for
    // readers that take it from memory: no cached file is involved. An empty, unopened array when
    // N names no entry or the resource does not read.
    ByteArray ReadEngineResource(uint32 n);

    // Writes resource 64000 + N into the cache folder (its members, when zipped).
    bool ExtractEngineResource(uint32 n, bool zipped);

    // Makes sure member `index` of the ZIP archive at archivePath is in folder under its own name
    // with the member's size, extracting it otherwise. Returns the file's path, or "" when the
    // archive does not open, the name is refused or the file cannot be written. `extracted`, when
    // given, tells whether this call wrote the file.
    String CacheZIPMember(const String& archivePath, uint32 index, const String& folder, bool* extracted = nullptr);

    // The same for the archive that runs from the reader's position to its end. Only the central
    // directory is read while the cached file is complete.
    String CacheZIPMember(const std::shared_ptr<IReader>& archiveReader, uint32 index, const String& folder,
                          bool* extracted = nullptr);
}
