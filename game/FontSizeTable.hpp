#pragma once
// Forty fonts of one face, entry i of size i (entry 0 is the null font: size 0 is refused).

#include <array>

#include "engine/graphics/font/Font.hpp"

namespace zarn
{
    struct FontSizeTable
    {
        FontSizeTable();

        std::array<Font, 40> fonts;
        int32 count = 40;
    };
}
