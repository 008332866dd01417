#include <windows.h>

#include "engine/foundation/zip/ZIPReader.hpp"

#include <miniz.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/BinaryWriter.hpp"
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

        // BinaryWriter takes at most 4 GiB - 1 per call; larger files go in pieces of this size.
        constexpr int64 WriteChunk = 1 << 30;

        // Deflate expands at most about 1032 times; a member that claims more is damaged.
        constexpr uint64 MaxDeflateRatio = 1032;

        // The largest member a reader inflates into memory; the engine's largest (a typeface)
        // is a few megabytes.
        constexpr uint64 MaxMemberBytes = uint64{256} << 20;

        // ZIP compression methods.
        constexpr mz_uint16 MethodStored = 0;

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
            std::memset(&archive, 0, sizeof(archive));
            if (memory.empty() || !mz_zip_reader_init_mem(&archive, memory.data(), memory.size(), 0))
            {
                std::memset(&archive, 0, sizeof(archive));
                memory.clear();
                return false;
            }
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

        void close()
        {
            if (opened)
            {
                mz_zip_reader_end(&archive);
            }
            std::memset(&archive, 0, sizeof(archive));
            std::vector<uint8>().swap(memory);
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
            if (!IsPlausibleMemberSize(stat, memory.size()))
            {
                LogRefusedSize(stat);
                return ByteArray();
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
            if (!bytes.empty() && !mz_zip_reader_extract_to_mem(&archive, index, bytes.data(), bytes.size(), 0))
            {
                return ByteArray();
            }
            return ByteArray(std::move(bytes));
        }

        mz_zip_archive archive{};
        std::vector<String> names;
        String path;
        std::vector<uint8> memory;
        bool opened = false;

    private:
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
        // Files are read into memory like resources: no path ever passes through the ANSI code page.
        BinaryReader reader(path);
        if (!reader.isOpened())
        {
            return;
        }
        ByteArray bytes = reader.readAll();
        if (bytes.size() > 0)
        {
            std::vector<uint8> memory(bytes.data(), bytes.data() + bytes.size());
            pImpl->openMemory(std::move(memory), path);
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

    bool WriteFileReplacing(const String& path, const void* data, int64 size)
    {
        if (path.empty() || size < 0 || (size > 0 && !data))
        {
            return false;
        }
        FileSystem::CreateParentDirectories(path);
        // Named per process, so that two programs filling the same cache never write one file.
        const String temporary = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L".part";
        {
            BinaryWriter writer(temporary);
            if (!writer.isOpened())
            {
                return false;
            }
            const uint8* bytes = static_cast<const uint8*>(data);
            for (int64 done = 0; done < size;)
            {
                const uint32 piece = static_cast<uint32>(std::min(size - done, WriteChunk));
                if (writer.write(bytes + done, piece) != piece)
                {
                    break;
                }
                done += piece;
            }
            if (!writer.close() || FileSystem::FileSize(temporary) != size)
            {
                ::DeleteFileW(temporary.c_str());
                return false;
            }
        }
        if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        {
            ::DeleteFileW(temporary.c_str());
            // Another process may have put the same file in place and still hold it open.
            if (FileSystem::IsFile(path) && FileSystem::FileSize(path) == size)
            {
                return true;
            }
            Log(LogLevel::Fail, L"ZIPReader: ファイル \"" + path + L"\" の書き込みに失敗しました。");
            return false;
        }
        return true;
    }
}
