#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include "engine/graphics/image/CGDIPlus.hpp"

#include <algorithm>
#include <cstring>
#include <new>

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

        constexpr const wchar_t* NoMemory = L"メモリを確保できませんでした";

        // Bytes in movable global memory: a stream made over them takes them over, so that GDI+
        // reads the one copy the engine walked.
        struct GlobalBytes
        {
            HGLOBAL handle = nullptr;
            SIZE_T size = 0;
            ~GlobalBytes()
            {
                if (handle)
                {
                    GlobalFree(handle);
                }
            }
        };

        // The reader's remaining bytes into global memory; false when they cannot be had or
        // fewer arrive.
        bool ReadGlobal(IReader& reader, GlobalBytes& out)
        {
            const int64 remaining = reader.size() - reader.getPos();
            if (!reader.isOpened() || remaining <= 0 || uint64(remaining) > 0xFFFFFFFFu)
            {
                return false;
            }
            out.handle = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(remaining));
            if (!out.handle)
            {
                throw std::bad_alloc();
            }
            out.size = static_cast<SIZE_T>(remaining);
            void* bytes = GlobalLock(out.handle);
            const bool whole = bytes && imageImpl::ReadSome(reader, bytes, uint64(remaining)) == uint64(remaining);
            GlobalUnlock(out.handle);
            return whole;
        }

        // A bitmap GDI+ makes of the bytes, which the stream takes over; null when GDI+ cannot
        // read them.
        GpBitmap* BitmapOf(GlobalBytes& bytes, IStream*& stream)
        {
            if (CreateStreamOnHGlobal(bytes.handle, TRUE, &stream) != S_OK || !stream)
            {
                return nullptr;
            }
            bytes.handle = nullptr;
            // The stream's size is the global block's, which may be larger than asked for.
            ULARGE_INTEGER size{};
            size.QuadPart = bytes.size;
            stream->SetSize(size);
            GpBitmap* bitmap = nullptr;
            return GdipCreateBitmapFromStream(stream, &bitmap) == Ok ? bitmap : nullptr;
        }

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

        // save (bytes) with a buffer of its own, false with a logged line when memory runs out.
        template <class Save>
        bool GuardedSave(const wchar_t* operation, Save&& save)
        {
            try
            {
                std::vector<uint8> bytes;
                return save(bytes);
            }
            catch (const std::bad_alloc&)
            {
                imageImpl::LogEncodeFailure(operation, NoMemory);
                return false;
            }
        }

        bool SameText(const WCHAR* a, const wchar_t* b)
        {
            return a && std::wcscmp(a, b) == 0;
        }

        // Whether the bytes are a GIF whose blocks stay within what GDI+ is given (its structure
        // in structure); a refusal is logged for the operation.
        bool CheckGIF(const wchar_t* operation, GlobalBytes& bytes, gifIO::Structure& structure)
        {
            uint8* data = static_cast<uint8*>(GlobalLock(bytes.handle));
            String problem;
            const bool walked = data && gifIO::WalkStructure(data, bytes.size, structure, problem);
            // GDI+ is given the frames before a later frame without a colour table, and a trailer.
            if (walked && structure.end < bytes.size)
            {
                data[structure.end] = 0x3B;
                bytes.size = structure.end + 1;
                Log(LogLevel::Warning, Format(operation, L" : フレーム ", structure.endsBeforeFrame,
                                              L" には色表がないため、それより前のフレームだけを読みます。"));
            }
            GlobalUnlock(bytes.handle);
            if (!walked)
            {
                imageImpl::LogDecodeFailure(operation, problem.empty() ? String(L"GlobalLock") : problem);
            }
            return walked;
        }

        // A frame GDI+ gave at its own size when it is not the logical screen's: placed at its
        // offset on a transparent screen, as the picture is shown.
        Image OnScreen(Image frame, const gifIO::Structure& structure, const gifIO::FrameRect& rect)
        {
            const Size screen{int32(structure.screenWidth), int32(structure.screenHeight)};
            if (frame.isEmpty() || frame.size() == screen || frame.size() != Size{int32(rect.width), int32(rect.height)})
            {
                return frame;
            }
            Image placed(screen.width, screen.height);
            for (uint32 y = 0; y < rect.height && rect.top + y < structure.screenHeight; ++y)
            {
                const Color* src = frame[y];
                Color* dst = placed[rect.top + y];
                for (uint32 x = 0; x < rect.width && rect.left + x < structure.screenWidth; ++x)
                {
                    dst[rect.left + x] = src[x];
                }
            }
            return placed;
        }
    }

    namespace
    {
        // The frame's opaque pixels over the screen at the frame's place (a GIF's pixels are
        // opaque or transparent).
        void DrawFrame(Image& screen, const Image& frame, const gifIO::FrameRect& rect)
        {
            for (uint32 y = 0; y < uint32(frame.height()) && rect.top + y < uint32(screen.height()); ++y)
            {
                const Color* src = frame[y];
                Color* dst = screen[rect.top + y];
                for (uint32 x = 0; x < uint32(frame.width()) && rect.left + x < uint32(screen.width()); ++x)
                {
                    if (src[x].a != 0)
                    {
                        dst[rect.left + x] = src[x];
                    }
                }
            }
        }

        // The frame's place made transparent: what the picture shows where nothing is drawn.
        void ClearRect(Image& screen, const gifIO::FrameRect& rect)
        {
            for (uint32 y = rect.top; y < rect.top + rect.height && y < uint32(screen.height()); ++y)
            {
                Color* row = screen[y];
                for (uint32 x = rect.left; x < rect.left + rect.width && x < uint32(screen.width()); ++x)
                {
                    row[x] = Color(0, 0, 0, 0);
                }
            }
        }

        // Frame i of the walked GIF in gif decoded alone, at its own size: GDI+ is given a GIF of
        // the frame's size with the global colour table, the frame's control extension and its
        // image block placed at (0, 0). Every frame the walk took has a colour table. Empty,
        // logged, when GDI+ cannot read it.
        Image DecodeFrameAlone(const uint8* gif, const gifIO::Structure& structure, std::size_t i,
                               const wchar_t* operation)
        {
            const gifIO::FrameBlocks& blocks = structure.frameBlocks[i];
            const gifIO::FrameRect& rect = structure.frameRects[i];
            std::vector<uint8> alone(gif, gif + structure.screenEnd);
            alone[6] = uint8(rect.width);
            alone[7] = uint8(rect.width >> 8);
            alone[8] = uint8(rect.height);
            alone[9] = uint8(rect.height >> 8);
            alone.insert(alone.end(), gif + blocks.controlAt, gif + blocks.controlEnd);
            const std::size_t image = alone.size();
            alone.insert(alone.end(), gif + blocks.imageAt, gif + blocks.imageEnd);
            std::fill(alone.begin() + std::ptrdiff_t(image) + 1, alone.begin() + std::ptrdiff_t(image) + 5, uint8(0));
            alone.push_back(0x3B);
            const Stream stream{SHCreateMemStream(alone.data(), static_cast<UINT>(alone.size()))};
            if (!stream.stream)
            {
                throw std::bad_alloc();
            }
            Bitmap bitmap;
            if (GdipCreateBitmapFromStream(stream.stream, &bitmap.bitmap) != Ok || !bitmap.bitmap)
            {
                imageImpl::LogDecodeFailure(operation, Format(L"GdipCreateBitmapFromStream (フレーム ", uint64(i + 1), L")"));
                return {};
            }
            return CopyPixels(bitmap.bitmap, operation);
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
        constexpr const wchar_t* Operation = L"CGDIPlus::decode()";
        if (!m_started)
        {
            return {};
        }
        try
        {
            // Only a GIF goes to GDI+, and only once its blocks were walked.
            GlobalBytes bytes;
            gifIO::Structure structure;
            if (!ReadGlobal(reader, bytes) || !CheckGIF(Operation, bytes, structure))
            {
                return {};
            }
            Stream stream;
            const Bitmap bitmap{BitmapOf(bytes, stream.stream)};
            if (!bitmap.bitmap)
            {
                imageImpl::LogDecodeFailure(Operation, L"GdipCreateBitmapFromStream");
                return {};
            }
            return OnScreen(CopyPixels(bitmap.bitmap, Operation), structure, structure.frameRects.front());
        }
        catch (const std::bad_alloc&)
        {
            imageImpl::LogDecodeFailure(Operation, NoMemory);
            return {};
        }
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
        if (!gifIO::WalkStructure(bytes.data(), bytes.size(), structure, problem) || bytes.size() > 0xFFFFFFFFu)
        {
            return false;
        }
        const Stream stream{SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()))};
        Bitmap bitmap;
        if (!stream.stream || GdipCreateBitmapFromStream(stream.stream, &bitmap.bitmap) != Ok || !bitmap.bitmap)
        {
            return false;
        }
        // The size, and pixels GDI+ can hand out (Wine's encoder has written files without any),
        // without a copy of them.
        UINT width = 0;
        UINT height = 0;
        if (GdipGetImageWidth(bitmap.bitmap, &width) != Ok || GdipGetImageHeight(bitmap.bitmap, &height) != Ok ||
            width != image.width() || height != image.height())
        {
            return false;
        }
        const GpRect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
        BitmapData data{};
        if (GdipBitmapLockBits(bitmap.bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok)
        {
            return false;
        }
        GdipBitmapUnlockBits(bitmap.bitmap, &data);
        return true;
    }

    // The savers hold the image's copy and the encoded bytes at once: memory that cannot be had
    // is logged and reported as a failure, the file left as it was.
    bool CGDIPlus::saveGIF(const String& path, const Image& image)
    {
        return GuardedSave(L"CGDIPlus::saveGIF()", [&](std::vector<uint8>& bytes) {
            return encodeCheckedGIF(image, bytes) && WriteFileReplacing(path, bytes.data(), int64(bytes.size()));
        });
    }

    bool CGDIPlus::encodeGIF(IWriter& writer, const Image& image)
    {
        return GuardedSave(L"CGDIPlus::encodeGIF()", [&](std::vector<uint8>& bytes) {
            return encodeCheckedGIF(image, bytes) && imageImpl::WriteAll(writer, bytes.data(), bytes.size());
        });
    }

    bool CGDIPlus::saveTIFF(const String& path, const Image& image)
    {
        return GuardedSave(L"CGDIPlus::saveTIFF()", [&](std::vector<uint8>& bytes) {
            return encode(m_tiffEncoder, image, bytes) && WriteFileReplacing(path, bytes.data(), int64(bytes.size()));
        });
    }

    bool CGDIPlus::encodeTIFF(IWriter& writer, const Image& image)
    {
        return GuardedSave(L"CGDIPlus::encodeTIFF()", [&](std::vector<uint8>& bytes) {
            return encode(m_tiffEncoder, image, bytes) && imageImpl::WriteAll(writer, bytes.data(), bytes.size());
        });
    }

    std::vector<Image> CGDIPlus::decodeGIFFrames(const String& path)
    {
        try
        {
            return decodeGIFFramesUnguarded(path);
        }
        catch (const std::bad_alloc&)
        {
            imageImpl::LogDecodeFailure(L"CGDIPlus::decodeGIFFrames()", NoMemory);
            return {};
        }
    }

    std::vector<Image> CGDIPlus::decodeGIFFramesUnguarded(const String& path)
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
        GlobalBytes bytes;
        gifIO::Structure structure;
        if (!ReadGlobal(reader, bytes) || !CheckGIF(Operation, bytes, structure))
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
        // Each frame is decoded alone and drawn on the screen as its predecessors' disposal
        // methods leave it: GDI+ composes frames without them.
        const uint8* data = static_cast<const uint8*>(GlobalLock(bytes.handle));
        if (!data)
        {
            imageImpl::LogDecodeFailure(Operation, L"GlobalLock");
            return {};
        }
        std::vector<Image> images;
        images.reserve(structure.frameBlocks.size());
        Image screen(int32(structure.screenWidth), int32(structure.screenHeight));
        Image before;
        for (std::size_t i = 0; i < structure.frameBlocks.size(); ++i)
        {
            const gifIO::FrameBlocks& blocks = structure.frameBlocks[i];
            const gifIO::FrameRect& rect = structure.frameRects[i];
            const Image frame = DecodeFrameAlone(data, structure, i, Operation);
            if (frame.isEmpty())
            {
                GlobalUnlock(bytes.handle);
                return {};
            }
            // The first frame has no picture before it to go back to: it stays, as PIL has it.
            const bool previous = blocks.disposal == gifIO::Disposal::Previous && i > 0;
            if (previous)
            {
                before = screen;
            }
            DrawFrame(screen, frame, rect);
            images.push_back(screen);
            if (blocks.disposal == gifIO::Disposal::Background)
            {
                ClearRect(screen, rect);
            }
            else if (previous)
            {
                screen = std::move(before);
                before = Image();
            }
        }
        GlobalUnlock(bytes.handle);
        return images;
    }
}
