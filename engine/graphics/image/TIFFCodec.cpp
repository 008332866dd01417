#include "engine/graphics/image/TIFFCodec.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/IZarnetGDIPlus.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"
#include "engine/runtime/ZarnetEngine.hpp"

namespace zarn::tiffIO
{
    namespace
    {
        // The stream libtiff reads through, and whether libtiff has reported an error on it.
        struct Source
        {
            IReader* reader;
            int64 size;
            bool failed = false;
            // The whole file, when libtiff is to read it as a mapped file.
            std::vector<uint8> bytes;
        };

        tmsize_t ReadProc(thandle_t handle, void* dst, tmsize_t n)
        {
            Source* source = static_cast<Source*>(handle);
            if (!source->reader || n <= 0)
            {
                return 0;
            }
            const int64 available = source->size - source->reader->getPos();
            const int64 count = available < int64(n) ? available : int64(n);
            if (count <= 0)
            {
                return 0;
            }
            return static_cast<tmsize_t>(source->reader->read(dst, count));
        }

        tmsize_t WriteProc(thandle_t, void*, tmsize_t)
        {
            return 0;
        }

        toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
        {
            Source* source = static_cast<Source*>(handle);
            if (!source->reader)
            {
                return toff_t(-1);
            }
            const int64 base = whence == SEEK_CUR ? source->reader->getPos() : whence == SEEK_END ? source->size : 0;
            if (!source->reader->setPos(base + static_cast<int64>(offset)))
            {
                return toff_t(-1);
            }
            return static_cast<toff_t>(source->reader->getPos());
        }

        int CloseProc(thandle_t handle)
        {
            Source* source = static_cast<Source*>(handle);
            const bool had = source->reader != nullptr;
            source->reader = nullptr;
            source->size = 0;
            return had ? 0 : -1;
        }

        toff_t SizeProc(thandle_t handle)
        {
            return static_cast<toff_t>(static_cast<Source*>(handle)->size);
        }

        int MapProc(thandle_t handle, void** base, toff_t* size)
        {
            Source* source = static_cast<Source*>(handle);
            if (source->bytes.empty())
            {
                return 0;
            }
            *base = source->bytes.data();
            *size = static_cast<toff_t>(source->bytes.size());
            return 1;
        }

        void UnmapProc(thandle_t, void*, toff_t) {}

        struct Handle
        {
            TIFF* tiff;
            ~Handle()
            {
                if (tiff)
                {
                    TIFFClose(tiff);
                }
            }
        };

        // libtiff's errors on this stream: the first one is logged, the rest are dropped (a file
        // without its strips reports one per row), and none reaches the standard error stream.
        int OnError(TIFF*, void* userData, const char* module, const char* format, va_list arguments)
        {
            Source* source = static_cast<Source*>(userData);
            if (source->failed)
            {
                return 1;
            }
            source->failed = true;
            char message[512];
            std::vsnprintf(message, sizeof message, format, arguments);
            try
            {
                imageImpl::LogDecodeFailure(L"tiffIO::Decode()",
                                            WidenAscii(std::string(module ? module : "libtiff") + ": " + message));
            }
            catch (...)
            {
                // Nothing may cross libtiff's C frames.
            }
            return 1;
        }

        struct Options
        {
            TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
            ~Options() { TIFFOpenOptionsFree(options); }
        };

        // One scanline of the given sample plane into row (zeroed first); false when libtiff
        // could not read it.
        bool ReadRow(TIFF* tiff, uint8* row, std::size_t size, uint32 y, uint16 sample)
        {
            std::memset(row, 0, size);
            return TIFFReadScanline(tiff, row, y, sample) >= 0;
        }

        // The most bytes of rows a file of the given size can hold in a compression: as many
        // uncompressed; an LZW code of 12 bits stands for at most 4096 bytes, and Deflate and
        // PackBits expand less; a CCITT row (bilevel) takes one bit at least.
        uint64 MaxStoredBytes(uint16 compression, uint64 fileSize, uint64 scanline) noexcept
        {
            switch (compression)
            {
            case COMPRESSION_NONE: return fileSize;
            case COMPRESSION_CCITTRLE:
            case COMPRESSION_CCITTFAX3:
            case COMPRESSION_CCITTFAX4:
            case COMPRESSION_CCITTRLEW: return fileSize * 8 * scanline;
            default: return fileSize * 4096;
            }
        }

        // The kind of the first extra sample (EXTRASAMPLE_...), or -1 when there is none.
        int32 FirstExtraSample(TIFF* tiff)
        {
            uint16 count = 0;
            uint16* kinds = nullptr;
            if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || !kinds)
            {
                return -1;
            }
            return kinds[0];
        }

        // Whether libtiff's RGBA reader keeps the alpha of a layout: RGB of 8 or 16 bits, grey
        // in separate planes (read as RGB), 8-bit grey with one alpha sample; the others come
        // back opaque.
        bool RGBAReaderKeepsAlpha(const TIFFRGBAImage& image)
        {
            const bool deep = image.bitspersample == 8 || image.bitspersample == 16;
            switch (image.photometric)
            {
            case PHOTOMETRIC_RGB: return deep;
            case PHOTOMETRIC_MINISBLACK:
            case PHOTOMETRIC_MINISWHITE:
                return image.isContig ? image.bitspersample == 8 && image.samplesperpixel == 2 : deep;
            default: return false;
            }
        }

        struct RGBAReading
        {
            TIFFRGBAImage image{};
            bool begun = false;
            ~RGBAReading()
            {
                if (begun)
                {
                    TIFFRGBAImageEnd(&image);
                }
            }
        };

        // The stored picture (row 0 first, as the file's rows lie) turned upright by the
        // orientation tag: 2-4 mirror it, 5-8 also swap its rows and columns.
        Image Oriented(Image stored, uint16 orientation)
        {
            const uint32 w = stored.width();
            const uint32 h = stored.height();
            if (orientation < ORIENTATION_LEFTTOP || orientation > ORIENTATION_LEFTBOT)
            {
                if (orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT)
                {
                    for (uint32 y = 0; y < h; ++y)
                    {
                        std::reverse(stored[y], stored[y] + w);
                    }
                }
                if (orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT)
                {
                    for (uint32 y = 0; y < h / 2; ++y)
                    {
                        std::swap_ranges(stored[y], stored[y] + w, stored[h - 1 - y]);
                    }
                }
                return stored;
            }
            // Stored row y is the picture's column y (from the left for 5 and 8, from the right
            // for 6 and 7); stored column x its row x (from the top for 5 and 6).
            Image upright(static_cast<int32>(h), static_cast<int32>(w));
            const bool fromRight = orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
            const bool fromBottom = orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
            for (uint32 y = 0; y < h; ++y)
            {
                const Color* src = stored[y];
                const uint32 column = fromRight ? h - 1 - y : y;
                for (uint32 x = 0; x < w; ++x)
                {
                    upright[fromBottom ? w - 1 - x : x][column] = src[x];
                }
            }
            return upright;
        }

        // Every other layout libtiff knows (grey, bilevel, palette, 16-bit, CMYK, YCbCr, tiles,
        // separate planes, other orientations) through its RGBA reader; what it does not know
        // is refused with its own reason.
        Image DecodeRGBA(TIFF* tiff, const Source& source, uint32 width, uint32 height)
        {
            char message[1024] = {};
            RGBAReading reading;
            if (!TIFFRGBAImageOK(tiff, message) || !(reading.begun = TIFFRGBAImageBegin(&reading.image, tiff, 1, message)))
            {
                imageImpl::LogDecodeFailure(L"tiffIO::Decode()", WidenAscii(std::string("layout not read: ") + message));
                return {};
            }
            const int32 extra = FirstExtraSample(tiff);
            if ((extra == EXTRASAMPLE_ASSOCALPHA || extra == EXTRASAMPLE_UNASSALPHA) &&
                !RGBAReaderKeepsAlpha(reading.image))
            {
                // Transparent parts would come back opaque.
                imageImpl::LogDecodeFailure(L"tiffIO::Decode()",
                                            Format(L"alpha of photometric interpretation ", reading.image.photometric,
                                                   L" with ", reading.image.bitspersample, L"-bit samples is not read"));
                return {};
            }
            // The rows in the order they are stored; the orientation is applied afterwards.
            reading.image.req_orientation = reading.image.orientation;
            Image stored(static_cast<int32>(width), static_cast<int32>(height));
            static_assert(sizeof(Color) == 4, "one uint32 of libtiff's raster per pixel");
            if (!TIFFRGBAImageGet(&reading.image, reinterpret_cast<uint32_t*>(stored.data()), width, height))
            {
                if (!source.failed)
                {
                    imageImpl::LogDecodeFailure(L"tiffIO::Decode()", L"TIFFRGBAImageGet");
                }
                return {};
            }
            // The raster holds colour premultiplied by alpha, except for contiguous 8-bit grey
            // with unassociated alpha, which libtiff passes as stored (grey in separate planes
            // goes the way of RGB).
            const uint16 photometric = reading.image.photometric;
            const bool storedGrey = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                                    reading.image.bitspersample == 8 && reading.image.isContig;
            if (reading.image.alpha == EXTRASAMPLE_ASSOCALPHA ||
                (reading.image.alpha == EXTRASAMPLE_UNASSALPHA && !storedGrey))
            {
                for (Color& pixel : stored)
                {
                    if (pixel.a != 0 && pixel.a != 255)
                    {
                        const auto straight = [a = uint32(pixel.a)](uint8 c) {
                            return uint8(std::min<uint32>(255, (uint32(c) * 255 + a / 2) / a));
                        };
                        pixel.r = straight(pixel.r);
                        pixel.g = straight(pixel.g);
                        pixel.b = straight(pixel.b);
                    }
                }
            }
            return Oriented(std::move(stored), reading.image.orientation);
        }
    }

    Image Decode(IReader& reader)
    {
        Source source{&reader, reader.size(), false, {}};
        const Options options;
        if (options.options)
        {
            TIFFOpenOptionsSetErrorHandlerExtR(options.options, OnError, &source);
        }
        const auto open = [&] {
            return TIFFClientOpenExt("", "r", &source, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                     UnmapProc, options.options);
        };
        Handle handle{open()};
        if (!handle.tiff)
        {
            return {};
        }
        TIFF* tiff = handle.tiff;
        uint32 width = 0;
        uint32 height = 0;
        uint16 planar = 0;
        uint16 samples = 0;
        uint16 bits = 0;
        uint16 photometric = 0;
        uint16 compression = 0;
        uint16 orientation = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        // Tags a file leaves out have the values the TIFF format gives them (contiguous, one
        // sample of one bit, uncompressed).
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
        if (width < 1 || width > MaxImageSize || height < 1 || height > MaxImageSize)
        {
            return {};
        }
        if (!TIFFIsCODECConfigured(compression))
        {
            imageImpl::LogDecodeFailure(L"tiffIO::Decode()", Format(L"compression ", compression, L" is not read"));
            return {};
        }
        const tmsize_t scanline = TIFFScanlineSize(tiff);
        // Before anything is sized: the strips must be able to hold the pixels.
        const uint64 planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
        const uint64 line = uint64(scanline > 0 ? scanline : 0);
        const uint64 stored = line * height * planes;
        if (stored > MaxStoredBytes(compression, uint64(source.size), line))
        {
            imageImpl::LogDecodeFailure(L"tiffIO::Decode()", Format(width, L"x", height, L" pixels need ", stored,
                                                                    L" bytes, the file holds ", source.size));
            return {};
        }
        if (photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB || photometric == PHOTOMETRIC_ITULAB)
        {
            // libtiff's RGBA reader takes L*a*b* to RGB without adapting its white point (white
            // comes back yellow).
            imageImpl::LogDecodeFailure(L"tiffIO::Decode()", L"CIE L*a*b* colour is not read");
            return {};
        }
        // The rows of 8-bit RGB strips, upright, are read here, samples taken as bytes (lines
        // that hold them all); libtiff's RGBA reader takes every other layout.
        const bool contiguous = planar == PLANARCONFIG_CONTIG && (samples == 3 || samples == 4);
        const bool separate = planar == PLANARCONFIG_SEPARATE && samples == 3;
        const tmsize_t needed = contiguous ? tmsize_t(width) * samples : tmsize_t(width);
        const bool strips = bits == 8 && (contiguous || separate) && scanline >= needed &&
                            photometric == PHOTOMETRIC_RGB && !TIFFIsTiled(tiff) &&
                            orientation == ORIENTATION_TOPLEFT &&
                            !(samples == 4 && FirstExtraSample(tiff) == EXTRASAMPLE_ASSOCALPHA);
        if (!strips && TIFFIsTiled(tiff) && compression == COMPRESSION_NONE)
        {
            // NOTE: libtiff 4.5.0 refuses every uncompressed tile whose size is not a multiple
            // of 1024 bytes unless it reads the tile from a mapped file: such files are opened
            // again over their bytes in memory.
            TIFFClose(handle.tiff);
            handle.tiff = nullptr;
            source.reader = &reader;
            source.size = reader.size();
            if (!reader.setPos(0) || !imageImpl::ReadRemaining(reader, source.bytes) || !reader.setPos(0))
            {
                imageImpl::LogDecodeFailure(L"tiffIO::Decode()", L"read failed");
                return {};
            }
            handle.tiff = open();
            if (!handle.tiff)
            {
                return {};
            }
            return DecodeRGBA(handle.tiff, source, width, height);
        }
        if (!strips)
        {
            return DecodeRGBA(tiff, source, width, height);
        }
        Image image(static_cast<int32>(width), static_cast<int32>(height));
        const std::size_t rowSize = static_cast<std::size_t>(scanline);
        std::vector<uint8> row(rowSize);
        // Rows that follow one libtiff could not read stay zero: they are not tried.
        if (contiguous)
        {
            for (uint32 y = 0; y < height && ReadRow(tiff, row.data(), rowSize, y, 0); ++y)
            {
                Color* dst = image[y];
                const uint8* s = row.data();
                for (uint32 x = 0; x < width; ++x, s += samples)
                {
                    dst[x] = Color(s[0], s[1], s[2], samples == 4 ? s[3] : 255);
                }
            }
        }
        else
        {
            // Plane by plane, each from its first row: compressed strips are read only forwards.
            bool intact = true;
            for (uint16 p = 0; p < 3 && intact; ++p)
            {
                for (uint32 y = 0; y < height && (intact = ReadRow(tiff, row.data(), rowSize, y, p)); ++y)
                {
                    uint8* dst = reinterpret_cast<uint8*>(image[y]) + p;
                    for (uint32 x = 0; x < width; ++x, dst += 4)
                    {
                        *dst = row[x];
                        dst[3 - p] = 255;
                    }
                }
            }
        }
        return image;
    }

    bool Save(const Image& image, const String& path)
    {
        return g_engine && g_engine->gdiPlus && GetGDIPlus()->saveTIFF(path, image);
    }
}
