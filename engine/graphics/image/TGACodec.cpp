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
        constexpr uint8 RightToLeft = 0x10;
        constexpr uint8 Mapped = 1;
        constexpr uint8 TrueColor = 2;
        constexpr uint8 Grey = 3;
        constexpr uint8 MappedRLE = 9;
        constexpr uint8 TrueColorRLE = 10;
        constexpr uint8 GreyRLE = 11;
        constexpr const wchar_t* Operation = L"tgaIO::Decode()";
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

        enum class Kind
        {
            TrueColour,
            Mapped,
            Grey,
        };

        // 5-5-5 in a little-endian word, bit 15 alpha when the descriptor gives one attribute bit.
        Color Colour16(uint32 word, bool alphaBit)
        {
            const auto expand = [](uint32 v) { return uint8((v * 255 + 15) / 31); };
            return Color(expand((word >> 10) & 31), expand((word >> 5) & 31), expand(word & 31),
                         alphaBit && (word & 0x8000) == 0 ? 0 : 255);
        }

        // A stored colour of 15, 16, 24 or 32 bits (blue, green, red, alpha).
        Color StoredColour(const uint8* p, uint32 bits, bool alphaBit)
        {
            switch (bits)
            {
            case 15:
            case 16: return Colour16(uint32(p[0]) | (uint32(p[1]) << 8), alphaBit);
            case 24: return Color(p[2], p[1], p[0], 255);
            default: return Color(p[2], p[1], p[0], p[3]);
            }
        }

        // How the file's pixels become colours and where they go: stored rows run from the top
        // (descriptor bit 5) or from the bottom, and from the right (bit 4) or from the left.
        struct Target
        {
            Image& image;
            bool topDown;
            bool rightToLeft;
            Kind kind;
            uint32 depth;
            uint32 bytesPerPixel;
            bool alphaBit;
            // Colour-mapped: the map's entries, the first of them at index firstEntry.
            std::vector<Color> map;
            uint32 firstEntry = 0;

            Color colour(const uint8* src) const
            {
                switch (kind)
                {
                case Kind::Grey: return Color(src[0], src[0], src[0], depth == 16 ? src[1] : 255);
                case Kind::Mapped:
                {
                    const uint32 index = depth == 16 ? uint32(src[0]) | (uint32(src[1]) << 8) : src[0];
                    // An index outside the map is opaque black.
                    return index >= firstEntry && index - firstEntry < map.size() ? map[index - firstEntry]
                                                                                  : Color(0, 0, 0, 255);
                }
                default: return StoredColour(src, depth, alphaBit);
                }
            }

            void put(uint64 index, const uint8* src) const
            {
                const uint32 w = image.width();
                const uint32 row = static_cast<uint32>(index / w);
                const uint32 column = static_cast<uint32>(index % w);
                image[topDown ? row : image.height() - 1 - row][rightToLeft ? w - 1 - column : column] = colour(src);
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
                    imageImpl::LogDecodeFailure(Operation, Format(L"row ", y, L" is cut short"));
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
                    imageImpl::LogDecodeFailure(Operation, Format(L"packets end at pixel ", index));
                    return false;
                }
                const uint32 count = (packet & 0x7F) + 1u;
                if (index + count > total)
                {
                    imageImpl::LogDecodeFailure(Operation, L"a packet runs past the last pixel");
                    return false;
                }
                const bool run = (packet & 0x80) != 0;
                for (uint32 i = 0; i < count; ++i, ++index)
                {
                    if ((i == 0 || !run) && !input.take(pixel, target.bytesPerPixel))
                    {
                        imageImpl::LogDecodeFailure(Operation, Format(L"packets end at pixel ", index));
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
            imageImpl::LogDecodeFailure(Operation, L"the header is cut short");
            return {};
        }
        // The kind and depth are checked before anything is sized by them.
        const uint8 type = header[2];
        const uint32 depth = header[16];
        const bool hasMap = header[1] == 1;
        const uint32 firstEntry = header[3] | (header[4] << 8);
        const uint32 mapLength = header[5] | (header[6] << 8);
        const uint32 entryBits = header[7];
        const bool colourBits = depth == 15 || depth == 16 || depth == 24 || depth == 32;
        const bool entryColourBits = entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32;
        Kind kind = Kind::TrueColour;
        bool known = false;
        switch (type)
        {
        case TrueColor:
        case TrueColorRLE: known = colourBits; break;
        case Mapped:
        case MappedRLE:
            kind = Kind::Mapped;
            known = hasMap && mapLength > 0 && entryColourBits && (depth == 8 || depth == 16);
            break;
        case Grey:
        case GreyRLE:
            kind = Kind::Grey;
            known = depth == 8 || depth == 16;
            break;
        default: break;
        }
        if (!known)
        {
            imageImpl::LogDecodeFailure(
                Operation, Format(L"image type ", uint32(type), L" of depth ", depth, L" (colour map type ",
                                  uint32(header[1]), L", ", mapLength, L" entries of ", entryBits, L" bits) is not read"));
            return {};
        }
        // The ID field, then a colour map (colour-map type 1: its length in entries at offset 5,
        // entry bits at 7), which true-colour and grey pixels do not use.
        const uint32 entryBytes = (entryBits + 7) / 8;
        const uint32 mapBytes = hasMap ? mapLength * entryBytes : 0;
        int64 skipped = header[0] + (kind == Kind::Mapped ? 0 : int64(mapBytes));
        if (skipped != 0 && !reader.setPos(reader.getPos() + skipped))
        {
            imageImpl::LogDecodeFailure(Operation, L"the ID field or colour map runs past the end");
            return {};
        }
        const uint32 w = header[12] | (header[13] << 8);
        const uint32 h = header[14] | (header[15] << 8);
        if (w < 1 || w > MaxImageSize || h < 1 || h > MaxImageSize)
        {
            imageImpl::LogDecodeFailure(Operation, Format(L"size ", w, L"x", h, L" (each side 1 to 8192)"));
            return {};
        }
        const uint8 descriptor = header[17];
        Image image;
        Target target{image,
                      (descriptor & TopDown) != 0,
                      (descriptor & RightToLeft) != 0,
                      kind,
                      depth,
                      (depth + 7) / 8,
                      (descriptor & 0x0F) != 0,
                      {}};
        if (kind == Kind::Mapped)
        {
            std::vector<uint8> entries(mapBytes);
            if (imageImpl::ReadSome(reader, entries.data(), mapBytes) < mapBytes)
            {
                imageImpl::LogDecodeFailure(Operation, L"the colour map is cut short");
                return {};
            }
            target.map.resize(mapLength);
            for (uint32 i = 0; i < mapLength; ++i)
            {
                target.map[i] = StoredColour(entries.data() + i * entryBytes, entryBits, target.alphaBit);
            }
            target.firstEntry = firstEntry;
        }
        // Before the image is sized: the file must hold the pixels (uncompressed), or at least
        // one packet for every 128 of them (run-length).
        const uint32 bytesPerPixel = target.bytesPerPixel;
        const bool runLength = type >= MappedRLE;
        const uint64 pixels = uint64(w) * h;
        const uint64 needed = !runLength ? pixels * bytesPerPixel
                                         : (pixels + MaxPacketPixels - 1) / MaxPacketPixels * (1 + bytesPerPixel);
        const int64 available = reader.size() - reader.getPos();
        if (available < 0 || uint64(available) < needed)
        {
            imageImpl::LogDecodeFailure(Operation, Format(w, L"x", h, L" pixels need ", needed,
                                                          L" bytes, the file holds ", available));
            return {};
        }
        image.resize(static_cast<int32>(w), static_cast<int32>(h));
        if (!(runLength ? ReadRunLength(reader, target) : ReadRaw(reader, target)))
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
