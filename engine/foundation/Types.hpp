/*
 * Aliases the standard number types inside zarn and stops the build where wchar_t is not two bytes
 * wide.
 */
#pragma once
// Fixed-width integer and floating-point names used throughout the engine.

#include <cstdint>

namespace zarn
{
    using int8 = std::int8_t;
    using int16 = std::int16_t;
    using int32 = std::int32_t;
    using int64 = std::int64_t;
    using uint8 = std::uint8_t;
    using uint16 = std::uint16_t;
    using uint32 = std::uint32_t;
    using uint64 = std::uint64_t;
    using char32 = char32_t;
    using float32 = float;
    using float64 = double;

    // ToUTF16Bytes, for one, splits each wchar_t into exactly two bytes.
    static_assert(sizeof(wchar_t) == 2, "String holds UTF-16 code units in wchar_t");
}
