#include "engine/graphics/image/JPEGCodec.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <vector>

#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::jpegIO
{
    namespace
    {
        // Owns a TurboJPEG handle.
        class Handle
        {
        public:
            explicit Handle(tjhandle handle) : m_handle(handle) {}
            ~Handle()
            {
                if (m_handle)
                {
                    tjDestroy(m_handle);
                }
            }
            Handle(const Handle&) = delete;
            Handle& operator=(const Handle&) = delete;

            tjhandle get() const { return m_handle; }
            String error() const { return WidenAscii(tjGetErrorStr2(m_handle)); }

        private:
            tjhandle m_handle;
        };

        // The refusal of a CMYK or YCCK JPEG: only grey, RGB and YCbCr are read.
        constexpr const wchar_t* CmykRefusal = L"CMYK の JPEG は読み込めません (グレー、RGB、YCbCr のみ)";

        // Owns a buffer allocated by TurboJPEG.
        struct Buffer
        {
            unsigned char* data = nullptr;
            ~Buffer() { tjFree(data); }
        };
    }

    Image Decode(IReader& reader)
    {
        std::vector<uint8> bytes;
        if (!imageImpl::ReadRemaining(reader, bytes))
        {
            imageImpl::LogDecodeFailure(L"jpegIO::Decode()", L"read failed");
            return {};
        }
        const Handle decoder(tjInitDecompress());
        if (!decoder.get())
        {
            imageImpl::LogDecodeFailure(L"jpegIO::Decode()", WidenAscii(tjGetErrorStr2(nullptr)));
            return {};
        }
        int width = 0;
        int height = 0;
        // TJSAMP_444 until the header is read: the library sets -1 only for a header it has read
        // whole whose sampling factors match none of its names.
        int subsampling = TJSAMP_444;
        int colorspace = TJCS_RGB;
        if (tjDecompressHeader3(decoder.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                                &subsampling, &colorspace) != 0)
        {
            // Uncommon sampling factors (4:1:0, 1 × 3, mixed) are refused by the header call alone;
            // the pixels decode, and the subsampling is never used.
            const bool uncommonSampling = subsampling == -1 && colorspace >= 0 && width > 0 && height > 0;
            if (!uncommonSampling)
            {
                imageImpl::LogDecodeFailure(L"jpegIO::Decode()", decoder.error());
                return {};
            }
        }
        // Four-component JPEGs are not read, whichever marker comes first (those that open with
        // Adobe's are not identified as JPEG at all).
        if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        {
            imageImpl::LogDecodeFailure(L"jpegIO::Decode()", CmykRefusal);
            return {};
        }
        // The size is checked before the image is allocated.
        if (!imageImpl::CheckDecodedSize(L"jpegIO::Decode()", static_cast<uint32>(width), static_cast<uint32>(height)))
        {
            return {};
        }
        Image image(width, height);
        // NOTE: TurboJPEG returns -1 for warnings too (corrupt or missing data, the rows not
        // decoded left black); both count as failure. A progressive file of more scans than
        // any encoder writes (each scan a pass over the whole image) is refused.
        if (tjDecompress2(decoder.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                          reinterpret_cast<unsigned char*>(image.data()), width, width * 4, height, TJPF_RGBX,
                          TJFLAG_LIMITSCANS) != 0)
        {
            imageImpl::LogDecodeFailure(L"jpegIO::Decode()", decoder.error());
            return {};
        }
        return image;
    }

    bool Encode(const Image& image, IWriter& writer, int32 quality)
    {
        if (image.isEmpty())
        {
            return false;
        }
        quality = std::clamp(quality, 0, 100);
        const Handle encoder(tjInitCompress());
        if (!encoder.get())
        {
            imageImpl::LogEncodeFailure(L"jpegIO::Encode()", WidenAscii(tjGetErrorStr2(nullptr)));
            return false;
        }
        const int width = static_cast<int>(image.width());
        const int height = static_cast<int>(image.height());
        Buffer buffer;
        buffer.data = tjAlloc(static_cast<int>(tjBufSize(width, height, TJSAMP_420)));
        if (!buffer.data)
        {
            imageImpl::LogEncodeFailure(L"jpegIO::Encode()", L"tjAlloc");
            return false;
        }
        unsigned long size = tjBufSize(width, height, TJSAMP_420);
        if (tjCompress2(encoder.get(), reinterpret_cast<const unsigned char*>(image.data()), width, width * 4, height,
                        TJPF_RGBX, &buffer.data, &size, TJSAMP_420, quality, TJFLAG_NOREALLOC) != 0)
        {
            imageImpl::LogEncodeFailure(L"jpegIO::Encode()", encoder.error());
            return false;
        }
        if (writer.write(buffer.data, static_cast<uint32>(size)) != size)
        {
            imageImpl::LogEncodeFailure(L"jpegIO::Encode()", L"write failed");
            return false;
        }
        return true;
    }
}
