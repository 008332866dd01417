/*
 * Reads the directory of a ZRAF archive into a hash map from member name to size and offset, and
 * hands out readers over single members. Each FileArchive forwards its calls to a CFileArchive
 * held through a shared pointer, so copies of an archive share one index and one reader. The
 * constructors that take a source run open, which checks the header and walks the directory
 * through readDirectory; load and list then answer from that index. No member bytes are read along
 * the way.
 */
#include "engine/foundation/FileArchive.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue lines.
        constexpr uint32 MessageHeaderRead = 33;
        constexpr uint32 MessageHeaderFormat = 34;
        constexpr uint32 MessageHeaderVersion = 35;
        constexpr uint32 MessageIndexRead = 36;
        constexpr uint32 MessageNameRead = 37;
        constexpr uint32 MessageMemberMissing = 38;

        constexpr int64 HeaderSize = 24;
        constexpr int64 EntrySize = 24;
        constexpr uint32 MaxNameLength = 4096;

        uint32 ReadUInt32(const uint8* bytes)
        {
            // Stored numbers are little-endian: the bytes 01 02 00 00 give 0x0201, which is 513.
            // Each byte is widened before its shift, because a plain uint8 would be promoted to a
            // signed int and a large top byte would reach the sign bit.
            return uint32{bytes[0]} | (uint32{bytes[1]} << 8) | (uint32{bytes[2]} << 16) | (uint32{bytes[3]} << 24);
        }

        // A stored 64-bit count as a non-negative int64 (anything larger is past every end anyway).
        int64 ReadCount64(const uint8* bytes)
        {
            const uint64 value = ReadUInt32(bytes) | (uint64{ReadUInt32(bytes + 4)} << 32);
            return static_cast<int64>(std::min<uint64>(value, INT64_MAX));
        }
    }

    class FileArchive::CFileArchive
    {
    public:
        // The old state goes first, so a failed call leaves the archive closed even if it was open
        // before. Reader and flag are set only once the whole directory was accepted; load relies
        // on this when it uses m_reader after testing m_opened alone.
        bool open(std::shared_ptr<IReader> reader)
        {
            m_reader.reset();
            m_index.clear();
            m_opened = false;
            if (!reader || !reader->isOpened())
            {
                return false;
            }
            if (!readDirectory(*reader))
            {
                // A directory that breaks off midway has already added entries. They are dropped
                // so that list gives nothing for a closed archive.
                m_index.clear();
                return false;
            }
            m_reader = std::move(reader);
            m_opened = true;
            return true;
        }

        bool isOpened() const { return m_opened; }

        ArchivedFileReader load(const String& path) const
        {
            if (!m_opened)
            {
                return ArchivedFileReader();
            }
            // Only the requested path is lowered here; the index holds the names exactly as
            // stored.
            const auto it = m_index.find(path.lowercased());
            if (it == m_index.end())
            {
                LogByIndex(LogLevel::Fail, MessageMemberMissing, path);
                return ArchivedFileReader();
            }
            const int64 archiveSize = m_reader->size();
            // Offset and size come unchecked from the directory and are cut to the archive here.
            // In an archive of 1000 bytes, offset 900 with size 300 gives 100 bytes from 900, and
            // offset 5000 gives 0 bytes from 1000.
            const int64 base = std::min(it->second.offset, archiveSize);
            const int64 size = std::min(it->second.size, archiveSize - base);
            return ArchivedFileReader(m_reader, base, size);
        }

        std::vector<String> list() const
        {
            std::vector<String> names;
            names.reserve(m_index.size());
            for (const auto& [name, entry] : m_index)
            {
                names.push_back(name);
            }
            // The hash map yields its names in no fixed order.
            std::sort(names.begin(), names.end());
            return names;
        }

    private:
        // Reads header and directory into the index. Every count read from the archive is
        // checked against the bytes that remain before anything is allocated or read.
        bool readDirectory(IReader& reader)
        {
            uint8 header[HeaderSize];
            if (!reader.setPos(0) || reader.read(header, HeaderSize) < HeaderSize)
            {
                LogByIndex(LogLevel::Fail, MessageHeaderRead);
                return false;
            }
            if (std::memcmp(header, "ZRAF", 4) != 0)
            {
                LogByIndex(LogLevel::Fail, MessageHeaderFormat);
                return false;
            }
            if (ReadUInt32(header + 4) != 0)
            {
                LogByIndex(LogLevel::Fail, MessageHeaderVersion);
                return false;
            }

            const int64 archiveSize = reader.size();
            const uint32 count = ReadUInt32(header + 8);
            int64 pos = HeaderSize;
            // Dividing the remaining bytes avoids a product of an unchecked count. An archive of
            // 100 bytes has 76 after the header, room for 3 entries, so a count of 4 is refused
            // before the reserve below.
            if (count > (archiveSize - pos) / EntrySize)
            {
                LogByIndex(LogLevel::Fail, MessageIndexRead);
                return false;
            }
            m_index.reserve(count);

            for (uint32 i = 0; i < count; ++i)
            {
                uint8 entry[EntrySize];
                if (reader.read(entry, pos, EntrySize) < EntrySize)
                {
                    LogByIndex(LogLevel::Fail, MessageIndexRead);
                    return false;
                }
                pos += EntrySize;

                const uint32 nameLength = ReadUInt32(entry + 4);
                // The length counts UTF-16 units of two bytes each, widened first so that doubling
                // cannot overflow.
                const int64 nameBytes = 2 * int64{nameLength};
                if (nameLength > MaxNameLength || nameBytes > archiveSize - pos)
                {
                    LogByIndex(LogLevel::Fail, MessageNameRead);
                    return false;
                }
                // The target is little-endian: the stored UTF-16LE units are the String's units.
                String name(nameLength, L'\0');
                if (nameBytes > 0 && reader.read(name.data(), pos, nameBytes) != nameBytes)
                {
                    LogByIndex(LogLevel::Fail, MessageNameRead);
                    return false;
                }
                // The next entry starts right after this name, so entries lie at varying distances
                // and can only be found by walking them in order.
                pos += nameBytes;

                // A repeated name keeps its first entry.
                m_index.try_emplace(std::move(name), ArchiveEntry{ReadCount64(entry + 8), ReadCount64(entry + 16)});
            }
            return true;
        }

        std::shared_ptr<IReader> m_reader;
        std::unordered_map<String, ArchiveEntry> m_index;
        bool m_opened = false;
    };

    FileArchive::FileArchive() : pImpl(std::make_shared<CFileArchive>()) {}

    FileArchive::FileArchive(const String& path) : pImpl(std::make_shared<CFileArchive>())
    {
        // The result of open is not passed on; callers learn it from isOpened.
        pImpl->open(std::make_shared<BinaryReader>(path));
    }

    FileArchive::FileArchive(std::shared_ptr<IReader> reader) : pImpl(std::make_shared<CFileArchive>())
    {
        pImpl->open(std::move(reader));
    }

    bool FileArchive::isOpened() const { return pImpl->isOpened(); }
    ArchivedFileReader FileArchive::load(const String& path) const { return pImpl->load(path); }
    std::vector<String> FileArchive::list() const { return pImpl->list(); }
}
