#include "engine/graphics/image/BMPCodec.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::bmpIO
{
    namespace
    {
        constexpr uint32 HeaderSize = 54;
        constexpr uint32 RowsPerRead = 4;

        uint32 Word(const uint8* bytes, std::size_t offset) noexcept
        {
            return uint32(bytes[offset]) | (uint32(bytes[offset + 1]) << 8) | (uint32(bytes[offset + 2]) << 16) |
                   (uint32(bytes[offset + 3]) << 24);
        }

        void PutWord(uint8* bytes, std::size_t offset, uint32 value) noexcept
        {
            for (int i = 0; i < 4; ++i)
            {
                bytes[offset + i] = uint8(value >> (8 * i));
            }
        }

        std::size_t Stride(uint32 width, uint32 bitsPerPixel) noexcept
        {
            switch (bitsPerPixel)
            {
            case 8: return (std::size_t(width) + 3) / 4 * 4;
            case 24: return std::size_t(width) * 3 + width % 4;
            default: return std::size_t(width) * 4;
            }
        }
    }

    Image Decode(IReader& reader)
    {
        // Offsets in the file count from where the reader stands.
        const int64 start = reader.getPos();
        const int64 fileSize = reader.size() - start;
        uint8 header[HeaderSize] = {};
        if (imageImpl::ReadSome(reader, header, HeaderSize) < HeaderSize || Word(header, 14) != 40 ||
            Word(header, 30) != 0)
        {
            return {};
        }
        const int64 width = static_cast<int32>(Word(header, 18));
        const int64 signedHeight = static_cast<int32>(Word(header, 22));
        // In 64 bits, so that the magnitude of INT32_MIN does not overflow.
        const bool topDown = signedHeight < 0;
        const int64 height = topDown ? -signedHeight : signedHeight;
        if (width < 1 || width > MaxImageSize || height < 1 || height > MaxImageSize)
        {
            return {};
        }
        const uint32 bits = header[28] | (header[29] << 8);
        // The palette: biClrUsed entries (0 means 2^bits) right after the header, of which an
        // 8-bit image reads up to 256; the pixels start at bfOffBits, after the palette.
        const uint64 colours = Word(header, 46) != 0 ? Word(header, 46) : 256;
        const uint64 paletteEntries = bits == 8 ? std::min<uint64>(colours, 256) : 0;
        const uint64 offset = Word(header, 10);
        // Rows of any bit count take whole 32-bit words.
        const uint64 storedStride = (uint64(width) * bits + 31) / 32 * 4;
        if (offset < HeaderSize + paletteEntries * 4 || offset + storedStride * uint64(height) > uint64(fileSize))
        {
            imageImpl::LogDecodeFailure(L"bmpIO::Decode()",
                                        Format(L"pixel data at ", offset, L" for ", storedStride * uint64(height),
                                               L" bytes, file of ", fileSize, L" bytes"));
            return {};
        }
        Image image(static_cast<int32>(width), static_cast<int32>(height));
        if (bits != 8 && bits != 24 && bits != 32)
        {
            return image;
        }
        uint8 palette[1024] = {};
        if (paletteEntries * 4 > imageImpl::ReadSome(reader, palette, paletteEntries * 4) ||
            !reader.setPos(start + static_cast<int64>(offset)))
        {
            imageImpl::LogDecodeFailure(L"bmpIO::Decode()", L"palette or pixel data unreadable");
            return {};
        }
        const uint32 w = image.width();
        const uint32 h = image.height();
        const std::size_t stride = Stride(w, bits);
        std::vector<uint8> rows(stride * RowsPerRead);
        for (uint32 first = 0; first < h; first += RowsPerRead)
        {
            const uint32 count = std::min<uint32>(RowsPerRead, h - first);
            if (imageImpl::ReadSome(reader, rows.data(), stride * count) < stride * count)
            {
                imageImpl::LogDecodeFailure(L"bmpIO::Decode()", Format(L"rows from ", first, L" unreadable"));
                return {};
            }
            for (uint32 i = 0; i < count; ++i)
            {
                const uint32 fileRow = first + i;
                Color* dst = image[topDown ? fileRow : h - 1 - fileRow];
                const uint8* src = rows.data() + stride * i;
                for (uint32 x = 0; x < w; ++x)
                {
                    if (bits == 8)
                    {
                        const uint8* entry = palette + src[x] * 4;
                        dst[x] = Color(entry[2], entry[1], entry[0], 255);
                    }
                    else
                    {
                        const uint8* p = src + x * (bits / 8);
                        dst[x] = Color(p[2], p[1], p[0], 255);
                    }
                }
            }
        }
        return image;
    }

    bool Encode(const Image& image, IWriter& writer)
    {
        const uint32 w = image.width();
        const uint32 h = image.height();
        const std::size_t stride = Stride(w, 24);
        uint8 header[HeaderSize] = {'B', 'M'};
        PutWord(header, 2, static_cast<uint32>(HeaderSize + stride * h));
        PutWord(header, 10, HeaderSize);
        PutWord(header, 14, 40);
        PutWord(header, 18, w);
        PutWord(header, 22, h);
        header[26] = 1;
        header[28] = 24;
        PutWord(header, 34, static_cast<uint32>(stride * h));
        if (!imageImpl::WriteAll(writer, header, HeaderSize))
        {
            return false;
        }
        std::vector<uint8> row(stride, 0);
        for (uint32 y = h; y-- > 0;)
        {
            const Color* src = image[y];
            for (uint32 x = 0; x < w; ++x)
            {
                row[x * 3] = src[x].b;
                row[x * 3 + 1] = src[x].g;
                row[x * 3 + 2] = src[x].r;
            }
            if (!imageImpl::WriteAll(writer, row.data(), stride))
            {
                return false;
            }
        }
        return true;
    }
}
