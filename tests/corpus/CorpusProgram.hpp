#pragma once
// The frame of every program of the outside-files suite: zarnet_corpus_<kind>.exe <corpus folder>
// <out folder> <first index> reads <corpus folder>/manifest.tsv and, for each entry from the first
// index on, prints "@@ start <index>", has the kind decode the file with the engine, and prints
// "@@ done <index> <ok|refused> <peak working set in bytes> <the lines logged meanwhile>" (flushed
// at once, so that tests/corpus/run-corpus.py can tell which file a crash or a hang belongs to).

#include <cstddef>
#include <string>

#include "engine/foundation/String.hpp"

namespace zarn::corpus
{
    // One line of the manifest: name, path relative to the corpus folder, tool and options.
    struct Entry
    {
        std::string name;
        std::string path;
        std::string tool;
        std::string options;
    };

    enum class Outcome
    {
        Ok,
        Refused,
    };

    // Decodes file (entry's file in the corpus folder) with the engine and writes what it read into
    // outFolder, under names starting with entry.name. Each kind's program defines it.
    Outcome DecodeEntry(const Entry& entry, const String& file, const String& outFolder);

    // Writes bytes to path, replacing it; whether every byte was written.
    bool WriteWholeFile(const String& path, const void* data, std::size_t size);
}
