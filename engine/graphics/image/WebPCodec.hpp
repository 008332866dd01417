#pragma once
// WebP through libwebp: decoding with the library's worker thread, lossy or
// lossless encoding.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::webpIO
{
    // Decodes the stream from its position into RGBA. Empty, and logged, when it is not a
    // WebP file, is broken or truncated, or a side exceeds 8192.
    Image Decode(IReader& reader);

    // Quality clamped to 0..100; exactly 100 encodes losslessly, anything lower lossy with
    // the default preset at that quality. methodLevel: 0 fastest, 1 the preset's method,
    // 2 slowest, 3 slowest with ten passes. False, and logged, when encoding fails or the
    // writer takes less than a piece.
    bool Encode(const Image& image, IWriter& writer, double quality, int32 methodLevel);
}
