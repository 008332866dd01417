#pragma once
// Text helpers built on String: HTML escaping, integer text in a radix and
// Base64. Hexadecimal text made by the engine is lower case.

#include <cstddef>

#include "engine/foundation/String.hpp"

namespace zarn
{
    class ByteArray;

    // Copy with " & ' < > replaced by their entities; nothing else changes,
    // so an existing entity gets its ampersand escaped again.
    String EscapeHTML(const String& text);

    // Digits of value in radix 2..36, most significant first, lower-case letters
    // above 9, no prefix, sign or padding. A byte converts to uint32 unchanged.
    String ToStringRadix(uint32 value, uint32 radix);

    // Radix 10: decimal with a minus sign for negatives; any other radix: the
    // two's-complement bit pattern read as unsigned.
    String ToStringRadixSigned(int32 value, uint32 radix);

    // One or two lower-case hex digits, never padded.
    String ToHex(uint8 value);

    // RFC 4648 Base64 with '=' padding and no line breaks; zero bytes give "".
    String Base64Encode(const uint8* data, std::size_t size);

    // Base64 of every byte of the array, whatever its position.
    String Base64Encode(const ByteArray& bytes);
}
