#pragma once
// QR codes: writing images from text or bytes, reading the first code of an image.

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/image/Image.hpp"

#include <array>

namespace zarn
{
    enum class QREncodingMode : int32
    {
        Numeric = 0,
        Alnum = 1,
        Byte = 2,
        Kanji = 3,
        Other = 4,
    };

    // What decoding found.
    struct QRContent
    {
        // The code's corners in image pixels, in the order top-left, top-right, bottom-right,
        // bottom-left of the code itself.
        std::array<Vec2, 4> corners{};
        // The payload as text: numeric and alphanumeric as ASCII, kanji in the system code
        // page, bytes as UTF-8 or, when they are not valid UTF-8, as Shift_JIS.
        String text;
        // The raw payload bytes.
        ByteArray data;
        // A QREncodingMode value.
        int32 mode = static_cast<int32>(QREncodingMode::Other);
        // 1-40.
        int32 version = 0;
        // 0 M, 1 L, 2 H, 3 Q (not the encoding's level numbering).
        int32 errorCorrection = 0;
    };

    class IZarnetQR
    {
    public:
        virtual ~IZarnetQR() = default;

        // Levels are the encoder's: 0 L, 1 M, 2 Q, 3 H. An absent version lets the encoder pick
        // the smallest that holds the input.
        virtual Optional<int32> versionOfText(const String& text, QREncodingMode mode, int32 level) = 0;
        virtual Optional<int32> versionOfData(const void* data, int32 size, int32 level) = 0;
        // One pixel per module, black on white, no quiet zone; empty on any failure.
        virtual Image encodeText(const String& text, QREncodingMode mode, int32 level, const Optional<int32>& version) = 0;
        virtual Image encodeData(const void* data, int32 size, int32 level, const Optional<int32>& version) = 0;
        // Fills out from the first code found that reads (a part of a structured-append series
        // with that part's own payload); false (out untouched) when none is read.
        virtual bool decode(const Image& image, QRContent& out) = 0;
    };
}
