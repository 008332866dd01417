// DDS files read: the legacy header and the DX10 extension, the rules of what is read, the
// DXGI format of a legacy pixel format, and the decoder's steps from the headers to the image.
#include "engine/graphics/image/DDSCodec.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/image/DDSParts.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::ddsIO
{
    // Turns a DDS stream into an Image, refusing a file as soon as a header field rules it out.
    // Decode has ReadSurface fill one Surface from the 128-byte header. The format comes from
    // ReadExtension for a DX10 file and otherwise from LegacyFormat, which calls this function to
    // match flags, bit count and masks against fixed tables. The stream is read strictly forwards,
    // so the headers must be consumed in order for the pixels to come next. Failures are logged
    // and end in an empty Image, while a 0 from this function means that no format matched.
    uint32 FormatFromPixelFormat(uint32 flags, uint32 fourCC, uint32 bitCount, uint32 r, uint32 g, uint32 b,
                                 uint32 a) noexcept
    {
        struct Masked
        {
            uint32 bits, r, g, b, a, format;
        };
        // The kinds are tried in a fixed order and the first three return from inside their
        // branch, so a pixel format flagged both RGB and FourCC is judged by its masks alone and
        // its FourCC is never looked up.
        if (flags & DDPF_RGB)
        {
            static constexpr Masked rgb[] = {
                {16, 0x7C00, 0x03E0, 0x001F, 0x8000, 86},
                {16, 0xF800, 0x07E0, 0x001F, 0, 85},
                {16, 0x0F00, 0x00F0, 0x000F, 0xF000, 115},
                {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, 28},
                {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 87},
                {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 88},
                {32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, 24},
                {32, 0x0000FFFF, 0xFFFF0000, 0, 0, 35},
                {32, 0xFFFFFFFF, 0, 0, 0, 41},
            };
            for (const Masked& m : rgb)
            {
                // A row matches only when the bit count and all four masks are equal. 16 bits with
                // F800, 07E0, 001F and no alpha mask gives 85, but the same colours with an alpha
                // mask give 0. The alpha mask is also all that separates 87 from 88.
                if (bitCount == m.bits && r == m.r && g == m.g && b == m.b && a == m.a)
                {
                    return m.format;
                }
            }
            return 0;
        }
        if (flags & DDPF_LUMINANCE)
        {
            static constexpr Masked luminance[] = {
                {8, 0xFF, 0, 0, 0, 61},
                {16, 0xFFFF, 0, 0, 0, 56},
                {16, 0x00FF, 0, 0, 0xFF00, 49},
            };
            for (const Masked& m : luminance)
            {
                if (bitCount == m.bits && r == m.r && g == m.g && b == m.b && a == m.a)
                {
                    return m.format;
                }
            }
            return 0;
        }
        if (flags & DDPF_ALPHA)
        {
            // Only the bit count decides here; the masks are not looked at.
            return bitCount == 8 ? 65 : 0;
        }
        if (flags & DDPF_FOURCC)
        {
            struct Code
            {
                uint32 fourCC, format;
            };
            // Plain small numbers and four-letter codes share one field and are compared alike.
            // DXT2 and DXT3 both give 74, and DXT4 and DXT5 both give 77, because their blocks are
            // laid out the same; LegacyFormat records the premultiplied colours of DXT2 and DXT4
            // separately.
            static constexpr Code codes[] = {
                {36, 11},
                {110, 13},
                {111, 54},
                {112, 34},
                {113, 10},
                {114, 41},
                {115, 16},
                {116, 2},
                {FourCC('D', 'X', 'T', '1'), 71},
                {FourCC('D', 'X', 'T', '2'), 74},
                {FourCC('D', 'X', 'T', '3'), 74},
                {FourCC('D', 'X', 'T', '4'), 77},
                {FourCC('D', 'X', 'T', '5'), 77},
                {FourCC('A', 'T', 'I', '1'), 80},
                {FourCC('B', 'C', '4', 'U'), 80},
                {FourCC('B', 'C', '4', 'S'), 81},
                {FourCC('A', 'T', 'I', '2'), 83},
                {FourCC('B', 'C', '5', 'U'), 83},
                {FourCC('B', 'C', '5', 'S'), 84},
                {FourCC('R', 'G', 'B', 'G'), 68},
                {FourCC('G', 'R', 'G', 'B'), 69},
                {FourCC('Y', 'U', 'Y', '2'), 107},
            };
            for (const Code& c : codes)
            {
                if (c.fourCC == fourCC)
                {
                    return c.format;
                }
            }
        }
        // Reached when none of the four kinds is flagged, or when the FourCC is not in the table.
        return 0;
    }

    namespace
    {
        using imageImpl::Hex;
        using imageImpl::ReadSome;
        using imageImpl::Word;
        using detail::DecodeBlocks;
        using detail::DecodeInPlace;
        using detail::DecodeRows;
        using detail::FindConversion;
        using detail::PixelBytes;
        using detail::UnormTwin;
        using detail::UnreadFormatName;

        constexpr const wchar_t* Operation = L"ddsIO::Decode()";
        // Side fields are 32-bit: no chain of smaller images is longer than this.
        constexpr uint32 MaxMipCount = 32;

        // What the headers say about the first surface.
        struct Surface
        {
            uint32 width = 0;
            uint32 height = 0;
            // Either a DXGI number or one of the Legacy values that LegacyFormat assigns; 0 means
            // not known.
            uint32 format = 0;
            // DXT2 and DXT4: colours stored multiplied by their alpha.
            bool premultiplied = false;
        };

        // The 128-byte header and its two fixed sizes.
        bool ReadHeader(IReader& reader, uint8 (&header)[HeaderSize])
        {
            if (ReadSome(reader, header, HeaderSize) < HeaderSize)
            {
                imageImpl::LogDecodeFailure(Operation, L"the header is cut short");
                return false;
            }
            // Word takes a byte offset. The sizes stored at 4 and 76 must be exact, because every
            // later field is fetched from a fixed offset that holds only for this layout.
            if (Word(header, 4) != 124 || Word(header, 76) != 32)
            {
                imageImpl::LogDecodeFailure(Operation, Format(L"a header of ", Word(header, 4), L" bytes with a pixel format of ",
                                                              Word(header, 76), L" (124 and 32 are read)"));
                return false;
            }
            return true;
        }

        // The DX10 extension: the DXGI format and the resource dimension (a 1-D texture is one
        // row high, a 3-D one needs the depth flag).
        bool ReadExtension(IReader& reader, uint32 flags, Surface& surface)
        {
            // Must run straight after ReadHeader: these 20 bytes follow the header, and reading
            // all of them leaves the stream at the first pixel. Only the first two words are used.
            uint8 extension[20] = {};
            if (ReadSome(reader, extension, 20) < 20)
            {
                imageImpl::LogDecodeFailure(Operation, L"the DX10 extension is cut short");
                return false;
            }
            surface.format = Word(extension, 0);
            const uint32 dimension = Word(extension, 4);
            if (surface.format < 1 || surface.format > 115 || (surface.format >= 111 && surface.format <= 114))
            {
                imageImpl::LogDecodeFailure(Operation, Format(L"DXGI format ", surface.format,
                                                              L" in a DX10 extension (1 to 115 but not the palette formats 111 to 114)"));
                return false;
            }
            switch (dimension)
            {
            case 2:
                // The header's height counts only if its flag is set, and then it must be 1.
                // Without the flag whatever was stored there is replaced by 1, so the later size
                // checks see a single row.
                if ((flags & DDSD_HEIGHT) && surface.height != 1)
                {
                    imageImpl::LogDecodeFailure(Operation, Format(L"a 1-D texture of height ", surface.height));
                    return false;
                }
                surface.height = 1;
                return true;
            case 3: return true;
            case 4:
                // The depth itself is not kept: Surface has only a width and a height, so what
                // gets decoded is the first slice.
                if (!(flags & DDSD_DEPTH))
                {
                    imageImpl::LogDecodeFailure(Operation, L"a 3-D texture without the depth flag");
                    return false;
                }
                return true;
            default:
                imageImpl::LogDecodeFailure(Operation, Format(L"resource dimension ", dimension, L" (2, 3 or 4 are read)"));
                return false;
            }
        }

        // The format of a legacy pixel format: a DXGI format, or one of the legacy layouts the
        // DXGI list lacks. A partial cube map is refused.
        bool LegacyFormat(const uint8* header, Surface& surface)
        {
            const uint32 flags = Word(header, 8);
            const uint32 pfFlags = Word(header, 80);
            const uint32 fourCC = Word(header, 84);
            const uint32 bits = Word(header, 88);
            const uint32 masks[4] = {Word(header, 92), Word(header, 96), Word(header, 100), Word(header, 104)};
            surface.format = FormatFromPixelFormat(pfFlags, fourCC, bits, masks[0], masks[1], masks[2], masks[3]);
            // Tried only after the table has failed, and only without an alpha mask. For example,
            // 32 bits with masks FF, FF00, FF0000 and alpha FF000000 already matched as 28; with
            // alpha 0 it gets here and becomes LegacyR8G8B8X8.
            if (surface.format == 0 && (pfFlags & DDPF_RGB) && masks[3] == 0)
            {
                if (bits == 24 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)
                {
                    surface.format = LegacyB8G8R8;
                }
                else if (bits == 32 && masks[0] == 0xFF && masks[1] == 0xFF00 && masks[2] == 0xFF0000)
                {
                    surface.format = LegacyR8G8B8X8;
                }
            }
            if (surface.format == 0)
            {
                imageImpl::LogDecodeFailure(
                    Operation, Format(L"the pixel format (flags ", Hex(pfFlags), L", FourCC ", Hex(fourCC), L", ", bits,
                                      L" bits, masks ", Hex(masks[0]), L" ", Hex(masks[1]), L" ", Hex(masks[2]), L" ",
                                      Hex(masks[3]), L") is not read"));
                return false;
            }
            // The RGB test mirrors the order in FormatFromPixelFormat: with that flag set the
            // format came from the masks, so a leftover DXT2 or DXT4 code says nothing about the
            // colours.
            surface.premultiplied = (pfFlags & DDPF_FOURCC) && !(pfFlags & DDPF_RGB) &&
                                    (fourCC == FourCC('D', 'X', 'T', '2') || fourCC == FourCC('D', 'X', 'T', '4'));
            const uint32 caps2 = Word(header, 112);
            // All six face bits must be present once the cube map bit is, unless the depth flag is
            // set. A complete cube map passes, and Decode then reads its first face.
            if ((caps2 & CubeMap) && (caps2 & AllFaces) != AllFaces && !(flags & DDSD_DEPTH))
            {
                imageImpl::LogDecodeFailure(Operation, L"a cube map without all six faces is not read");
                return false;
            }
            return true;
        }

        // The headers up to the format: false (logged) for a file that is not read.
        bool ReadSurface(IReader& reader, Surface& surface)
        {
            uint8 header[HeaderSize] = {};
            if (!ReadHeader(reader, header))
            {
                return false;
            }
            const uint32 flags = Word(header, 8);
            // Stored before the format step, since ReadExtension checks the height and may
            // overwrite it.
            surface.height = Word(header, 12);
            surface.width = Word(header, 16);
            // DX10 is recognised before any table lookup. That code is missing from the FourCC
            // table, so LegacyFormat would refuse it.
            const bool dx10 = (Word(header, 80) & DDPF_FOURCC) && Word(header, 84) == FourCC('D', 'X', '1', '0');
            // Whichever branch runs fills in surface.format and logs its own refusal, so nothing
            // is logged again here.
            if (!(dx10 ? ReadExtension(reader, flags, surface) : LegacyFormat(header, surface)))
            {
                return false;
            }
            // Only the first image is read: the count of the smaller ones after it matters only
            // where no chain can be that long.
            const uint32 mipCount = Word(header, 28);
            // A count of 0 passes, as does any up to 32.
            if (mipCount > MaxMipCount)
            {
                imageImpl::LogDecodeFailure(Operation, Format(L"a mip-map count of ", mipCount, L" (", MaxMipCount, L" at most)"));
                return false;
            }
            // Comes last because the height is final only after the format step.
            return imageImpl::CheckDecodedSize(Operation, surface.width, surface.height);
        }
    }

    Image Decode(IReader& reader)
    {
        Surface surface;
        if (!ReadSurface(reader, surface))
        {
            return {};
        }
        // The lookup uses the format's twin, while the refusal below names the format the file
        // really gave.
        const Conversion* conversion = FindConversion(UnormTwin(surface.format));
        if (conversion == nullptr)
        {
            // Refused before anything is sized: a picture of zeros is no answer for a format.
            imageImpl::LogDecodeFailure(Operation, UnreadFormatName(surface.format));
            return {};
        }
        // Before the image is sized: the file must hold the first image's pixels.
        const uint64 needed = PixelBytes(surface.width, surface.height, *conversion);
        // What remains after the headers. More than needed is fine, since smaller images, further
        // faces or slices may follow. A 5 x 5 BC1 image, for instance, takes 2 x 2 blocks of 8
        // bytes, 32 in all.
        const int64 available = reader.size() - reader.getPos();
        // The sign is tested first: cast to uint64, a negative remainder would become huge and
        // pass the comparison.
        if (available < 0 || uint64(available) < needed)
        {
            imageImpl::LogDecodeFailure(Operation, Format(surface.width, L"x", surface.height, L" pixels need ", needed,
                                                          L" bytes, the file holds ", available));
            return {};
        }
        Image image(static_cast<int32>(surface.width), static_cast<int32>(surface.height));
        // Stays false unless a decoder reports that it read everything, so Layout::None also ends
        // in the empty image below.
        bool whole = false;
        switch (conversion->layout)
        {
        case Layout::InPlace: whole = DecodeInPlace(reader, image, *conversion); break;
        case Layout::Rows: whole = DecodeRows(reader, image, *conversion); break;
        case Layout::Blocks: whole = DecodeBlocks(reader, image, *conversion); break;
        case Layout::None: break;
        }
        if (!whole)
        {
            // The stream held less than its size said: no picture with a blank part.
            imageImpl::LogDecodeFailure(Operation, L"the pixel data ended early");
            return {};
        }
        // Has to wait until the whole image is decoded, because dividing the colours needs each
        // pixel's final alpha. Files with a DX10 extension never set this flag.
        if (surface.premultiplied)
        {
            imageImpl::Unpremultiply(image);
        }
        return image;
    }
}
