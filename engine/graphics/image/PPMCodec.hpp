#pragma once
// Portable pixmaps. Both kinds start with the magic, width, height and maximum,
// separated by whitespace or comments ('#' to the end of the line), and one
// whitespace character. Plain text ("P3"): then three decimal samples per pixel.
// Binary ("P6"): three sample bytes per pixel.

#include "engine/foundation/String.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::ppmIO
{
    // Reads the file at path. Empty when it cannot be opened, when its header ends before the
    // maximum, for a side outside 1..8192 or a maximum outside 1..255. A P3 file whose
    // bytes after the maximum are fewer than its samples need at the least (two bytes a
    // sample, less one) is refused with a logged error; when the samples of a longer one end
    // early, the pixel of the failed read and every later pixel repeat the last values read.
    // A P6 file must hold all its samples. Other kinds (P1, P2, P4, P5, ...)
    // are refused with a logged error, as are P6 files that are short or of 16-bit samples.
    Image Load(const String& path);

    // Through a temporary file that is removed again; empty for streams above 128 MiB or a
    // short read.
    Image Decode(IReader& reader);

    // "P3", the size, 255, then one "r g b" line per pixel. False when the writer took fewer
    // bytes than given.
    bool Encode(const Image& image, IWriter& writer);
}
