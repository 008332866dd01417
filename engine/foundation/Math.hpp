#pragma once
// Small numeric helpers.

#include <cmath>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    // The largest integral double not above value.
    inline double Floor(double value)
    {
        return std::floor(value);
    }

    // -1.0, 0.0 or 1.0 by the sign of value.
    constexpr double Sign(int32 value) noexcept
    {
        return value < 0 ? -1.0 : (value > 0 ? 1.0 : 0.0);
    }
}
