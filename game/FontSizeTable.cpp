/*
 * Builds every font up front, so a size is its index.
 */
#include "game/FontSizeTable.hpp"

namespace zarn
{
    FontSizeTable::FontSizeTable()
    {
        for (int32 i = 0; i < count; ++i)
            fonts[i] = Font(i, L"HG正楷書体-PRO", FontStyle::Regular);
    }
}
