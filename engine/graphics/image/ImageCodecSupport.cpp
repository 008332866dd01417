/*
 * Gives the codecs common ways to move bytes and report trouble. The transfer functions hide
 * partial reads and the writer's 32-bit count, and tell the caller whether everything arrived. The
 * size check and the failure loggers keep the log wording the same for every codec that calls
 * them, and the last function turns premultiplied pixels into straight alpha in place.
 */
#include "engine/graphics/image/ImageCodecSupport.hpp"

#include <algorithm>
#include <cwchar>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn::imageImpl
{
    bool ReadRemaining(IReader& reader, std::vector<uint8>& bytes)
    {
        const int64 remaining = reader.size() - reader.getPos();
        if (!reader.isOpened() || remaining <= 0)
        {
            bytes.clear();
            return false;
        }
        // The vector keeps this full size even when the read falls short, so only the return value
        // tells whether its content is complete.
        bytes.resize(static_cast<std::size_t>(remaining));
        return reader.read(bytes.data(), remaining) == remaining;
    }

    uint64 ReadSome(IReader& reader, void* dst, uint64 size)
    {
        uint8* bytes = static_cast<uint8*>(dst);
        uint64 total = 0;
        while (total < size)
        {
            const int64 got = reader.read(bytes + total, static_cast<int64>(size - total));
            // Both the end of the data and a read error stop the loop; the caller sees them only
            // as a total below size.
            if (got <= 0)
            {
                break;
            }
            total += static_cast<uint64>(got);
        }
        return total;
    }

    bool WriteAll(IWriter& writer, const void* data, uint64 size)
    {
        const uint8* bytes = static_cast<const uint8*>(data);
        while (size > 0)
        {
            // A piece is at most 1 GiB, so a 3 GiB buffer goes out in three calls.
            const uint32 piece = static_cast<uint32>(size < 0x40000000u ? size : 0x40000000u);
            if (writer.write(bytes, piece) != piece)
            {
                return false;
            }
            bytes += piece;
            size -= piece;
        }
        return true;
    }

    bool CheckDecodedSize(const wchar_t* operation, uint64 width, uint64 height)
    {
        // The sides arrive as 64-bit values so that a huge number from a file header is judged
        // before it is narrowed to an image side.
        if (1 <= width && width <= MaxImageSize && 1 <= height && height <= MaxImageSize)
        {
            return true;
        }
        Log(LogLevel::Fail, Format(operation, L" : 画像サイズ ", width, L"x", height, L" は扱えません (各辺 1～8192)。"));
        return false;
    }

    void LogDecodeFailure(const wchar_t* operation, const String& detail)
    {
        Log(LogLevel::Fail, Format(operation, L" : デコードに失敗しました。(", detail, L")"));
    }

    void LogEncodeFailure(const wchar_t* operation, const String& detail)
    {
        Log(LogLevel::Fail, Format(operation, L" : エンコードに失敗しました。(", detail, L")"));
    }

    String Hex(uint32 value)
    {
        wchar_t text[16];
        std::swprintf(text, 16, L"0x%08X", value);
        return text;
    }

    void Unpremultiply(Image& image)
    {
        for (Color& pixel : image)
        {
            // Alpha 0 would divide by zero below, and at 255 the formula returns the colour
            // unchanged.
            if (pixel.a == 0 || pixel.a == 255)
                continue;
            const auto straight = [a = uint32(pixel.a)](uint8 c) {
                // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128
                // = 128. A colour above its alpha, such as 200 at alpha 100, would give 510 and is
                // held at 255.
                return uint8(std::min<uint32>(255, (uint32(c) * 255 + a / 2) / a));
            };
            pixel.r = straight(pixel.r);
            pixel.g = straight(pixel.g);
            pixel.b = straight(pixel.b);
        }
    }
}
