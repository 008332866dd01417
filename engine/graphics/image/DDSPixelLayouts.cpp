#include "engine/graphics/image/DDSCodec.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::ddsIO
{
    namespace
    {
        using imageImpl::ReadSome;
        using imageImpl::WriteAll;

        constexpr uint32 MessageBlockSides = 94;

        constexpr uint32 HeaderSize = 128;
        constexpr uint32 DDSD_HEIGHT = 0x2;
        constexpr uint32 DDSD_DEPTH = 0x800000;
        constexpr uint32 DDPF_ALPHAPIXELS = 0x1;
        constexpr uint32 DDPF_ALPHA = 0x2;
        constexpr uint32 DDPF_FOURCC = 0x4;
        constexpr uint32 DDPF_RGB = 0x40;
        constexpr uint32 DDPF_LUMINANCE = 0x20000;
        constexpr uint32 CubeMap = 0x200;
        constexpr uint32 AllFaces = 0xFE00;

        constexpr uint32 FourCC(char a, char b, char c, char d) noexcept
        {
            return uint32(uint8(a)) | (uint32(uint8(b)) << 8) | (uint32(uint8(c)) << 16) | (uint32(uint8(d)) << 24);
        }

        using imageImpl::Hex;
        using imageImpl::PutWord;
        using imageImpl::Word;

        // The 128-byte header with everything but the pixel format's flags, FourCC, bit count,
        // masks and the pitch.
        void BaseHeader(uint8 (&header)[HeaderSize], uint32 width, uint32 height)
        {
            std::memset(header, 0, sizeof header);
            std::memcpy(header, "DDS ", 4);
            PutWord(header, 4, 124);
            PutWord(header, 8, 0x1007);
            PutWord(header, 12, height);
            PutWord(header, 16, width);
            PutWord(header, 76, 32);
            PutWord(header, 108, 0x1000);
        }

        float Float32(const uint8* bytes) noexcept
        {
            float value;
            std::memcpy(&value, bytes, 4);
            return value;
        }

        uint16 Half16(const uint8* bytes) noexcept
        {
            return uint16(bytes[0] | (bytes[1] << 8));
        }

        // How a DXGI format's pixels are read and turned into colours.
        enum class Layout
        {
            None,
            // Read straight into the pixel memory, converted in place.
            InPlace,
            // Read row by row through a row buffer.
            Rows,
            Blocks,
        };

        struct Conversion
        {
            uint32 format;
            Layout layout;
            uint32 bytes;  // per pixel, or per 4 x 4 block
        };

        // Legacy layouts without a DXGI format of their own, as converters write uncompressed
        // files: 24-bit B, G, R and 32-bit R, G, B with an unused fourth byte. Numbered past
        // every DXGI code.
        constexpr uint32 LegacyB8G8R8 = 0x10001;
        constexpr uint32 LegacyR8G8B8X8 = 0x10002;

        constexpr Conversion Conversions[] = {
            {2, Layout::Rows, 16},    {10, Layout::Rows, 8},   {16, Layout::Rows, 8},    {28, Layout::InPlace, 4},
            {34, Layout::InPlace, 4}, {35, Layout::InPlace, 4}, {41, Layout::InPlace, 4}, {54, Layout::Rows, 2},
            {71, Layout::Blocks, 8},  {74, Layout::Blocks, 16}, {77, Layout::Blocks, 16}, {85, Layout::InPlace, 2},
            {87, Layout::InPlace, 4}, {88, Layout::InPlace, 4},
            // BC4 (one channel) and BC5 (two), unsigned and signed: the BC3 alpha block once or twice.
            {80, Layout::Blocks, 8},  {81, Layout::Blocks, 8},  {83, Layout::Blocks, 16}, {84, Layout::Blocks, 16},
            {LegacyB8G8R8, Layout::Rows, 3}, {LegacyR8G8B8X8, Layout::InPlace, 4},
        };

        // The sRGB formats hold the same bytes as their UNORM twins; the stored values are
        // what the image keeps (no curve is applied to any format here).
        uint32 UnormTwin(uint32 format) noexcept
        {
            switch (format)
            {
            case 29: return 28;  // R8G8B8A8_UNORM_SRGB
            case 72: return 71;  // BC1_UNORM_SRGB
            case 75: return 74;  // BC2_UNORM_SRGB
            case 78: return 77;  // BC3_UNORM_SRGB
            case 91: return 87;  // B8G8R8A8_UNORM_SRGB
            case 93: return 88;  // B8G8R8X8_UNORM_SRGB
            default: return format;
            }
        }

        // The name of a format the decoder does not convert, for its refusal line.
        String UnreadFormatName(uint32 format)
        {
            const wchar_t* name = nullptr;
            switch (format)
            {
            case 94:
            case 95:
            case 96: name = L"BC6H"; break;
            case 97:
            case 98:
            case 99: name = L"BC7"; break;
            default: break;
            }
            return name ? Format(L"DXGI format ", format, L" (", name, L") is not read")
                        : Format(L"DXGI format ", format, L" is not read");
        }

        const Conversion* FindConversion(uint32 format) noexcept
        {
            for (const Conversion& c : Conversions)
            {
                if (c.format == format)
                {
                    return &c;
                }
            }
            return nullptr;
        }

        // One pixel of a non-block format from its stored bytes.
        Color ConvertPixel(uint32 format, const uint8* p) noexcept
        {
            switch (format)
            {
            case 2:
                return Color(FloatToByte(Float32(p)), FloatToByte(Float32(p + 4)), FloatToByte(Float32(p + 8)),
                             FloatToByte(Float32(p + 12)));
            case 10:
                return Color(FloatToByte(HalfToFloat(Half16(p))), FloatToByte(HalfToFloat(Half16(p + 2))),
                             FloatToByte(HalfToFloat(Half16(p + 4))), FloatToByte(HalfToFloat(Half16(p + 6))));
            case 16: return Color(FloatToByte(Float32(p)), FloatToByte(Float32(p + 4)), 255, 255);
            case 28: return Color(p[0], p[1], p[2], p[3]);
            case 34:
                return Color(FloatToByte(HalfToFloat(Half16(p))), FloatToByte(HalfToFloat(Half16(p + 2))), 255, 255);
            case 35: return Color(p[1], p[3], 255, 255);
            case 41: return Color(FloatToByte(Float32(p)), 255, 255, 255);
            case 54: return Color(FloatToByte(HalfToFloat(Half16(p))), 255, 255, 255);
            case 85:
            {
                const uint16 v = Half16(p);
                return Color(uint8(int((v >> 11) * (255.0 / 31.0))), uint8(int(((v >> 5) & 63) * (255.0 / 63.0))),
                             uint8(int((v & 31) * (255.0 / 31.0))), 255);
            }
            case 87: return Color(p[2], p[1], p[0], p[3]);
            case 88:
            case LegacyB8G8R8: return Color(p[2], p[1], p[0], 255);
            case LegacyR8G8B8X8: return Color(p[0], p[1], p[2], 255);
            default: return Color(0, 0, 0, 0);
            }
        }

        // Pixels read into the image's own memory and converted in place; false when the
        // stream ends before them. Two-byte pixels convert from the last one backwards, since
        // each converted pixel is wider than its stored bytes.
        bool DecodeInPlace(IReader& reader, Image& image, const Conversion& c)
        {
            const uint64 count = uint64(image.width()) * image.height();
            uint8* memory = reinterpret_cast<uint8*>(image.data());
            if (ReadSome(reader, memory, count * c.bytes) < count * c.bytes)
            {
                return false;
            }
            Color* pixels = image.data();
            if (c.bytes == 2)
            {
                for (uint64 i = count; i-- > 0;)
                {
                    pixels[i] = ConvertPixel(c.format, memory + i * 2);
                }
            }
            else
            {
                for (uint64 i = 0; i < count; ++i)
                {
                    pixels[i] = ConvertPixel(c.format, memory + i * 4);
                }
            }
            return true;
        }

        bool DecodeRows(IReader& reader, Image& image, const Conversion& c)
        {
            const std::size_t rowBytes = std::size_t(image.width()) * c.bytes;
            std::vector<uint8> row(rowBytes);
            for (uint32 y = 0; y < image.height(); ++y)
            {
                if (ReadSome(reader, row.data(), rowBytes) < rowBytes)
                {
                    return false;
                }
                Color* dst = image[y];
                for (uint32 x = 0; x < image.width(); ++x)
                {
                    dst[x] = ConvertPixel(c.format, row.data() + std::size_t(x) * c.bytes);
                }
            }
            return true;
        }

        // Whole 4 x 4 blocks, ceil(w / 4) x ceil(h / 4) of them, read a block row at a time;
        // the part of a block outside the image is dropped. False when the stream ends before
        // them.
        bool DecodeBlocks(IReader& reader, Image& image, const Conversion& c)
        {
            const uint32 w = image.width();
            const uint32 h = image.height();
            const uint32 blocksX = (w + 3) / 4;
            const uint32 blocksY = (h + 3) / 4;
            std::vector<uint8> data(std::size_t(blocksX) * c.bytes, 0);
            // BC4 and BC5 hold red (and green): the colour channels they lack read 0 and alpha
            // 255, as Direct3D samples them. Every block writes the same channels of the tile,
            // so the others keep these values from block to block.
            uint8 tile[4 * 4 * 4];
            const uint8 missingColour = c.format >= 80 && c.format <= 84 ? 0 : 255;
            for (uint32 i = 0; i < 16; ++i)
            {
                tile[4 * i] = tile[4 * i + 1] = tile[4 * i + 2] = missingColour;
                tile[4 * i + 3] = 255;
            }
            for (uint32 by = 0; by < blocksY; ++by)
            {
                if (ReadSome(reader, data.data(), data.size()) < data.size())
                {
                    return false;
                }
                const uint8* block = data.data();
                for (uint32 bx = 0; bx < blocksX; ++bx, block += c.bytes)
                {
                    switch (c.format)
                    {
                    case 71: DecodeBC1Color(block, tile, 16); break;
                    case 74:
                        DecodeBC2Alpha(block, tile, 16);
                        DecodeFourColorBlock(block + 8, tile, 16);
                        break;
                    case 77:
                        DecodeBC3Alpha(block, tile, 16);
                        DecodeFourColorBlock(block + 8, tile, 16);
                        break;
                    case 80: DecodeBC4Channel(block, tile, 16, 0, false); break;
                    case 81: DecodeBC4Channel(block, tile, 16, 0, true); break;
                    case 83:
                        DecodeBC4Channel(block, tile, 16, 0, false);
                        DecodeBC4Channel(block + 8, tile, 16, 1, false);
                        break;
                    case 84:
                        DecodeBC4Channel(block, tile, 16, 0, true);
                        DecodeBC4Channel(block + 8, tile, 16, 1, true);
                        break;
                    default: break;
                    }
                    const uint32 cols = std::min<uint32>(4, w - bx * 4);
                    const uint32 rows = std::min<uint32>(4, h - by * 4);
                    for (uint32 y = 0; y < rows; ++y)
                    {
                        std::memcpy(image[by * 4 + y] + bx * 4, tile + y * 16, cols * 4);
                    }
                }
            }
            return true;
        }

        // The bytes of the first image in a conversion's layout.
        uint64 PixelBytes(uint32 width, uint32 height, const Conversion& c) noexcept
        {
            if (c.layout == Layout::Blocks)
            {
                return uint64((width + 3) / 4) * ((height + 3) / 4) * c.bytes;
            }
            return uint64(width) * height * c.bytes;
        }

        // The colour half of a block. The 5:6:5 endpoints widen by repeating their high bits
        // (31 becomes 255). BC1 blocks whose colour0 is not above colour1 have three colours
        // and a transparent black (alpha written only for BC1: withAlpha); the colour halves
        // of BC2 and BC3 always have four.
        void DecodeColorBlock(const uint8* block, uint8* dst, std::size_t stride, bool threeColorMode, bool withAlpha)
        {
            const uint32 c0 = block[0] | (block[1] << 8);
            const uint32 c1 = block[2] | (block[3] << 8);
            const uint32 indices = Word(block, 4);
            uint32 palette[4][4];
            for (int e = 0; e < 2; ++e)
            {
                const uint32 c = e == 0 ? c0 : c1;
                const uint32 r = c >> 11;
                const uint32 g = (c >> 5) & 63;
                const uint32 b = c & 31;
                palette[e][0] = (r << 3) | (r >> 2);
                palette[e][1] = (g << 2) | (g >> 4);
                palette[e][2] = (b << 3) | (b >> 2);
            }
            for (int ch = 0; ch < 3; ++ch)
            {
                if (threeColorMode)
                {
                    palette[2][ch] = (palette[0][ch] + palette[1][ch] + 1) / 2;
                    palette[3][ch] = 0;
                }
                else
                {
                    palette[2][ch] = (2 * palette[0][ch] + palette[1][ch] + 1) / 3;
                    palette[3][ch] = (palette[0][ch] + 2 * palette[1][ch] + 1) / 3;
                }
            }
            palette[0][3] = palette[1][3] = palette[2][3] = 255;
            palette[3][3] = threeColorMode ? 0 : 255;
            for (uint32 y = 0; y < 4; ++y)
            {
                for (uint32 x = 0; x < 4; ++x)
                {
                    const uint32 index = (indices >> (2 * (4 * y + x))) & 3;
                    uint8* p = dst + y * stride + x * 4;
                    p[0] = uint8(palette[index][0]);
                    p[1] = uint8(palette[index][1]);
                    p[2] = uint8(palette[index][2]);
                    if (withAlpha)
                    {
                        p[3] = uint8(palette[index][3]);
                    }
                }
            }
        }

        bool EncodeFloats(const void* elements, std::size_t count, std::size_t elementSize, uint32 width,
                          uint32 height, uint32 fourCC, IWriter& writer)
        {
            const uint64 needed = uint64(width) * height;
            if (count < needed)
            {
                return false;
            }
            uint8 header[HeaderSize];
            BaseHeader(header, width, height);
            PutWord(header, 80, DDPF_FOURCC);
            PutWord(header, 84, fourCC);
            return WriteAll(writer, header, HeaderSize) && WriteAll(writer, elements, needed * elementSize);
        }

        template <class Element>
        bool EncodeGrid(const Grid<Element>& grid, uint32 fourCC, IWriter& writer)
        {
            return EncodeFloats(grid.elements.data(), grid.elements.size(), sizeof(Element), grid.width, grid.height,
                                fourCC, writer);
        }
    }

    uint8 FloatToByte(float value) noexcept
    {
        // NaN fails both comparisons and reads as 0.
        if (!(value > 0.0f))
        {
            return 0;
        }
        if (value >= 1.0f)
        {
            return 255;
        }
        return uint8(value * 255.0f + 0.5f);
    }

    float HalfToFloat(uint16 half) noexcept
    {
        const uint32 sign = uint32(half & 0x8000) << 16;
        uint32 exponent = (half >> 10) & 0x1F;
        uint32 mantissa = half & 0x3FF;
        uint32 bits;
        if (exponent == 0x1F)
        {
            bits = sign | 0x7F800000u | (mantissa << 13);
        }
        else if (exponent == 0)
        {
            if (mantissa == 0)
            {
                bits = sign;
            }
            else
            {
                // Subnormal: shift until the leading bit is the implicit one.
                int32 e = -1;
                do
                {
                    ++e;
                    mantissa <<= 1;
                } while ((mantissa & 0x400) == 0);
                bits = sign | (uint32(127 - 15 - e) << 23) | ((mantissa & 0x3FF) << 13);
            }
        }
        else
        {
            bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
        }
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

    uint32 FormatFromPixelFormat(uint32 flags, uint32 fourCC, uint32 bitCount, uint32 r, uint32 g, uint32 b,
                                 uint32 a) noexcept
    {
        struct Masked
        {
            uint32 bits, r, g, b, a, format;
        };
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
            return bitCount == 8 ? 65 : 0;
        }
        if (flags & DDPF_FOURCC)
        {
            struct Code
            {
                uint32 fourCC, format;
            };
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
        return 0;
    }

    void DecodeBC1Color(const uint8* block, uint8* dst, std::size_t stride)
    {
        const uint32 c0 = block[0] | (block[1] << 8);
        const uint32 c1 = block[2] | (block[3] << 8);
        DecodeColorBlock(block, dst, stride, c1 >= c0, true);
    }

    void DecodeFourColorBlock(const uint8* block, uint8* dst, std::size_t stride)
    {
        DecodeColorBlock(block, dst, stride, false, false);
    }

    void DecodeBC2Alpha(const uint8* block, uint8* dst, std::size_t stride)
    {
        for (uint32 i = 0; i < 16; ++i)
        {
            const uint32 nibble = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
            dst[(i / 4) * stride + (i % 4) * 4 + 3] = uint8(nibble * 17);
        }
    }

    namespace
    {
        // The eight values of a BC3 alpha (or BC4 channel) block from its two endpoints, which
        // lie in lowest..highest; the four-value ramp ends in those two.
        void ChannelRamp(int32 v0, int32 v1, int32 lowest, int32 highest, int32 (&values)[8]) noexcept
        {
            values[0] = v0;
            values[1] = v1;
            if (v1 < v0)
            {
                for (int32 i = 2; i < 8; ++i)
                {
                    values[i] = ((8 - i) * v0 + (i - 1) * v1) / 7;
                }
            }
            else
            {
                for (int32 i = 2; i < 6; ++i)
                {
                    values[i] = ((6 - i) * v0 + (i - 1) * v1) / 5;
                }
                values[6] = lowest;
                values[7] = highest;
            }
        }

        // The 3-bit index of each of the 16 pixels picks its value; one byte of every pixel
        // (offset 0..3) gets it.
        void PutChannel(const uint8* block, const int32 (&values)[8], const uint8 (&bytes)[256], uint8* dst,
                        std::size_t stride, uint32 offset, int32 bias) noexcept
        {
            uint64 bits = 0;
            for (int i = 0; i < 6; ++i)
            {
                bits |= uint64(block[2 + i]) << (8 * i);
            }
            for (uint32 i = 0; i < 16; ++i)
            {
                const uint32 index = uint32(bits >> (3 * i)) & 7;
                dst[(i / 4) * stride + (i % 4) * 4 + offset] = bytes[values[index] + bias];
            }
        }

        // Unsigned values as they are; signed ones (-127..127, -128 counts as -127) spread
        // over 0..255, so -1 reads as 0, 0 as 128 and 1 as 255.
        struct ChannelBytes
        {
            uint8 unsignedBytes[256];
            uint8 signedBytes[256];
            ChannelBytes() noexcept
            {
                for (int32 v = 0; v < 256; ++v)
                {
                    unsignedBytes[v] = uint8(v);
                    const int32 s = std::max(v - 128, -127);
                    signedBytes[v] = uint8(((s + 127) * 255 + 127) / 254);
                }
            }
        };

        const ChannelBytes& ChannelTable() noexcept
        {
            static const ChannelBytes bytes;
            return bytes;
        }
    }

    void DecodeBC3Alpha(const uint8* block, uint8* dst, std::size_t stride)
    {
        int32 values[8];
        ChannelRamp(block[0], block[1], 0, 255, values);
        PutChannel(block, values, ChannelTable().unsignedBytes, dst, stride, 3, 0);
    }

    void DecodeBC4Channel(const uint8* block, uint8* dst, std::size_t stride, uint32 offset, bool isSigned)
    {
        int32 values[8];
        if (!isSigned)
        {
            ChannelRamp(block[0], block[1], 0, 255, values);
            PutChannel(block, values, ChannelTable().unsignedBytes, dst, stride, offset, 0);
            return;
        }
        const int32 v0 = std::max<int32>(int8(block[0]), -127);
        const int32 v1 = std::max<int32>(int8(block[1]), -127);
        ChannelRamp(v0, v1, -127, 127, values);
        PutChannel(block, values, ChannelTable().signedBytes, dst, stride, offset, 128);
    }

    namespace
    {
        // The r, g, b of a block's 16 pixels, row by row.
        using BlockPixels = int32[16][3];
        using Endpoint = int32[3];

        void ReadBlockPixels(const uint8* src, std::size_t stride, BlockPixels& px)
        {
            for (uint32 i = 0; i < 16; ++i)
            {
                const uint8* p = src + (i / 4) * stride + (i % 4) * 4;
                px[i][0] = p[0];
                px[i][1] = p[1];
                px[i][2] = p[2];
            }
        }

        // The endpoints span the channel k of the widest range from its highest to its lowest
        // value; each other channel follows the least-squares line of that channel against k.
        void FitEndpoints(const BlockPixels& px, Endpoint& e0, Endpoint& e1)
        {
            int32 lo[3] = {255, 255, 255};
            int32 hi[3] = {0, 0, 0};
            for (const auto& p : px)
            {
                for (int c = 0; c < 3; ++c)
                {
                    lo[c] = std::min(lo[c], p[c]);
                    hi[c] = std::max(hi[c], p[c]);
                }
            }
            int k = 0;
            for (int c = 1; c < 3; ++c)
            {
                if (hi[c] - lo[c] > hi[k] - lo[k])
                {
                    k = c;
                }
            }
            e0[k] = hi[k];
            e1[k] = lo[k];
            // Sums reach about 4.2e9 in the products below, so all of this is 64-bit.
            int64 s = 0;
            int64 q = 0;
            for (const auto& p : px)
            {
                s += p[k];
                q += int64(p[k]) * p[k];
            }
            for (int c = 0; c < 3; ++c)
            {
                if (c == k)
                {
                    continue;
                }
                if (lo[c] == hi[c])
                {
                    e0[c] = e1[c] = lo[c];
                    continue;
                }
                int64 t = 0;
                int64 pSum = 0;
                for (const auto& p : px)
                {
                    t += p[c];
                    pSum += int64(p[k]) * p[c];
                }
                const int64 m = 16 * pSum - t * s;
                const int64 n = t * q - pSum * s;
                const int64 d = 16 * q - s * s;
                e0[c] = int32(std::clamp<int64>((e0[k] * m + n) / d, 0, 255));
                e1[c] = int32(std::clamp<int64>((e1[k] * m + n) / d, 0, 255));
            }
        }

        // Two bits a pixel: the nearest of the four palette colours the endpoints make.
        uint32 NearestIndices(const BlockPixels& px, const Endpoint& e0, const Endpoint& e1)
        {
            int32 palette[4][3];
            for (int c = 0; c < 3; ++c)
            {
                palette[0][c] = e0[c];
                palette[1][c] = e1[c];
                palette[2][c] = (2 * e0[c] + e1[c]) / 3;
                palette[3][c] = (e0[c] + 2 * e1[c]) / 3;
            }
            uint32 indices = 0;
            for (uint32 i = 0; i < 16; ++i)
            {
                int32 best = std::numeric_limits<int32>::max();
                uint32 bestIndex = 0;
                for (uint32 e = 0; e < 4; ++e)
                {
                    int32 dist = 0;
                    for (int c = 0; c < 3; ++c)
                    {
                        const int32 dc = px[i][c] - palette[e][c];
                        dist += dc * dc;
                    }
                    if (dist < best)
                    {
                        best = dist;
                        bestIndex = e;
                    }
                }
                indices |= bestIndex << (2 * i);
            }
            return indices;
        }

        // The endpoints as 5:6:5 colours, colour0 above colour1 so the block keeps four colours:
        // swapped endpoints swap the indices too, equal ones are pulled one green step apart.
        uint64 PackBC1Color(const Endpoint& e0, const Endpoint& e1, uint32 indices)
        {
            const auto quantise = [](const int32* e) {
                return uint32(((e[0] & 0xF8) << 8) | ((e[1] & 0xFC) << 3) | (e[2] >> 3));
            };
            uint32 q0 = quantise(e0);
            uint32 q1 = quantise(e1);
            uint32 color0;
            uint32 color1;
            if (q0 > q1)
            {
                color0 = q0;
                color1 = q1;
            }
            else if (q0 == q1)
            {
                color0 = q0 | 0x20;
                color1 = q1 & ~0x20u;
            }
            else
            {
                color0 = q1;
                color1 = q0;
                indices ^= 0x55555555u;
            }
            return uint64(color0) | (uint64(color1) << 16) | (uint64(indices) << 32);
        }
    }

    uint64 EncodeBC1Color(const uint8* src, std::size_t stride)
    {
        BlockPixels px;
        ReadBlockPixels(src, stride, px);
        Endpoint e0;
        Endpoint e1;
        FitEndpoints(px, e0, e1);
        return PackBC1Color(e0, e1, NearestIndices(px, e0, e1));
    }

    uint64 EncodeBC2Alpha(const uint8* src, std::size_t stride)
    {
        uint64 bits = 0;
        for (uint32 i = 0; i < 16; ++i)
        {
            const uint8 a = src[(i / 4) * stride + (i % 4) * 4 + 3];
            const int32 v = std::clamp(static_cast<int32>(a * (1.0f / 17.0f) + 0.5f), 0, 15);
            bits |= uint64(v) << (4 * i);
        }
        return bits;
    }

    uint64 EncodeBC3Alpha(const uint8* src, std::size_t stride)
    {
        int32 alpha[16];
        int32 a0 = 0;
        int32 a1 = 255;
        for (uint32 i = 0; i < 16; ++i)
        {
            alpha[i] = src[(i / 4) * stride + (i % 4) * 4 + 3];
            a0 = std::max(a0, alpha[i]);
            a1 = std::min(a1, alpha[i]);
        }
        if (a0 == a1)
        {
            if (a0 == 255)
            {
                a1 = 254;
            }
            else
            {
                a0 += 1;
            }
        }
        static constexpr uint32 order[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        uint64 bits = uint64(a0) | (uint64(a1) << 8);
        for (uint32 i = 0; i < 16; ++i)
        {
            const int32 p = std::clamp(((alpha[i] - a1) * 7 + (a0 - a1) / 2) / (a0 - a1), 0, 7);
            bits |= uint64(order[p]) << (16 + 3 * i);
        }
        return bits;
    }

    namespace
    {
        constexpr const wchar_t* Operation = L"ddsIO::Decode()";
        // Side fields are 32-bit: no chain of smaller images is longer than this.
        constexpr uint32 MaxMipCount = 32;

        // What the headers say about the first surface.
        struct Surface
        {
            uint32 width = 0;
            uint32 height = 0;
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
                if ((flags & DDSD_HEIGHT) && surface.height != 1)
                {
                    imageImpl::LogDecodeFailure(Operation, Format(L"a 1-D texture of height ", surface.height));
                    return false;
                }
                surface.height = 1;
                return true;
            case 3: return true;
            case 4:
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
            surface.premultiplied = (pfFlags & DDPF_FOURCC) && !(pfFlags & DDPF_RGB) &&
                                    (fourCC == FourCC('D', 'X', 'T', '2') || fourCC == FourCC('D', 'X', 'T', '4'));
            const uint32 caps2 = Word(header, 112);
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
            surface.height = Word(header, 12);
            surface.width = Word(header, 16);
            const bool dx10 = (Word(header, 80) & DDPF_FOURCC) && Word(header, 84) == FourCC('D', 'X', '1', '0');
            if (!(dx10 ? ReadExtension(reader, flags, surface) : LegacyFormat(header, surface)))
            {
                return false;
            }
            // Only the first image is read: the count of the smaller ones after it matters only
            // where no chain can be that long.
            const uint32 mipCount = Word(header, 28);
            if (mipCount > MaxMipCount)
            {
                imageImpl::LogDecodeFailure(Operation, Format(L"a mip-map count of ", mipCount, L" (", MaxMipCount, L" at most)"));
                return false;
            }
            return imageImpl::CheckDecodedSize(Operation, surface.width, surface.height);
        }

        // Premultiplied colours divided by their alpha (rounded; transparent pixels keep theirs).
    }

    Image Decode(IReader& reader)
    {
        Surface surface;
        if (!ReadSurface(reader, surface))
        {
            return {};
        }
        const Conversion* conversion = FindConversion(UnormTwin(surface.format));
        if (conversion == nullptr)
        {
            // Refused before anything is sized: a picture of zeros is no answer for a format.
            imageImpl::LogDecodeFailure(Operation, UnreadFormatName(surface.format));
            return {};
        }
        // Before the image is sized: the file must hold the first image's pixels.
        const uint64 needed = PixelBytes(surface.width, surface.height, *conversion);
        const int64 available = reader.size() - reader.getPos();
        if (available < 0 || uint64(available) < needed)
        {
            imageImpl::LogDecodeFailure(Operation, Format(surface.width, L"x", surface.height, L" pixels need ", needed,
                                                          L" bytes, the file holds ", available));
            return {};
        }
        Image image(static_cast<int32>(surface.width), static_cast<int32>(surface.height));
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
        if (surface.premultiplied)
        {
            imageImpl::Unpremultiply(image);
        }
        return image;
    }

    bool Encode(const Image& image, IWriter& writer, DDSFormat type)
    {
        const uint32 w = image.width();
        const uint32 h = image.height();
        const bool blocks = type == DDSFormat::BC1 || type == DDSFormat::BC2 || type == DDSFormat::BC3;
        if (blocks && (w % 4 != 0 || h % 4 != 0))
        {
            LogByIndex(LogLevel::Fail, MessageBlockSides);
            return false;
        }
        uint8 header[HeaderSize];
        BaseHeader(header, w, h);
        if (!blocks)
        {
            PutWord(header, 20, w * 4);
            PutWord(header, 80, DDPF_RGB | DDPF_ALPHAPIXELS);
            PutWord(header, 88, 32);
            PutWord(header, 92, 0x000000FF);
            PutWord(header, 96, 0x0000FF00);
            PutWord(header, 100, 0x00FF0000);
            PutWord(header, 104, 0xFF000000);
            return WriteAll(writer, header, HeaderSize) && WriteAll(writer, image.data(), uint64(w) * h * 4);
        }
        PutWord(header, 80, DDPF_FOURCC | DDPF_ALPHAPIXELS);
        PutWord(header, 84, type == DDSFormat::BC1   ? FourCC('D', 'X', 'T', '1')
                            : type == DDSFormat::BC2 ? FourCC('D', 'X', 'T', '3')
                                                     : FourCC('D', 'X', 'T', '5'));
        const std::size_t blockBytes = type == DDSFormat::BC1 ? 8 : 16;
        std::vector<uint8> data(std::size_t(w / 4) * (h / 4) * blockBytes);
        uint8* out = data.data();
        const uint8* pixels = reinterpret_cast<const uint8*>(image.data());
        const std::size_t stride = image.stride();
        for (uint32 by = 0; by < h / 4; ++by)
        {
            for (uint32 bx = 0; bx < w / 4; ++bx)
            {
                const uint8* src = pixels + by * 4 * stride + bx * 16;
                const auto put = [&out](uint64 bits) {
                    for (int i = 0; i < 8; ++i)
                    {
                        *out++ = uint8(bits >> (8 * i));
                    }
                };
                if (type == DDSFormat::BC2)
                {
                    put(EncodeBC2Alpha(src, stride));
                }
                else if (type == DDSFormat::BC3)
                {
                    put(EncodeBC3Alpha(src, stride));
                }
                put(EncodeBC1Color(src, stride));
            }
        }
        return WriteAll(writer, header, HeaderSize) && WriteAll(writer, data.data(), data.size());
    }

    bool EncodeR16F(const Grid<R16F>& grid, IWriter& writer) { return EncodeGrid(grid, 111, writer); }
    bool EncodeR32F(const Grid<R32F>& grid, IWriter& writer) { return EncodeGrid(grid, 114, writer); }
    bool EncodeRG16F(const Grid<RG16F>& grid, IWriter& writer) { return EncodeGrid(grid, 112, writer); }
    bool EncodeRG32F(const Grid<RG32F>& grid, IWriter& writer) { return EncodeGrid(grid, 115, writer); }
    bool EncodeRGBA16F(const Grid<RGBA16F>& grid, IWriter& writer) { return EncodeGrid(grid, 113, writer); }
    bool EncodeRGBA32F(const Grid<RGBA32F>& grid, IWriter& writer) { return EncodeGrid(grid, 116, writer); }
}
