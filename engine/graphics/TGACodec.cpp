/*
 * Converts between raw TGA pixel streams and Image. Decode accepts 24 or 32 bits per pixel, stored
 * blue first, and places the rows by the header's direction bit. Encode has a single output form,
 * 32 bits with the top row first, which Decode reads back without flipping. Both go through the
 * stream strictly forward, header before pixels.
 */
#include "engine/graphics/TGACodec.hpp"

#include <vector>

#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/ImageCodecSupport.hpp"

namespace zarn::tgaIO
{
    namespace
    {
        constexpr uint32 HeaderSize = 18;
        constexpr uint8 TopDown = 0x20;
    }

    Image Decode(IReader& reader)
    {
        uint8 header[HeaderSize] = {};
        if (imageImpl::ReadSome(reader, header, HeaderSize) < HeaderSize)
        {
            return {};
        }
        // The depth is checked before anything is sized by it.
        const uint32 depth = header[16];
        if (depth != 24 && depth != 32)
        {
            return {};
        }
        // header[0] is the length of an identification field that lies between the header and the
        // pixels; it has to be skipped or the pixels would start too early.
        if (header[0] != 0)
        {
            reader.setPos(reader.getPos() + header[0]);
        }
        // Sizes are stored low byte first: the bytes 0x80, 0x02 give 0x80 | 0x200 = 640.
        const uint32 w = header[12] | (header[13] << 8);
        const uint32 h = header[14] | (header[15] << 8);
        if (w < 1 || w > MaxImageSize || h < 1 || h > MaxImageSize)
        {
            return {};
        }
        const std::size_t bytesPerPixel = depth / 8;
        // Zeroed first because the count ReadSome returns is not checked: pixels missing from a
        // short stream become black, opaque at 24 bits and fully transparent at 32.
        std::vector<uint8> data(std::size_t(w) * h * bytesPerPixel, 0);
        imageImpl::ReadSome(reader, data.data(), data.size());
        Image image(static_cast<int32>(w), static_cast<int32>(h));
        const bool topDown = (header[17] & TopDown) != 0;
        for (uint32 row = 0; row < h; ++row)
        {
            const uint8* src = data.data() + std::size_t(row) * w * bytesPerPixel;
            // Without the top-down bit the first stored row is the bottom one: with h = 480, row 0
            // goes to image row 479.
            Color* dst = image[topDown ? row : h - 1 - row];
            for (uint32 x = 0; x < w; ++x, src += bytesPerPixel)
            {
                dst[x] = Color(src[2], src[1], src[0], depth == 32 ? src[3] : 255);
            }
        }
        return image;
    }

    bool Encode(const Image& image, IWriter& writer)
    {
        const uint32 w = image.width();
        const uint32 h = image.height();
        // Type 2 is uncompressed true colour. The size goes out low byte first at offsets 12 to
        // 15, followed by the depth and the direction bit that Decode tests.
        const uint8 header[HeaderSize] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          uint8(w), uint8(w >> 8), uint8(h), uint8(h >> 8), 32, TopDown};
        if (!imageImpl::WriteAll(writer, header, HeaderSize))
        {
            return false;
        }
        // One buffer serves for all rows, since each row is written out before the next one fills
        // it.
        std::vector<uint8> row(std::size_t(w) * 4);
        for (uint32 y = 0; y < h; ++y)
        {
            const Color* src = image[y];
            for (uint32 x = 0; x < w; ++x)
            {
                row[x * 4] = src[x].b;
                row[x * 4 + 1] = src[x].g;
                row[x * 4 + 2] = src[x].r;
                row[x * 4 + 3] = src[x].a;
            }
            if (!imageImpl::WriteAll(writer, row.data(), row.size()))
            {
                return false;
            }
        }
        return true;
    }
}
