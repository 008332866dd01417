#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include "engine/graphics/image/CGDIPlus.hpp"

#include <cstring>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/FileReplacing.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/graphics/image/GIFStructure.hpp"
#include "engine/graphics/image/GIFWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn
{
    namespace
    {
        using namespace Gdiplus;
        using namespace Gdiplus::DllExports;

        constexpr uint32 MessageStartFailed = 74;
        constexpr uint32 MessageNoTIFF = 75;
        constexpr uint32 MessageNoGIF = 76;

        // Disposes a GDI+ bitmap when the call ends.
        struct Bitmap
        {
            GpBitmap* bitmap = nullptr;
            ~Bitmap()
            {
                if (bitmap)
                {
                    GdipDisposeImage(bitmap);
                }
            }
        };

        struct Stream
        {
            IStream* stream = nullptr;
            ~Stream()
            {
                if (stream)
                {
                    stream->Release();
                }
            }
        };

        // The bitmap's current frame as RGBA: empty when GDI+ cannot tell its size, lock it or
        // a side exceeds 8192.
        Image CopyPixels(GpBitmap* bitmap, const wchar_t* operation)
        {
            UINT width = 0;
            UINT height = 0;
            if (GdipGetImageWidth(bitmap, &width) != Ok || GdipGetImageHeight(bitmap, &height) != Ok || width == 0 ||
                height == 0 || width > MaxImageSize || height > MaxImageSize)
            {
                return {};
            }
            Image image(static_cast<int32>(width), static_cast<int32>(height));
            const GpRect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
            BitmapData data{};
            const GpStatus locked = GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &data);
            if (locked != Ok)
            {
                imageImpl::LogDecodeFailure(operation, Format(L"GdipBitmapLockBits: ", int32(locked)));
                return {};
            }
            const uint8* row = static_cast<const uint8*>(data.Scan0);
            for (UINT y = 0; y < height; ++y, row += data.Stride)
            {
                const uint32* words = reinterpret_cast<const uint32*>(row);
                Color* dst = image[y];
                for (UINT x = 0; x < width; ++x)
                {
                    const uint32 w = words[x];
                    dst[x] = Color(uint8(w >> 16), uint8(w >> 8), uint8(w), uint8(w >> 24));
                }
            }
            GdipBitmapUnlockBits(bitmap, &data);
            return image;
        }

        bool SameText(const WCHAR* a, const wchar_t* b)
        {
            return a && std::wcscmp(a, b) == 0;
        }

        // Whether bytes are a GIF whose blocks stay within what GDI+ is given (its structure in
        // structure); a refusal is logged for the operation.
        bool CheckGIF(const wchar_t* operation, const std::vector<uint8>& bytes, gifIO::Structure* structure)
        {
            gifIO::Structure found;
            String problem;
            if (!gifIO::WalkStructure(bytes.data(), bytes.size(), found, problem))
            {
                imageImpl::LogDecodeFailure(operation, problem);
                return false;
            }
            if (structure)
            {
                *structure = found;
            }
            return true;
        }
    }

    CGDIPlus::~CGDIPlus()
    {
        if (m_started)
        {
            GdiplusShutdown(m_token);
        }
    }

    bool CGDIPlus::init()
    {
        GdiplusStartupInput input;
        input.GdiplusVersion = 1;
        input.DebugEventCallback = nullptr;
        input.SuppressBackgroundThread = FALSE;
        input.SuppressExternalCodecs = FALSE;
        ULONG_PTR token = 0;
        if (GdiplusStartup(&token, &input, nullptr) != Ok)
        {
            LogByIndex(LogLevel::Error, MessageStartFailed);
            return false;
        }
        m_token = token;
        m_started = true;
        UINT count = 0;
        UINT size = 0;
        if (GdipGetImageEncodersSize(&count, &size) == Ok && size != 0)
        {
            std::vector<uint8> buffer(size);
            ImageCodecInfo* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
            if (GdipGetImageEncoders(count, size, codecs) == Ok)
            {
                for (UINT i = 0; i < count; ++i)
                {
                    EncoderId id;
                    std::memcpy(id.bytes, &codecs[i].Clsid, sizeof id.bytes);
                    if (SameText(codecs[i].MimeType, L"image/tiff"))
                    {
                        m_tiffEncoder = id;
                    }
                    else if (SameText(codecs[i].MimeType, L"image/gif"))
                    {
                        m_gifEncoder = id;
                    }
                }
            }
        }
        if (!m_tiffEncoder.hasValue())
        {
            LogByIndex(LogLevel::Warning, MessageNoTIFF);
        }
        if (!m_gifEncoder.hasValue())
        {
            LogByIndex(LogLevel::Warning, MessageNoGIF);
        }
        return true;
    }

    Image CGDIPlus::decode(IReader& reader)
    {
        std::vector<uint8> bytes;
        if (!m_started || !imageImpl::ReadRemaining(reader, bytes))
        {
            return {};
        }
        // Whatever else GDI+ reads goes to it as it is; a GIF only once its blocks were walked.
        if (bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) == 0 &&
            !CheckGIF(L"CGDIPlus::decode()", bytes, nullptr))
        {
            return {};
        }
        return decodeBytes(bytes, L"CGDIPlus::decode()");
    }

    Image CGDIPlus::decodeBytes(const std::vector<uint8>& bytes, const wchar_t* operation) const
    {
        if (!m_started || bytes.empty() || bytes.size() > 0xFFFFFFFFu)
        {
            return {};
        }
        const Stream stream{SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()))};
        if (!stream.stream)
        {
            return {};
        }
        Bitmap bitmap;
        if (GdipCreateBitmapFromStream(stream.stream, &bitmap.bitmap) != Ok || !bitmap.bitmap)
        {
            return {};
        }
        return CopyPixels(bitmap.bitmap, operation);
    }

    bool CGDIPlus::encode(const Optional<EncoderId>& encoder, const Image& image, std::vector<uint8>& bytes) const
    {
        if (!m_started || !encoder.hasValue() || image.isEmpty())
        {
            return false;
        }
        Image copy = image;
        copy.swapRB();
        Bitmap bitmap;
        GpStatus status = GdipCreateBitmapFromScan0(static_cast<INT>(copy.width()), static_cast<INT>(copy.height()),
                                                    static_cast<INT>(copy.stride()), PixelFormat32bppARGB,
                                                    reinterpret_cast<BYTE*>(copy.data()), &bitmap.bitmap);
        if (status != Ok || !bitmap.bitmap)
        {
            imageImpl::LogEncodeFailure(L"CGDIPlus::encode()", Format(L"GdipCreateBitmapFromScan0: ", int32(status)));
            return false;
        }
        Stream stream;
        if (CreateStreamOnHGlobal(nullptr, TRUE, &stream.stream) != S_OK || !stream.stream)
        {
            return false;
        }
        CLSID clsid;
        std::memcpy(&clsid, (*encoder).bytes, sizeof clsid);
        status = GdipSaveImageToStream(bitmap.bitmap, stream.stream, &clsid, nullptr);
        if (status != Ok)
        {
            imageImpl::LogEncodeFailure(L"CGDIPlus::encode()", Format(L"GdipSaveImageToStream: ", int32(status)));
            return false;
        }
        ULARGE_INTEGER size{};
        const LARGE_INTEGER start{};
        if (IStream_Size(stream.stream, &size) != S_OK || size.QuadPart > 0x7FFFFFFFu ||
            stream.stream->Seek(start, STREAM_SEEK_SET, nullptr) != S_OK)
        {
            return false;
        }
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        return bytes.empty() || IStream_Read(stream.stream, bytes.data(), static_cast<ULONG>(bytes.size())) == S_OK;
    }

    bool CGDIPlus::encodeCheckedGIF(const Image& image, std::vector<uint8>& bytes)
    {
        if (!encode(m_gifEncoder, image, bytes))
        {
            return false;
        }
        if (readsBack(bytes, image))
        {
            return true;
        }
        if (!m_gifFallbackLogged)
        {
            m_gifFallbackLogged = true;
            Log(LogLevel::Warning, L"CGDIPlus : GDI+ の GIF エンコーダーが書いたデータを読み戻せません。GIF はエンジンの GIF ライターで書きます。");
        }
        MemoryWriter memory;
        if (!gifIO::Encode(image, memory))
        {
            imageImpl::LogEncodeFailure(L"CGDIPlus::encodeCheckedGIF()", L"gifIO::Encode");
            return false;
        }
        const ByteArray written = memory.retrieve();
        bytes.assign(written.data(), written.data() + written.size());
        return true;
    }

    bool CGDIPlus::readsBack(const std::vector<uint8>& bytes, const Image& image) const
    {
        // GDI+'s own decoder must not see what it would choke on: the walk comes first.
        gifIO::Structure structure;
        String problem;
        if (!gifIO::WalkStructure(bytes.data(), bytes.size(), structure, problem))
        {
            return false;
        }
        const Image decoded = decodeBytes(bytes, L"CGDIPlus::readsBack()");
        return decoded.size() == image.size();
    }

    bool CGDIPlus::saveGIF(const String& path, const Image& image)
    {
        std::vector<uint8> bytes;
        return encodeCheckedGIF(image, bytes) && WriteFileReplacing(path, bytes.data(), int64(bytes.size()));
    }

    bool CGDIPlus::encodeGIF(IWriter& writer, const Image& image)
    {
        std::vector<uint8> bytes;
        return encodeCheckedGIF(image, bytes) && imageImpl::WriteAll(writer, bytes.data(), bytes.size());
    }

    bool CGDIPlus::saveTIFF(const String& path, const Image& image)
    {
        std::vector<uint8> bytes;
        return encode(m_tiffEncoder, image, bytes) && WriteFileReplacing(path, bytes.data(), int64(bytes.size()));
    }

    bool CGDIPlus::encodeTIFF(IWriter& writer, const Image& image)
    {
        std::vector<uint8> bytes;
        return encode(m_tiffEncoder, image, bytes) && imageImpl::WriteAll(writer, bytes.data(), bytes.size());
    }

    std::vector<Image> CGDIPlus::decodeGIFFrames(const String& path)
    {
        constexpr const wchar_t* Operation = L"CGDIPlus::decodeGIFFrames()";
        if (!m_started)
        {
            return {};
        }
        // Only a GIF reaches GDI+, and only once its blocks were walked: the file is read here
        // and handed over from memory.
        BinaryReader reader(path);
        if (!reader.isOpened())
        {
            return {};
        }
        uint8 signature[6] = {};
        if (reader.lookahead(signature, 6) < 6 || !gifIO::HasSignature(signature, 6))
        {
            imageImpl::LogDecodeFailure(Operation, Format(L"\"", path, L"\" は GIF ではありません"));
            return {};
        }
        if (reader.size() > int64(MaxFrameBytes))
        {
            imageImpl::LogDecodeFailure(Operation, Format(L"\"", path, L"\" は ", reader.size(), L" バイトあり、大きすぎます"));
            return {};
        }
        std::vector<uint8> bytes;
        gifIO::Structure structure;
        if (!imageImpl::ReadRemaining(reader, bytes) || !CheckGIF(Operation, bytes, &structure))
        {
            return {};
        }
        reader.close();
        // Every frame of a GIF has the size of its logical screen.
        const uint64 claimed = uint64(structure.frames) * structure.screenWidth * structure.screenHeight * 4;
        if (claimed > MaxFrameBytes)
        {
            imageImpl::LogDecodeFailure(Operation, Format(L"フレーム ", structure.frames, L" 枚 (", structure.screenWidth,
                                                          L"x", structure.screenHeight, L") は上限を超えます。"));
            return {};
        }
        const Stream stream{SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()))};
        if (!stream.stream)
        {
            return {};
        }
        Bitmap bitmap;
        if (GdipCreateBitmapFromStream(stream.stream, &bitmap.bitmap) != Ok || !bitmap.bitmap)
        {
            return {};
        }
        UINT dimensions = 0;
        if (GdipImageGetFrameDimensionsCount(bitmap.bitmap, &dimensions) != Ok || dimensions == 0)
        {
            return {};
        }
        std::vector<GUID> list(dimensions);
        UINT frames = 0;
        if (GdipImageGetFrameDimensionsList(bitmap.bitmap, list.data(), dimensions) != Ok ||
            GdipImageGetFrameCount(bitmap.bitmap, &list[0], &frames) != Ok)
        {
            return {};
        }
        UINT width = 0;
        UINT height = 0;
        if (GdipGetImageWidth(bitmap.bitmap, &width) != Ok || GdipGetImageHeight(bitmap.bitmap, &height) != Ok)
        {
            return {};
        }
        // GDI+ may size the frames otherwise than the logical screen: checked again.
        const uint64 total = uint64(frames) * width * height * 4;
        if (total > MaxFrameBytes)
        {
            imageImpl::LogDecodeFailure(Operation,
                                        Format(L"フレーム ", frames, L" 枚 (", width, L"x", height, L") は上限を超えます。"));
            return {};
        }
        std::vector<Image> images(frames);
        uint64 held = 0;
        for (UINT i = 0; i < frames; ++i)
        {
            if (GdipImageSelectActiveFrame(bitmap.bitmap, &list[0], i) != Ok)
            {
                return {};
            }
            images[i] = CopyPixels(bitmap.bitmap, Operation);
            held += uint64(images[i].num_pixels()) * 4;
            if (held > MaxFrameBytes)
            {
                return {};
            }
        }
        return images;
    }
}
