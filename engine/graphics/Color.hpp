#pragma once
// The engine's colours: Color, four 8-bit channels in R8G8B8A8 memory order
// (what codecs and textures read and write directly), and ColorF, four
// doubles nominally 0.0 to 1.0.

#include <type_traits>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    struct ColorF;

    struct Color
    {
        uint8 r = 0;
        uint8 g = 0;
        uint8 b = 0;
        uint8 a = 0;

        // Transparent black.
        constexpr Color() noexcept = default;

        constexpr Color(uint8 r_, uint8 g_, uint8 b_, uint8 a_) noexcept : r(r_), g(g_), b(b_), a(a_) {}

        // Opaque grey.
        explicit constexpr Color(uint8 gray) noexcept : r(gray), g(gray), b(gray), a(255) {}

        // Grey with alpha.
        constexpr Color(uint8 gray, uint8 a_) noexcept : r(gray), g(gray), b(gray), a(a_) {}

        // Each channel rounded from 0.0..1.0 (see ToColor).
        Color(const ColorF& color) noexcept;

        // The four bytes read as one little-endian word: 0xAABBGGRR.
        constexpr uint32 asUint32() const noexcept
        {
            return static_cast<uint32>(r) | (static_cast<uint32>(g) << 8) | (static_cast<uint32>(b) << 16) |
                   (static_cast<uint32>(a) << 24);
        }

        friend constexpr bool operator==(const Color&, const Color&) = default;
    };

    static_assert(sizeof(Color) == 4 && std::is_trivially_copyable_v<Color> && std::is_standard_layout_v<Color>);

    // Opaque white, the word several operations test for.
    inline constexpr uint32 OpaqueWhiteWord = 0xFFFFFFFFu;

    struct ColorF
    {
        double r = 0.0;
        double g = 0.0;
        double b = 0.0;
        double a = 0.0;

        constexpr ColorF() noexcept = default;
        constexpr ColorF(double r_, double g_, double b_, double a_ = 1.0) noexcept : r(r_), g(g_), b(b_), a(a_) {}

        // Each channel divided by 255.
        constexpr ColorF(const Color& color) noexcept
            : r(color.r / 255.0), g(color.g / 255.0), b(color.b / 255.0), a(color.a / 255.0)
        {
        }

        Color toColor() const noexcept;

        friend constexpr bool operator==(const ColorF&, const ColorF&) = default;
    };

    // One channel of ColorF to Color: c >= 1 gives 255, c <= 0 and NaN give 0, otherwise
    // (int)(c * 255 + 0.5).
    uint8 ToColorChannel(double c) noexcept;
}
