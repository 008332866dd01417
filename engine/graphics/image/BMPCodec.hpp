#pragma once
// Windows bitmaps to RGBA: 1-, 2-, 4- and 8-bit palettes (plain or run-length coded), 16 and
// 32 bits by their colour masks (5-5-5 when none are given), 24 and 32 bits; RGBA images to
// 24-bit bottom-up bitmaps.

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::bmpIO
{
    // Reads the info headers of 40, 52, 56, 108 (V4) and 124 (V5) bytes, and those of OS/2
    // (12, 16 and 64 bytes); plane count, image size, density and colour space fields are not
    // looked at. Colour masks (BI_BITFIELDS, BI_ALPHABITFIELDS) give the alpha channel only
    // when an alpha mask is among them; 32-bit BI_RGB pixels are opaque. Run-length pixels the
    // data leaves undefined (deltas, rows or the bitmap ended early) are transparent black.
    // Empty, with a logged line naming what was not read, for embedded JPEG or PNG, other bit
    // counts and compressions (OS/2 Huffman and RLE24 among them), colour masks that are not
    // contiguous, a side outside 1..8192, an OS/2 1.x palette file with no room for one entry
    // before its pixels, and files that do not hold the pixels their header claims.
    Image Decode(IReader& reader);

    // 54-byte header, then the rows last to first as blue, green, red padded to 4 bytes.
    // False when the writer took fewer bytes than given.
    bool Encode(const Image& image, IWriter& writer);
}
