#pragma once
// A time span in seconds (sound fades and the like).

namespace zarn
{
    struct Duration
    {
        double seconds = 0.0;

        constexpr Duration() noexcept = default;
        explicit constexpr Duration(double s) noexcept : seconds(s) {}

        friend constexpr bool operator==(const Duration&, const Duration&) = default;
    };
}
