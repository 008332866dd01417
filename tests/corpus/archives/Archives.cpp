// The archives of the outside-files suite read by the engine's ZIP reader: the archive opened
// from its path, every member extracted into memory, then (for archives of up to 1000 members)
// every member written by extract into <name>.one\ and the whole archive by extractAll into
// <name>.all\. <name>.members.tsv holds one line a member: index, "ok" or "failed" (or "dir"),
// the bytes extracted, their CRC-32 (hex), whether extract returned true, and the name as UTF-8.
// <name>.open.txt holds "opened" or "refused", the ANSI code page, and what extractAll returned.
// Before the open a line "@open" goes to the log observer, after each member's extraction into
// memory "@member <index>" (for archives of up to 5000 members; after a failed member always),
// after each extract "@extract <index>" and after extractAll "@all", so that the judge can tell
// which call logged what.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <miniz.h>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/foundation/zip/ZIPReader.hpp"
#include "tests/corpus/CorpusProgram.hpp"

namespace zarn::corpus
{
    namespace
    {
        constexpr uint32 MostMembersWritten = 1000;

        void Mark(const std::string& marker)
        {
            NotifyLogObserver(LogLevel::Warning, NoCatalogueIndex, FromUTF8(marker));
        }
    }

    Outcome DecodeEntry(const Entry& entry, const String& file, const String& outFolder)
    {
        Mark("@open");
        ZIPReader zip(file);
        bool whole = zip.isOpened();
        const uint32 count = zip.isOpened() ? zip.size() : 0;
        std::vector<std::string> lines(count);
        for (uint32 i = 0; i < count; ++i)
        {
            const String& name = zip.names()[i];
            const bool directory = !name.empty() && name.back() == L'/';
            const ByteArray bytes = directory ? ByteArray() : zip.extractToMemory(i);
            const bool ok = directory || bytes.isOpened();
            whole = whole && ok;
            const std::size_t size = ok && !directory ? static_cast<std::size_t>(bytes.size()) : 0;
            char crc[16];
            const uint32_t sum = size ? static_cast<uint32_t>(mz_crc32(MZ_CRC32_INIT, bytes.data(), size)) : 0u;
            std::snprintf(crc, sizeof(crc), "%08x", sum);
            lines[i] = std::to_string(i) + "\t" + (directory ? "dir" : ok ? "ok" : "failed") + "\t" +
                       std::to_string(size) + "\t" + crc;
            if (!ok || count <= 5000)
            {
                Mark("@member " + std::to_string(i));
            }
        }
        const String out = outFolder + L"\\" + FromUTF8(entry.name);
        std::string all = "-";
        if (zip.isOpened() && count <= MostMembersWritten)
        {
            for (uint32 i = 0; i < count; ++i)
            {
                lines[i] += zip.extract(i, out + L".one") ? "\t1" : "\t0";
                Mark("@extract " + std::to_string(i));
            }
            all = zip.extractAll(out + L".all") ? "1" : "0";
            Mark("@all");
        }
        std::string report;
        for (uint32 i = 0; i < count; ++i)
        {
            if (count > MostMembersWritten)
            {
                lines[i] += "\t-";
            }
            report += lines[i] + "\t" + ToUTF8(zip.names()[i]) + "\n";
        }
        const std::string opened = std::string(zip.isOpened() ? "opened" : "refused") + "\n" +
                                   std::to_string(::GetACP()) + "\n" + all + "\n";
        WriteWholeFile(out + L".open.txt", opened.data(), opened.size());
        WriteWholeFile(out + L".members.tsv", report.data(), report.size());
        return whole ? Outcome::Ok : Outcome::Refused;
    }
}
