#include "engine/foundation/zip/ZIPReader.hpp"

#include <miniz.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/BinaryWriter.hpp"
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

        // Compressed bytes are read from the archive in pieces of this size, and a member streamed
        // to its file is inflated in pieces of OutputChunk.
        constexpr std::size_t InputChunk = 64 * 1024;
        constexpr std::size_t OutputChunk = 1024 * 1024;

        // How reading a member's bytes ended.
        enum class Inflated
        {
            Whole,
            Damaged,
            NotWritten,  // the bytes could not be passed on (a file not written)
        };

        // Takes the member's bytes in order, piece by piece; false stops the reading.
        using ByteSink = std::function<bool(const uint8*, std::size_t)>;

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

        // Whether bytes are UTF-8 as the standard allows it: no overlong forms, no surrogates,
        // nothing above U+10FFFF, no sequence cut short.
        bool IsWellFormedUTF8(const std::string& bytes) noexcept
        {
            for (std::size_t i = 0; i < bytes.size();)
            {
                const uint8 lead = static_cast<uint8>(bytes[i]);
                if (lead < 0x80)
                {
                    ++i;
                    continue;
                }
                std::size_t length = 0;
                uint8 low = 0x80, high = 0xBF;  // the range of the second byte
                if (lead >= 0xC2 && lead <= 0xDF)
                {
                    length = 2;
                }
                else if (lead >= 0xE0 && lead <= 0xEF)
                {
                    length = 3;
                    low = lead == 0xE0 ? 0xA0 : 0x80;
                    high = lead == 0xED ? 0x9F : 0xBF;
                }
                else if (lead >= 0xF0 && lead <= 0xF4)
                {
                    length = 4;
                    low = lead == 0xF0 ? 0x90 : 0x80;
                    high = lead == 0xF4 ? 0x8F : 0xBF;
                }
                else
                {
                    return false;
                }
                if (bytes.size() - i < length)
                {
                    return false;
                }
                for (std::size_t k = 1; k < length; ++k)
                {
                    const uint8 next = static_cast<uint8>(bytes[i + k]);
                    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                    {
                        return false;
                    }
                }
                i += length;
            }
            return true;
        }

        void LogEmptyArchive(const String& path)
        {
            Log(LogLevel::Fail, L"ZIPReader: \"" + path + L"\" を開けません: ファイルが空です。");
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

        void LogNotWritten(uint32 index, const String& path)
        {
            Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", index, L" をファイル \"", path,
                                       L"\" に書き込めなかったため、展開しませんでした。"));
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
                LogEmptyArchive(sourcePath);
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
                LogEmptyArchive(sourcePath);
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
            uint64 dataAt = 0;
            if (!findReadable(index, true, dataAt))
            {
                return ByteArray();
            }
            const ZIPEntry& entry = entries[index];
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
            std::size_t filled = 0;
            const Inflated result = readMember(entry, dataAt, [&](const uint8* piece, std::size_t count) {
                std::memcpy(bytes.data() + filled, piece, count);
                filled += count;
                return true;
            });
            if (result != Inflated::Whole)
            {
                LogDamaged(index);
                return ByteArray();
            }
            return ByteArray(std::move(bytes));
        }

        // Streams member index into the file at path through its part file, which replaces path
        // once every byte is on the disk and the CRC matched: what a member holds is not bounded
        // by memory. False (logged) otherwise, with path as it was and no part file left.
        bool inflateToFile(uint32 index, const String& target)
        {
            uint64 dataAt = 0;
            if (!findReadable(index, false, dataAt))
            {
                return false;
            }
            const String part = PartFilePath(target);
            Inflated result = Inflated::NotWritten;
            {
                // The writer creates the parent folders and logs its own failures.
                BinaryWriter writer(part);
                if (!writer.isOpened())
                {
                    return false;
                }
                result = readMember(entries[index], dataAt, [&](const uint8* piece, std::size_t count) {
                    return writer.write(piece, static_cast<uint32>(count)) == count;
                });
                const bool durable = result == Inflated::Whole && writer.flushToDisk();
                if (!writer.close() || (result == Inflated::Whole && !durable))
                {
                    result = Inflated::NotWritten;
                }
            }
            if (result != Inflated::Whole || FileSystem::FileSize(part) != int64(entries[index].uncompressedSize))
            {
                FileSystem::Remove(part);
                if (result == Inflated::Damaged)
                {
                    LogDamaged(index);
                }
                else
                {
                    LogNotWritten(index, target);
                }
                return false;
            }
            return ReplaceWithPartFile(target);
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
                // Info-ZIP 3.0 writes UTF-8 names without the flag: a name that is well-formed UTF-8
                // is read as UTF-8 (as 7-Zip reads it), any other by the code page.
                const bool utf8 = (entry.flags & zip::UTF8NameFlag) || IsWellFormedUTF8(entry.name);
                names.push_back(utf8 ? FromUTF8(entry.name) : Widen(entry.name));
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

        // Whether member index can be read (not encrypted, a method the reader inflates, sizes
        // the archive can hold, within the cap on a member held in memory when it is to be)
        // and where its data starts; false (logged) otherwise.
        bool findReadable(uint32 index, bool inMemory, uint64& dataAt) const
        {
            if (!opened || index >= entries.size())
            {
                return false;
            }
            const ZIPEntry& entry = entries[index];
            if (entry.flags & (zip::EncryptedFlag | zip::StrongEncryptionFlag))
            {
                LogEncrypted(index);
                return false;
            }
            if (entry.method != MethodStored && entry.method != MethodDeflated)
            {
                LogUnknownMethod(index, entry);
                return false;
            }
            if (inMemory && entry.uncompressedSize > MaxMemberBytes)
            {
                LogOverLimit(index, entry);
                return false;
            }
            if (!IsPlausibleMemberSize(entry, archiveSize))
            {
                LogRefusedSize(index, entry);
                return false;
            }
            if (!zip::FindMemberData(reading(), archiveSize, entry, dataAt))
            {
                LogDamaged(index);
                return false;
            }
            return true;
        }

        // Passes the member's bytes to sink in order and checks that they are as many as the
        // directory states and match its CRC. Nothing is logged here.
        Inflated readMember(const ZIPEntry& entry, uint64 dataAt, const ByteSink& sink) const
        {
            uint32 crc = static_cast<uint32>(MZ_CRC32_INIT);
            const ByteSink checked = [&](const uint8* piece, std::size_t count) {
                crc = static_cast<uint32>(mz_crc32(crc, piece, count));
                return sink(piece, count);
            };
            const Inflated result = entry.method == MethodStored ? copyStored(dataAt, entry.uncompressedSize, checked)
                                                                 : inflateDeflated(dataAt, entry, checked);
            // The CRC of nothing is 0: an empty member is checked as every other.
            if (result == Inflated::Whole && crc != entry.crc32)
            {
                return Inflated::Damaged;
            }
            return result;
        }

        Inflated copyStored(uint64 offset, uint64 size, const ByteSink& sink) const
        {
            std::vector<uint8> buffer(static_cast<std::size_t>(std::min<uint64>(size, OutputChunk)));
            for (uint64 left = size; left > 0;)
            {
                const std::size_t want = static_cast<std::size_t>(std::min<uint64>(left, buffer.size()));
                if (readAt(offset, buffer.data(), want) != want)
                {
                    return Inflated::Damaged;
                }
                if (!sink(buffer.data(), want))
                {
                    return Inflated::NotWritten;
                }
                offset += want;
                left -= want;
            }
            return Inflated::Whole;
        }

        // Inflates the raw deflate stream of the member (compressedSize bytes at offset) with
        // zlib; it must give exactly the member's size. Bad codes, a stream cut short or more
        // bytes than stated make the member damaged.
        Inflated inflateDeflated(uint64 offset, const ZIPEntry& entry, const ByteSink& sink) const
        {
            struct Inflater
            {
                z_stream stream{};
                bool begun = false;
                ~Inflater()
                {
                    if (begun)
                    {
                        inflateEnd(&stream);
                    }
                }
            } inflater;
            z_stream& z = inflater.stream;
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            {
                return Inflated::Damaged;
            }
            inflater.begun = true;
            const uint64 size = entry.uncompressedSize;
            std::vector<uint8> input(static_cast<std::size_t>(std::min<uint64>(entry.compressedSize, InputChunk)));
            // One byte more than the member holds shows a stream that goes on past its size.
            std::vector<uint8> output(static_cast<std::size_t>(std::min<uint64>(size + 1, OutputChunk)));
            uint64 left = entry.compressedSize;
            uint64 produced = 0;
            for (int status = Z_OK; status != Z_STREAM_END;)
            {
                if (z.avail_in == 0 && left > 0)
                {
                    const std::size_t want = static_cast<std::size_t>(std::min<uint64>(left, input.size()));
                    if (readAt(offset, input.data(), want) != want)
                    {
                        return Inflated::Damaged;
                    }
                    offset += want;
                    left -= want;
                    z.next_in = input.data();
                    z.avail_in = static_cast<uInt>(want);
                }
                z.next_out = output.data();
                z.avail_out = static_cast<uInt>(output.size());
                // With the input used up, zlib may still have bytes to give; once it has none
                // and needs more, it says so (Z_BUF_ERROR): the stream is cut short.
                status = ::inflate(&z, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END)
                {
                    return Inflated::Damaged;
                }
                const std::size_t count = output.size() - z.avail_out;
                produced += count;
                if (produced > size)
                {
                    return Inflated::Damaged;
                }
                if (count > 0 && !sink(output.data(), count))
                {
                    return Inflated::NotWritten;
                }
            }
            return produced == size ? Inflated::Whole : Inflated::Damaged;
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
        else if (FileSystem::IsFile(path) && FileSystem::FileSize(path) == 0)
        {
            // The reader opens no empty file.
            LogEmptyArchive(path);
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
            return pImpl->openMemory({}, L"(ByteArray)");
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
        // Members held in memory are written whole; larger ones are streamed to their file.
        if (uncompressedSize(index) > MaxMemberBytes)
        {
            return pImpl->inflateToFile(index, target);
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
