#pragma once
// What the parts of the DDS codec share: the header's fields and flags, the layouts the decoder
// reads a format's pixels in, and the decoding steps the headers' part (DDSCodec.cpp) calls in the
// pixel layouts' part (DDSPixelLayouts.cpp) and the block decoders' part (DDSBlockDecoders.cpp).
// DDSWriter.cpp holds the encoders. Internal to those files.

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class Image;
}

namespace zarn::ddsIO
{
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

    namespace detail
    {
        // The sRGB formats hold the same bytes as their UNORM twins; the stored values are
        // what the image keeps (no curve is applied to any format here).
        uint32 UnormTwin(uint32 format) noexcept;

        // The name of a format the decoder does not convert, for its refusal line.
        String UnreadFormatName(uint32 format);

        const Conversion* FindConversion(uint32 format) noexcept;

        // The bytes of the first image in a conversion's layout.
        uint64 PixelBytes(uint32 width, uint32 height, const Conversion& c) noexcept;

        // Pixels read into the image's own memory and converted in place; false when the
        // stream ends before them. Two-byte pixels convert from the last one backwards, since
        // each converted pixel is wider than its stored bytes.
        bool DecodeInPlace(IReader& reader, Image& image, const Conversion& c);

        bool DecodeRows(IReader& reader, Image& image, const Conversion& c);

        // Whole 4 x 4 blocks, ceil(w / 4) x ceil(h / 4) of them, read a block row at a time;
        // the part of a block outside the image is dropped. False when the stream ends before
        // them.
        bool DecodeBlocks(IReader& reader, Image& image, const Conversion& c);
    }
}
