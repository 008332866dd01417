#pragma once
// Reads ZIP archives from a file, a resource path or an IReader and extracts their members.
// An archive opened from a path is read where it lies: opening reads the central directory
// only, and a member's bytes are read when it is extracted. Members are inflated into memory and
// written whole through WriteFileReplacing, so an interrupted extraction never leaves a
// truncated file under the final name. Member names that are absolute or climb
// out of the target folder ("..") are refused. Copies share one archive; it closes when the
// last copy goes.

#include <memory>
#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class ZIPReader
    {
    public:
        // Closed.
        ZIPReader();

        // Opens path at once: a resource path ("/64600") or a file.
        explicit ZIPReader(const String& path);

        // Closes what was open and reads the reader's content from its position to its end.
        bool open(const std::shared_ptr<IReader>& reader);

        // Like open, but copies nothing: the archive runs from the reader's position to its end,
        // the reader is kept, and only what is needed is read from it (at offsets, so the
        // reader's position does not matter afterwards).
        bool openInPlace(const std::shared_ptr<IReader>& reader);

        bool isOpened() const;

        void close();

        // The number of members, in central-directory order.
        uint32 size() const;

        // The member names in central-directory order (UTF-8 when the archive flags them or when
        // they are well-formed UTF-8, the ANSI code page otherwise); directory members end in "/".
        const std::vector<String>& names() const;

        // The path given at opening, or "(ByteArray)" when opened from a reader; "" when closed.
        const String& path() const;

        // The inflated size of member index; 0 for a closed archive or an index out of range.
        uint64 uncompressedSize(uint32 index) const;

        // The inflated bytes of member index; an empty, unopened array on failure (logged), and
        // for a member over 256 MiB.
        ByteArray extractToMemory(uint32 index) const;

        // Writes member index into targetDirectory under fileName, or under its own name when
        // fileName is empty. A directory member creates the folder. False when closed, for an
        // index out of range, a refused name, or when the bytes did not all reach the file.
        bool extract(uint32 index, const String& targetDirectory, const String& fileName = String());

        // Extracts every member into targetDirectory (the current directory when empty), creating
        // it. True only when every member was extracted; refused names are skipped and logged.
        bool extractAll(const String& targetDirectory);

    private:
        class CZIPReader;
        std::shared_ptr<CZIPReader> pImpl;
    };

    // Whether a member name may be written below a target folder: relative, no drive, no
    // ".." component, no control characters; both slash kinds count as separators.
    bool IsSafeZIPMemberName(StringView name) noexcept;
}
