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

namespace zarn
{
    namespace
    {
        // The size of the buffer member names are read into.
        constexpr mz_uint NameBufferSize = 512;

        // General-purpose flag bit 11: the member's name is UTF-8.
        constexpr mz_uint16 UTF8NameFlag = 0x0800;

        // Deflate expands at most about 1032 times; a member that claims more is damaged.
        constexpr uint64 MaxDeflateRatio = 1032;

        // The largest member a reader inflates into memory; the engine's largest (a typeface)
        // is a few megabytes.
        constexpr uint64 MaxMemberBytes = uint64{256} << 20;

        // ZIP compression methods: the two miniz inflates.
        constexpr mz_uint16 MethodStored = 0;
        constexpr mz_uint16 MethodDeflated = 8;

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

        void LogRefusedSize(const mz_zip_archive_file_stat& stat)
        {
            Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", stat.m_file_index, L" の展開後のサイズ (", stat.m_uncomp_size,
                                       L" バイト、圧縮時 ", stat.m_comp_size, L" バイト) は壊れているため、展開しませんでした。"));
        }

        void LogUnknownMethod(const mz_zip_archive_file_stat& stat)
        {
            Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", stat.m_file_index, L" の圧縮方式 ", stat.m_method,
                                       L" には対応していないため、展開しませんでした。"));
        }

        void LogDamaged(const mz_zip_archive_file_stat& stat)
        {
            Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", stat.m_file_index,
                                       L" は壊れている (CRC が合わないか、圧縮データが正しくない) ため、展開しませんでした。"));
        }

        // Whether the sizes the directory states for a member can be true of an archive of
        // archiveSize bytes: what is allocated for the member is bounded by them.
        bool IsPlausibleMemberSize(const mz_zip_archive_file_stat& stat, uint64 archiveSize)
        {
            if (stat.m_comp_size > archiveSize || stat.m_uncomp_size > MaxMemberBytes)
            {
                return false;
            }
            if (stat.m_method == MethodStored)
            {
                return stat.m_uncomp_size == stat.m_comp_size;
            }
            return stat.m_uncomp_size <= (stat.m_comp_size + 1) * MaxDeflateRatio;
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
            if (memory.empty() || !mz_zip_reader_init_mem(&archive, memory.data(), memory.size(), 0))
            {
                close();
                return false;
            }
            return finishOpening(sourcePath);
        }

        // Keeps the reader and lets miniz read through it what it needs: the central directory
        // now, a member's bytes when that member is inflated.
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
            archive.m_pRead = &CZIPReader::ReadSource;
            archive.m_pIO_opaque = this;
            if (!mz_zip_reader_init(&archive, static_cast<mz_uint64>(length), 0))
            {
                close();
                return false;
            }
            return finishOpening(sourcePath);
        }

        void close()
        {
            if (opened)
            {
                mz_zip_reader_end(&archive);
            }
            std::memset(&archive, 0, sizeof(archive));
            std::vector<uint8>().swap(memory);
            source.reset();
            sourceStart = 0;
            names.clear();
            path.clear();
            opened = false;
        }

        // The whole member in memory; miniz checks its CRC while inflating.
        ByteArray inflate(uint32 index)
        {
            if (!opened || index >= names.size())
            {
                return ByteArray();
            }
            mz_zip_archive_file_stat stat;
            if (!mz_zip_reader_file_stat(&archive, index, &stat))
            {
                return ByteArray();
            }
            if (stat.m_method != MethodStored && stat.m_method != MethodDeflated)
            {
                LogUnknownMethod(stat);
                return ByteArray();
            }
            if (!IsPlausibleMemberSize(stat, archive.m_archive_size))
            {
                LogRefusedSize(stat);
                return ByteArray();
            }
            if (stat.m_uncomp_size == 0)
            {
                return inflateEmpty(stat) ? ByteArray(std::vector<uint8>()) : ByteArray();
            }
            std::vector<uint8> bytes;
            try
            {
                bytes.resize(static_cast<std::size_t>(stat.m_uncomp_size));
            }
            catch (const std::bad_alloc&)
            {
                Log(LogLevel::Fail, Format(L"ZIPReader: メンバー ", index, L" を展開するメモリが足りません。"));
                return ByteArray();
            }
            if (!mz_zip_reader_extract_to_mem(&archive, index, bytes.data(), bytes.size(), 0))
            {
                LogDamaged(stat);
                return ByteArray();
            }
            return ByteArray(std::move(bytes));
        }

        // A member that inflates to nothing: miniz answers success for one of no compressed
        // bytes without a look at its CRC, so the CRC of nothing (0) is checked here; compressed
        // bytes must inflate to nothing.
        bool inflateEmpty(const mz_zip_archive_file_stat& stat)
        {
            uint8 scratch = 0;
            if (stat.m_crc32 != 0
                || (stat.m_comp_size > 0 && !mz_zip_reader_extract_to_mem(&archive, stat.m_file_index, &scratch, 1, 0)))
            {
                LogDamaged(stat);
                return false;
            }
            return true;
        }

        mz_zip_archive archive{};
        std::vector<String> names;
        String path;
        std::vector<uint8> memory;
        // The reader miniz reads through when the archive is not held in memory.
        std::shared_ptr<IReader> source;
        int64 sourceStart = 0;
        bool opened = false;

    private:
        bool finishOpening(const String& sourcePath)
        {
            const mz_uint count = mz_zip_reader_get_num_files(&archive);
            names.reserve(count);
            for (mz_uint i = 0; i < count; ++i)
            {
                names.push_back(readName(i));
            }
            path = sourcePath;
            opened = true;
            return true;
        }

        static size_t ReadSource(void* opaque, mz_uint64 offset, void* buffer, size_t count)
        {
            const CZIPReader* self = static_cast<const CZIPReader*>(opaque);
            if (!self->source || offset > static_cast<mz_uint64>(INT64_MAX - self->sourceStart))
            {
                return 0;
            }
            const int64 read = self->source->read(buffer, self->sourceStart + static_cast<int64>(offset), static_cast<int64>(count));
            return read > 0 ? static_cast<size_t>(read) : 0;
        }

        String readName(mz_uint index)
        {
            char buffer[NameBufferSize] = {};
            mz_zip_reader_get_filename(&archive, index, buffer, NameBufferSize);
            mz_zip_archive_file_stat stat;
            const bool utf8 = mz_zip_reader_file_stat(&archive, index, &stat) && (stat.m_bit_flag & UTF8NameFlag);
            const std::string bytes(buffer);
            return utf8 ? FromUTF8(bytes) : Widen(bytes);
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
        mz_zip_archive_file_stat stat;
        if (!pImpl->opened || index >= pImpl->names.size() || !mz_zip_reader_file_stat(&pImpl->archive, index, &stat))
        {
            return 0;
        }
        return stat.m_uncomp_size;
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
