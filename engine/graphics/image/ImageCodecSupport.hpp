#pragma once
// Helpers the image codecs share: reading a whole stream, the size limit
// check, the wording of their failure lines and straight alpha.

#include <cstddef>
#include <vector>

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::imageImpl
{
    // The little-endian 32-bit word at offset.
    inline uint32 Word(const uint8* bytes, std::size_t offset) noexcept
    {
        return uint32(bytes[offset]) | (uint32(bytes[offset + 1]) << 8) | (uint32(bytes[offset + 2]) << 16) |
               (uint32(bytes[offset + 3]) << 24);
    }

    // Stores value as a little-endian 32-bit word at offset.
    inline void PutWord(uint8* bytes, std::size_t offset, uint32 value) noexcept
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = uint8(value >> (8 * i));
    }

    // The bytes from the reader's position to its end; false when fewer arrived.
    bool ReadRemaining(IReader& reader, std::vector<uint8>& bytes);

    // Reads up to size bytes into dst, as many calls as the reader needs; the count that
    // arrived. The caller's buffer keeps its bytes where nothing arrived.
    uint64 ReadSome(IReader& reader, void* dst, uint64 size);

    // Writes all size bytes in pieces the writer's 32-bit count can carry; false as soon as
    // the writer takes fewer bytes than given.
    bool WriteAll(IWriter& writer, const void* data, uint64 size);

    // Whether width x height fits the image limit (1..8192 per side); logs at level fail
    // "<operation> : 画像サイズ WxH は扱えません (各辺 1～8192)。" otherwise.
    bool CheckDecodedSize(const wchar_t* operation, uint64 width, uint64 height);

    // "<operation> : デコードに失敗しました。(<detail>)" at level fail.
    void LogDecodeFailure(const wchar_t* operation, const String& detail);

    // "<operation> : エンコードに失敗しました。(<detail>)" at level fail.
    void LogEncodeFailure(const wchar_t* operation, const String& detail);

    // The value as "0x" and eight upper-case hex digits, for failure lines.
    String Hex(uint32 value);

    // Colour premultiplied by alpha made straight (rounded, at most 255); pixels of alpha 0
    // or 255 stay as they are.
    void Unpremultiply(Image& image);
}
