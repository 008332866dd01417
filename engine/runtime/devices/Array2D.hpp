#pragma once
// A row-major grid of values, top row first.

#include "engine/foundation/Types.hpp"

#include <vector>

namespace zarn
{
    template <class T>
    struct Array2D
    {
        std::vector<T> data;
        uint32 width = 0;
        uint32 height = 0;

        // Nothing when the size is unchanged; otherwise w x h copies of fill.
        void resize(uint32 w, uint32 h, const T& fill)
        {
            if (w == width && h == height && data.size() == size_t(w) * h)
                return;
            data.assign(size_t(w) * h, fill);
            width = w;
            height = h;
        }

        bool isEmpty() const noexcept { return data.empty(); }
    };
}
