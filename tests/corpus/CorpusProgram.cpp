// The entry point of the outside-files suite's programs (see CorpusProgram.hpp).
#include <windows.h>

#include "tests/corpus/CorpusProgram.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/foundation/Log.hpp"
#include "engine/foundation/ProcessEnd.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "tests/support/PeakMemory.hpp"

namespace zarn::corpus
{
    namespace
    {
        // The lines logged while one file decodes (the engine logs on the decoding thread).
        std::string g_logged;

        // Gathers errors, failures and warnings into g_logged as a single line, since main prints
        // them at the end of a one-line record. A message of a, line feed, b followed by a message
        // c becomes a\nb || c.
        void KeepLine(void*, LogLevel level, uint32, const String& text)
        {
            if (level != LogLevel::Error && level != LogLevel::Fail && level != LogLevel::Warning)
            {
                return;
            }
            std::string line = ToUTF8(text);
            std::string escaped;
            for (const char c : line)
            {
                switch (c)
                {
                // Doubling the backslash keeps one that was in the message apart from those added
                // by the escapes below.
                case '\\': escaped += "\\\\"; break;
                case '\n': escaped += "\\n"; break;
                case '\r': escaped += "\\r"; break;
                case '\t': escaped += "\\t"; break;
                default: escaped += c; break;
                }
            }
            if (!g_logged.empty())
            {
                g_logged += " || ";
            }
            g_logged += escaped;
        }

        // Gives one entry for each line that is not blank, so indices count entries, not lines. A
        // file that cannot be opened gives an empty list, which main reports.
        std::vector<Entry> ReadManifest(const std::string& path)
        {
            std::vector<Entry> entries;
            std::ifstream in(path, std::ios::binary);
            std::string line;
            while (std::getline(in, line))
            {
                // The stream is binary, so a Windows line ending leaves its carriage return here;
                // it would otherwise end up in the last field.
                if (!line.empty() && line.back() == '\r')
                {
                    line.pop_back();
                }
                if (line.empty())
                {
                    continue;
                }
                std::string fields[4];
                std::size_t start = 0;
                for (int i = 0; i < 4; ++i)
                {
                    // The fourth field takes the rest of the line, further tabs included. A line
                    // with a single tab fills two fields and leaves the others empty.
                    const std::size_t tab = (i < 3) ? line.find('\t', start) : std::string::npos;
                    fields[i] = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
                    if (tab == std::string::npos)
                    {
                        break;
                    }
                    start = tab + 1;
                }
                entries.push_back({fields[0], fields[1], fields[2], fields[3]});
            }
            return entries;
        }

        std::string WindowsPath(std::string path)
        {
            for (char& c : path)
            {
                if (c == '/')
                {
                    c = '\\';
                }
            }
            return path;
        }
    }

    bool WriteWholeFile(const String& path, const void* data, std::size_t size)
    {
        FILE* file = _wfopen(path.c_str(), L"wb");
        if (!file)
        {
            return false;
        }
        // With no bytes fwrite is skipped, and the result is an empty file.
        const bool written = (size == 0) || (std::fwrite(data, 1, size, file) == size);
        // Closing comes first in the test so that the file is closed even after a failed write;
        // buffered bytes may also fail only at this point.
        return (std::fclose(file) == 0) && written;
    }
}

// Ends with 2 for wrong arguments, 1 for an empty manifest and 0 after the loop, even when entries
// were refused.
int main(int argc, char** argv)
{
    using namespace zarn;
    using namespace zarn::corpus;
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <corpus folder> <out folder> <first index>\n", argv[0]);
        EndProcess(2);
    }
    const std::string corpus = argv[1];
    const String outFolder = FromUTF8(argv[2]);
    const long first = std::strtol(argv[3], nullptr, 10);
    const std::vector<Entry> entries = ReadManifest(corpus + "\\manifest.tsv");
    if (entries.empty())
    {
        std::fprintf(stderr, "corpus: no entries in %s\\manifest.tsv\n", corpus.c_str());
        EndProcess(1);
    }
    ::CreateDirectoryW(outFolder.c_str(), nullptr);
    SetLogObserver(&KeepLine, nullptr);
    // A negative index starts at 0, as does text that strtol cannot read; one past the end decodes
    // nothing.
    for (std::size_t i = static_cast<std::size_t>(first < 0 ? 0 : first); i < entries.size(); ++i)
    {
        std::printf("@@ start %zu\n", i);
        std::fflush(stdout);
        // Keeps the messages of the entry before out of this one's record.
        g_logged.clear();
        const Entry& entry = entries[i];
        const String file = FromUTF8(corpus + "\\" + WindowsPath(entry.path));
        const Outcome outcome = DecodeEntry(entry, file, outFolder);
        // The logged text comes last because it may contain spaces, which separate the fields
        // before it.
        std::printf("@@ done %zu %s %llu %s\n", i, outcome == Outcome::Ok ? "ok" : "refused",
            static_cast<unsigned long long>(test::PeakWorkingSet()), g_logged.c_str());
        std::fflush(stdout);
    }
    SetLogObserver(nullptr, nullptr);
    EndProcess(0);
}
