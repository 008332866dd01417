#pragma once
// Image formats: recognising a stream's format, and the dispatch from a
// format to its decoder and its encoder with the engine's fixed defaults.

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class Image;

    enum class ImageFormat : int32
    {
        Unknown = 0,
        DDS = 1,
        PNG = 2,
        JPEG = 3,
        JPEG2000 = 4,
        BMP = 5,
        WebP = 6,
        GIF = 7,
        TIFF = 8,
        TGA = 9,
        PPM = 10,
    };

    // The format by the first 16 bytes at the reader's position (and, for PPM and TGA,
    // by path's ending). Unknown for a closed reader or fewer than 16 bytes. The reader's
    // position does not move.
    ImageFormat DetectImageFormat(const IReader& reader, const String& path);

    // The format of path's lower-cased last extension; Unknown for any other.
    ImageFormat ImageFormatFromExtension(const String& path);

    // The format's name in log lines ("PNG", "JPEG 2000" ...).
    const wchar_t* ImageFormatName(ImageFormat format) noexcept;

    namespace imageImpl
    {
        // Decodes the stream from its position; Unknown detects from the content. An empty
        // image when the reader is closed or nothing could be decoded.
        Image Decode(IReader& reader, ImageFormat format);

        // Opens a file or a resource path and decodes it; empty (and logged) on failure.
        Image Load(const String& path);

        // Encodes a non-empty image with the format's default settings into memory and, when
        // that succeeded, replaces the file at path with it (WriteFileReplacing). False, and
        // logged, when the format has no encoder, encoding failed or the file could not be
        // written; the file at path is then left as it was.
        bool Save(const Image& image, ImageFormat format, const String& path);
    }
}
