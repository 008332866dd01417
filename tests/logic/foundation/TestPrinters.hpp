#pragma once
// Readable gtest failure output for the engine's text type (printed as UTF-8).

#include <ostream>

#include "engine/foundation/String.hpp"
#include "engine/foundation/TextConversion.hpp"

namespace zarn
{
    inline void PrintTo(const String& text, std::ostream* os)
    {
        *os << '"' << ToUTF8(text.data(), text.size()) << '"';
    }
}
