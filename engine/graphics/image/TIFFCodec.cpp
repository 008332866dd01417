#include "engine/graphics/image/TIFFCodec.hpp"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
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

        int MapProc(thandle_t, void**, toff_t*)
        {
            return 0;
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

        // How many times its stored size the pixel data of a compression may be at most: 1 for
        // uncompressed strips; an LZW code of 12 bits stands for at most 4096 bytes, and
        // Deflate and PackBits expand less.
        uint64 MaxExpansion(uint16 compression) noexcept
        {
            return compression == COMPRESSION_NONE ? 1 : 4096;
        }
    }

    Image Decode(IReader& reader)
    {
        Source source{&reader, reader.size()};
        const Options options;
        if (options.options)
        {
            TIFFOpenOptionsSetErrorHandlerExtR(options.options, OnError, &source);
        }
        const Handle handle{TIFFClientOpenExt("", "r", &source, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                              MapProc, UnmapProc, options.options)};
        TIFF* tiff = handle.tiff;
        if (!tiff)
        {
            return {};
        }
        uint32 width = 0;
        uint32 height = 0;
        uint16 planar = 0;
        uint16 samples = 0;
        uint16 bits = 0;
        uint16 photometric = 0;
        uint16 compression = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        // Tags a file leaves out have the values the TIFF format gives them (contiguous, one
        // sample of one bit, uncompressed).
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        if (width < 1 || width > MaxImageSize || height < 1 || height > MaxImageSize)
        {
            return {};
        }
        const tmsize_t scanline = TIFFScanlineSize(tiff);
        // Samples are taken as bytes: only 8 bits per sample, and lines that hold them all.
        const bool contiguous = planar == PLANARCONFIG_CONTIG && (samples == 3 || samples == 4);
        const bool separate = planar == PLANARCONFIG_SEPARATE && samples == 3;
        const tmsize_t needed = contiguous ? tmsize_t(width) * samples : tmsize_t(width);
        const bool readable = bits == 8 && (contiguous || separate) && scanline >= needed;
        if (readable && photometric != PHOTOMETRIC_RGB)
        {
            // CIE L*a*b*, CMYK, YCbCr and the like would come out as their raw samples.
            imageImpl::LogDecodeFailure(L"tiffIO::Decode()",
                                        Format(L"photometric interpretation ", photometric, L" is not RGB"));
            return {};
        }
        // Before the image is sized (also for layouts left zero): the strips must be able to
        // hold the pixels.
        const uint64 planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
        const uint64 stored = uint64(scanline > 0 ? scanline : 0) * height * planes;
        if (stored > uint64(source.size) * MaxExpansion(compression))
        {
            imageImpl::LogDecodeFailure(L"tiffIO::Decode()", Format(width, L"x", height, L" pixels need ", stored,
                                                                    L" bytes, the file holds ", source.size));
            return {};
        }
        Image image(static_cast<int32>(width), static_cast<int32>(height));
        if (!readable)
        {
            return image;
        }
        const std::size_t line = static_cast<std::size_t>(scanline);
        std::vector<uint8> row(line);
        // Rows that follow one libtiff could not read stay zero: they are not tried.
        if (contiguous)
        {
            for (uint32 y = 0; y < height && ReadRow(tiff, row.data(), line, y, 0); ++y)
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
                for (uint32 y = 0; y < height && (intact = ReadRow(tiff, row.data(), line, y, p)); ++y)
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
