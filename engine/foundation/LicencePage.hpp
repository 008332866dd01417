#pragma once
// The licence list that closes the HTML log: the engine, its companion
// framework and every library of the build's dependency cache with its
// version, rights notices and licence text.

#include <cstddef>

#include "engine/foundation/String.hpp"

namespace zarn
{
    // One library of the build, as the dependency cache lists it (generated at configure time).
    struct LicenceRecord
    {
        const char* name;
        const char* version;
        const char* licence;
        // The licence file, UTF-8.
        const char* text;
    };

    extern const LicenceRecord LicenceRecords[];
    extern const std::size_t LicenceRecordCount;

    // "x86" or "x64", the processor the build is for.
    extern const char BuildArchitecture[];

    // The page from "\n<br>\n" to the closing "</html>"; each entry is a heading
    // paragraph (c0), its notices (c1) and its licence text (c2), closed by "<br>".
    String LicencePage();
}
