#pragma once
// PNG through libpng: any PNG to 8-bit RGBA, and RGBA images to 8-bit RGBA PNG.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::pngIO
{
    // Decodes from the reader's position. Palette, grey, 16-bit and interlaced files come
    // out as 8-bit RGBA (gamma-corrected for a screen gamma of 2.2 when the file has a gAMA
    // chunk). Empty, and logged, for a corrupt or truncated file or a side above 8192.
    Image Decode(IReader& reader);

    // Writes an RGBA PNG with the row filters in filterFlags (0xF8 = all five). False, and
    // logged, when the writer did not accept every byte.
    bool Encode(const Image& image, IWriter& writer, int32 filterFlags);
}
