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
    // Decodes a JP2 file from the reader's position. The colour components (those not marked
    // as opacity) become red, green and blue: three or more as RGB, sYCC and e-sYCC converted,
    // CMYK converted with its black, one or two as grey. Samples of other depths than 8 bits
    // are scaled to 8 (deeper ones shifted with rounding), signed ones offset first;
    // subsampled components are widened by repeating their samples; alpha is 255. Empty, and
    // logged, when the file is broken, a side exceeds 8192, its colour is CIE L*a*b* or it
    // carries an ICC profile other than sRGB (which would need a colour engine).
    Image Decode(IReader& reader);

    // Encodes R, G, B and A as 8-bit components in one quality layer at rate, the
    // compression ratio clamped to 0..1000 (0 is lossless). False, and logged, when the
    // encoder fails or the writer takes less than it produced.
    bool Encode(const Image& image, IWriter& writer, double rate);
}
