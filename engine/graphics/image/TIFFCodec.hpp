#pragma once
// TIFF: read through libtiff over an engine reader (8-bit RGB and RGBA strips itself,
// every other layout libtiff knows through its RGBA reader); written by the GDI+ component.

#include "engine/foundation/String.hpp"

namespace zarn
{
    class IReader;
    class Image;
}

namespace zarn::tiffIO
{
    // Empty when libtiff cannot open the stream or a side is outside 1..8192. 8-bit RGB and
    // RGBA strips stored upright are read row by row: libtiff's first error is logged, the row
    // it failed on and every later row stay zero. Every other layout (grey, bilevel, palette,
    // 16-bit, CMYK, YCbCr, tiles, other orientations) goes through libtiff's RGBA reader,
    // turned upright, alpha straight. Refused with a logged error: CIE L*a*b* colour, a layout
    // or compression libtiff does not read (12-bit samples, JPEG), a file whose strips cannot
    // hold the pixels, and any error of the RGBA reader.
    Image Decode(IReader& reader);

    // The GDI+ component's TIFF save.
    bool Save(const Image& image, const String& path);
}
