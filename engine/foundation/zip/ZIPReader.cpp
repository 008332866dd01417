#include "engine/foundation/zip/ZIPReader.hpp"

#include <miniz.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/FileReplacing.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/foundation/zip/ZIPDirectory.hpp"

namespace zarn
{
    namespace
    {
        using zip::ZIPEntry;

        // Deflate expands at most about 1032 times; a member that claims more is damaged.
        constexpr uint64 MaxDeflateRatio = 1032;

        // The largest member a reader inflates into memory; the engine's largest (a typeface)
        // is a few megabytes.
        constexpr uint64 MaxMemberBytes = uint64{256} << 20;

        // ZIP compression methods: the two the reader inflates.
        constexpr uint16 MethodStored = 0;
        constexpr uint16 MethodDeflated = 8;

        // Compressed bytes are read from the archive in pieces of this size.
        constexpr std::size_t InputChunk = 64 * 1024;

        bool IsSeparator(wchar_t c) noexcept
        {
            return c == L'/' || c == L'\\';
        }

        String WithFinalSlash(const String& folder)
        {
            if (folder.empty() || IsSeparator(folder.back()))
            {
                return folder;
            }
            return folder + L'/';
        }

        void LogRefusedName(const String& name)
        {
            Log(LogLevel::Fail, L"ZIPReader: メンバー名 \"" + name + L"\" は展開先のフォルダの外を指すため、展開しませんでした。");
        }

        void LogRefusedSize(uint32 index, const ZIPEntry& entry)
        {
            Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", index, L" の展開後のサイズ (", entry.uncompressedSize,
                                       L" バイト、圧縮時 ", entry.compressedSize, L" バイト) は壊れているため、展開しませんでした。"));
        }

        void LogOverLimit(uint32 index, const ZIPEntry& entry)
        {
            Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", index, L" の展開後のサイズ (", entry.uncompressedSize,
                                       L" バイト) は上限の ", MaxMemberBytes, L" バイトを超えるため、展開しませんでした。"));
        }

        void LogUnknownMethod(uint32 index, const ZIPEntry& entry)
        {
            Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", index, L" の圧縮方式 ", entry.method,
                                       L" には対応していないため、展開しませんでした。"));
        }

        void LogEncrypted(uint32 index)
        {
            Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", index, L" は暗号化されているため、展開しませんでした。"));
        }

        void LogDamaged(uint32 index)
        {
            Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", index,
                                       L" は壊れている (CRC が合わないか、圧縮データが正しくない) ため、展開しませんでした。"));
        }

        // Whether the sizes the directory states for a member can be true of an archive of
        // archiveSize bytes: what is allocated for the member is bounded by them.
        bool IsPlausibleMemberSize(const ZIPEntry& entry, uint64 archiveSize)
        {
            if (entry.compressedSize > archiveSize)
            {
                return false;
            }
            if (entry.method == MethodStored)
            {
                return entry.uncompressedSize == entry.compressedSize;
            }
            return entry.uncompressedSize <= (entry.compressedSize + 1) * MaxDeflateRatio;
        }
    }

    class ZIPReader::CZIPReader
    {
    public:
        ~CZIPReader() { close(); }

        bool openMemory(std::vector<uint8>&& bytes, const String& sourcePath)
        {
            close();
            memory = std::move(bytes);
            if (memory.empty())
            {
                return false;
            }
            archiveSize = memory.size();
            return finishOpening(sourcePath);
        }

        // Keeps the reader and reads through it what is needed: the central directory now, a
        // member's bytes when that member is inflated.
        bool openSource(const std::shared_ptr<IReader>& reader, const String& sourcePath)
        {
            close();
            if (!reader || !reader->isOpened())
            {
                return false;
            }
            const int64 start = reader->getPos();
            const int64 length = reader->size() - start;
            if (length <= 0)
            {
                return false;
            }
            source = reader;
            sourceStart = start;
            archiveSize = static_cast<uint64>(length);
            return finishOpening(sourcePath);
        }

        void close()
        {
            std::vector<uint8>().swap(memory);
            std::vector<ZIPEntry>().swap(entries);
            source.reset();
            sourceStart = 0;
            archiveSize = 0;
            names.clear();
            path.clear();
            opened = false;
        }

        // The whole member in memory, its CRC checked.
        ByteArray inflate(uint32 index)
        {
            if (!opened || index >= entries.size())
            {
                return ByteArray();
            }
            const ZIPEntry& entry = entries[index];
            if (entry.flags & (zip::EncryptedFlag | zip::StrongEncryptionFlag))
            {
                LogEncrypted(index);
                return ByteArray();
            }
            if (entry.method != MethodStored && entry.method != MethodDeflated)
            {
                LogUnknownMethod(index, entry);
                return ByteArray();
            }
            if (entry.uncompressedSize > MaxMemberBytes)
            {
                LogOverLimit(index, entry);
                return ByteArray();
            }
            if (!IsPlausibleMemberSize(entry, archiveSize))
            {
                LogRefusedSize(index, entry);
                return ByteArray();
            }
            uint64 dataAt = 0;
            if (!zip::FindMemberData(reading(), archiveSize, entry, dataAt))
            {
                LogDamaged(index);
                return ByteArray();
            }
            std::vector<uint8> bytes;
            try
            {
                bytes.resize(static_cast<std::size_t>(entry.uncompressedSize));
            }
            catch (const std::bad_alloc&)
            {
                Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", index, L" を展開するメモリが足りません。"));
                return ByteArray();
            }
            const bool inflated = entry.method == MethodStored ? readAt(dataAt, bytes.data(), bytes.size()) == bytes.size()
                                                               : inflateInto(dataAt, entry.compressedSize, bytes);
            // The CRC of nothing is 0: an empty member is checked as every other.
            if (!inflated || mz_crc32(MZ_CRC32_INIT, bytes.data(), bytes.size()) != entry.crc32)
            {
                LogDamaged(index);
                return ByteArray();
            }
            return ByteArray(std::move(bytes));
        }

        std::vector<ZIPEntry> entries;
        std::vector<String> names;
        String path;
        std::vector<uint8> memory;
        // The reader the archive is read through when it is not held in memory.
        std::shared_ptr<IReader> source;
        int64 sourceStart = 0;
        uint64 archiveSize = 0;
        bool opened = false;

    private:
        bool finishOpening(const String& sourcePath)
        {
            zip::ZIPDirectory directory = zip::ReadZIPDirectory(reading(), archiveSize);
            if (directory.error)
            {
                Log(LogLevel::Fail, L"ZIPReader: \"" + sourcePath + L"\" を開けません: " + String(directory.error) + L"。");
                close();
                return false;
            }
            entries = std::move(directory.entries);
            names.reserve(entries.size());
            for (const ZIPEntry& entry : entries)
            {
                names.push_back((entry.flags & zip::UTF8NameFlag) ? FromUTF8(entry.name) : Widen(entry.name));
            }
            path = sourcePath;
            opened = true;
            return true;
        }

        // readAt as the directory's functions take it.
        zip::ReadAt reading() const
        {
            return [this](uint64 offset, void* buffer, std::size_t count) { return readAt(offset, buffer, count); };
        }

        std::size_t readAt(uint64 offset, void* buffer, std::size_t count) const
        {
            if (count == 0 || offset >= archiveSize)
            {
                return 0;
            }
            count = static_cast<std::size_t>(std::min<uint64>(count, archiveSize - offset));
            if (!source)
            {
                std::memcpy(buffer, memory.data() + offset, count);
                return count;
            }
            const int64 read = source->read(buffer, sourceStart + static_cast<int64>(offset), static_cast<int64>(count));
            return read > 0 ? static_cast<std::size_t>(read) : 0;
        }

        // Inflates the raw deflate stream of compressedSize bytes at offset into out, which it
        // must fill exactly.
        bool inflateInto(uint64 offset, uint64 compressedSize, std::vector<uint8>& out) const
        {
            tinfl_decompressor inflator;
            tinfl_init(&inflator);
            std::vector<uint8> input(static_cast<std::size_t>(std::min<uint64>(compressedSize, InputChunk)));
            uint64 left = compressedSize;
            std::size_t outAt = 0;
            std::size_t inAt = 0, inEnd = 0;
            for (;;)
            {
                if (inAt == inEnd && left > 0)
                {
                    const std::size_t want = static_cast<std::size_t>(std::min<uint64>(left, input.size()));
                    if (readAt(offset, input.data(), want) != want)
                    {
                        return false;
                    }
                    offset += want;
                    left -= want;
                    inAt = 0;
                    inEnd = want;
                }
                std::size_t inSize = inEnd - inAt;
                std::size_t outSize = out.size() - outAt;
                const mz_uint32 flags = TINFL_FLAG_USING_NON_WRAPPING_OUTPUT_BUF | (left > 0 ? TINFL_FLAG_HAS_MORE_INPUT : 0);
                const tinfl_status status =
                    tinfl_decompress(&inflator, input.data() + inAt, &inSize, out.data(), out.data() + outAt, &outSize, flags);
                inAt += inSize;
                outAt += outSize;
                if (status == TINFL_STATUS_DONE)
                {
                    return outAt == out.size();
                }
                // More output than the directory states, a stream cut short, or bad data.
                if (status != TINFL_STATUS_NEEDS_MORE_INPUT || (inAt == inEnd && left == 0))
                {
                    return false;
                }
            }
        }
    };

    ZIPReader::ZIPReader() : pImpl(std::make_shared<CZIPReader>()) {}

    ZIPReader::ZIPReader(const String& path) : ZIPReader()
    {
        // Read through the engine's reader: no path ever passes through the ANSI code page, and
        // only the central directory is read until a member is extracted.
        auto reader = std::make_shared<BinaryReader>(path);
        if (reader->isOpened())
        {
            pImpl->openSource(reader, path);
        }
    }

    bool ZIPReader::open(const std::shared_ptr<IReader>& reader)
    {
        pImpl->close();
        if (!reader || !reader->isOpened())
        {
            return false;
        }
        const int64 size = reader->size() - reader->getPos();
        if (size <= 0)
        {
            return false;
        }
        std::vector<uint8> memory(static_cast<std::size_t>(size));
        if (reader->read(memory.data(), size) != size)
        {
            return false;
        }
        return pImpl->openMemory(std::move(memory), L"(ByteArray)");
    }

    bool ZIPReader::openInPlace(const std::shared_ptr<IReader>& reader)
    {
        return pImpl->openSource(reader, L"(ByteArray)");
    }

    bool ZIPReader::isOpened() const
    {
        return pImpl->opened;
    }

    void ZIPReader::close()
    {
        pImpl->close();
    }

    uint32 ZIPReader::size() const
    {
        return static_cast<uint32>(pImpl->names.size());
    }

    const std::vector<String>& ZIPReader::names() const
    {
        return pImpl->names;
    }

    const String& ZIPReader::path() const
    {
        return pImpl->path;
    }

    uint64 ZIPReader::uncompressedSize(uint32 index) const
    {
        if (!pImpl->opened || index >= pImpl->entries.size())
        {
            return 0;
        }
        return pImpl->entries[index].uncompressedSize;
    }

    ByteArray ZIPReader::extractToMemory(uint32 index) const
    {
        return pImpl->inflate(index);
    }

    bool ZIPReader::extract(uint32 index, const String& targetDirectory, const String& fileName)
    {
        if (!pImpl->opened || index >= pImpl->names.size() || pImpl->names[index].empty())
        {
            return false;
        }
        const String& name = fileName.empty() ? pImpl->names[index] : fileName;
        if (!IsSafeZIPMemberName(name))
        {
            LogRefusedName(name);
            return false;
        }
        const String target = WithFinalSlash(targetDirectory) + name;
        if (IsSeparator(target.back()))
        {
            return FileSystem::CreateDirectories(target);
        }
        const ByteArray bytes = pImpl->inflate(index);
        if (!bytes.isOpened() || static_cast<uint64>(bytes.size()) != uncompressedSize(index))
        {
            return false;
        }
        return WriteFileReplacing(target, bytes.data(), bytes.size());
    }

    bool ZIPReader::extractAll(const String& targetDirectory)
    {
        if (!pImpl->opened)
        {
            return false;
        }
        String folder;
        if (!targetDirectory.empty())
        {
            FileSystem::CreateParentDirectories(targetDirectory);
            folder = WithFinalSlash(FileSystem::FullPath(targetDirectory));
            if (!FileSystem::Exists(folder) && !FileSystem::CreateDirectories(folder))
            {
                return false;
            }
        }
        bool all = true;
        for (uint32 i = 0; i < size(); ++i)
        {
            all = extract(i, folder) && all;
        }
        return all;
    }

    bool IsSafeZIPMemberName(StringView name) noexcept
    {
        if (name.empty() || IsSeparator(name[0]))
        {
            return false;
        }
        uint32 componentStart = 0;
        for (uint32 i = 0; i <= name.length(); ++i)
        {
            if (i < name.length())
            {
                const wchar_t c = name[i];
                // A colon is a drive ("C:") or an alternate data stream ("a:b").
                if (c < 0x20 || c == 0x7F || c == L':')
                {
                    return false;
                }
                if (!IsSeparator(c))
                {
                    continue;
                }
            }
            const std::wstring_view component = name.view().substr(componentStart, i - componentStart);
            if (component == L"..")
            {
                return false;
            }
            componentStart = i + 1;
        }
        return true;
    }
}
