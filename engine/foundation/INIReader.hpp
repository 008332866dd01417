#pragma once
// Reads an INI text of sections and key lines into a sorted table, looked up
// by dotted name: section + "." + key, or the key alone before the first
// section and after an empty header "[]". Strict: the first malformed line
// stops the parse and is logged with its file and line number. Copies share
// one table.

#include <memory>

#include "engine/foundation/FileMonitor.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"

namespace zarn
{
    class INIReader
    {
    public:
        // No entries, not opened.
        INIReader();

        // Opens path (a file or a resource path) at once. trackFileChanges watches the file
        // (monitor()); nothing reloads the table by itself: the owner opens it again.
        INIReader(const String& path, bool trackFileChanges);

        // Reads path, replacing what was read before; false (logged) when it cannot be
        // opened or parsed, and the reader then has no entries.
        bool open(const String& path, bool trackFileChanges = false);

        // Whether the last open read the whole text.
        bool isOpened() const;

        // The path of the last successful open; "" otherwise.
        const String& path() const;

        // The value of the entry of that name (case-sensitive); none when absent.
        Optional<String> getValue(const String& name) const;

        // getValue read as a boolean: "true" or "false" after trimming and lower-casing;
        // none when the entry is absent or holds anything else.
        Optional<bool> getOpt(const String& name) const;

        // The watch on the file when it was opened with change tracking; id 0 otherwise.
        const FileMonitor& monitor() const;

    private:
        class CINIReader;
        std::shared_ptr<CINIReader> pImpl;
    };
}
