#include "game/IdList.hpp"

#include <algorithm>

namespace zarn
{
    IdList::IdList(int32 capacity_) : ids(static_cast<std::size_t>(std::max(capacity_, 0)), 0),
                                       capacity(std::max(capacity_, 0))
    {
    }

    bool IdList::add(int32 id)
    {
        if (entryCount >= capacity || entryCount < 0 || id == 0)
            return false;
        ids[entryCount] = id;
        ++entryCount;
        return true;
    }

    void IdList::clear()
    {
        std::fill(ids.begin(), ids.end(), 0);
        entryCount = 0;
    }

    void IdList::compact()
    {
        std::vector<int32> result(ids.size(), 0);
        int32 kept = 0;
        int32 remaining = entryCount;
        bool done = capacity == 0;
        for (int32 id = 1; id <= 999 && !done; ++id)
        {
            for (int32 slot = 0; slot < capacity && !done; ++slot)
            {
                if (ids[slot] != id)
                    continue;
                ids[slot] = 0;
                --remaining;
                result[kept++] = id;
                done = kept == capacity || remaining == 0;
            }
        }
        ids.swap(result);
        // The ids kept, not the count lowered per id: a slot emptied by hand without lowering
        // the count would otherwise leave a count below the live ids, and the next add would
        // overwrite one of them.
        entryCount = kept;
    }

    int32 IdList::count(int32 id) const
    {
        return static_cast<int32>(std::count(ids.begin(), ids.end(), id));
    }
}
