#pragma once
// Windows bitmaps (uncompressed 8-, 24- and 32-bit) to RGBA, and RGBA images to
// 24-bit bottom-up bitmaps.

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::bmpIO
{
    // Empty for a short header, an info header other than 40 bytes, compression or a side
    // outside 1..8192; other bit counts than 8, 24 and 32 give a zero image of the size.
    // Bytes a short file lacks read as zero.
    Image Decode(IReader& reader);

    // 54-byte header, then the rows last to first as blue, green, red padded to 4 bytes.
    // False when the writer took fewer bytes than given.
    bool Encode(const Image& image, IWriter& writer);
}
