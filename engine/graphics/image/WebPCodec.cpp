/*
 * Turns a WebP stream into an RGBA image, and an image into WebP, through libwebp. Decoding reads
 * the rest of the stream into memory, checks the size its header gives, lets the library decode
 * into a buffer of its own and copies that row by row into the image. Encoding imports the pixels,
 * chooses lossless or lossy settings and has the library pass its output to the writer through a
 * callback. Library failures are logged and end in an empty image or false.
 */
#include "engine/graphics/image/WebPCodec.hpp"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::webpIO
{
    namespace
    {
        // Passes one piece of the encoded file on; success only when all of it was taken.
        int WritePiece(const uint8_t* data, size_t size, const WebPPicture* picture)
        {
            IWriter* writer = static_cast<IWriter*>(picture->custom_ptr);
            // An empty piece counts as taken without a call to the writer. A size above 32 bits is
            // refused because the cast would cut it: 0x100000001 bytes would be passed on as 1. A
            // result of 0 makes WebPEncode fail.
            return size == 0 || (size <= 0xFFFFFFFFu && writer->write(data, static_cast<uint32>(size)) == size);
        }

        // Frees the decoder's output buffer when the call ends.
        struct DecodedBuffer
        {
            WebPDecBuffer* buffer;
            ~DecodedBuffer() { WebPFreeDecBuffer(buffer); }
        };

        // Frees the pixel memory that the import allocates, on every return from Encode.
        struct Picture
        {
            WebPPicture picture;
            ~Picture() { WebPPictureFree(&picture); }
        };
    }

    Image Decode(IReader& reader)
    {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
        {
            imageImpl::LogDecodeFailure(L"webpIO::Decode()", L"WebPInitDecoderConfig");
            return {};
        }
        config.output.colorspace = MODE_RGBA;
        config.options.use_threads = 1;

        std::vector<uint8> bytes;
        if (!imageImpl::ReadRemaining(reader, bytes))
        {
            imageImpl::LogDecodeFailure(L"webpIO::Decode()", L"read failed");
            return {};
        }
        // Reads only the header into config.input, so the size is known before any pixel is
        // decoded.
        const VP8StatusCode features = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
        if (features != VP8_STATUS_OK)
        {
            imageImpl::LogDecodeFailure(L"webpIO::Decode()", Format(L"WebPGetFeatures: ", int32(features)));
            return {};
        }
        // The size is checked before the decoder allocates its buffer.
        if (!imageImpl::CheckDecodedSize(L"webpIO::Decode()", static_cast<uint32>(config.input.width),
                                         static_cast<uint32>(config.input.height)))
        {
            return {};
        }
        // Declared after config and so destroyed before it, while the buffer pointer is still
        // valid. The rows must be copied out before this function returns.
        const DecodedBuffer owner{&config.output};
        const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
        if (status != VP8_STATUS_OK)
        {
            imageImpl::LogDecodeFailure(L"webpIO::Decode()", Format(L"WebPDecode: ", int32(status)));
            return {};
        }
        const int width = config.output.width;
        const int height = config.output.height;
        if (!imageImpl::CheckDecodedSize(L"webpIO::Decode()", static_cast<uint32>(width), static_cast<uint32>(height)))
        {
            return {};
        }
        Image image(width, height);
        const WebPRGBABuffer& rgba = config.output.u.RGBA;
        const std::size_t rowBytes = std::size_t(width) * 4;
        // The last row needs no padding after it. With a width of 3, a height of 2 and a stride of
        // 16, rowBytes is 12 and the buffer must hold 16 * 1 + 12 = 28 bytes, not 32.
        if (rgba.rgba && rgba.stride >= static_cast<int>(rowBytes) &&
            rgba.size >= std::size_t(rgba.stride) * (height - 1) + rowBytes)
        {
            for (int y = 0; y < height; ++y)
            {
                std::memcpy(image[static_cast<uint32>(y)], rgba.rgba + std::size_t(y) * rgba.stride, rowBytes);
            }
        }
        return image;
    }

    bool Encode(const Image& image, IWriter& writer, double quality, int32 methodLevel)
    {
        if (image.isEmpty())
        {
            return false;
        }
        // Clamping comes before the comparison with 100, so a quality of 150 also encodes
        // losslessly, while 99.9 stays lossy.
        quality = std::clamp(quality, 0.0, 100.0);
        Picture picture;
        WebPConfig config;
        if (!WebPPictureInit(&picture.picture) || !WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f))
        {
            imageImpl::LogEncodeFailure(L"webpIO::Encode()", L"WebPPictureInit");
            return false;
        }
        picture.picture.width = static_cast<int>(image.width());
        picture.picture.height = static_cast<int>(image.height());
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image.data());
        const int stride = static_cast<int>(image.stride());
        if (quality == 100.0)
        {
            // Lossless; the quality of 75 is then the effort spent on compression.
            picture.picture.use_argb = 1;
            // The import reads width, height and use_argb, so all three are set before it. Without
            // use_argb the pixels would be converted to YUV here and the result could not be
            // lossless.
            if (!WebPPictureImportRGBA(&picture.picture, pixels, stride))
            {
                imageImpl::LogEncodeFailure(L"webpIO::Encode()", L"WebPPictureImportRGBA");
                return false;
            }
            config.lossless = 1;
            config.thread_level = 1;
        }
        else
        {
            // use_argb is still 0 here, so the import converts to YUV. The second preset call
            // refills the whole config, which is why the thread and method settings follow it.
            if (!WebPPictureImportRGBA(&picture.picture, pixels, stride) ||
                !WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(quality)))
            {
                imageImpl::LogEncodeFailure(L"webpIO::Encode()", L"WebPPictureImportRGBA");
                return false;
            }
            config.thread_level = 1;
            // Level 1 and any unlisted value keep the preset's method. The lossless branch does
            // not look at methodLevel.
            switch (methodLevel)
            {
            case 0: config.method = 0; break;
            case 2: config.method = 6; break;
            case 3:
                config.method = 6;
                config.pass = 10;
                break;
            default: break;
            }
        }
        if (!WebPValidateConfig(&config))
        {
            imageImpl::LogEncodeFailure(L"webpIO::Encode()", L"WebPValidateConfig");
            return false;
        }
        picture.picture.writer = &WritePiece;
        picture.picture.custom_ptr = &writer;
        // WritePiece runs inside this call, so writer has to live only until it returns. After a
        // failure the writer may already hold earlier pieces.
        if (!WebPEncode(&config, &picture.picture))
        {
            imageImpl::LogEncodeFailure(L"webpIO::Encode()",
                                        Format(L"WebPEncode: ", int32(picture.picture.error_code)));
            return false;
        }
        return true;
    }
}
