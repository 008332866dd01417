// MP3 streams decoded by libmpg123 in two passes: the library scans the stream through the
// engine's reader to learn its exact length, then the bytes are pushed in 64 KiB pieces and
// the decoded frames fill a wave allocated once at that length.
#include "engine/audio/codecs/CMP3.hpp"
#include "engine/foundation/LibraryLoading.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        constexpr int StatusError = -1;
        constexpr int StatusNeedMore = -10;
        constexpr int StatusNewFormat = -11;

        constexpr int ParamResyncLimit = 14;
        constexpr int ParamFlags = 1;
        constexpr int ParamIndexSize = 15;
        // Gapless decoding, a seek buffer and fuzzy seeking.
        constexpr long DecoderFlags = 0x340;
        constexpr int MonoAndStereo = 3;
        constexpr int EncodingSigned16 = 0x40;

        constexpr std::size_t FeedSize = 65536;

        // Every MPEG audio frame begins with a 4-byte header and carries at most 1 152 samples
        // per channel: a stream of n bytes cannot hold more than 288 n frames.
        constexpr int64 MaxFramesPerByte = 1152 / 4;

        // Deletes the decoder handle on every way out of decode().
        class DecoderHandle
        {
        public:
            DecoderHandle(const MPG123Functions& functions, MPG123Functions::Handle* handle)
                : m_functions(functions), m_handle(handle) {}
            ~DecoderHandle()
            {
                if (m_handle)
                    m_functions.destroy(m_handle);
            }
            DecoderHandle(const DecoderHandle&) = delete;
            DecoderHandle& operator=(const DecoderHandle&) = delete;

            MPG123Functions::Handle* get() const { return m_handle; }

        private:
            const MPG123Functions& m_functions;
            MPG123Functions::Handle* m_handle;
        };

        // Gapless 16-bit output at every rate the library knows, mono or stereo.
        bool ConfigureDecoder(const MPG123Functions& f, MPG123Functions::Handle* handle)
        {
            f.param(handle, ParamResyncLimit, -1, 0.0);
            if (f.param(handle, ParamFlags, DecoderFlags, 0.0) != 0 || f.param(handle, ParamIndexSize, -1, 0.0) != 0)
                return false;
            const long* rates = nullptr;
            std::size_t rateCount = 0;
            f.rates(&rates, &rateCount);
            for (std::size_t i = 0; i < rateCount; ++i)
            {
                if (f.format(handle, rates[i], MonoAndStereo, EncodingSigned16) != 0)
                    return false;
            }
            return true;
        }

        // A length no stream of this size can hold is refused with a log line.
        bool PlausibleLength(long length, const IReader& reader)
        {
            if (length <= reader.size() * MaxFramesPerByte)
                return true;
            Log(LogLevel::Fail, Format(L"CMP3: ストリームの長さ ", length, L" フレームは ", reader.size(),
                                       L" バイトのストリームに収まらないため、デコードしません。"));
            return false;
        }

        // The wave of length frames, or false (logged) when the memory is not there.
        bool AllocateWave(Wave& wave, long length)
        {
            try
            {
                wave.resize(static_cast<uint32>(length));
            }
            catch (const std::bad_alloc&)
            {
                Log(LogLevel::Fail, Format(L"CMP3: ", length, L" フレームの波形を確保するメモリが足りません。"));
                return false;
            }
            return true;
        }

        // Copies one decoded frame of 16-bit samples to the wave at written; false when it
        // would run past the length the scan gave.
        bool AppendFrame(Wave& wave, uint32& written, const unsigned char* audio, std::size_t bytes, int channels)
        {
            const uint32 frames = static_cast<uint32>(channels == 1 ? bytes / 2 : bytes / 4);
            if (static_cast<uint64>(written) + frames > wave.size())
                return false;
            WaveSample* out = wave.data() + written;
            if (channels == 1)
            {
                for (uint32 i = 0; i < frames; ++i)
                {
                    int16 value;
                    std::memcpy(&value, audio + i * 2, 2);
                    out[i] = WaveSample::Mono(value);
                }
            }
            else
            {
                std::memcpy(out, audio, static_cast<std::size_t>(frames) * 4);
            }
            written += frames;
            return true;
        }

        // Scanning pass: the library reads the whole stream through the callbacks and gives its
        // length in frames; 0 when it cannot.
        long ScanLength(const MPG123Functions& f, MPG123Functions::Handle* handle, IReader& reader)
        {
            if (f.replaceReaderHandle(handle, &CMP3::ReadCallback, &CMP3::SeekCallback, &CMP3::CleanupCallback) != 0)
            {
                f.close(handle);
                return 0;
            }
            if (!reader.isOpened())
                return 0;
            if (f.openHandle(handle, &reader) != 0 || f.scan(handle) != 0)
            {
                f.close(handle);
                return 0;
            }
            const long length = f.length(handle);
            f.close(handle);
            return length;
        }

        // Decoding pass: the bytes are fed in pieces and every decoded frame goes into the
        // wave; false when a frame does not fit in it.
        bool FeedAndDecode(const MPG123Functions& f, MPG123Functions::Handle* handle, IReader& reader, Wave& wave,
                           uint32& written)
        {
            std::vector<unsigned char> input(FeedSize);
            int64 got = reader.read(input.data(), static_cast<int64>(input.size()));
            if (got <= 0)
                return true;
            int channels = 2;
            int status = f.feed(handle, input.data(), static_cast<std::size_t>(got));
            for (;;)
            {
                if (status == StatusError)
                    break;
                if (status == StatusNeedMore)
                {
                    got = reader.read(input.data(), static_cast<int64>(input.size()));
                    if (got <= 0)
                        break;
                    status = f.feed(handle, input.data(), static_cast<std::size_t>(got));
                    continue;
                }
                // Any other status would only repeat: a broken stream ends the pass here.
                if (status != 0 && status != StatusNewFormat)
                    break;
                long frameNumber = 0;
                unsigned char* audio = nullptr;
                std::size_t bytes = 0;
                status = f.decodeFrame(handle, &frameNumber, &audio, &bytes);
                if (status == StatusNewFormat)
                {
                    long rate = 0;
                    int encoding = 0;
                    f.getFormat(handle, &rate, &channels, &encoding);
                    wave.setSamplingRate(static_cast<uint32>(std::max<long>(rate, 0)));
                }
                if (audio && bytes != 0 && !AppendFrame(wave, written, audio, bytes, channels))
                    return false;
            }
            return true;
        }
    }

    CMP3::CMP3(const String& libraryPath) : m_libraryPath(libraryPath) {}

    CMP3::~CMP3()
    {
        if (m_functions.exit)
            m_functions.exit();
        if (m_module)
            FreeLibrary(static_cast<HMODULE>(m_module));
    }

    bool CMP3::init()
    {
        if (m_module)
            return m_available;
        HMODULE module = LoadEngineLibrary(m_libraryPath.empty() ? String(LibraryPath) : m_libraryPath);
        if (!module)
            return false;
        m_module = module;

        bool complete = true;
        MPG123Functions table{};
        const auto fetch = [&](auto& entry, const char* name) {
            FARPROC address = GetProcAddress(module, name);
            complete = complete && address;
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(reinterpret_cast<void*>(address));
        };
        fetch(table.init, "mpg123_init");
        fetch(table.create, "mpg123_new");
        fetch(table.destroy, "mpg123_delete");
        fetch(table.exit, "mpg123_exit");
        fetch(table.param, "mpg123_param");
        fetch(table.rates, "mpg123_rates");
        fetch(table.format, "mpg123_format");
        fetch(table.openFeed, "mpg123_open_feed");
        fetch(table.feed, "mpg123_feed");
        fetch(table.decodeFrame, "mpg123_decode_frame");
        fetch(table.getFormat, "mpg123_getformat");
        fetch(table.scan, "mpg123_scan");
        fetch(table.length, "mpg123_length");
        fetch(table.open, "mpg123_open");
        fetch(table.openHandle, "mpg123_open_handle");
        fetch(table.replaceReaderHandle, "mpg123_replace_reader_handle");
        fetch(table.close, "mpg123_close");
        fetch(table.info, "mpg123_info");
        if (!complete)
            return false;   // the library stays loaded until the component goes
        if (table.init() != 0)
        {
            table.exit = nullptr;   // never initialised: nothing to end
            m_functions = table;
            return false;
        }
        m_functions = table;
        Log(LogLevel::Info, L"MP3 デコーダーは libmpg123 を使用します。");
        m_available = true;
        return true;
    }

    std::ptrdiff_t CMP3::ReadCallback(void* user, void* buffer, std::size_t count)
    {
        IReader& reader = *static_cast<IReader*>(user);
        const int64 remaining = std::max<int64>(0, reader.size() - reader.getPos());
        const int64 n = std::min<int64>(static_cast<int64>(count), remaining);
        if (n <= 0)
            return 0;
        return static_cast<std::ptrdiff_t>(reader.read(buffer, n));
    }

    long CMP3::SeekCallback(void* user, long offset, int origin)
    {
        IReader& reader = *static_cast<IReader*>(user);
        int64 target = 0;
        switch (origin)
        {
        case 0: target = offset; break;
        case 1: target = reader.getPos() + offset; break;
        case 2: target = reader.size() + offset; break;
        default: return -1;
        }
        reader.setPos(target);   // a target outside the stream is refused and the position stays
        return static_cast<long>(reader.getPos());
    }

    void CMP3::CleanupCallback(void*) {}

    Wave CMP3::decode(IReader& reader)
    {
        if (!m_available)
            return {};
        const MPG123Functions& f = m_functions;
        DecoderHandle decoder(f, f.create(nullptr, nullptr));
        MPG123Functions::Handle* handle = decoder.get();
        if (!handle || !ConfigureDecoder(f, handle))
        {
            Log(LogLevel::Fail, L"CMP3: libmpg123 のデコーダーを用意できませんでした。");
            return {};
        }

        const long length = ScanLength(f, handle, reader);
        if (length <= 0)
        {
            Log(LogLevel::Fail, L"CMP3: ストリームに MPEG オーディオのフレームが見つからないため、デコードできません。");
            return {};
        }
        if (!PlausibleLength(length, reader))
            return {};
        if (f.openFeed(handle) != 0)
        {
            Log(LogLevel::Fail, L"CMP3: mpg123_open_feed に失敗しました。");
            return {};
        }

        reader.setPos(0);
        Wave wave;
        if (!AllocateWave(wave, length))
            return {};
        uint32 written = 0;
        if (!FeedAndDecode(f, handle, reader, wave, written))
        {
            Log(LogLevel::Fail, Format(L"CMP3: デコードしたフレームが走査で得た長さ ", length, L" フレームを超えました。"));
            return {};
        }
        // Nothing decoded is a failure, never a silent wave of the scanned length.
        if (written == 0)
        {
            Log(LogLevel::Fail, L"CMP3: ストリームからデコードできたフレームがありません。");
            return {};
        }
        return wave;
    }
}
