#pragma once
// TIFF: read through libtiff over an engine reader (the samples of RGB and grey of 8 or 16
// bits itself, every other layout libtiff knows through its RGBA reader); written by the GDI+
// component.

#include "engine/foundation/String.hpp"

namespace zarn
{
    class IReader;
    class Image;
}

namespace zarn::tiffIO
{
    // Empty when libtiff cannot open the stream. RGB and grey of 8 or 16 unsigned bits, with
    // or without alpha, in strips or tiles, contiguous or in planes, are read from their strips
    // and tiles: alpha is the first extra sample when the file says it is alpha (associated
    // alpha made straight; RGB of four samples without the tag counts as RGBA), an
    // "unspecified" extra sample is not alpha. Every other layout (bilevel, palette, grey of
    // 2 or 4 bits, CMYK, YCbCr, JPEG's YCbCr) goes through libtiff's RGBA reader, alpha
    // straight. Either way the picture is turned upright by its orientation. Refused with a
    // logged error: a side outside 1..8192, signed samples, CIE L*a*b* colour, a layout or
    // compression libtiff does not read (12-bit samples, floating point), a file whose strips
    // cannot hold the pixels, a strip or tile that cannot be read whole (libtiff's first error
    // is logged), and any error of the RGBA reader.
    Image Decode(IReader& reader);

    // The GDI+ component's TIFF save.
    bool Save(const Image& image, const String& path);
}
