/*
 * Decides which codec handles a picture and carries it between files and Image. Loading opens the
 * file, detects the format from its first 16 bytes and, where those do not settle it, from the
 * path, then runs the matching decoder under a guard that turns exhausted memory into an empty
 * image. Saving sends GIF and TIFF to their own save functions and encodes the other supported
 * formats into memory before the file is replaced. Failures come back as an empty image or false,
 * not as an error code.
 */
#include "engine/graphics/image/ImageFormat.hpp"

#include <cstring>
#include <new>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/FileReplacing.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/graphics/image/BMPCodec.hpp"
#include "engine/graphics/image/DDSCodec.hpp"
#include "engine/graphics/image/GIFWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"
#include "engine/graphics/image/JPEG2000Codec.hpp"
#include "engine/graphics/image/JPEGCodec.hpp"
#include "engine/graphics/image/PNGCodec.hpp"
#include "engine/graphics/image/PPMCodec.hpp"
#include "engine/graphics/image/TGACodec.hpp"
#include "engine/graphics/image/TIFFCodec.hpp"
#include "engine/graphics/image/WebPCodec.hpp"

namespace zarn
{
    namespace
    {
        // Save defaults of the formats.
        constexpr int32 PNGFilterFlags = 0xF8;
        // Equal to the default argument of Image::encodeJPEG; change both together to keep saved
        // files and in-memory encodings alike.
        constexpr int32 JPEGQuality = 90;
        constexpr double JPEG2000Rate = 10.0;
        constexpr double WebPQuality = 95.0;
        constexpr int32 WebPMethodLevel = 1;

        // Compares by an explicit count because some signatures contain zero bytes, which would
        // end a string comparison early. offset + count must stay within the 16 bytes of head; the
        // furthest use ends at 15.
        bool Matches(const uint8* head, std::size_t offset, const char* bytes, std::size_t count)
        {
            return std::memcmp(head + offset, bytes, count) == 0;
        }

        // The decoder of a format.
        Image DecodeAs(IReader& reader, ImageFormat format)
        {
            // Unknown ends in the default branch and gives the empty image without a log line.
            switch (format)
            {
            case ImageFormat::PNG: return pngIO::Decode(reader);
            case ImageFormat::JPEG: return jpegIO::Decode(reader);
            case ImageFormat::JPEG2000: return jp2IO::Decode(reader);
            case ImageFormat::WebP: return webpIO::Decode(reader);
            case ImageFormat::DDS: return ddsIO::Decode(reader);
            case ImageFormat::BMP: return bmpIO::Decode(reader);
            case ImageFormat::GIF: return gifIO::Decode(reader);
            case ImageFormat::TIFF: return tiffIO::Decode(reader);
            case ImageFormat::TGA: return tgaIO::Decode(reader);
            case ImageFormat::PPM: return ppmIO::Decode(reader);
            default: return {};
            }
        }

        // A decoder's result, or the empty image with a logged line when memory for the image
        // (or a decoder's buffer) could not be had: a size within the limits may still be too
        // much for a 32-bit process.
        template <class Decoder>
        Image Guarded(ImageFormat format, Decoder&& decode)
        {
            // Takes a callable so that the same guard serves both DecodeAs and ppmIO::Load. Only
            // std::bad_alloc is turned into an empty image; other exceptions pass on to the
            // caller.
            try
            {
                return decode();
            }
            catch (const std::bad_alloc&)
            {
                imageImpl::LogDecodeFailure(L"imageImpl::Decode()",
                                            Format(ImageFormatName(format), L": メモリを確保できませんでした"));
                return {};
            }
        }

    }

    const wchar_t* ImageFormatName(ImageFormat format) noexcept
    {
        switch (format)
        {
        case ImageFormat::DDS: return L"DDS";
        case ImageFormat::PNG: return L"PNG";
        case ImageFormat::JPEG: return L"JPEG";
        case ImageFormat::JPEG2000: return L"JPEG 2000";
        case ImageFormat::BMP: return L"BMP";
        case ImageFormat::WebP: return L"WebP";
        case ImageFormat::GIF: return L"GIF";
        case ImageFormat::TIFF: return L"TIFF";
        case ImageFormat::TGA: return L"TGA";
        case ImageFormat::PPM: return L"PPM";
        default: return L"Unknown";
        }
    }

    // Signatures are tested before the extension, so a PNG named picture.tga is still found to be
    // a PNG. The path matters only for PPM and TGA and may be empty.
    ImageFormat DetectImageFormat(const IReader& reader, const String& path)
    {
        if (!reader.isOpened())
        {
            return ImageFormat::Unknown;
        }
        uint8 head[16] = {};
        // Peeks instead of reading, because the decoder that follows starts from the same reader
        // and needs these bytes again. A stream of fewer than 16 bytes is Unknown whatever its
        // path says.
        if (reader.lookahead(head, 16) < 16)
        {
            return ImageFormat::Unknown;
        }
        if (Matches(head, 0, "DDS ", 4))
        {
            return ImageFormat::DDS;
        }
        if (Matches(head, 0, "\x89PNG\r\n\x1A\n", 8))
        {
            return ImageFormat::PNG;
        }
        // Bytes 4 and 5 hold the length of the first segment, which varies, so the test skips them
        // and goes on at byte 6.
        if ((Matches(head, 0, "\xFF\xD8\xFF\xE0", 4) && Matches(head, 6, "JFIF", 4)) ||
            (Matches(head, 0, "\xFF\xD8\xFF\xE1", 4) && Matches(head, 6, "Exif", 4)))
        {
            return ImageFormat::JPEG;
        }
        // The count of 12 is essential: the signature starts with zero bytes.
        if (Matches(head, 0, "\x00\x00\x00\x0CjP  \r\n\x87\n", 12))
        {
            return ImageFormat::JPEG2000;
        }
        if (Matches(head, 0, "BM", 2))
        {
            return ImageFormat::BMP;
        }
        // Bytes 4 to 7 are the RIFF size and are skipped. Only seven letters are compared from
        // byte 8, so the chunk names "VP8 ", "VP8L" and "VP8X" all match.
        if (Matches(head, 0, "RIFF", 4) && Matches(head, 8, "WEBPVP8", 7))
        {
            return ImageFormat::WebP;
        }
        if (Matches(head, 0, "GIF", 3))
        {
            return ImageFormat::GIF;
        }
        // Classic TIFF (42) and BigTIFF (43).
        if (Matches(head, 0, "II\x2A\x00", 4) || Matches(head, 0, "MM\x00\x2A", 4) ||
            Matches(head, 0, "II\x2B\x00", 4) || Matches(head, 0, "MM\x00\x2B", 4))
        {
            return ImageFormat::TIFF;
        }
        // From here on the content is not enough: TGA is recognised by its extension alone, and
        // PPM by its extension or by the start "P3". With an empty path a TGA stream comes out as
        // Unknown.
        const String lower = path.lowercased();
        if (lower.endsWith(L".ppm") || Matches(head, 0, "P3", 2))
        {
            return ImageFormat::PPM;
        }
        if (lower.endsWith(L".tga"))
        {
            return ImageFormat::TGA;
        }
        return ImageFormat::Unknown;
    }

    ImageFormat ImageFormatFromExtension(const String& path)
    {
        // The table entries are lower case and carry no dot, and the comparison is exact, so a
        // match depends on FileSystem::Extension giving that same form.
        const String extension = FileSystem::Extension(path);
        struct Entry
        {
            const wchar_t* extension;
            ImageFormat format;
        };
        static constexpr Entry entries[] = {
            {L"dds", ImageFormat::DDS},   {L"png", ImageFormat::PNG},       {L"jpg", ImageFormat::JPEG},
            {L"jpeg", ImageFormat::JPEG}, {L"jp2", ImageFormat::JPEG2000}, {L"bmp", ImageFormat::BMP},
            {L"webp", ImageFormat::WebP}, {L"gif", ImageFormat::GIF},       {L"tif", ImageFormat::TIFF},
            {L"tiff", ImageFormat::TIFF}, {L"tga", ImageFormat::TGA},       {L"ppm", ImageFormat::PPM},
        };
        for (const Entry& entry : entries)
        {
            if (extension == entry.extension)
            {
                return entry.format;
            }
        }
        return ImageFormat::Unknown;
    }

    namespace imageImpl
    {
        Image Decode(IReader& reader, ImageFormat format)
        {
            if (!reader.isOpened())
            {
                return {};
            }
            if (format == ImageFormat::Unknown)
            {
                // No path is known here, so a TGA stream has to be decoded with its format given
                // by the caller.
                format = DetectImageFormat(reader, String());
            }
            return Guarded(format, [&] { return DecodeAs(reader, format); });
        }

        Image Load(const String& path)
        {
            BinaryReader reader(path);
            if (!reader.isOpened())
            {
                Log(LogLevel::Fail, L"imageImpl::Load() : ファイル\"" + path + L"\" を開けませんでした。");
                return {};
            }
            // Passing the path lets the extension decide for TGA and PPM, which Decode could not
            // do by itself.
            const ImageFormat format = DetectImageFormat(reader, path);
            if (format == ImageFormat::Unknown)
            {
                Log(LogLevel::Fail, L"imageImpl::Load() : ファイル\"" + path + L"\" の画像形式を判別できませんでした。");
                return {};
            }
            if (format == ImageFormat::PPM)
            {
                // The PPM decoder reads the path itself (its plain-text variant needs a text reader).
                reader.close();
                // This route does not go through Decode, so it needs its own guard against
                // exhausted memory.
                return Guarded(format, [&] { return ppmIO::Load(path); });
            }
            // The detected format is handed on; with Unknown, Decode would detect again without
            // the path and no longer recognise a TGA.
            Image image = Decode(reader, format);
            reader.close();
            return image;
        }

        bool Save(const Image& image, ImageFormat format, const String& path)
        {
            // This first switch only sorts: formats with an in-memory encoder go on below, GIF and
            // TIFF leave for their own save functions, and the rest, Unknown included, is refused
            // before any memory is used. A new in-memory format has to be added here and in the
            // encoding switch.
            switch (format)
            {
            case ImageFormat::PNG:
            case ImageFormat::JPEG:
            case ImageFormat::JPEG2000:
            case ImageFormat::WebP:
            case ImageFormat::DDS:
            case ImageFormat::BMP:
            case ImageFormat::TGA:
            case ImageFormat::PPM: break;
            // GDI+ writes these; the component replaces the file only with a whole encoding.
            case ImageFormat::GIF: return gifIO::Save(image, path, true);
            case ImageFormat::TIFF: return tiffIO::Save(image, path);
            default: return false;
            }
            // Image::save has already tested this, so the check serves callers that come here
            // directly.
            if (image.isEmpty())
            {
                Log(LogLevel::Fail, L"imageImpl::Save() : ファイル\"" + path + L"\" に空のイメージは保存できません。");
                return false;
            }
            // Encoded into memory first: a failing encoder never touches the file at path.
            MemoryWriter writer;
            bool encoded = false;
            try
            {
                // A format let through above but missing here leaves encoded false and ends in the
                // conversion failure below.
                switch (format)
                {
                case ImageFormat::PNG: encoded = pngIO::Encode(image, writer, PNGFilterFlags); break;
                case ImageFormat::JPEG: encoded = jpegIO::Encode(image, writer, JPEGQuality); break;
                case ImageFormat::JPEG2000: encoded = jp2IO::Encode(image, writer, JPEG2000Rate); break;
                case ImageFormat::WebP: encoded = webpIO::Encode(image, writer, WebPQuality, WebPMethodLevel); break;
                case ImageFormat::DDS: encoded = ddsIO::Encode(image, writer, DDSFormat::Uncompressed); break;
                case ImageFormat::BMP: encoded = bmpIO::Encode(image, writer); break;
                case ImageFormat::TGA: encoded = tgaIO::Encode(image, writer); break;
                case ImageFormat::PPM: encoded = ppmIO::Encode(image, writer); break;
                default: break;
                }
            }
            catch (const std::bad_alloc&)
            {
                // The encoding's memory (the PPM text is about 12 bytes a pixel): logged below.
                encoded = false;
            }
            // An encoder's refusal and exhausted memory both arrive here and share one log line.
            if (!encoded)
            {
                Log(LogLevel::Fail, L"imageImpl::Save() : ファイル\"" + path + L"\" の画像を " + ImageFormatName(format) +
                                        L" 形式に変換できませんでした。");
                return false;
            }
            // Reached only after a successful encoding, so a partial result in the writer is never
            // passed to the file.
            const ByteArray bytes = writer.retrieve();
            // Logs its own failures; the old file stays as it was.
            return WriteFileReplacing(path, bytes.data(), bytes.size());
        }
    }
}
