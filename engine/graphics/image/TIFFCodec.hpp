#pragma once
// TIFF: read through libtiff over an engine reader (8-bit RGB and RGBA, contiguous,
// and 8-bit RGB in separate planes); written by the GDI+ component.

#include "engine/foundation/String.hpp"

namespace zarn
{
    class IReader;
    class Image;
}

namespace zarn::tiffIO
{
    // Empty when libtiff cannot open the stream or a side is outside 1..8192. Layouts other
    // than 8 bits per sample with 3 or 4 contiguous samples or 3 separate planes give a zero
    // image of the size. Those layouts with samples other than RGB (CIE L*a*b*, CMYK, ...),
    // or with more pixel bytes than the file's strips can hold, are refused with a logged
    // error. libtiff's first error is logged; the row it failed on and every later row stay
    // zero.
    Image Decode(IReader& reader);

    // The GDI+ component's TIFF save.
    bool Save(const Image& image, const String& path);
}
