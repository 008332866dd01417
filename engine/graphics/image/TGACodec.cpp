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

        // 5-5-5 in a little-endian word; bit 15 is alpha (clear: transparent) when alphaBit.
        Color Colour16(uint32 word, bool alphaBit)
        {
            const auto expand = [](uint32 v) { return uint8((v * 255 + 15) / 31); };
            return Color(expand((word >> 10) & 31), expand((word >> 5) & 31), expand(word & 31),
                         alphaBit && (word & 0x8000) == 0 ? 0 : 255);
        }

        // A stored colour of 15, 16, 24 or 32 bits (blue, green, red, alpha). Only 16-bit
        // colours have an attribute bit, and it is alpha only where the file says so.
        Color StoredColour(const uint8* p, uint32 bits, bool alphaBit)
        {
            switch (bits)
            {
            case 15: return Colour16(uint32(p[0]) | (uint32(p[1]) << 8), false);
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

    namespace
    {
        constexpr uint32 FooterSize = 26;
        constexpr uint32 ExtensionSize = 495;
        constexpr uint32 AttributesTypeAt = 494;

        // What the 18-byte header says.
        struct Header
        {
            uint8 type = 0;
            Kind kind = Kind::TrueColour;
            uint32 depth = 0;
            uint32 idLength = 0;
            bool hasMap = false;
            uint32 firstEntry = 0;
            uint32 mapLength = 0;
            uint32 entryBits = 0;
            uint32 width = 0;
            uint32 height = 0;
            uint8 descriptor = 0;

            bool runLength() const { return type >= MappedRLE; }
            uint32 entryBytes() const { return (entryBits + 7) / 8; }
            uint32 mapBytes() const { return hasMap ? mapLength * entryBytes() : 0; }
        };

        // The header, its kind and depth checked before anything is sized by them.
        bool ReadHeader(IReader& reader, Header& h)
        {
            uint8 header[HeaderSize] = {};
            if (imageImpl::ReadSome(reader, header, HeaderSize) < HeaderSize)
            {
                imageImpl::LogDecodeFailure(Operation, L"the header is cut short");
                return false;
            }
            h.idLength = header[0];
            h.hasMap = header[1] == 1;
            h.type = header[2];
            h.firstEntry = header[3] | (header[4] << 8);
            h.mapLength = header[5] | (header[6] << 8);
            h.entryBits = header[7];
            h.width = header[12] | (header[13] << 8);
            h.height = header[14] | (header[15] << 8);
            h.depth = header[16];
            h.descriptor = header[17];
            const bool colourBits = h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
            const bool entryColourBits = h.entryBits == 15 || h.entryBits == 16 || h.entryBits == 24 || h.entryBits == 32;
            bool known = false;
            switch (h.type)
            {
            case TrueColor:
            case TrueColorRLE: known = colourBits; break;
            case Mapped:
            case MappedRLE:
                h.kind = Kind::Mapped;
                known = h.hasMap && h.mapLength > 0 && entryColourBits && (h.depth == 8 || h.depth == 16);
                break;
            case Grey:
            case GreyRLE:
                h.kind = Kind::Grey;
                known = h.depth == 8 || h.depth == 16;
                break;
            default: break;
            }
            if (!known)
            {
                imageImpl::LogDecodeFailure(Operation, Format(L"image type ", uint32(h.type), L" of depth ", h.depth, L" (colour map type ",
                                                              uint32(header[1]), L", ", h.mapLength, L" entries of ", h.entryBits,
                                                              L" bits) is not read"));
                return false;
            }
            return true;
        }

        // Whether the attribute bit of 16-bit colours is alpha by what the file says: the
        // extension area of a file with the TGA 2.0 footer gives the attributes type (3 and 4
        // are alpha); without one, the descriptor's count of attribute bits decides, and the
        // pixels are looked at after decoding (undecided). The reader is left where it stood.
        enum class AlphaBit
        {
            No,
            Yes,
            Undecided,
        };

        AlphaBit AttributeBitIsAlpha(IReader& reader, int64 start, const Header& h)
        {
            const int64 here = reader.getPos();
            const int64 size = reader.size();
            AlphaBit answer = (h.descriptor & 0x0F) != 0 ? AlphaBit::Undecided : AlphaBit::No;
            uint8 footer[FooterSize] = {};
            if (size - start >= int64(HeaderSize + FooterSize) && reader.setPos(size - FooterSize) &&
                imageImpl::ReadSome(reader, footer, FooterSize) == FooterSize &&
                std::memcmp(footer + 8, "TRUEVISION-XFILE.", 18) == 0)
            {
                const uint32 extension = imageImpl::Word(footer, 0);
                uint8 type = 0;
                uint8 length[2] = {};
                const int64 at = start + int64(extension);
                if (extension != 0 && at + ExtensionSize <= size && reader.setPos(at) &&
                    imageImpl::ReadSome(reader, length, 2) == 2 && uint32(length[0] | (length[1] << 8)) >= ExtensionSize &&
                    reader.setPos(at + AttributesTypeAt) && imageImpl::ReadSome(reader, &type, 1) == 1)
                {
                    answer = type == 3 || type == 4 ? AlphaBit::Yes : AlphaBit::No;
                }
            }
            reader.setPos(here);
            return answer;
        }

        // The colour map's entries (the reader at the start of the map).
        bool ReadColourMap(IReader& reader, const Header& h, Target& target)
        {
            const uint32 entryBytes = h.entryBytes();
            const uint32 mapBytes = h.mapBytes();
            std::vector<uint8> entries(mapBytes);
            if (imageImpl::ReadSome(reader, entries.data(), mapBytes) < mapBytes)
            {
                imageImpl::LogDecodeFailure(Operation, L"the colour map is cut short");
                return false;
            }
            target.map.resize(h.mapLength);
            for (uint32 i = 0; i < h.mapLength; ++i)
            {
                target.map[i] = StoredColour(entries.data() + i * entryBytes, h.entryBits, target.alphaBit);
            }
            target.firstEntry = h.firstEntry;
            return true;
        }

        // Before the image is sized: the file must hold the pixels (uncompressed), or at least
        // one packet for every 128 of them (run-length).
        bool CheckRoom(IReader& reader, const Header& h, uint32 bytesPerPixel)
        {
            const uint64 pixels = uint64(h.width) * h.height;
            const uint64 needed = !h.runLength() ? pixels * bytesPerPixel
                                                 : (pixels + MaxPacketPixels - 1) / MaxPacketPixels * (1 + bytesPerPixel);
            const int64 available = reader.size() - reader.getPos();
            if (available < 0 || uint64(available) < needed)
            {
                imageImpl::LogDecodeFailure(Operation, Format(h.width, L"x", h.height, L" pixels need ", needed,
                                                              L" bytes, the file holds ", available));
                return false;
            }
            return true;
        }

        // A picture whose attribute bits were taken for alpha with nothing in the file to say so,
        // and which has no pixel with the bit set, is opaque: those bits mean nothing there.
        void OpaqueWhenNoPixelIsOpaque(Image& image)
        {
            if (std::all_of(image.begin(), image.end(), [](const Color& c) { return c.a == 0; }))
            {
                for (Color& c : image)
                {
                    c.a = 255;
                }
            }
        }
    }

    Image Decode(IReader& reader)
    {
        // Offsets in the file count from where the reader stands.
        const int64 start = reader.getPos();
        Header h;
        if (!ReadHeader(reader, h))
        {
            return {};
        }
        // The 16-bit colours of the pixels (true colour) or of the map's entries (mapped).
        const uint32 colourBits = h.kind == Kind::Mapped ? h.entryBits : h.kind == Kind::TrueColour ? h.depth : 0;
        const AlphaBit alphaBit = colourBits == 16 ? AttributeBitIsAlpha(reader, start, h) : AlphaBit::No;
        if (reader.getPos() != start + int64(HeaderSize))
        {
            imageImpl::LogDecodeFailure(Operation, L"the stream cannot return from its footer to the pixels");
            return {};
        }
        // The ID field, then a colour map (colour-map type 1), which true-colour and grey pixels
        // do not use.
        const int64 skipped = h.idLength + (h.kind == Kind::Mapped ? 0 : int64(h.mapBytes()));
        if (skipped != 0 && !reader.setPos(reader.getPos() + skipped))
        {
            imageImpl::LogDecodeFailure(Operation, L"the ID field or colour map runs past the end");
            return {};
        }
        if (h.width < 1 || h.width > MaxImageSize || h.height < 1 || h.height > MaxImageSize)
        {
            imageImpl::LogDecodeFailure(Operation, Format(L"size ", h.width, L"x", h.height, L" (each side 1 to 8192)"));
            return {};
        }
        Image image;
        Target target{image,
                      (h.descriptor & TopDown) != 0,
                      (h.descriptor & RightToLeft) != 0,
                      h.kind,
                      h.depth,
                      (h.depth + 7) / 8,
                      alphaBit != AlphaBit::No,
                      {}};
        if (h.kind == Kind::Mapped && !ReadColourMap(reader, h, target))
        {
            return {};
        }
        if (!CheckRoom(reader, h, target.bytesPerPixel))
        {
            return {};
        }
        image.resize(static_cast<int32>(h.width), static_cast<int32>(h.height));
        if (!(h.runLength() ? ReadRunLength(reader, target) : ReadRaw(reader, target)))
        {
            return {};
        }
        if (alphaBit == AlphaBit::Undecided)
        {
            OpaqueWhenNoPixelIsOpaque(image);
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
