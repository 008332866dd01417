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
    // CMYK converted with its black, one or two as grey; an embedded ICC profile of RGB or grey
    // is applied (Little CMS) to give sRGB. Samples of other depths than 8 bits are scaled to 8
    // (deeper ones shifted with rounding), signed ones offset first; subsampled components are
    // widened by repeating their samples. The first component marked as opacity is the alpha
    // (made straight when the colour is premultiplied by it); without one alpha is 255. Empty,
    // and logged, when the file is broken, a side exceeds 8192, the decode would hold more
    // samples than an 8192 x 8192 picture of four components (checked before it allocates),
    // its colour is CIE L*a*b* or it carries an ICC profile that cannot be applied.
    Image Decode(IReader& reader);

    // Encodes R, G, B and A (marked as opacity) as 8-bit components in one quality layer at
    // rate, the compression ratio clamped to 0..1000 (0 is lossless). False, and logged, when
    // the encoder fails or the writer takes less than it produced.
    bool Encode(const Image& image, IWriter& writer, double rate);
}
