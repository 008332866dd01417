#pragma once
// A fixed-capacity list of ids, 0 meaning "no entry". The game writes slots directly as well
// (the tip flags, the chosen object of a day), so the slots and the count are open.

#include <vector>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    struct IdList
    {
        std::vector<int32> ids;
        int32 entryCount = 0;
        int32 capacity = 40;

        explicit IdList(int32 capacity = 40);

        // Appends a non-zero id while there is room; false otherwise (nothing changes).
        bool add(int32 id);

        // Every slot 0, the count 0.
        void clear();

        // The ids 1 to 999 sorted ascending (duplicates kept) at the front, every other slot 0;
        // the count becomes the number of ids kept.
        void compact();

        // Slots among all of them (used or not) that hold id.
        int32 count(int32 id) const;
    };
}
