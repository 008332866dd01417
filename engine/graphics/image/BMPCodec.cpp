/*
 * Reads BMP files with several kinds of header into an Image, and writes an Image as an
 * uncompressed 24-bit BMP. Decoding runs in stages that share a Headers and a Layout: ReadHeaders,
 * ReadMasks and ReadPalette take their bytes from the stream in file order, so they cannot be
 * swapped, while PlaceData checks the position and the amount of the pixel data between them.
 * Decode then seeks to the pixels, and ReadRows or DecodeRunLength fills the image. A stage that
 * fails logs its reason, and Decode returns an empty Image.
 */
#include "engine/graphics/image/BMPCodec.hpp"

#include <algorithm>
#include <cstdio>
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
        constexpr const wchar_t* Operation = L"bmpIO::Decode()";
        constexpr uint32 FileHeaderSize = 14;
        // The file header of 14 bytes and an info header of 40, which is the layout Encode writes.
        constexpr uint32 HeaderSize = 54;
        // The largest info header ReadHeaders accepts, and so the size of the buffer it reads
        // into.
        constexpr uint32 MaxInfoSize = 124;
        constexpr uint32 CoreInfoSize = 12;
        constexpr uint32 RowsPerRead = 4;

        // The codes as they stand in the info header. For OS/2 headers 3 and 4 have other
        // meanings, which ReadHeaders sorts out before CheckKind sees them.
        enum Compression : uint32
        {
            RGB = 0,
            RLE8 = 1,
            RLE4 = 2,
            BitFields = 3,
            JPEG = 4,
            PNG = 5,
            AlphaBitFields = 6,
        };

        using imageImpl::Hex;
        using imageImpl::PutWord;
        using imageImpl::Word;

        // One colour mask: the bits of a pixel word it selects, scaled to 0..255.
        struct Channel
        {
            // The mask as it lies in the pixel word; shift is the position of its lowest bit, and
            // maximum is the mask shifted down, the largest value the channel can hold. A maximum
            // of 0 marks a channel that is not stored.
            uint32 mask = 0;
            uint32 shift = 0;
            uint32 maximum = 0;

            uint8 of(uint32 pixel, uint8 absent) const noexcept
            {
                if (maximum == 0)
                {
                    return absent;
                }
                // Adding half the maximum rounds to nearest: in a 5-bit channel 16 becomes (4080 +
                // 15) / 31 = 132, and 31 becomes exactly 255. The product is taken in 64 bits
                // because a wide mask would overflow 32.
                return uint8((uint64((pixel & mask) >> shift) * 255 + maximum / 2) / maximum);
            }
        };

        // False for a mask whose bits are not contiguous; a zero mask is a channel not stored.
        bool MakeChannel(uint32 mask, Channel& out)
        {
            out = Channel{};
            if (mask == 0)
            {
                return true;
            }
            uint32 shift = 0;
            // Ends because the mask is known to be non-zero here.
            while (((mask >> shift) & 1) == 0)
            {
                ++shift;
            }
            // Contiguous bits shifted down are one less than a power of two, so they share no bit
            // with their successor. 0xF800 gives 31, and 31 & 32 is 0; 0x0500 gives 5, and 5 & 6
            // is 4, so it is refused. A full 32-bit mask wraps to 0 and passes.
            const uint32 bits = mask >> shift;
            if ((bits & (bits + 1)) != 0)
            {
                return false;
            }
            out = Channel{mask, shift, bits};
            return true;
        }

        // What the headers say about the pixels.
        struct Layout
        {
            uint32 width = 0;
            uint32 height = 0;
            // Set by a negative height. Otherwise the first stored row is the bottom row of the
            // image.
            bool topDown = false;
            uint32 bits = 0;
            uint32 compression = RGB;
            // 16 bits, and 32 bits with masks: the pixel word through these.
            bool masked = false;
            Channel red, green, blue, alpha;
            // 256 entries for indexed pixels; those past what the file gives are opaque black.
            std::vector<Color> palette;
        };

        Color Masked(const Layout& layout, uint32 pixel)
        {
            // A colour that is not stored reads as 0 and a missing alpha as 255, so pixels without
            // an alpha mask are opaque.
            return Color(layout.red.of(pixel, 0), layout.green.of(pixel, 0), layout.blue.of(pixel, 0),
                         layout.alpha.of(pixel, 255));
        }

        // Turns one stored row into colours. The source must hold a whole row and the target
        // layout.width colours; CheckKind has already limited the bit counts, so the default case
        // is 32 bits.
        void ConvertRow(const Layout& layout, const uint8* src, Color* dst)
        {
            const uint32 w = layout.width;
            const uint32 bits = layout.bits;
            switch (bits)
            {
            case 1:
            case 2:
            case 4:
            {
                const uint32 perByte = 8 / bits;
                const uint32 indexMask = (1u << bits) - 1;
                for (uint32 x = 0; x < w; ++x)
                {
                    // The leftmost pixel sits in the highest bits. With 2 bits per pixel, pixel 5
                    // is the second of byte 1 and is shifted down by 4; with 4 bits, pixels 0 and
                    // 1 are shifted by 4 and by 0.
                    const uint32 shift = 8 - bits * (x % perByte + 1);
                    dst[x] = layout.palette[(src[x / perByte] >> shift) & indexMask];
                }
                break;
            }
            case 8:
                for (uint32 x = 0; x < w; ++x)
                {
                    // Needs no range check, as the palette has 256 entries however few the file
                    // lists.
                    dst[x] = layout.palette[src[x]];
                }
                break;
            case 16:
                for (uint32 x = 0; x < w; ++x)
                {
                    // The word is put together from bytes, low byte first, so the result does not
                    // depend on the machine's byte order.
                    dst[x] = Masked(layout, uint32(src[2 * x]) | (uint32(src[2 * x + 1]) << 8));
                }
                break;
            case 24:
                for (uint32 x = 0; x < w; ++x)
                {
                    const uint8* p = src + 3 * x;
                    dst[x] = Color(p[2], p[1], p[0], 255);
                }
                break;
            default:
                for (uint32 x = 0; x < w; ++x)
                {
                    const uint8* p = src + 4 * x;
                    // Without masks the fourth byte is ignored and the pixel is opaque.
                    dst[x] = layout.masked ? Masked(layout, Word(p, 0)) : Color(p[2], p[1], p[0], 255);
                }
                break;
            }
        }

        // Rows as they are stored, four per read.
        bool ReadRows(IReader& reader, const Layout& layout, Image& image)
        {
            const uint32 h = layout.height;
            // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits,
            // which round up to 4 words or 16 bytes.
            const std::size_t stride = (std::size_t(layout.width) * layout.bits + 31) / 32 * 4;
            std::vector<uint8> rows(stride * RowsPerRead);
            for (uint32 first = 0; first < h; first += RowsPerRead)
            {
                // The last block may be smaller: 10 rows are read as 4, 4 and 2.
                const uint32 count = std::min<uint32>(RowsPerRead, h - first);
                if (imageImpl::ReadSome(reader, rows.data(), stride * count) < stride * count)
                {
                    imageImpl::LogDecodeFailure(Operation, Format(L"rows from ", first, L" unreadable"));
                    return false;
                }
                for (uint32 i = 0; i < count; ++i)
                {
                    const uint32 fileRow = first + i;
                    // In a bottom-up image of 10 rows, stored row 0 goes to image row 9 and stored
                    // row 9 to image row 0.
                    ConvertRow(layout, rows.data() + stride * i, image[layout.topDown ? fileRow : h - 1 - fileRow]);
                }
            }
            return true;
        }

        // Run-length data (RLE8: one index a pixel, RLE4: two a byte, high nibble first), bottom
        // row first: a count and an index make a run; a zero count and then 0 ends the row, 1
        // the bitmap, 2 moves right and up by the next two bytes, 3..255 that many indices as
        // they are (padded to an even byte count). Pixels past a row's end are dropped.
        bool DecodeRunLength(const Layout& layout, const std::vector<uint8>& data, Image& image)
        {
            const uint32 w = layout.width;
            const uint32 h = layout.height;
            const bool four = layout.bits == 4;
            // The position may run past the right edge or the top; 64 bits keep it from wrapping
            // around to a valid one.
            uint64 x = 0;
            uint64 y = 0;
            // Writes one pixel if it lies within the row, and moves on either way. The row needs
            // no check: y changes only in the row-end and delta codes, and the loop tests it
            // before the next code is read.
            const auto put = [&](uint32 index) {
                if (x < w)
                {
                    image[h - 1 - static_cast<uint32>(y)][x] = layout.palette[index];
                }
                ++x;
            };
            std::size_t at = 0;
            // Also ends the decoding with success when the last row is closed, or when a delta
            // leaves the image, so no end-of-bitmap code is required then.
            while (y < h)
            {
                if (data.size() - at < 2)
                {
                    imageImpl::LogDecodeFailure(Operation, Format(L"the run-length data ends in row ", y,
                                                                  L" without an end-of-bitmap"));
                    return false;
                }
                const uint32 count = data[at];
                const uint32 value = data[at + 1];
                at += 2;
                if (count > 0)
                {
                    // With a width of 10, a run of 5 from x = 8 writes pixels 8 and 9 and leaves x
                    // at 13. The position is set past the edge, as if the dropped pixels had been
                    // written, and stays there until the row ends.
                    const uint64 end = x + count;
                    for (uint32 i = 0; x < std::min<uint64>(end, w); ++i)
                    {
                        // RLE4 runs alternate between the two halves of the byte: a count of 3
                        // with 0x3A gives the indices 3, 10, 3.
                        put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
                    }
                    x = end;
                    continue;
                }
                switch (value)
                {
                case 0:
                    x = 0;
                    ++y;
                    break;
                // Accepted in any row; pixels not reached keep what the new image held.
                case 1: return true;
                case 2:
                    if (data.size() - at < 2)
                    {
                        imageImpl::LogDecodeFailure(Operation, L"the run-length data ends inside a delta");
                        return false;
                    }
                    x += data[at];
                    y += data[at + 1];
                    at += 2;
                    break;
                default:
                {
                    // Two RLE4 indices share a byte, and an odd count rounds up: 5 indices take 3
                    // bytes.
                    const std::size_t bytes = four ? (value + 1) / 2 : value;
                    if (data.size() - at < bytes)
                    {
                        imageImpl::LogDecodeFailure(Operation, Format(L"the run-length data ends inside a run of ",
                                                                      value, L" pixels in row ", y));
                        return false;
                    }
                    for (uint32 i = 0; i < value; ++i)
                    {
                        put(four ? (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 15) : data[at + i]);
                    }
                    // Skips the padding as well, 4 bytes for a run of 3. The minimum lets the data
                    // end without the final padding byte and keeps the position from passing the
                    // end, on which the subtractions above rely.
                    at += std::min(data.size() - at, (bytes + 1) & ~std::size_t(1));
                    break;
                }
                }
            }
            return true;
        }

        // The bit count and compression the decoder reads; the reason when not.
        bool CheckKind(const Layout& layout, String& problem)
        {
            const uint32 bits = layout.bits;
            switch (layout.compression)
            {
            case RGB:
                if (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)
                {
                    return true;
                }
                problem = Format(bits, L" bits per pixel are not read");
                return false;
            case RLE8:
            case RLE4:
                // The bit count has to agree with the code, since DecodeRunLength picks its index
                // size from the bit count alone.
                if (bits != (layout.compression == RLE8 ? 8u : 4u))
                {
                    problem = Format(L"run-length compression ", layout.compression, L" with ", bits, L" bits per pixel");
                    return false;
                }
                // DecodeRunLength places rows from the bottom up and has no top-down case.
                if (layout.topDown)
                {
                    problem = L"run-length data in top-down rows";
                    return false;
                }
                return true;
            case BitFields:
            case AlphaBitFields:
                if (bits == 16 || bits == 32)
                {
                    return true;
                }
                problem = Format(L"colour masks with ", bits, L" bits per pixel");
                return false;
            case JPEG: problem = L"an embedded JPEG (compression 4) is not read"; return false;
            case PNG: problem = L"an embedded PNG (compression 5) is not read"; return false;
            default: problem = Format(L"compression ", layout.compression, L" is not read"); return false;
            }
        }

        // The colour masks: from the header (52 bytes and more), from the words after a 40-byte
        // header, or 5-5-5 for plain 16-bit pixels.
        bool ReadMasks(IReader& reader, uint32 infoSize, const uint8* info, Layout& layout, uint32& maskBytes)
        {
            // Stays 0 unless the masks are read from the stream behind the header; PlaceData adds
            // it to find where the palette may start.
            maskBytes = 0;
            uint32 masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
            const bool fields = layout.compression == BitFields || layout.compression == AlphaBitFields;
            // Other formats need no masks, so layout.masked stays false and ConvertRow takes the
            // bytes directly.
            if (!fields && layout.bits != 16)
            {
                return true;
            }
            if (fields)
            {
                uint8 words[16] = {};
                // Headers of 56 bytes and more have room for four masks and one of 52 for three.
                // After a 40-byte header the compression decides: 6 brings an alpha mask, 3 does
                // not.
                const uint32 count = infoSize >= 56 ? 4 : infoSize >= 52 ? 3 : layout.compression == AlphaBitFields ? 4 : 3;
                if (infoSize >= 52)
                {
                    std::memcpy(words, info + 40, count * 4);
                }
                else
                {
                    maskBytes = count * 4;
                    if (imageImpl::ReadSome(reader, words, maskBytes) < maskBytes)
                    {
                        imageImpl::LogDecodeFailure(Operation, L"the colour masks are cut short");
                        return false;
                    }
                }
                for (uint32 i = 0; i < 4; ++i)
                {
                    // A mask that was not given becomes 0, a channel not stored; this also
                    // replaces the 5-5-5 defaults.
                    masks[i] = i < count ? Word(words, 4 * i) : 0;
                }
            }
            Channel* channels[4] = {&layout.red, &layout.green, &layout.blue, &layout.alpha};
            for (uint32 i = 0; i < 4; ++i)
            {
                if (!MakeChannel(masks[i], *channels[i]))
                {
                    imageImpl::LogDecodeFailure(Operation, L"colour mask " + Hex(masks[i]) + L" is not contiguous");
                    return false;
                }
            }
            layout.masked = true;
            return true;
        }
    }

    namespace
    {
        // The file header and the info header: the size, the bit count and the compression.
        // OS/2 headers: 12 bytes (16-bit sides, palette entries of 3 bytes), and the 16 or 64
        // of OS/2 2.x, whose first fields are those of the 40-byte header (the rest zero when
        // shorter).
        struct Headers
        {
            uint8 file[FileHeaderSize] = {};
            // Zeroed, so that fields beyond the end of a short header read as 0: no compression,
            // and no palette size given.
            uint8 info[MaxInfoSize] = {};
            uint32 infoSize = 0;
            bool core = false;
            bool os2 = false;
        };

        bool ReadHeaders(IReader& reader, Headers& headers, Layout& layout)
        {
            uint8* info = headers.info;
            // Only the size word is read at first, as it tells how long the rest of the info
            // header is.
            if (imageImpl::ReadSome(reader, headers.file, FileHeaderSize) < FileHeaderSize ||
                imageImpl::ReadSome(reader, info, 4) < 4)
            {
                imageImpl::LogDecodeFailure(Operation, L"the header is cut short");
                return false;
            }
            const uint32 infoSize = Word(info, 0);
            const bool core = infoSize == CoreInfoSize;
            const bool os2 = core || infoSize == 16 || infoSize == 64;
            // This must come before the next read: the sizes let through lie between 12 and 124,
            // so they fit the buffer, and taking 4 from them cannot wrap.
            if (!os2 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
            {
                imageImpl::LogDecodeFailure(Operation, Format(L"an info header of ", infoSize, L" bytes is not read"));
                return false;
            }
            if (imageImpl::ReadSome(reader, info + 4, infoSize - 4) < infoSize - 4)
            {
                imageImpl::LogDecodeFailure(Operation, L"the info header is cut short");
                return false;
            }
            headers.infoSize = infoSize;
            headers.core = core;
            headers.os2 = os2;
            // The 12-byte header has unsigned 16-bit sides, so it cannot be top-down. The others
            // are signed 32-bit: a width of 0xFFFFFFFF becomes -1 and is refused below.
            const int64 width = core ? int64(info[4] | (info[5] << 8)) : static_cast<int32>(Word(info, 4));
            const int64 signedHeight = core ? int64(info[6] | (info[7] << 8)) : static_cast<int32>(Word(info, 8));
            // In 64 bits, so that the magnitude of INT32_MIN does not overflow.
            const int64 height = signedHeight < 0 ? -signedHeight : signedHeight;
            if (width < 1 || width > MaxImageSize || height < 1 || height > MaxImageSize)
            {
                imageImpl::LogDecodeFailure(Operation, Format(L"size ", width, L"x", signedHeight, L" (each side 1 to 8192)"));
                return false;
            }
            // From here on both sides are known to lie between 1 and the limit, and the size
            // computations of the later stages rely on that.
            layout.width = static_cast<uint32>(width);
            layout.height = static_cast<uint32>(height);
            layout.topDown = signedHeight < 0;
            layout.bits = core ? info[10] | (info[11] << 8) : info[14] | (info[15] << 8);
            layout.compression = core ? uint32(RGB) : Word(info, 16);
            String problem;
            // Tested before CheckKind, which would take code 3 for colour masks and code 4 for an
            // embedded JPEG.
            if (os2 && (layout.compression == BitFields || layout.compression == JPEG))
            {
                problem = Format(L"OS/2 compression ", layout.compression,
                                 layout.compression == BitFields ? L" (Huffman)" : L" (RLE24)", L" is not read");
            }
            else if (core && (layout.bits == 16 || layout.bits == 32))
            {
                problem = Format(L"an OS/2 header with ", layout.bits, L" bits per pixel");
            }
            // CheckKind is asked only if nothing was found so far, so the earlier and more exact
            // reason is the one logged.
            if (!problem.empty() || !CheckKind(layout, problem))
            {
                imageImpl::LogDecodeFailure(Operation, problem);
                return false;
            }
            return true;
        }

        // Where the palette and the pixels lie: biClrUsed entries (0 means 2^bits) after the
        // headers and masks, of which up to 2^bits are read; the pixels start at bfOffBits,
        // after the palette. An OS/2 1.x palette has as many entries as fit before the pixels,
        // up to 2^bits, and at least one. The file must hold the pixels.
        bool PlaceData(const Headers& headers, uint32 maskBytes, int64 fileSize, const Layout& layout,
                       uint64& paletteEntries, uint64& offset)
        {
            // Taken from the file and untrusted until the test at the end of this function has
            // passed.
            offset = Word(headers.file, 10);
            const uint64 paletteStart = FileHeaderSize + headers.infoSize + maskBytes;
            const uint32 entrySize = headers.core ? 3 : 4;
            paletteEntries = 0;
            if (layout.bits <= 8)
            {
                // The comparison keeps the subtraction from wrapping. With a 12-byte header the
                // palette starts at 26, so pixels at 32 leave room for (32 - 26) / 3 = 2 entries.
                const uint64 listed = headers.core ? (offset > paletteStart ? (offset - paletteStart) / entrySize : 0)
                                                   : Word(headers.info, 32);
                // For 8 bits a count of 0 means 256 entries, and 300 is cut to 256. The limit also
                // keeps ReadPalette within its buffer. A 12-byte header has no count field, so 0
                // there really means no room and is refused.
                paletteEntries = std::min<uint64>(listed != 0 || headers.core ? listed : 1u << layout.bits, 1u << layout.bits);
                if (paletteEntries == 0)
                {
                    imageImpl::LogDecodeFailure(Operation, Format(L"no room for a palette entry between the headers (", paletteStart,
                                                                  L" bytes) and the pixels at ", offset));
                    return false;
                }
            }
            // Counts the entries that will be read, not those listed, so a palette longer than
            // needed does not make the file fail.
            const uint64 pixelsStart = paletteStart + paletteEntries * entrySize;
            const uint64 pixels = uint64(layout.width) * layout.height;
            const bool runLength = layout.compression == RLE8 || layout.compression == RLE4;
            // Run-length data takes at least two bytes for every 255 pixels, as plain runs do.
            const uint64 needed = runLength ? (pixels + 254) / 255 * 2
                                            : (uint64(layout.width) * layout.bits + 31) / 32 * 4 * layout.height;
            // The offset is compared with the file size before it is subtracted, as the unsigned
            // difference would otherwise wrap to a huge amount. For 100 x 100 pixels, plain 24-bit
            // data needs 300 x 100 = 30000 bytes and run-length data 40 x 2 = 80.
            if (offset < pixelsStart || offset > uint64(fileSize) || uint64(fileSize) - offset < needed)
            {
                imageImpl::LogDecodeFailure(Operation, Format(L"pixel data at ", offset, L" for ", needed,
                                                              L" bytes, file of ", fileSize, L" bytes"));
                return false;
            }
            return true;
        }

        // The palette's entries (blue, green, red and a fourth byte, three bytes for OS/2 1.x);
        // the 256 entries of the layout are opaque black past them.
        bool ReadPalette(IReader& reader, const Headers& headers, uint64 entries, Layout& layout)
        {
            // Filled to 256 whatever the bit count, so that an index beyond the listed entries
            // gives black and not a read past the end.
            layout.palette.assign(256, Color(0, 0, 0, 255));
            const uint32 entrySize = headers.core ? 3 : 4;
            // Room for 256 entries of 4 bytes, the most PlaceData allows.
            uint8 bytes[1024] = {};
            if (imageImpl::ReadSome(reader, bytes, entries * entrySize) < entries * entrySize)
            {
                imageImpl::LogDecodeFailure(Operation, L"the palette is unreadable");
                return false;
            }
            for (uint64 i = 0; i < entries; ++i)
            {
                const uint8* entry = bytes + entrySize * i;
                // The fourth byte is not used as alpha; palette colours are opaque.
                layout.palette[i] = Color(entry[2], entry[1], entry[0], 255);
            }
            return true;
        }
    }

    Image Decode(IReader& reader)
    {
        // Offsets in the file count from where the reader stands.
        const int64 start = reader.getPos();
        // What is left from the start of the image on, so a BMP placed inside a larger stream is
        // measured from its own first byte.
        const int64 fileSize = reader.size() - start;
        Headers headers;
        Layout layout;
        if (!ReadHeaders(reader, headers, layout))
        {
            return {};
        }
        uint32 maskBytes = 0;
        if (!ReadMasks(reader, headers.infoSize, headers.info, layout, maskBytes))
        {
            return {};
        }
        uint64 paletteEntries = 0;
        uint64 offset = 0;
        if (!PlaceData(headers, maskBytes, fileSize, layout, paletteEntries, offset))
        {
            return {};
        }
        // The reader stands right behind the headers and masks here, which is where the palette
        // begins.
        if (layout.bits <= 8 && !ReadPalette(reader, headers, paletteEntries, layout))
        {
            return {};
        }
        // The pixels need not follow the palette directly, so the reader jumps to the stated
        // offset instead of reading on.
        if (!reader.setPos(start + static_cast<int64>(offset)))
        {
            imageImpl::LogDecodeFailure(Operation, L"the pixel data is unreadable");
            return {};
        }
        // Made only after PlaceData has compared the size with the file, so a short file that
        // claims a huge image is refused before the memory is taken.
        Image image(static_cast<int32>(layout.width), static_cast<int32>(layout.height));
        if (layout.compression == RLE8 || layout.compression == RLE4)
        {
            std::vector<uint8> data;
            // Run-length data has no length known in advance, so everything up to the end is read
            // and the decoder stops by itself.
            if (!imageImpl::ReadRemaining(reader, data))
            {
                imageImpl::LogDecodeFailure(Operation, L"the run-length data is unreadable");
                return {};
            }
            return DecodeRunLength(layout, data, image) ? image : Image();
        }
        return ReadRows(reader, layout, image) ? image : Image();
    }

    bool Encode(const Image& image, IWriter& writer)
    {
        const uint32 w = image.width();
        const uint32 h = image.height();
        // Three bytes per pixel rounded up to a multiple of 4: a width of 5 gives 15 and so 16
        // bytes.
        const std::size_t stride = (std::size_t(w) * 3 + 3) / 4 * 4;
        // The bytes not set below stay 0, which among others means no compression and no palette.
        uint8 header[HeaderSize] = {'B', 'M'};
        PutWord(header, 2, static_cast<uint32>(HeaderSize + stride * h));
        PutWord(header, 10, HeaderSize);
        PutWord(header, 14, 40);
        PutWord(header, 18, w);
        // The positive height declares bottom-up rows, which the descending loop below has to
        // match.
        PutWord(header, 22, h);
        header[26] = 1;
        header[28] = 24;
        PutWord(header, 34, static_cast<uint32>(stride * h));
        // A failed write returns at once and leaves what was already written in the destination.
        if (!imageImpl::WriteAll(writer, header, HeaderSize))
        {
            return false;
        }
        // One buffer serves all rows. The loop sets the first 3 * w bytes, so the padding keeps
        // its zeros.
        std::vector<uint8> row(stride, 0);
        // Counts down from h - 1 to 0; the test before the decrement ends the loop without an
        // unsigned y going below 0.
        for (uint32 y = h; y-- > 0;)
        {
            const Color* src = image[y];
            for (uint32 x = 0; x < w; ++x)
            {
                // Blue comes first, the order Decode reads 24-bit pixels in. Alpha is not stored,
                // so a decoded copy is opaque.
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
