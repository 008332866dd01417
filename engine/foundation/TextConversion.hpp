#pragma once
// Conversions between String and byte strings. Each names its code page:
// UTF-8 (65001), the system ANSI code page (0), the calling thread's ANSI
// code page (3), or plain ASCII. A conversion whose length query and
// conversion disagree gives an empty result; nothing here reports errors.

#include <cstddef>
#include <string>

#include "engine/foundation/String.hpp"

namespace zarn
{
    // UTF-8 bytes to text; invalid sequences become what the platform makes of them.
    String FromUTF8(const std::string& bytes);

    // Text to UTF-8 bytes.
    std::string ToUTF8(const wchar_t* data, std::size_t length);

    // Bytes in the system ANSI code page to text.
    String Widen(const std::string& bytes);

    // Text to bytes in the calling thread's ANSI code page.
    std::string Narrow(const wchar_t* data, std::size_t length);

    // Each byte becomes the unit of the same value; the input is ASCII.
    String WidenAscii(const std::string& bytes);

    // Each unit becomes its low byte.
    std::string NarrowAscii(const wchar_t* data, std::size_t length);

    inline std::string ToUTF8(StringView text) { return ToUTF8(text.data(), text.length()); }
    inline std::string Narrow(StringView text) { return Narrow(text.data(), text.length()); }
    inline std::string NarrowAscii(StringView text) { return NarrowAscii(text.data(), text.length()); }
}
