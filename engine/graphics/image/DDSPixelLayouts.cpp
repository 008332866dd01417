// DDS pixels of the uncompressed and float formats: which layout each format is read in, one
// pixel's colour from its stored bytes, and the half and single floats as bytes.
#include "engine/graphics/image/DDSCodec.hpp"

#include <cstring>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/graphics/image/DDSParts.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::ddsIO
{
    namespace
    {
        using imageImpl::ReadSome;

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

        constexpr Conversion Conversions[] = {
            {2, Layout::Rows, 16},    {10, Layout::Rows, 8},   {16, Layout::Rows, 8},    {28, Layout::InPlace, 4},
            {34, Layout::InPlace, 4}, {35, Layout::InPlace, 4}, {41, Layout::InPlace, 4}, {54, Layout::Rows, 2},
            {71, Layout::Blocks, 8},  {74, Layout::Blocks, 16}, {77, Layout::Blocks, 16}, {85, Layout::InPlace, 2},
            {87, Layout::InPlace, 4}, {88, Layout::InPlace, 4},
            // BC4 (one channel) and BC5 (two), unsigned and signed: the BC3 alpha block once or twice.
            {80, Layout::Blocks, 8},  {81, Layout::Blocks, 8},  {83, Layout::Blocks, 16}, {84, Layout::Blocks, 16},
            {LegacyB8G8R8, Layout::Rows, 3}, {LegacyR8G8B8X8, Layout::InPlace, 4},
        };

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
    }

    namespace detail
    {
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

        // The bytes of the first image in a conversion's layout.
        uint64 PixelBytes(uint32 width, uint32 height, const Conversion& c) noexcept
        {
            if (c.layout == Layout::Blocks)
            {
                return uint64((width + 3) / 4) * ((height + 3) / 4) * c.bytes;
            }
            return uint64(width) * height * c.bytes;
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
}
