#pragma once
// The central directory of a ZIP archive, read as the common tools write it: the end record
// found from the archive's end, the zip64 record beside it, each member's zip64 sizes and
// offset, and the bytes before the archive (a prefix the offsets do not count) worked out
// from where the directory really lies; and where a member's data starts, past its local header.

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/Types.hpp"

namespace zarn::zip
{
    // Reads count bytes at offset into buffer; the bytes delivered (fewer at the end).
    using ReadAt = std::function<std::size_t(uint64 offset, void* buffer, std::size_t count)>;

    struct ZIPEntry
    {
        std::string name; // the bytes of the name as stored
        uint64 compressedSize = 0;
        uint64 uncompressedSize = 0;
        // Where the member's local header starts, in the archive's bytes.
        uint64 localHeaderOffset = 0;
        uint32 crc32 = 0;
        uint16 flags = 0;
        uint16 method = 0;
    };

    struct ZIPDirectory
    {
        std::vector<ZIPEntry> entries;
        // Null when the directory was read; otherwise why not (a phrase for the log).
        const wchar_t* error = nullptr;
    };

    // Reads the directory of an archive of archiveSize bytes.
    ZIPDirectory ReadZIPDirectory(const ReadAt& read, uint64 archiveSize);

    // Where the member's data starts, after its local header; false when the header is not
    // there or the data would run past the archive.
    bool FindMemberData(const ReadAt& read, uint64 archiveSize, const ZIPEntry& entry, uint64& dataAt);

    // General-purpose flags.
    constexpr uint16 EncryptedFlag = 0x0001;
    constexpr uint16 StrongEncryptionFlag = 0x0040;
    constexpr uint16 UTF8NameFlag = 0x0800;
}
