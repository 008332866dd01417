#include "engine/graphics/image/TGACodec.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::tgaIO
{
    namespace
    {
        constexpr uint32 HeaderSize = 18;
        constexpr uint8 TopDown = 0x20;
        constexpr uint8 TrueColor = 2;
        constexpr uint8 TrueColorRLE = 10;
        constexpr uint32 MaxPacketPixels = 128;
        constexpr std::size_t InputChunk = 64 * 1024;

        // The reader's bytes through a buffer of InputChunk bytes, for the run-length packets.
        class ChunkedInput
        {
        public:
            explicit ChunkedInput(IReader& reader) : m_reader(reader), m_buffer(InputChunk) {}

            // The next count bytes into dst; false when the stream ends first.
            bool take(uint8* dst, std::size_t count)
            {
                while (count > 0)
                {
                    if (m_pos == m_end)
                    {
                        m_pos = 0;
                        m_end = static_cast<std::size_t>(imageImpl::ReadSome(m_reader, m_buffer.data(), m_buffer.size()));
                        if (m_end == 0)
                        {
                            return false;
                        }
                    }
                    const std::size_t piece = std::min(count, m_end - m_pos);
                    std::memcpy(dst, m_buffer.data() + m_pos, piece);
                    m_pos += piece;
                    dst += piece;
                    count -= piece;
                }
                return true;
            }

        private:
            IReader& m_reader;
            std::vector<uint8> m_buffer;
            std::size_t m_pos = 0;
            std::size_t m_end = 0;
        };

        // Where the file's pixels go: stored rows run from the top (descriptor bit 5) or from
        // the bottom; the horizontal-order bit (0x10) is ignored.
        struct Target
        {
            Image& image;
            bool topDown;
            uint32 bytesPerPixel;

            void put(uint64 index, const uint8* src) const
            {
                const uint32 w = image.width();
                const uint32 row = static_cast<uint32>(index / w);
                image[topDown ? row : image.height() - 1 - row][index % w] =
                    Color(src[2], src[1], src[0], bytesPerPixel == 4 ? src[3] : 255);
            }
        };

        // Uncompressed rows, one at a time.
        bool ReadRaw(IReader& reader, const Target& target)
        {
            const uint32 w = target.image.width();
            const std::size_t rowBytes = std::size_t(w) * target.bytesPerPixel;
            std::vector<uint8> row(rowBytes);
            for (uint32 y = 0; y < target.image.height(); ++y)
            {
                if (imageImpl::ReadSome(reader, row.data(), rowBytes) < rowBytes)
                {
                    imageImpl::LogDecodeFailure(L"tgaIO::Decode()", Format(L"row ", y, L" is cut short"));
                    return false;
                }
                for (uint32 x = 0; x < w; ++x)
                {
                    target.put(uint64(y) * w + x, row.data() + x * target.bytesPerPixel);
                }
            }
            return true;
        }

        // Run-length packets: a count byte (bit 7 set: one pixel repeated, clear: that many
        // pixels as they are, 1..128 either way), then the pixel bytes. Packets may cross rows.
        bool ReadRunLength(IReader& reader, const Target& target)
        {
            ChunkedInput input(reader);
            const uint64 total = uint64(target.image.width()) * target.image.height();
            uint8 pixel[4];
            for (uint64 index = 0; index < total;)
            {
                uint8 packet = 0;
                if (!input.take(&packet, 1))
                {
                    imageImpl::LogDecodeFailure(L"tgaIO::Decode()", Format(L"packets end at pixel ", index));
                    return false;
                }
                const uint32 count = (packet & 0x7F) + 1u;
                if (index + count > total)
                {
                    imageImpl::LogDecodeFailure(L"tgaIO::Decode()", L"a packet runs past the last pixel");
                    return false;
                }
                const bool run = (packet & 0x80) != 0;
                for (uint32 i = 0; i < count; ++i, ++index)
                {
                    if ((i == 0 || !run) && !input.take(pixel, target.bytesPerPixel))
                    {
                        imageImpl::LogDecodeFailure(L"tgaIO::Decode()", Format(L"packets end at pixel ", index));
                        return false;
                    }
                    target.put(index, pixel);
                }
            }
            return true;
        }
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
        const uint8 type = header[2];
        if (type != TrueColor && type != TrueColorRLE)
        {
            imageImpl::LogDecodeFailure(L"tgaIO::Decode()", Format(L"image type ", uint32(type), L" is not read"));
            return {};
        }
        // The ID field, then a colour map (colour-map type 1: its length in entries at offset 5,
        // entry bits at 7), which true-colour pixels do not use.
        int64 skipped = header[0];
        if (header[1] == 1)
        {
            skipped += int64(header[5] | (header[6] << 8)) * ((header[7] + 7) / 8);
        }
        if (skipped != 0 && !reader.setPos(reader.getPos() + skipped))
        {
            imageImpl::LogDecodeFailure(L"tgaIO::Decode()", L"the ID field or colour map runs past the end");
            return {};
        }
        const uint32 w = header[12] | (header[13] << 8);
        const uint32 h = header[14] | (header[15] << 8);
        if (w < 1 || w > MaxImageSize || h < 1 || h > MaxImageSize)
        {
            return {};
        }
        // Before the image is sized: the file must hold the pixels (uncompressed), or at least
        // one packet for every 128 of them (run-length).
        const uint32 bytesPerPixel = depth / 8;
        const uint64 pixels = uint64(w) * h;
        const uint64 needed = type == TrueColor ? pixels * bytesPerPixel
                                                : (pixels + MaxPacketPixels - 1) / MaxPacketPixels * (1 + bytesPerPixel);
        const int64 available = reader.size() - reader.getPos();
        if (available < 0 || uint64(available) < needed)
        {
            imageImpl::LogDecodeFailure(L"tgaIO::Decode()", Format(w, L"x", h, L" pixels need ", needed,
                                                                   L" bytes, the file holds ", available));
            return {};
        }
        Image image(static_cast<int32>(w), static_cast<int32>(h));
        const Target target{image, (header[17] & TopDown) != 0, bytesPerPixel};
        if (!(type == TrueColor ? ReadRaw(reader, target) : ReadRunLength(reader, target)))
        {
            return {};
        }
        return image;
    }

    bool Encode(const Image& image, IWriter& writer)
    {
        const uint32 w = image.width();
        const uint32 h = image.height();
        const uint8 header[HeaderSize] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          uint8(w), uint8(w >> 8), uint8(h), uint8(h >> 8), 32, TopDown};
        if (!imageImpl::WriteAll(writer, header, HeaderSize))
        {
            return false;
        }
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
