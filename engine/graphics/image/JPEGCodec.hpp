#pragma once
// JPEG through TurboJPEG: decoding to opaque RGBA, encoding with 4:2:0 chroma.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::jpegIO
{
    // Decodes the stream from its position; every pixel's alpha is 255. Empty, and logged,
    // when the header cannot be read, a side exceeds 8192 or the decompression reports an
    // error or a warning (corrupt or truncated data).
    Image Decode(IReader& reader);

    // Encodes with quality clamped to 0..100 and 4:2:0 chroma subsampling (alpha is
    // dropped). False, and logged, when the encoder fails or the writer takes less.
    bool Encode(const Image& image, IWriter& writer, int32 quality);
}
