// The archives of the outside-files suite read by the engine's ZIP reader: the archive opened
// from its path, and every member extracted into memory. <name>.members.tsv holds one line a
// member: index, "ok" or "failed", the bytes extracted, their CRC-32 (hex) and the name. Before
// the open a line "@open" goes to the log observer, and after each member "@member <index>"
// (for archives of up to 5000 members; after a failed member always), so that the judge can tell
// which member logged what.

#include <cstdint>
#include <cstdio>
#include <string>

#include <miniz.h>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/foundation/zip/ZIPReader.hpp"
#include "tests/corpus/CorpusProgram.hpp"

namespace zarn::corpus
{
    Outcome DecodeEntry(const Entry& entry, const String& file, const String& outFolder)
    {
        NotifyLogObserver(LogLevel::Warning, NoCatalogueIndex, L"@open");
        ZIPReader zip(file);
        std::string report;
        bool whole = zip.isOpened();
        const uint32 count = zip.isOpened() ? zip.size() : 0;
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
            report += std::to_string(i) + "\t" + (directory ? "dir" : ok ? "ok" : "failed") + "\t" +
                      std::to_string(size) + "\t" + crc + "\t" + ToUTF8(name) + "\n";
            if (!ok || count <= 5000)
                NotifyLogObserver(LogLevel::Warning, NoCatalogueIndex, L"@member " + FromUTF8(std::to_string(i)));
        }
        const String out = outFolder + L"\\" + FromUTF8(entry.name);
        const std::string opened = zip.isOpened() ? "opened\n" : "refused\n";
        WriteWholeFile(out + L".open.txt", opened.data(), opened.size());
        WriteWholeFile(out + L".members.tsv", report.data(), report.size());
        return whole ? Outcome::Ok : Outcome::Refused;
    }
}
