#include "engine/graphics/Color.hpp"

namespace zarn
{
    uint8 ToColorChannel(double c) noexcept
    {
        if (c >= 1.0)
        {
            return 255;
        }
        // NOTE: written as "not above 0" so that a NaN (which compares false both ways) gives 0.
        if (!(c > 0.0))
        {
            return 0;
        }
        return static_cast<uint8>(static_cast<int32>(c * 255.0 + 0.5));
    }

    Color::Color(const ColorF& color) noexcept
        : r(ToColorChannel(color.r)), g(ToColorChannel(color.g)), b(ToColorChannel(color.b)),
          a(ToColorChannel(color.a))
    {
    }

    Color ColorF::toColor() const noexcept
    {
        return Color(*this);
    }
}
