#pragma once
// Shared pieces of the file, stream and archive tests: the log capture, a
// scratch folder, file access that does not go through the engine, and the
// contents of the embedded fixtures (made by make-stream-fixtures.py; keep
// both in step).

#include <process.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine/foundation/Log.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // Texts in failure messages (`EXPECT_... << path`), as UTF-8.
    inline std::ostream& operator<<(std::ostream& os, const String& text)
    {
        return os << ToUTF8(text.data(), text.size());
    }
}

namespace zarn::test
{
    using Bytes = std::vector<uint8>;

    // Records every log line while it lives.
    class LogCapture
    {
    public:
        struct Entry
        {
            LogLevel level;
            uint32 index;
            String text;
        };

        LogCapture() { SetLogObserver(&LogCapture::observe, this); }
        ~LogCapture() { SetLogObserver(nullptr, nullptr); }
        LogCapture(const LogCapture&) = delete;
        LogCapture& operator=(const LogCapture&) = delete;

        // The catalogue indices logged, in order.
        std::vector<uint32> indices() const
        {
            std::vector<uint32> result;
            for (const Entry& entry : entries)
            {
                if (entry.index != NoCatalogueIndex)
                {
                    result.push_back(entry.index);
                }
            }
            return result;
        }

        void clear() { entries.clear(); }

        std::vector<Entry> entries;

    private:
        static void observe(void* context, LogLevel level, uint32 index, const String& text)
        {
            static_cast<LogCapture*>(context)->entries.push_back({level, index, text});
        }
    };

    // A fresh folder under the temporary directory, deleted with everything in it.
    class TempFolder
    {
    public:
        TempFolder()
        {
            static std::atomic<uint32> counter{0};
            m_path = std::filesystem::temp_directory_path() /
                     (L"zarnet-test-" + std::to_wstring(::_getpid()) + L"-" + std::to_wstring(counter++));
            std::filesystem::remove_all(m_path);
            std::filesystem::create_directories(m_path);
        }

        ~TempFolder()
        {
            std::error_code error;
            std::filesystem::remove_all(m_path, error);
        }

        TempFolder(const TempFolder&) = delete;
        TempFolder& operator=(const TempFolder&) = delete;

        // The folder itself, with "/" separators and a final "/".
        String path() const { return String(m_path.generic_wstring()) + L"/"; }

        // A path inside the folder.
        String path(const wchar_t* name) const { return path() + name; }

    private:
        std::filesystem::path m_path;
    };

    inline std::filesystem::path NativePath(const String& path)
    {
        return std::filesystem::path(static_cast<const std::wstring&>(path));
    }

    inline void WriteFileBytes(const String& path, const Bytes& bytes)
    {
        std::ofstream file(NativePath(path), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    inline Bytes ReadFileBytes(const String& path)
    {
        std::ifstream file(NativePath(path), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // The size on disk, asked without opening the file.
    inline int64 DiskSize(const String& path)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(NativePath(path), error);
        return error ? -1 : static_cast<int64>(size);
    }

    inline Bytes ToBytes(const std::string& text)
    {
        return Bytes(text.begin(), text.end());
    }

    // The fixture archive, FILE 30100, and the UTF-16 text resource "A" CR LF "B", FILE 30101.
    inline const wchar_t* const ArchiveResource = L"/30100";
    inline const wchar_t* const TextResource = L"/30101";

    // A number in the test range that no fixture uses.
    inline const wchar_t* const MissingResource = L"/30199";

    // The archive's members as stored, in directory order.
    inline const std::vector<String>& ArchiveNames()
    {
        static const std::vector<String> names = {
            L"assets/badend/badend01.dat",    L"assets/text/diary-sjis.txt", L"assets/text/diary-utf16le.txt",
            L"assets/text/diary-utf8.txt",    L"empty.txt",                  L"engine_textures/large.dat",
        };
        return names;
    }

    // The lines of the diary texts.
    inline const std::vector<String>& DiaryLines()
    {
        static const std::vector<String> lines = {L"七日目の日記", L"窓の外は雨だった。", L"ﾗｼﾞｵ ABC 123"};
        return lines;
    }

    // The diary as Shift-JIS bytes, every line ended by CR LF.
    inline Bytes DiaryShiftJIS()
    {
        return {0x8e, 0xb5, 0x93, 0xfa, 0x96, 0xda, 0x82, 0xcc, 0x93, 0xfa, 0x8b, 0x4c, 0x0d, 0x0a, 0x91, 0x8b,
                0x82, 0xcc, 0x8a, 0x4f, 0x82, 0xcd, 0x89, 0x4a, 0x82, 0xbe, 0x82, 0xc1, 0x82, 0xbd, 0x81, 0x42,
                0x0d, 0x0a, 0xd7, 0xbc, 0xde, 0xb5, 0x20, 0x41, 0x42, 0x43, 0x20, 0x31, 0x32, 0x33, 0x0d, 0x0a};
    }

    // The diary as UTF-8 without a byte-order mark.
    inline Bytes DiaryUTF8()
    {
        const char8_t text[] = u8"七日目の日記\r\n窓の外は雨だった。\r\nﾗｼﾞｵ ABC 123\r\n";
        return Bytes(text, text + sizeof(text) - 1);
    }

    // The diary as UTF-16 code units in either byte order, without a byte-order mark.
    inline Bytes DiaryUTF16(bool bigEndian)
    {
        const std::wstring text = L"七日目の日記\r\n窓の外は雨だった。\r\nﾗｼﾞｵ ABC 123\r\n";
        Bytes bytes;
        for (const wchar_t unit : text)
        {
            const uint8 low = static_cast<uint8>(unit & 0xFF);
            const uint8 high = static_cast<uint8>(unit >> 8);
            bytes.push_back(bigEndian ? high : low);
            bytes.push_back(bigEndian ? low : high);
        }
        return bytes;
    }

    // The bytes of "assets/badend/badend01.dat" (150) and "engine_textures/large.dat" (70,000).
    inline Bytes BadEndBytes()
    {
        Bytes bytes(150);
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            bytes[i] = static_cast<uint8>(i * 7 + 3);
        }
        return bytes;
    }

    inline Bytes LargeBytes()
    {
        Bytes bytes(70000);
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            bytes[i] = static_cast<uint8>(i * 13 + (i >> 8));
        }
        return bytes;
    }
}
