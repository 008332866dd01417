#pragma once
// DirectDraw Surface files: the decoder turns the top-level image of a DDS file
// (legacy header or the DX10 extension) into an 8-bit RGBA Image; the encoder
// writes an Image uncompressed or as BC1/BC2/BC3 blocks; the float writers
// store grids of half or single floats as float DDS files.

#include <cstddef>
#include <vector>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;

    // How Image::saveDDS and the DDS encoder store an image.
    enum class DDSFormat : int32
    {
        // 32-bit RGBA, masks R 0xFF, G 0xFF00, B 0xFF0000, A 0xFF000000.
        Uncompressed = 0,
        // "DXT1", 8 bytes per 4 x 4 block.
        BC1 = 1,
        // "DXT3", 16 bytes per block.
        BC2 = 2,
        // "DXT5", 16 bytes per block.
        BC3 = 3,
    };

    namespace ddsIO
    {
        // Elements of the float grids: binary16 values (as their bits) or binary32 values.
        struct R16F { uint16 r; };
        struct RG16F { uint16 r, g; };
        struct RGBA16F { uint16 r, g, b, a; };
        struct R32F { float r; };
        struct RG32F { float r, g; };
        struct RGBA32F { float r, g, b, a; };

        // width x height elements, row-major from the top row.
        template <class Element>
        struct Grid
        {
            std::vector<Element> elements;
            uint32 width = 0;
            uint32 height = 0;
        };

        // The image of the first surface. Empty, with a logged line, when the header is short
        // or not accepted, a side is outside 1..8192, the format is not converted (BC6H, BC7,
        // ...) or the file (or what the stream delivers) is shorter than the pixels of its
        // format. sRGB formats read as their UNORM twins, the bytes as stored; DXT2 and DXT4
        // colours are divided by their alpha. Besides the DXGI formats, legacy 24-bit B8G8R8
        // and 32-bit R8G8B8X8 files are read. BC4 and BC5 give 0 for the colour channels they
        // lack and alpha 255.
        Image Decode(IReader& reader);

        // False (catalogue line 94) for BC types whose sides are not multiples of 4, and false
        // when the writer took fewer bytes than given.
        bool Encode(const Image& image, IWriter& writer, DDSFormat type);

        // Header with the float FourCC, then the elements as they lie in memory. False when a
        // write fell short or the grid holds fewer than width x height elements.
        bool EncodeR16F(const Grid<R16F>& grid, IWriter& writer);
        bool EncodeR32F(const Grid<R32F>& grid, IWriter& writer);
        bool EncodeRG16F(const Grid<RG16F>& grid, IWriter& writer);
        bool EncodeRG32F(const Grid<RG32F>& grid, IWriter& writer);
        bool EncodeRGBA16F(const Grid<RGBA16F>& grid, IWriter& writer);
        bool EncodeRGBA32F(const Grid<RGBA32F>& grid, IWriter& writer);

        // Block codecs on 4 x 4 pixels of 4 bytes (r, g, b, a) with the given row stride in
        // bytes. Endpoints widen from 5:6:5 by repeating their high bits. DecodeBC1Color writes
        // r, g, b and a: a block whose colour0 is not above colour1 has three opaque colours and
        // a transparent black (index 3), any other four opaque colours. DecodeFourColorBlock,
        // for the colour half of BC2 and BC3 blocks, always has four and writes r, g, b only;
        // the alpha decoders write only a.
        void DecodeBC1Color(const uint8* block, uint8* dst, std::size_t stride);
        void DecodeFourColorBlock(const uint8* block, uint8* dst, std::size_t stride);
        void DecodeBC2Alpha(const uint8* block, uint8* dst, std::size_t stride);
        void DecodeBC3Alpha(const uint8* block, uint8* dst, std::size_t stride);
        // A BC4 block (the BC3 alpha block, unsigned or signed) into byte offset (0..3) of
        // every pixel; signed values -1..1 read as 0..255.
        void DecodeBC4Channel(const uint8* block, uint8* dst, std::size_t stride, uint32 offset, bool isSigned);
        uint64 EncodeBC1Color(const uint8* src, std::size_t stride);
        uint64 EncodeBC2Alpha(const uint8* src, std::size_t stride);
        uint64 EncodeBC3Alpha(const uint8* src, std::size_t stride);

        // IEEE 754 binary16 to binary32; subnormals normalised, infinities and NaNs kept.
        float HalfToFloat(uint16 half) noexcept;

        // A float channel as the decoder stores it: clamped to 0..1, x 255, rounded; NaN gives 0.
        uint8 FloatToByte(float value) noexcept;

        // The DXGI format of a legacy pixel format (flags, FourCC, bit count, R, G, B, A masks);
        // 0 when there is none.
        uint32 FormatFromPixelFormat(uint32 flags, uint32 fourCC, uint32 bitCount, uint32 rMask, uint32 gMask,
                                     uint32 bMask, uint32 aMask) noexcept;
    }
}
