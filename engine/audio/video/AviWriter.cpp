// The AVIFile back end: stream set-up, bottom-up 24-bit rows or JPEG samples, and the header mend.
#include <windows.h>
#include <vfw.h>
#undef MessageBox
#undef LoadImage
#undef DrawText
#undef PlaySound

#include "engine/audio/video/AviWriter.hpp"

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/JPEGCodec.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zarn
{
    namespace
    {
        // Writes equally sized images as the samples of one AVI video stream. Opening checks the
        // settings, starts COM and AVIFile, and builds the file, the stream and, except for Motion
        // JPEG, a compressor on top. Each write fills m_frameBuffer once, then sends it out under
        // as many consecutive sample numbers as requested. Closing releases the handles before the
        // header is corrected on disk. COM initialisation counts per thread, so open and the
        // matching close belong on the same thread.
        struct CodecEntry
        {
            DWORD handler;
            DWORD quality;
        };

        // Codecs 0-6 of the codec table.
        const CodecEntry ClassicCodecs[] = {
            { mmioFOURCC('m', 's', 'v', 'c'), 4000 },  { mmioFOURCC('m', 's', 'v', 'c'), 6000 },
            { mmioFOURCC('m', 's', 'v', 'c'), 8000 },  { mmioFOURCC('m', 's', 'v', 'c'), 10000 },
            { mmioFOURCC('i', 'y', 'u', 'v'), 0 },     { mmioFOURCC('c', 'v', 'i', 'd'), 0 },
            { mmioFOURCC('D', 'I', 'B', ' '), 0 },
        };
        constexpr DWORD MotionJPEGHandler = mmioFOURCC('M', 'J', 'P', 'G');
        constexpr int32 MotionJPEGQuality = 90;

        // The class keeps its handles as void*, so its header needs no Video for Windows types;
        // these two casts restore them.
        PAVIFILE File(void* p) { return static_cast<PAVIFILE>(p); }
        PAVISTREAM Stream(void* p) { return static_cast<PAVISTREAM>(p); }

        String Hex(HRESULT hr)
        {
            wchar_t text[16];
            std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
            return String(text);
        }

        // True means the call failed, so createStreams can log and leave in one condition. The
        // text names open() because the calls tested this way all run during an open.
        bool Failed(HRESULT hr, const wchar_t* call)
        {
            if (SUCCEEDED(hr))
                return false;
            Log(LogLevel::Fail, Format(L"AviWriter::open() : ", call, L" failed (", Hex(hr), L")"));
            return true;
        }

        // Whether the arguments of an open can make a video; each refusal is logged.
        bool AcceptsSettings(const String& path, int32 width, int32 height, VideoCodec codec, uint32 scale,
                             uint32 rate)
        {
            // This range check is also what keeps createStreams inside ClassicCodecs, which is
            // indexed by the codec number.
            if ((codec < 0 || codec > videoCodec::Uncompressed) && codec != videoCodec::MotionJPEG)
            {
                Log(LogLevel::Fail, Format(L"AviWriter::open() : unknown codec ", codec));
                return false;
            }
            if (width < 1 || height < 1 || width > int32(MaxImageSize) || height > int32(MaxImageSize))
            {
                Log(LogLevel::Fail, Format(L"AviWriter::open() : invalid frame size ", width, L"x", height));
                return false;
            }
            if (scale == 0 || rate == 0)
            {
                Log(LogLevel::Fail, Format(L"AviWriter::open() : invalid frame rate ", rate, L"/", scale));
                return false;
            }
            // An existing video is replaced, but a folder at the path is never taken for one.
            if (FileSystem::IsDirectory(path))
            {
                Log(LogLevel::Fail, Format(L"AviWriter::open() : the path is a folder: ", path));
                return false;
            }
            return true;
        }

        // Some AVIFile implementations (Wine's) write the main header's microseconds per frame
        // from the wrong fraction while the stream header is right: put the true value there.
        void MendMainHeader(const String& path, uint32 scale, uint32 rate)
        {
            FILE* file = _wfopen(path.c_str(), L"r+b");
            if (!file)
                return;
            unsigned char head[36];
            // The mend relies on fixed offsets, so every tag up to avih must be where it is
            // expected; otherwise the file stays untouched. The avih data begins at byte 32, after
            // its tag and size, and its first field is the microseconds per frame.
            if (std::fread(head, 1, sizeof(head), file) == sizeof(head) && std::memcmp(head, "RIFF", 4) == 0
                && std::memcmp(head + 8, "AVI ", 4) == 0 && std::memcmp(head + 12, "LIST", 4) == 0
                && std::memcmp(head + 20, "hdrl", 4) == 0 && std::memcmp(head + 24, "avih", 4) == 0)
            {
                // Half the rate is added to round to nearest: scale 1001 and rate 30000 give
                // (1001000000 + 15000) / 30000 = 33367. The 64-bit product keeps a large scale
                // from overflowing.
                const uint32 wanted = static_cast<uint32>((uint64(scale) * 1000000u + rate / 2) / rate);
                uint32 stored = 0;
                std::memcpy(&stored, head + 32, 4);
                if (stored != wanted)
                {
                    unsigned char bytes[4] = { uint8(wanted), uint8(wanted >> 8), uint8(wanted >> 16), uint8(wanted >> 24) };
                    // C requires a repositioning call between reading and writing the same stream,
                    // besides the need to go back to byte 32.
                    std::fseek(file, 32, SEEK_SET);
                    std::fwrite(bytes, 1, 4, file);
                }
            }
            std::fclose(file);
        }
    }

    AviWriter::~AviWriter()
    {
        close();
        release();
    }

    // Goes from the outside in: the compressed stream sits on the plain one, which belongs to the
    // file, and the library and COM must outlast all three. Cleared handles and flags make a
    // second call do nothing, so it also serves after an open that got only part of the way.
    void AviWriter::release()
    {
        if (m_compressed)
            AVIStreamRelease(Stream(m_compressed));
        if (m_stream)
            AVIStreamRelease(Stream(m_stream));
        if (m_file)
            AVIFileRelease(File(m_file));
        m_compressed = m_stream = m_file = nullptr;
        if (m_libraryHeld)
            AVIFileExit();
        if (m_comHeld)
            ::CoUninitialize();
        m_libraryHeld = m_comHeld = false;
    }

    bool AviWriter::open(const String& path, int32 width, int32 height, VideoCodec codec, uint32 scale, uint32 rate)
    {
        close();
        release();
        m_codec = codec;
        m_width = width;
        m_height = height;
        // Rows of a 24-bit bitmap are padded to a multiple of 4 bytes: width 5 needs 15 bytes and
        // gets ((120 + 31) / 32) * 4 = 16.
        m_rowBytes = ((width * 24 + 31) / 32) * 4;
        m_frameIndex = 0;
        m_scale = scale;
        m_rate = rate;
        m_path = path;

        // Checked before anything touches the file system, so a refused open keeps an existing file.
        if (!AcceptsSettings(path, width, height, codec, scale, rate))
            return false;

        // AVIFileInit initialises OLE on the calling thread as an apartment; joining the
        // multithreaded apartment first keeps a thread that relies on it there.
        const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // S_FALSE, for a thread already in this apartment, counts as success and must be balanced
        // too. A thread in a single-threaded apartment makes the call fail, and then no
        // CoUninitialize is owed.
        m_comHeld = SUCCEEDED(com);
        AVIFileInit();
        m_libraryHeld = true;

        // Past this point the old file is gone, and a failure in createStreams does not bring it
        // back. A file that exists already has its folders, so only the other branch makes them.
        if (FileSystem::IsFile(path))
            FileSystem::Remove(path, false);
        else
            FileSystem::CreateParentDirectories(path);

        if (!createStreams(path))
        {
            // A file that AVIFile began is no video: do not leave it behind.
            release();
            if (FileSystem::IsFile(path))
                FileSystem::Remove(path, false);
            return false;
        }
        // Set last, because write and close take this flag as proof that the streams exist.
        m_opened = true;
        return true;
    }

    // Each handle goes into its member as soon as it is made, so after a failure at any step the
    // caller's release() frees exactly what was created.
    bool AviWriter::createStreams(const String& path)
    {
        const bool motionJPEG = m_codec == videoCodec::MotionJPEG;
        // Motion JPEG has no row in the table, so the table may be read only on the other branch.
        const DWORD handler = motionJPEG ? MotionJPEGHandler : ClassicCodecs[m_codec].handler;
        PAVIFILE file = nullptr;
        if (Failed(AVIFileOpenW(&file, path.c_str(), OF_CREATE | OF_WRITE | OF_SHARE_DENY_NONE, nullptr),
                   L"AVIFileOpen()"))
            return false;
        m_file = file;

        AVISTREAMINFOW info{};
        info.fccType = streamtypeVIDEO;
        info.fccHandler = handler;
        info.dwScale = m_scale;
        info.dwRate = m_rate;
        // All ones asks for the default quality; the codec's own figure goes into the compressor
        // options below.
        info.dwQuality = DWORD(-1);
        info.rcFrame = RECT{ 0, 0, m_width, m_height };
        PAVISTREAM stream = nullptr;
        if (Failed(AVIFileCreateStreamW(file, &stream, &info), L"AVIFileCreateStream()"))
            return false;
        m_stream = stream;

        if (!motionJPEG)
        {
            AVICOMPRESSOPTIONS options{};
            options.fccType = streamtypeVIDEO;
            options.fccHandler = handler;
            options.dwQuality = ClassicCodecs[m_codec].quality;
            PAVISTREAM compressed = nullptr;
            if (Failed(AVIMakeCompressedStream(&compressed, Stream(m_stream), &options, nullptr),
                       L"AVIMakeCompressedStream()"))
                return false;
            m_compressed = compressed;
        }

        BITMAPINFOHEADER format{};
        format.biSize = sizeof(format);
        format.biWidth = m_width;
        // A positive height declares the rows bottom-up, the order encodeRows produces.
        format.biHeight = m_height;
        format.biPlanes = 1;
        format.biBitCount = 24;
        format.biCompression = motionJPEG ? MotionJPEGHandler : BI_RGB;
        format.biSizeImage = DWORD(m_rowBytes) * DWORD(m_height);
        // The format goes to the same stream that writeSamples uses, and must be set before the
        // first sample.
        PAVISTREAM target = Stream(motionJPEG ? m_stream : m_compressed);
        return !Failed(AVIStreamSetFormat(target, 0, &format, sizeof(format)), L"AVIStreamSetFormat()");
    }

    bool AviWriter::write(const Image& image, uint32 frames)
    {
        if (!m_opened || frames == 0 || image.isEmpty() || int32(image.width()) != m_width || int32(image.height()) != m_height)
            return false;
        // Sample numbers are 32-bit.
        if (frames > uint32(INT32_MAX - m_frameIndex))
            return false;
        if (m_codec == videoCodec::MotionJPEG)
        {
            if (!encodeMotionJPEG(image))
            {
                // The sample numbers the frames would have had stay used, as with a failed write.
                m_frameIndex += int32(frames);
                return false;
            }
        }
        else
        {
            encodeRows(image);
        }
        return writeSamples(frames);
    }

    void AviWriter::encodeRows(const Image& image)
    {
        // Zero filling also settles the padding bytes at the end of each row, which the loops
        // never touch.
        m_frameBuffer.assign(std::size_t(m_rowBytes) * m_height, 0);
        for (int32 y = 0; y < m_height; ++y)
        {
            const Color* src = image[uint32(y)];
            // The image's top row goes last: with height 3, row 0 starts at 2 * m_rowBytes and row
            // 2 at 0.
            uint8* dst = m_frameBuffer.data() + std::size_t(m_rowBytes) * (m_height - 1 - y);
            for (int32 x = 0; x < m_width; ++x, dst += 3)
            {
                dst[0] = src[x].b;
                dst[1] = src[x].g;
                dst[2] = src[x].r;
            }
        }
    }

    bool AviWriter::encodeMotionJPEG(const Image& image)
    {
        MemoryWriter memory;
        if (!jpegIO::Encode(image, memory, MotionJPEGQuality))
            return false;
        const ByteArray bytes = memory.retrieve();
        // The buffer takes the length of this JPEG, so its size changes from image to image;
        // writeSamples reads the size afresh for each sample.
        m_frameBuffer.assign(bytes.data(), bytes.data() + bytes.size());
        return true;
    }

    bool AviWriter::writeSamples(uint32 frames)
    {
        // Motion JPEG samples go into the stream as they are; rows go through the compressor.
        PAVISTREAM target = Stream(m_codec == videoCodec::MotionJPEG ? m_stream : m_compressed);
        bool written = true;
        for (uint32 i = 0; i < frames; ++i)
        {
            // The number advances whether or not the write succeeds, so a failed sample's number
            // is not used again.
            const LONG sample = m_frameIndex++;
            // The write stands to the left of && on purpose: after one failure the remaining
            // samples are still attempted, while the result stays false.
            written = SUCCEEDED(AVIStreamWrite(target, sample, 1, m_frameBuffer.data(), LONG(m_frameBuffer.size()),
                                               AVIIF_KEYFRAME, nullptr, nullptr))
                && written;
        }
        return written;
    }

    bool AviWriter::close()
    {
        if (!m_opened)
            return false;
        m_opened = false;
        // AVIFile must let go of the file before the header is mended, since it still writes to it
        // while closing. The path, scale and rate survive release() for that purpose.
        release();
        MendMainHeader(m_path, m_scale, m_rate);
        return true;
    }
}
