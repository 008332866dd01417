#include "engine/foundation/zip/ZIPDirectory.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

namespace zarn::zip
{
    namespace
    {
        constexpr uint32 EndSignature = 0x06054B50;
        constexpr uint32 Zip64EndSignature = 0x06064B50;
        constexpr uint32 Zip64LocatorSignature = 0x07064B50;
        constexpr uint32 CentralSignature = 0x02014B50;
        constexpr uint32 LocalSignature = 0x04034B50;
        constexpr std::size_t EndSize = 22;
        constexpr std::size_t Zip64EndSize = 56;
        constexpr std::size_t Zip64LocatorSize = 20;
        constexpr std::size_t CentralSize = 46;
        constexpr std::size_t LocalHeaderSize = 30;
        // An end record is followed by a comment of at most this many bytes.
        constexpr std::size_t MaxCommentSize = 0xFFFF;
        constexpr uint16 Zip64ExtraId = 0x0001;
        constexpr uint32 Unknown32 = 0xFFFFFFFF;

        uint64 LE(const uint8* p, int bytes)
        {
            uint64 value = 0;
            for (int i = bytes - 1; i >= 0; --i)
                value = (value << 8) | p[i];
            return value;
        }

        // The end of central directory record.
        struct EndRecord
        {
            uint64 position = 0; // of the record that gives the directory's size and offset
            uint64 entries = 0;
            uint64 directorySize = 0;
            uint64 directoryOffset = 0;
            bool multiDisk = false;
            bool zip64 = false;
        };

        // An end record among the last tailSize bytes (fewer when the archive is smaller).
        bool FindEndRecordIn(const ReadAt& read, uint64 archiveSize, std::size_t tailSize, EndRecord& end)
        {
            tailSize = static_cast<std::size_t>(std::min<uint64>(archiveSize, tailSize));
            const uint64 tailStart = archiveSize - tailSize;
            std::vector<uint8> tail(tailSize);
            if (read(tailStart, tail.data(), tailSize) != tailSize)
                return false;
            for (std::size_t at = tailSize - EndSize + 1; at-- > 0;)
            {
                const uint8* p = tail.data() + at;
                if (LE(p, 4) != EndSignature || at + EndSize + LE(p + 20, 2) > tailSize)
                    continue;
                end.position = tailStart + at;
                end.multiDisk = LE(p + 4, 2) != 0 || LE(p + 6, 2) != 0 || LE(p + 8, 2) != LE(p + 10, 2);
                end.entries = LE(p + 10, 2);
                end.directorySize = LE(p + 12, 4);
                end.directoryOffset = LE(p + 16, 4);
                return true;
            }
            return false;
        }

        // The last end record of the archive's tail whose comment fits in the archive: first
        // where one without a comment stands, then in the whole tail a comment may take.
        bool FindEndRecord(const ReadAt& read, uint64 archiveSize, EndRecord& end)
        {
            if (archiveSize < EndSize)
                return false;
            return FindEndRecordIn(read, archiveSize, EndSize, end)
                || (archiveSize > EndSize && FindEndRecordIn(read, archiveSize, EndSize + MaxCommentSize, end));
        }

        // The zip64 end record that stands, with its locator, right before the end record (where
        // the tools write it, whatever offset the locator states for a prefixed archive).
        void ReadZip64EndRecord(const ReadAt& read, EndRecord& end)
        {
            if (end.position < Zip64LocatorSize + Zip64EndSize)
                return;
            uint8 locator[Zip64LocatorSize];
            const uint64 locatorAt = end.position - Zip64LocatorSize;
            if (read(locatorAt, locator, sizeof locator) != sizeof locator || LE(locator, 4) != Zip64LocatorSignature)
                return;
            uint8 record[Zip64EndSize];
            const uint64 recordAt = locatorAt - Zip64EndSize;
            if (read(recordAt, record, sizeof record) != sizeof record || LE(record, 4) != Zip64EndSignature)
                return;
            end.zip64 = true;
            end.position = recordAt;
            end.multiDisk = end.multiDisk || LE(record + 16, 4) != 0 || LE(record + 20, 4) != 0 || LE(locator + 16, 4) > 1;
            end.entries = LE(record + 32, 8);
            end.directorySize = LE(record + 40, 8);
            end.directoryOffset = LE(record + 48, 8);
        }

        // Applies a zip64 extra field: each value its 32-bit field leaves unknown, in order.
        void ApplyZip64Extra(const uint8* extra, std::size_t size, ZIPEntry& entry)
        {
            std::size_t at = 0;
            while (at + 4 <= size)
            {
                const uint16 id = static_cast<uint16>(LE(extra + at, 2));
                const std::size_t length = static_cast<std::size_t>(LE(extra + at + 2, 2));
                const uint8* field = extra + at + 4;
                at += 4 + length;
                if (at > size)
                    return;
                if (id != Zip64ExtraId)
                    continue;
                std::size_t used = 0;
                for (uint64* value : { &entry.uncompressedSize, &entry.compressedSize, &entry.localHeaderOffset })
                {
                    if (*value != Unknown32)
                        continue;
                    if (used + 8 > length)
                        return;
                    *value = LE(field + used, 8);
                    used += 8;
                }
                return;
            }
        }

        // The entries of the directory's bytes; false when a record is cut or not a record.
        bool ParseEntries(const std::vector<uint8>& bytes, uint64 prefix, std::vector<ZIPEntry>& entries)
        {
            std::size_t at = 0;
            while (at < bytes.size())
            {
                if (at + CentralSize > bytes.size() || LE(bytes.data() + at, 4) != CentralSignature)
                    return false;
                const uint8* p = bytes.data() + at;
                const std::size_t nameSize = static_cast<std::size_t>(LE(p + 28, 2));
                const std::size_t extraSize = static_cast<std::size_t>(LE(p + 30, 2));
                const std::size_t commentSize = static_cast<std::size_t>(LE(p + 32, 2));
                if (at + CentralSize + nameSize + extraSize + commentSize > bytes.size())
                    return false;
                ZIPEntry entry;
                entry.flags = static_cast<uint16>(LE(p + 8, 2));
                entry.method = static_cast<uint16>(LE(p + 10, 2));
                entry.crc32 = static_cast<uint32>(LE(p + 16, 4));
                entry.compressedSize = LE(p + 20, 4);
                entry.uncompressedSize = LE(p + 24, 4);
                entry.localHeaderOffset = LE(p + 42, 4);
                entry.name.assign(reinterpret_cast<const char*>(p + CentralSize), nameSize);
                ApplyZip64Extra(p + CentralSize + nameSize, extraSize, entry);
                entry.localHeaderOffset += prefix;
                entries.push_back(std::move(entry));
                at += CentralSize + nameSize + extraSize + commentSize;
            }
            return true;
        }
    }

    ZIPDirectory ReadZIPDirectory(const ReadAt& read, uint64 archiveSize)
    {
        ZIPDirectory directory;
        EndRecord end;
        if (!FindEndRecord(read, archiveSize, end))
        {
            directory.error = L"ZIP の終端レコードが見つかりません (ZIP アーカイブではないか、末尾が欠けています)";
            return directory;
        }
        ReadZip64EndRecord(read, end);
        if (end.multiDisk)
        {
            directory.error = L"複数のディスクに分かれたアーカイブには対応していません";
            return directory;
        }
        if (end.directorySize > end.position || end.directorySize > SIZE_MAX)
        {
            directory.error = L"中央ディレクトリの大きさがアーカイブに収まりません";
            return directory;
        }
        // The directory ends where the end record starts. The bytes before it that its offset
        // does not count are a prefix (a program the archive was appended to); an offset left
        // unknown without a zip64 record (Info-ZIP streaming with -fz) is taken from there.
        const uint64 directoryAt = end.position - end.directorySize;
        uint64 prefix = 0;
        const bool offsetUnknown = !end.zip64 && end.directoryOffset == Unknown32;
        if (!offsetUnknown && end.directoryOffset <= directoryAt)
            prefix = directoryAt - end.directoryOffset;
        else if (!offsetUnknown)
        {
            directory.error = L"中央ディレクトリの位置が壊れています";
            return directory;
        }
        std::vector<uint8> bytes;
        try
        {
            bytes.resize(static_cast<std::size_t>(end.directorySize));
        }
        catch (const std::bad_alloc&)
        {
            directory.error = L"中央ディレクトリを読むメモリが足りません";
            return directory;
        }
        if (!bytes.empty() && read(directoryAt, bytes.data(), bytes.size()) != bytes.size())
        {
            directory.error = L"中央ディレクトリを読み込めません";
            return directory;
        }
        std::vector<ZIPEntry> entries;
        if (!ParseEntries(bytes, prefix, entries)
            || (end.zip64 ? entries.size() != end.entries : (entries.size() & 0xFFFF) != end.entries))
        {
            directory.error = L"中央ディレクトリが壊れています";
            return directory;
        }
        directory.entries = std::move(entries);
        return directory;
    }

    bool FindMemberData(const ReadAt& read, uint64 archiveSize, const ZIPEntry& entry, uint64& dataAt)
    {
        uint8 header[LocalHeaderSize];
        if (entry.localHeaderOffset > archiveSize || read(entry.localHeaderOffset, header, sizeof header) != sizeof header
            || LE(header, 4) != LocalSignature)
        {
            return false;
        }
        dataAt = entry.localHeaderOffset + LocalHeaderSize + LE(header + 26, 2) + LE(header + 28, 2);
        return dataAt <= archiveSize && entry.compressedSize <= archiveSize - dataAt;
    }
}
