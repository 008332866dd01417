#include "engine/graphics/image/PNGCodec.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

// libpng reports errors by longjmp to the recovery point of the call that failed. Every
// call into libpng runs inside one of the *Protected functions below, which set that point
// and hold nothing that needs destroying; the C++ objects (the image, the row pointers, the
// structures' owner) live in their callers, which the jump never crosses.

namespace zarn::pngIO
{
    namespace
    {
        // What the callbacks need; the first libpng error message is kept for the log.
        struct Context
        {
            IReader* reader = nullptr;
            IWriter* writer = nullptr;
            char message[128] = {};
        };

        void OnError(png_structp png, png_const_charp message)
        {
            Context* context = static_cast<Context*>(png_get_error_ptr(png));
            if (context && context->message[0] == '\0')
            {
                std::strncpy(context->message, message ? message : "libpng error", sizeof(context->message) - 1);
            }
            png_longjmp(png, 1);
        }

        // Bytes one ancillary chunk (text, sPLT, pCAL, sCAL, eXIf, iCCP ...) may make libpng
        // allocate, and how many text, sPLT and unknown chunks it keeps.
        constexpr png_alloc_size_t ChunkAllocationLimit = 8u << 20;
        constexpr png_uint_32 ChunkCacheLimit = 1000;

        // libpng reports a chunk longer than the allocation limit as a benign error, which
        // reading PNGs turns into a warning, and then goes on to allocate and clear the
        // declared length. Such a chunk means a damaged file: it ends the decoding.
        void OnWarning(png_structp png, png_const_charp message)
        {
            if (message && std::strstr(message, "chunk data is too large"))
            {
                png_error(png, message);
            }
        }

        void ReadBytes(png_structp png, png_bytep dst, png_size_t size)
        {
            Context* context = static_cast<Context*>(png_get_io_ptr(png));
            if (context->reader->read(dst, static_cast<int64>(size)) != static_cast<int64>(size))
            {
                png_error(png, "unexpected end of data");
            }
        }

        void WriteBytes(png_structp png, png_bytep src, png_size_t size)
        {
            Context* context = static_cast<Context*>(png_get_io_ptr(png));
            if (context->writer->write(src, static_cast<uint32>(size)) != size)
            {
                png_error(png, "write failed");
            }
        }

        void FlushNothing(png_structp) {}

        String MessageOf(const Context& context)
        {
            return WidenAscii(context.message[0] ? context.message : "libpng error");
        }

        // Destroys the structures when the call ends.
        struct ReadStructures
        {
            png_structp png = nullptr;
            png_infop info = nullptr;
            ~ReadStructures() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
        };

        struct WriteStructures
        {
            png_structp png = nullptr;
            png_infop info = nullptr;
            ~WriteStructures() { png_destroy_write_struct(&png, info ? &info : nullptr); }
        };

        // Reads the header and asks for 8-bit RGBA output; false after a libpng error.
        bool ReadHeaderProtected(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height,
                                 png_size_t* rowBytes)
        {
            if (setjmp(png_jmpbuf(png)))
            {
                return false;
            }
            png_read_info(png, info);
            const int bitDepth = png_get_bit_depth(png, info);
            const int colorType = png_get_color_type(png, info);
            const bool hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
            if (colorType == PNG_COLOR_TYPE_PALETTE)
            {
                png_set_palette_to_rgb(png);
            }
            if (hasTRNS)
            {
                png_set_tRNS_to_alpha(png);
            }
            if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
            {
                png_set_expand_gray_1_2_4_to_8(png);
            }
            if (bitDepth == 16)
            {
                png_set_scale_16(png);
            }
            if (bitDepth < 8)
            {
                png_set_packing(png);
            }
            if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            {
                png_set_gray_to_rgb(png);
            }
            if (!(colorType & PNG_COLOR_MASK_ALPHA) && !hasTRNS)
            {
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            }
            double fileGamma = 0.0;
            if (png_get_gAMA(png, info, &fileGamma))
            {
                png_set_gamma(png, 2.2, fileGamma);
            }
            // Interlaced files are assembled by libpng over its passes.
            png_set_interlace_handling(png);
            png_read_update_info(png, info);
            *width = png_get_image_width(png, info);
            *height = png_get_image_height(png, info);
            *rowBytes = png_get_rowbytes(png, info);
            return true;
        }

        bool ReadRowsProtected(png_structp png, png_bytepp rows)
        {
            if (setjmp(png_jmpbuf(png)))
            {
                return false;
            }
            png_read_image(png, rows);
            png_read_end(png, nullptr);
            return true;
        }

        bool WriteProtected(png_structp png, png_infop info, const Image& image, int32 filterFlags)
        {
            if (setjmp(png_jmpbuf(png)))
            {
                return false;
            }
            png_set_IHDR(png, info, image.width(), image.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, filterFlags);
            png_write_info(png, info);
            for (uint32 y = 0; y < image.height(); ++y)
            {
                png_write_row(png, reinterpret_cast<png_const_bytep>(image[y]));
            }
            png_write_end(png, info);
            return true;
        }
    }

    Image Decode(IReader& reader)
    {
        Context context;
        context.reader = &reader;
        ReadStructures structures;
        structures.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, &OnError, &OnWarning);
        if (!structures.png)
        {
            return {};
        }
        structures.info = png_create_info_struct(structures.png);
        if (!structures.info)
        {
            return {};
        }
        png_set_read_fn(structures.png, &context, &ReadBytes);
        png_set_chunk_malloc_max(structures.png, ChunkAllocationLimit);
        png_set_chunk_cache_max(structures.png, ChunkCacheLimit);

        png_uint_32 width = 0;
        png_uint_32 height = 0;
        png_size_t rowBytes = 0;
        if (!ReadHeaderProtected(structures.png, structures.info, &width, &height, &rowBytes))
        {
            imageImpl::LogDecodeFailure(L"pngIO::Decode()", MessageOf(context));
            return {};
        }
        // The size is checked before anything is allocated for it.
        if (!imageImpl::CheckDecodedSize(L"pngIO::Decode()", width, height))
        {
            return {};
        }
        if (rowBytes != png_size_t(width) * 4)
        {
            imageImpl::LogDecodeFailure(L"pngIO::Decode()", L"unexpected row layout");
            return {};
        }

        Image image(static_cast<int32>(width), static_cast<int32>(height));
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
        {
            rows[y] = reinterpret_cast<png_bytep>(image[y]);
        }
        if (!ReadRowsProtected(structures.png, rows.data()))
        {
            imageImpl::LogDecodeFailure(L"pngIO::Decode()", MessageOf(context));
            return {};
        }
        return image;
    }

    bool Encode(const Image& image, IWriter& writer, int32 filterFlags)
    {
        if (image.isEmpty())
        {
            return false;
        }
        Context context;
        context.writer = &writer;
        WriteStructures structures;
        structures.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, &OnError, &OnWarning);
        if (!structures.png)
        {
            return false;
        }
        structures.info = png_create_info_struct(structures.png);
        if (!structures.info)
        {
            return false;
        }
        png_set_write_fn(structures.png, &context, &WriteBytes, &FlushNothing);
        if (!WriteProtected(structures.png, structures.info, image, filterFlags))
        {
            imageImpl::LogEncodeFailure(L"pngIO::Encode()", MessageOf(context));
            return false;
        }
        return true;
    }
}
