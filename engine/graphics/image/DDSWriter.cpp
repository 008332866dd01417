// DDS files written: images uncompressed or as BC1, BC2 and BC3 blocks (the block encoders),
// and grids of half or single floats under their float FourCC.
#include "engine/graphics/image/DDSCodec.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/image/DDSParts.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::ddsIO
{
    namespace
    {
        using imageImpl::PutWord;
        using imageImpl::WriteAll;

        constexpr uint32 MessageBlockSides = 94;

        // The 128-byte header with everything but the pixel format's flags, FourCC, bit count,
        // masks and the pitch.
        void BaseHeader(uint8 (&header)[HeaderSize], uint32 width, uint32 height)
        {
            // Clearing first lets callers put only the fields that differ; every field not written
            // here or by them reads as 0.
            std::memset(header, 0, sizeof header);
            std::memcpy(header, "DDS ", 4);
            // Offsets count from the start of the file, so the size stored here is the 128 bytes
            // less the four of the magic.
            PutWord(header, 4, 124);
            PutWord(header, 8, 0x1007);
            PutWord(header, 12, height);
            PutWord(header, 16, width);
            PutWord(header, 76, 32);
            PutWord(header, 108, 0x1000);
        }

        // Takes any grid as raw memory: only the element size and the FourCC tell the six float
        // formats apart. A grid that is too short is refused before anything is written, and
        // elements past width x height are ignored. A 2 x 2 grid of 4-byte elements gives 128 + 16
        // bytes.
        bool EncodeFloats(const void* elements, std::size_t count, std::size_t elementSize, uint32 width,
                          uint32 height, uint32 fourCC, IWriter& writer)
        {
            // Widened before multiplying, since the product of two 32-bit sides could wrap and let
            // a short grid through.
            const uint64 needed = uint64(width) * height;
            if (count < needed)
            {
                return false;
            }
            uint8 header[HeaderSize];
            BaseHeader(header, width, height);
            PutWord(header, 80, DDPF_FOURCC);
            PutWord(header, 84, fourCC);
            // The elements are not tried once the header falls short; a failure here can leave
            // part of a file with the writer.
            return WriteAll(writer, header, HeaderSize) && WriteAll(writer, elements, needed * elementSize);
        }

        // The element type supplies the size, but nothing ties it to fourCC, so each caller has to
        // pass the pair that belongs together.
        template <class Element>
        bool EncodeGrid(const Grid<Element>& grid, uint32 fourCC, IWriter& writer)
        {
            return EncodeFloats(grid.elements.data(), grid.elements.size(), sizeof(Element), grid.width, grid.height,
                                fourCC, writer);
        }
    }

    namespace
    {
        // The r, g, b of a block's 16 pixels, row by row.
        using BlockPixels = int32[16][3];
        using Endpoint = int32[3];

        // Pixel i lies in row i / 4 and column i % 4, the order in which the indices are packed
        // later. Alpha is not read, so it has no influence on the colours.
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
            // Each range starts inside out, so the first pixel sets both ends.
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
                // Strictly wider, so on a tie the earlier channel stays: ranges 40, 40, 10 choose
                // red.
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
                // A constant channel needs no line. This also covers the flat block: when the
                // widest range is 0 the others are too, so the division by d below is never
                // reached with d at 0.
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
                // The line is c = (k * m + n) / d, kept in integers. With eight pixels at k 0, c
                // 10 and eight at k 100, c 60: s 800, q 80000, t 560, pSum 48000, so m is 320000,
                // n 6400000 and d 640000, which gives 60 at k 100 and 10 at k 0.
                const int64 m = 16 * pSum - t * s;
                const int64 n = t * q - pSum * s;
                const int64 d = 16 * q - s * s;
                // The line can leave the byte range at its ends, hence the clamp. Where c falls as
                // k rises, e0[c] comes out below e1[c], which is why PackBC1Color may have to
                // swap.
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
                // Entries 2 and 3 lie a third of the way in from e0 and e1: 90 and 0 give 60 and
                // 30.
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
                    // On equal distances the lower index stays.
                    if (dist < best)
                    {
                        best = dist;
                        bestIndex = e;
                    }
                }
                // Pixel 0 takes the lowest two bits, pixel 15 the highest.
                indices |= bestIndex << (2 * i);
            }
            return indices;
        }

        // The endpoints as 5:6:5 colours, colour0 above colour1 so the block keeps four colours:
        // swapped endpoints swap the indices too, equal ones are pulled one green step apart.
        uint64 PackBC1Color(const Endpoint& e0, const Endpoint& e1, uint32 indices)
        {
            // The low bits are dropped, not rounded: (255, 128, 8) becomes 0xF800 + 0x0400 +
            // 0x0001 = 0xFC01.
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
                // 0x20 is the lowest green bit. Setting it in one and clearing it in the other
                // puts colour0 above whatever the bit was: 0x0000 gives 0x0020 and 0x0000, 0xFFFF
                // gives 0xFFFF and 0xFFDF.
                color0 = q0 | 0x20;
                color1 = q1 & ~0x20u;
            }
            else
            {
                color0 = q1;
                color1 = q0;
                // Flipping the low bit of every index trades 0 with 1 and 2 with 3, so each pixel
                // keeps its colour after the swap.
                indices ^= 0x55555555u;
            }
            return uint64(color0) | (uint64(color1) << 16) | (uint64(indices) << 32);
        }
    }

    // Reads four rows of 16 bytes, stride apart, which must all exist. The block always has four
    // opaque colours, so the same code serves BC1 and the colour half of BC2 and BC3.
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
            // Four bits span 0..15 and 15 x 17 is 255, so a step is 17, rounded to the nearest: 8
            // gives 0, 9 gives 1, 128 gives 8.
            const int32 v = std::clamp(static_cast<int32>(a * (1.0f / 17.0f) + 0.5f), 0, 15);
            bits |= uint64(v) << (4 * i);
        }
        return bits;
    }

    // The endpoints are the block's highest and lowest alpha, with a0 kept above a1 so that the
    // block has eight levels.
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
        // Equal endpoints would divide by zero below and lose the eight levels. a0 moves up by
        // one, except at 255, where a1 moves down; the alpha of the block is still met exactly.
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
        // From the step above a1 to the block's index: index 0 is a0, 1 is a1, and 2 to 7 run down
        // from a0 to a1.
        static constexpr uint32 order[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        uint64 bits = uint64(a0) | (uint64(a1) << 8);
        for (uint32 i = 0; i < 16; ++i)
        {
            // Half the range is added to round to the nearest of the seven steps: with a0 200, a1
            // 60 and alpha 130, (490 + 70) / 140 is 4, the level 140.
            const int32 p = std::clamp(((alpha[i] - a1) * 7 + (a0 - a1) / 2) / (a0 - a1), 0, 7);
            bits |= uint64(order[p]) << (16 + 3 * i);
        }
        return bits;
    }

    bool Encode(const Image& image, IWriter& writer, DDSFormat type)
    {
        const uint32 w = image.width();
        const uint32 h = image.height();
        // Any value that is not a BC type is written uncompressed, at any size.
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
            // The pixels go out as one run, which relies on the rows lying back to back; the masks
            // above put red in the first byte.
            return WriteAll(writer, header, HeaderSize) && WriteAll(writer, image.data(), uint64(w) * h * 4);
        }
        PutWord(header, 80, DDPF_FOURCC | DDPF_ALPHAPIXELS);
        PutWord(header, 84, type == DDSFormat::BC1   ? FourCC('D', 'X', 'T', '1')
                            : type == DDSFormat::BC2 ? FourCC('D', 'X', 'T', '3')
                                                     : FourCC('D', 'X', 'T', '5'));
        const std::size_t blockBytes = type == DDSFormat::BC1 ? 8 : 16;
        // Sized exactly for the puts below, one per BC1 block and two per BC2 or BC3 block, since
        // out is advanced unchecked. An 8 x 4 image as BC3 takes 2 x 16 = 32 bytes.
        std::vector<uint8> data(std::size_t(w / 4) * (h / 4) * blockBytes);
        uint8* out = data.data();
        const uint8* pixels = reinterpret_cast<const uint8*>(image.data());
        const std::size_t stride = image.stride();
        for (uint32 by = 0; by < h / 4; ++by)
        {
            for (uint32 bx = 0; bx < w / 4; ++bx)
            {
                // A block is four rows down and 4 pixels x 4 bytes across.
                const uint8* src = pixels + by * 4 * stride + bx * 16;
                // Shifting the bytes out lowest first gives the file's order on any machine.
                const auto put = [&out](uint64 bits) {
                    for (int i = 0; i < 8; ++i)
                    {
                        *out++ = uint8(bits >> (8 * i));
                    }
                };
                // The alpha half comes before the colour half in a block, so this put has to
                // precede the colour's.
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

    // These formats carry a plain number in the FourCC field instead of four letters: 111 to 113
    // for one, two and four halves, 114 to 116 for the same counts of singles.
    bool EncodeR16F(const Grid<R16F>& grid, IWriter& writer) { return EncodeGrid(grid, 111, writer); }
    bool EncodeR32F(const Grid<R32F>& grid, IWriter& writer) { return EncodeGrid(grid, 114, writer); }
    bool EncodeRG16F(const Grid<RG16F>& grid, IWriter& writer) { return EncodeGrid(grid, 112, writer); }
    bool EncodeRG32F(const Grid<RG32F>& grid, IWriter& writer) { return EncodeGrid(grid, 115, writer); }
    bool EncodeRGBA16F(const Grid<RGBA16F>& grid, IWriter& writer) { return EncodeGrid(grid, 113, writer); }
    bool EncodeRGBA32F(const Grid<RGBA32F>& grid, IWriter& writer) { return EncodeGrid(grid, 116, writer); }
}
