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
#include "engine/runtime/system/ZarnetEngine.hpp"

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

        // The most bytes of rows a file of the given size can hold in a compression: as many
        // uncompressed; a Zstandard block of one repeated byte takes 4 bytes for up to 128 KiB;
        // an LZW code of 12 bits stands for at most 4096 bytes, and Deflate and PackBits expand
        // less; a CCITT row (bilevel) takes one bit at least.
        uint64 MaxStoredBytes(uint16 compression, uint64 fileSize, uint64 scanline) noexcept
        {
            switch (compression)
            {
            case COMPRESSION_NONE: return fileSize;
            case COMPRESSION_CCITTRLE:
            case COMPRESSION_CCITTFAX3:
            case COMPRESSION_CCITTFAX4:
            case COMPRESSION_CCITTRLEW: return fileSize * 8 * scanline;
            case COMPRESSION_ZSTD: return fileSize * 32768;
            default: return fileSize * 4096;
            }
        }

        // A tile whose rows the picture needs fewer of than it holds (a tile larger than the
        // picture) is decoded that far only; such a part may take at most what the whole
        // picture's rows take, or this much where the picture is smaller.
        constexpr uint64 MinTilePartBudget = uint64(16) << 20;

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

        // The photometric interpretation of a file without the tag whose samples say nothing.
        constexpr uint16 MissingPhotometric = 0xFFFF;

        // The tags the decoder reads; those a file leaves out have the values the TIFF format
        // gives them (contiguous, one unsigned sample of one bit, uncompressed, upright; grey
        // with black at 0 or RGB by the colour samples).
        struct Fields
        {
            uint32 width = 0;
            uint32 height = 0;
            uint16 planar = 0;
            uint16 samples = 0;
            uint16 bits = 0;
            uint16 photometric = 0;
            uint16 compression = 0;
            uint16 orientation = 0;
            uint16 sampleFormat = 0;
            int32 extra = -1;  // the kind of the first extra sample; -1 without the tag
        };

        Fields ReadFields(TIFF* tiff)
        {
            Fields f;
            TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &f.width);
            TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &f.height);
            TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &f.planar);
            TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
            TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &f.bits);
            TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &f.compression);
            if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &f.photometric))
            {
                // Without the tag, libtiff's own tools read one colour sample as grey with black
                // at 0 and three as RGB; anything else is not read.
                uint16 extraCount = 0;
                uint16* kinds = nullptr;
                TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &kinds);
                const int32 colour = int32(f.samples) - int32(extraCount);
                f.photometric = colour == 1 ? PHOTOMETRIC_MINISBLACK : colour == 3 ? PHOTOMETRIC_RGB : MissingPhotometric;
            }
            TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &f.orientation);
            TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &f.sampleFormat);
            f.extra = FirstExtraSample(tiff);
            return f;
        }

        // What the file says before any pixel is read: a size the engine takes, a compression
        // this build reads, unsigned samples, strips that can hold the pixels, colour other
        // than CIE L*a*b*. False, logged, otherwise.
        bool CheckFields(TIFF* tiff, const Fields& f, int64 fileSize)
        {
            const wchar_t* operation = L"tiffIO::Decode()";
            if (!imageImpl::CheckDecodedSize(operation, f.width, f.height))
            {
                return false;
            }
            if (!TIFFIsCODECConfigured(f.compression))
            {
                imageImpl::LogDecodeFailure(operation, Format(L"compression ", f.compression, L" is not read"));
                return false;
            }
            if (f.sampleFormat == SAMPLEFORMAT_INT)
            {
                // Read as unsigned, -1 would show as white.
                imageImpl::LogDecodeFailure(operation, L"signed samples are not read");
                return false;
            }
            const tmsize_t scanline = TIFFScanlineSize(tiff);
            const uint64 planes = f.planar == PLANARCONFIG_SEPARATE ? f.samples : 1;
            const uint64 line = uint64(scanline > 0 ? scanline : 0);
            const uint64 stored = line * f.height * planes;
            if (stored > MaxStoredBytes(f.compression, uint64(fileSize), line))
            {
                imageImpl::LogDecodeFailure(operation, Format(f.width, L"x", f.height, L" pixels need ", stored,
                                                              L" bytes, the file holds ", fileSize));
                return false;
            }
            if (f.photometric == MissingPhotometric)
            {
                imageImpl::LogDecodeFailure(operation, Format(L"no photometric interpretation for ", f.samples,
                                                              L" samples per pixel"));
                return false;
            }
            if (f.photometric == PHOTOMETRIC_CIELAB || f.photometric == PHOTOMETRIC_ICCLAB ||
                f.photometric == PHOTOMETRIC_ITULAB)
            {
                // libtiff's RGBA reader takes L*a*b* to RGB without adapting its white point
                // (white comes back yellow).
                imageImpl::LogDecodeFailure(operation, L"CIE L*a*b* colour is not read");
                return false;
            }
            return true;
        }

        // A layout whose samples are read here rather than through libtiff's RGBA reader
        // (which premultiplies unassociated alpha in 8 bits and loses levels where alpha is
        // low): RGB or grey of 8 or 16 unsigned bits, in strips or tiles, either planar
        // configuration, any orientation.
        struct Direct
        {
            uint16 colour = 0;     // colour samples: 3 (RGB) or 1 (grey)
            int32 alphaSample = -1;  // the sample that is alpha, -1 for none
            bool associated = false;  // colour premultiplied by alpha
            bool minIsWhite = false;
            uint16 bytes = 1;  // per sample
            uint16 samples = 0;
            bool separate = false;
        };

        bool DirectLayout(const Fields& f, Direct& d)
        {
            const bool grey = f.photometric == PHOTOMETRIC_MINISBLACK || f.photometric == PHOTOMETRIC_MINISWHITE;
            if ((f.photometric != PHOTOMETRIC_RGB && !grey) || (f.bits != 8 && f.bits != 16) ||
                f.sampleFormat != SAMPLEFORMAT_UINT || f.samples > 8)
            {
                return false;
            }
            d.colour = grey ? 1 : 3;
            if (f.samples < d.colour)
            {
                return false;
            }
            d.samples = f.samples;
            d.bytes = f.bits / 8;
            d.separate = f.planar == PLANARCONFIG_SEPARATE && f.samples > 1;
            d.minIsWhite = f.photometric == PHOTOMETRIC_MINISWHITE;
            // The first extra sample is alpha when the file says so (associated or not); RGB of
            // four samples without the tag is taken as RGBA. "Unspecified" is not alpha.
            const bool alpha = f.samples > d.colour &&
                               (f.extra == EXTRASAMPLE_ASSOCALPHA || f.extra == EXTRASAMPLE_UNASSALPHA ||
                                (f.extra < 0 && d.colour == 3 && f.samples == 4));
            d.alphaSample = alpha ? d.colour : -1;
            d.associated = f.extra == EXTRASAMPLE_ASSOCALPHA;
            return true;
        }

        // What one tile's buffer takes: the tile's rows inside the picture when its samples are
        // read here, the whole tile (every plane of separate ones) through libtiff's RGBA reader,
        // which allocates it. At most what the file can hold and what the picture's rows take
        // (MinTilePartBudget for small pictures); false, logged, otherwise. A tile of no size is
        // left to the readers, which refuse it.
        bool CheckTileBuffer(TIFF* tiff, const Fields& f, bool direct, int64 fileSize)
        {
            uint32 tileWidth = 0;
            uint32 tileHeight = 0;
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
            const tmsize_t rowBytes = TIFFTileRowSize(tiff);
            if (tileWidth == 0 || tileHeight == 0 || rowBytes <= 0)
            {
                return true;
            }
            const uint64 planes = f.planar == PLANARCONFIG_SEPARATE ? f.samples : 1;
            const uint64 buffer = direct ? uint64(rowBytes) * std::min(tileHeight, f.height)
                                         : uint64(rowBytes) * tileHeight * planes;
            const uint64 line = uint64(std::max<tmsize_t>(TIFFScanlineSize(tiff), 0));
            const uint64 picture = std::max(line * f.height * planes, MinTilePartBudget);
            const uint64 held = MaxStoredBytes(f.compression, uint64(fileSize), uint64(rowBytes));
            if (buffer > picture || buffer > held)
            {
                imageImpl::LogDecodeFailure(L"tiffIO::Decode()",
                                            Format(tileWidth, L"x", tileHeight, L" tiles of a ", f.width, L"x", f.height,
                                                   L" picture need ", buffer, L" bytes, ",
                                                   buffer > held ? L"more than the file holds" : L"more than the picture"));
                return false;
            }
            return true;
        }

        // The samples of one strip or tile (plane `plane` of separate planes) into the stored
        // picture: x0, y0 its corner, width x rows the part inside the picture.
        void PutBlock(const Direct& d, const uint8* data, std::size_t rowBytes, uint32 x0, uint32 y0, uint32 width,
                      uint32 rows, uint16 plane, Image& stored)
        {
            const uint16 perPixel = d.separate ? 1 : d.samples;
            for (uint32 r = 0; r < rows; ++r)
            {
                const uint8* src = data + std::size_t(r) * rowBytes;
                Color* dst = stored[y0 + r] + x0;
                for (uint32 x = 0; x < width; ++x)
                {
                    for (uint16 k = 0; k < perPixel; ++k)
                    {
                        const std::size_t index = std::size_t(x) * perPixel + k;
                        uint8 v = src[index];
                        if (d.bytes == 2)
                        {
                            // libtiff gives 16-bit samples in the machine's order.
                            uint16 wide;
                            std::memcpy(&wide, src + index * 2, 2);
                            v = uint8((uint32(wide) + 128) / 257);
                        }
                        const int32 s = d.separate ? plane : k;
                        Color& pixel = dst[x];
                        if (s == d.alphaSample)
                        {
                            pixel.a = v;
                        }
                        else if (d.colour == 1 && s == 0)
                        {
                            pixel.r = pixel.g = pixel.b = d.minIsWhite ? uint8(255 - v) : v;
                        }
                        else if (d.colour == 3 && s < 3)
                        {
                            (s == 0 ? pixel.r : s == 1 ? pixel.g : pixel.b) = v;
                        }
                    }
                }
            }
        }

        // Logs a block libtiff could not read (its own error, when it gave one, is logged
        // already).
        bool Unreadable(const Source& source, const wchar_t* kind, uint32 index)
        {
            if (!source.failed)
            {
                imageImpl::LogDecodeFailure(L"tiffIO::Decode()", Format(kind, L" ", index, L" could not be read"));
            }
            return false;
        }

        // Every strip of every plane; false as soon as one cannot be read whole.
        bool ReadStrips(TIFF* tiff, const Source& source, const Direct& d, Image& stored)
        {
            const uint32 height = stored.height();
            uint32 rowsPerStrip = 0;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            rowsPerStrip = std::clamp<uint32>(rowsPerStrip, 1, height);
            const tmsize_t rowBytes = TIFFScanlineSize(tiff);
            const tmsize_t stripBytes = rowBytes * tmsize_t(rowsPerStrip);
            if (rowBytes <= 0 || rowBytes < tmsize_t(stored.width()) * (d.separate ? 1 : d.samples) * d.bytes)
            {
                return Unreadable(source, L"row", 0);
            }
            std::vector<uint8> buffer(static_cast<std::size_t>(stripBytes));
            const uint32 perPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
            for (uint16 plane = 0; plane < (d.separate ? d.samples : 1); ++plane)
            {
                for (uint32 k = 0; k < perPlane; ++k)
                {
                    const uint32 y0 = k * rowsPerStrip;
                    const uint32 rows = std::min(rowsPerStrip, height - y0);
                    const tmsize_t need = rowBytes * tmsize_t(rows);
                    const uint32 strip = plane * perPlane + k;
                    if (TIFFReadEncodedStrip(tiff, strip, buffer.data(), need) < need)
                    {
                        return Unreadable(source, L"strip", strip);
                    }
                    PutBlock(d, buffer.data(), std::size_t(rowBytes), 0, y0, stored.width(), rows, plane, stored);
                }
            }
            return true;
        }

        // Every tile of every plane; false as soon as one cannot be read whole.
        bool ReadTiles(TIFF* tiff, const Source& source, const Direct& d, Image& stored)
        {
            uint32 tileWidth = 0;
            uint32 tileHeight = 0;
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
            const tmsize_t rowBytes = TIFFTileRowSize(tiff);
            const tmsize_t tileBytes = TIFFTileSize(tiff);
            // A tile is at most a little larger than the largest picture.
            if (tileWidth == 0 || tileHeight == 0 || tileWidth > MaxImageSize + 16 || tileHeight > MaxImageSize + 16 ||
                rowBytes < tmsize_t(tileWidth) * (d.separate ? 1 : d.samples) * d.bytes ||
                tileBytes < rowBytes * tmsize_t(tileHeight))
            {
                return Unreadable(source, L"tile", 0);
            }
            // Only the rows inside the picture are decoded: a tile may be far larger than it.
            std::vector<uint8> buffer(static_cast<std::size_t>(rowBytes) * std::min(tileHeight, stored.height()));
            for (uint16 plane = 0; plane < (d.separate ? d.samples : 1); ++plane)
            {
                for (uint32 y = 0; y < stored.height(); y += tileHeight)
                {
                    const tmsize_t need = rowBytes * tmsize_t(std::min(tileHeight, stored.height() - y));
                    for (uint32 x = 0; x < stored.width(); x += tileWidth)
                    {
                        const uint32 tile = TIFFComputeTile(tiff, x, y, 0, plane);
                        if (TIFFReadEncodedTile(tiff, tile, buffer.data(), need) < need)
                        {
                            return Unreadable(source, L"tile", tile);
                        }
                        PutBlock(d, buffer.data(), std::size_t(rowBytes), x, y, std::min(tileWidth, stored.width() - x),
                                 std::min(tileHeight, stored.height() - y), plane, stored);
                    }
                }
            }
            return true;
        }

        // A direct layout read from its strips or tiles, turned upright; empty when a block
        // cannot be read (no picture with rows missing comes back).
        Image DecodeDirect(TIFF* tiff, const Source& source, const Fields& f, const Direct& d)
        {
            Image stored(static_cast<int32>(f.width), static_cast<int32>(f.height),
                         Color(0, 0, 0, d.alphaSample < 0 ? 255 : 0));
            if (!(TIFFIsTiled(tiff) ? ReadTiles(tiff, source, d, stored) : ReadStrips(tiff, source, d, stored)))
            {
                return {};
            }
            if (d.associated && d.alphaSample >= 0)
            {
                imageImpl::Unpremultiply(stored);
            }
            return Oriented(std::move(stored), f.orientation);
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
                imageImpl::Unpremultiply(stored);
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
        const Fields fields = ReadFields(handle.tiff);
        if (!CheckFields(handle.tiff, fields, source.size))
        {
            return {};
        }
        Direct direct;
        const bool isDirect = DirectLayout(fields, direct);
        if (TIFFIsTiled(handle.tiff) && !CheckTileBuffer(handle.tiff, fields, isDirect, source.size))
        {
            return {};
        }
        if (TIFFIsTiled(handle.tiff) && fields.compression == COMPRESSION_NONE)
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
        }
        if (isDirect)
        {
            return DecodeDirect(handle.tiff, source, fields, direct);
        }
        return DecodeRGBA(handle.tiff, source, fields.width, fields.height);
    }

    bool Save(const Image& image, const String& path)
    {
        return g_engine && g_engine->gdiPlus && GetGDIPlus()->saveTIFF(path, image);
    }
}
