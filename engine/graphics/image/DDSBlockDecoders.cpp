// DDS block-compressed pixels: BC1, BC2 and BC3 colour and alpha blocks, BC4 and BC5 channels,
// unsigned and signed, and the image read a row of 4 x 4 blocks at a time.
#include "engine/graphics/image/DDSCodec.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/IReader.hpp"
#include "engine/graphics/image/DDSParts.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::ddsIO
{
    namespace
    {
        using imageImpl::Word;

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

    namespace detail
    {
        using imageImpl::ReadSome;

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
            // 255, as Direct3D samples them; the 0 of a signed format (81, 84) is the middle of
            // its spread, 128. Every block writes the same channels of the tile, so the others
            // keep these values from block to block.
            uint8 tile[4 * 4 * 4];
            const uint8 missingColour = c.format == 81 || c.format == 84 ? 128 : c.format >= 80 && c.format <= 84 ? 0 : 255;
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
    }
}
