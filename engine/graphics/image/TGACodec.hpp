#pragma once
// Uncompressed true-colour Targa files (24 and 32 bits) to RGBA, and RGBA images
// to 32-bit top-down Targa files.

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::tgaIO
{
    // Empty for a short header, a depth other than 24 or 32, or a side outside 1..8192.
    // Bytes a short file lacks read as zero.
    Image Decode(IReader& reader);

    // The 18-byte header (type 2, depth 32, descriptor 0x20), then the rows top to bottom as
    // blue, green, red, alpha. False when the writer took fewer bytes than given.
    bool Encode(const Image& image, IWriter& writer);
}
