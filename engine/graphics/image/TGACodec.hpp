#pragma once
// Targa files to RGBA (true colour of 15, 16, 24 and 32 bits, colour-mapped and grey,
// each plain or run-length coded), and RGBA images to 32-bit top-down Targa files.

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::tgaIO
{
    // Image types 1, 2, 3, 9, 10 and 11: true colour of 15, 16, 24 and 32 bits; 8- or 16-bit
    // indices into a colour map of 15-, 16-, 24- or 32-bit entries (indices outside it opaque
    // black). 15- and 16-bit colours are 5-5-5; the top bit of 16-bit ones is alpha when the
    // extension area gives attributes type 3 or 4, or, in a file without one, when the
    // descriptor counts attribute bits and some pixel has the bit set. Grey of
    // 8 bits, or 16 with alpha. Rows run from the bottom or the top, and from the left or the
    // right, as the descriptor says. Empty, with a logged line naming what was not read, for
    // other types and depths, a side outside 1..8192 and files that do not hold their pixels.
    Image Decode(IReader& reader);

    // The 18-byte header (type 2, depth 32, descriptor 0x20), then the rows top to bottom as
    // blue, green, red, alpha. False when the writer took fewer bytes than given.
    bool Encode(const Image& image, IWriter& writer);
}
