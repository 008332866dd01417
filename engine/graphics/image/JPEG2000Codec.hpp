#pragma once
// JPEG 2000 (the JP2 file format) through OpenJPEG.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::jp2IO
{
    // Decodes a JP2 file from the reader's position. The first three components become red,
    // green and blue (a file of one or two components is read as grey); samples deeper than
    // 8 bits are scaled down and clamped; alpha is 255. Empty, and logged, when the file is
    // broken, a side exceeds 8192 or the colour components differ in size.
    Image Decode(IReader& reader);

    // Encodes R, G, B and A as 8-bit components in one quality layer at rate, the
    // compression ratio clamped to 0..1000 (0 is lossless). False, and logged, when the
    // encoder fails or the writer takes less than it produced.
    bool Encode(const Image& image, IWriter& writer, double rate);
}
