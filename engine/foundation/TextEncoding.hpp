#pragma once
// Encodings of text files. Byte-order marks: UTF-8 EF BB BF, UTF-16
// little-endian FF FE, UTF-16 big-endian FE FF; ANSI has none.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    enum class TextEncoding : uint32
    {
        // The ANSI code page of the system (of the C runtime's locale when one is set).
        ANSI = 0,
        UTF8 = 1,
        UTF16LE = 2,
        UTF16BE = 3,
    };
}
