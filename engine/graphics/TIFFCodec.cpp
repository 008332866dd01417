/*
 * Decodes TIFF through libtiff, which reaches the IReader only by the callbacks below, with a
 * Source as their shared handle. Decode opens the file, checks its size and sample layout, then
 * copies 8-bit scanlines into the Image, either interleaved or from three separate colour planes.
 * A file that cannot be opened or has a bad size gives a default Image, whereas an unsupported
 * layout gives one of the right size with no pixels copied. Save does not use libtiff: it passes
 * the work to the GDI+ component.
 */
#include "engine/graphics/TIFFCodec.hpp"

#include <tiffio.h>

#include <cstring>
#include <vector>

#include "engine/foundation/IReader.hpp"
#include "engine/graphics/IZarnetGDIPlus.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/runtime/ZarnetEngine.hpp"

namespace zarn::tiffIO
{
    namespace
    {
        // The stream libtiff reads through.
        struct Source
        {
            // Borrowed from the caller of Decode. CloseProc sets it to null, which ReadProc and
            // SeekProc test before using it.
            IReader* reader;
            // Taken once at the open; it bounds the reads and is the base for seeks from the end.
            int64 size;
        };

        // Cuts the request to what is left: at position 90 of 100, a request for 20 bytes reads
        // 10. A position at or past the end gives a count of zero or less and so returns 0.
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

        // libtiff wants a write callback even for a file opened for reading; this one reports that
        // nothing was written.
        tmsize_t WriteProc(thandle_t, void*, tmsize_t)
        {
            return 0;
        }

        // toff_t is unsigned, so a backward offset arrives wrapped and the cast to int64 makes it
        // negative again: -8 from the end of 100 bytes lands on 92. A whence other than SEEK_CUR
        // or SEEK_END counts from the start.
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

        // Only detaches the reader and leaves it to its owner. A second close finds no reader and
        // returns -1.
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

        // Returning 0 tells libtiff that the file cannot be mapped, so it reads through ReadProc
        // instead.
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

        // One scanline of the given sample plane into row (zeroed first, so a refused read
        // leaves zeros).
        void ReadRow(TIFF* tiff, uint8* row, std::size_t size, uint32 y, uint16 sample)
        {
            std::memset(row, 0, size);
            TIFFReadScanline(tiff, row, y, sample);
        }
    }

    Image Decode(IReader& reader)
    {
        // Must be declared before the handle: locals are destroyed in reverse order, and TIFFClose
        // still calls CloseProc on this Source.
        Source source{&reader, reader.size()};
        const Handle handle{TIFFClientOpen("", "r", &source, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                           MapProc, UnmapProc)};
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
        // A missing size tag leaves the variable at 0, which the range check below refuses.
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        // Tags a file leaves out have the values the TIFF format gives them (contiguous, one
        // sample of one bit).
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        if (width < 1 || width > MaxImageSize || height < 1 || height > MaxImageSize)
        {
            return {};
        }
        Image image(static_cast<int32>(width), static_cast<int32>(height));
        // For separate planes this is the length of one plane's line, which is why needed counts
        // one byte per pixel there. At a width of 100, interleaved lines with four samples need
        // 400 bytes and plane lines need 100.
        const tmsize_t scanline = TIFFScanlineSize(tiff);
        // Samples are taken as bytes: only 8 bits per sample, and lines that hold them all.
        const bool contiguous = planar == PLANARCONFIG_CONTIG && (samples == 3 || samples == 4);
        const bool separate = planar == PLANARCONFIG_SEPARATE && samples == 3;
        const tmsize_t needed = contiguous ? tmsize_t(width) * samples : tmsize_t(width);
        if (bits != 8 || (!contiguous && !separate) || scanline < needed)
        {
            return image;
        }
        const std::size_t line = static_cast<std::size_t>(scanline);
        if (contiguous)
        {
            // Sized by libtiff's scanline length and not by needed, because TIFFReadScanline may
            // fill the whole line.
            std::vector<uint8> row(line);
            for (uint32 y = 0; y < height; ++y)
            {
                ReadRow(tiff, row.data(), line, y, 0);
                Color* dst = image[y];
                const uint8* s = row.data();
                // Steps by the sample count, so s stays on the first sample of pixel x; a fourth
                // sample is taken as alpha.
                for (uint32 x = 0; x < width; ++x, s += samples)
                {
                    dst[x] = Color(s[0], s[1], s[2], samples == 4 ? s[3] : 255);
                }
            }
        }
        else
        {
            // Holds the same row of all three planes one after another. With line = 100, the pixel
            // at x = 5 takes red from 5, green from 105 and blue from 205.
            std::vector<uint8> planes(line * 3);
            for (uint32 y = 0; y < height; ++y)
            {
                for (uint16 p = 0; p < 3; ++p)
                {
                    ReadRow(tiff, planes.data() + line * p, line, y, p);
                }
                Color* dst = image[y];
                for (uint32 x = 0; x < width; ++x)
                {
                    dst[x] = Color(planes[x], planes[line + x], planes[line * 2 + x], 255);
                }
            }
        }
        return image;
    }

    bool Save(const Image& image, const String& path)
    {
        // The tests run left to right, so GetGDIPlus is called only when both the engine and the
        // component exist; otherwise the result is false.
        return g_engine && g_engine->gdiPlus && GetGDIPlus()->saveTIFF(path, image);
    }
}
