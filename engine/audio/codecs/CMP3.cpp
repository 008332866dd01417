// MP3 streams decoded by libmpg123 in two passes: the library scans the stream through the
// engine's reader to learn its exact length, then the bytes are pushed in 64 KiB pieces and
// the decoded frames are gathered in runs of one rate each, up to that length (the length an
// Xing or LAME tag gives, when there is one and no other stream is joined to the tagged one:
// other bytes after the tagged stream are not sound), and the runs are joined at one rate.
#include "engine/audio/codecs/CMP3.hpp"
#include "engine/foundation/LibraryLoading.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/audio/codecs/MpegAudioFrame.hpp"
#include "engine/audio/codecs/WaveResampler.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/Optional.hpp"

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

        // Copies one decoded frame of 16-bit samples to the run, at most room frames of it;
        // gives the frames taken.
        uint32 AppendFrame(Wave& run, const unsigned char* audio, std::size_t bytes, int channels, uint32 room)
        {
            const uint32 frames = std::min(room, static_cast<uint32>(channels == 1 ? bytes / 2 : bytes / 4));
            for (uint32 i = 0; i < frames; ++i)
            {
                int16 values[2];
                std::memcpy(values, audio + static_cast<std::size_t>(i) * (channels == 1 ? 2 : 4), channels == 1 ? 2 : 4);
                run.push_back(channels == 1 ? WaveSample::Mono(values[0]) : WaveSample(values[0], values[1]));
            }
            return frames;
        }

        // The size of the ID3v2 tag (header, footer and all) at p, 0 when none begins there.
        int64 Id3v2Size(const uint8* p, int64 available)
        {
            if (available < 10 || std::memcmp(p, "ID3", 3) != 0)
                return 0;
            return 10 + ((p[6] & 0x7F) << 21 | (p[7] & 0x7F) << 14 | (p[8] & 0x7F) << 7 | (p[9] & 0x7F)) + ((p[5] & 0x10) ? 10 : 0);
        }

        // The Xing or Info tag in the Layer III frame of header at p, or null when it holds none
        // (or lies past available bytes).
        const uint8* XingTag(const uint8* p, int64 available, const MpegFrameHeader& header)
        {
            const bool mono = (p[3] >> 6) == 3;
            const int64 sideInfo = header.mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
            const int64 tag = 4 + ((p[1] & 1) ? 0 : 2) + sideInfo;
            if (tag + 16 > available)
                return nullptr;
            const uint8* t = p + tag;
            return std::memcmp(t, "Xing", 4) == 0 || std::memcmp(t, "Info", 4) == 0 ? t : nullptr;
        }

        uint32 BigEndian32(const uint8* p)
        {
            return static_cast<uint32>(p[0]) << 24 | static_cast<uint32>(p[1]) << 16 | static_cast<uint32>(p[2]) << 8 | p[3];
        }

        // An Xing or Info frame that counts the stream's frames: the library then knows the
        // stream's length from the tag before it scans anything.
        struct FrameCountTag
        {
            MpegFrameHeader header;
            // Where the tagged stream ends (from the start of the reader), 0 when not known.
            int64 end = 0;
        };

        // Where the tagged stream whose tag frame starts at frame ends: the tag's byte count, or
        // failing that the end of its counted frames after the tag frame; 0 when not known.
        int64 TaggedStreamEnd(IReader& reader, int64 frame, const uint8* tag)
        {
            const uint32 flags = BigEndian32(tag + 4);
            if (flags & 2)
                return frame + BigEndian32(tag + ((flags & 1) ? 12 : 8));
            int64 at = frame;
            for (uint32 i = 0; i <= BigEndian32(tag + 8); ++i)
            {
                uint8 head[4];
                MpegFrameHeader header;
                if (!reader.setPos(at) || reader.read(head, 4) != 4 || !ReadMpegFrameHeader(head, header) || header.frameBytes == 0)
                    return 0;
                at += header.frameBytes;
            }
            return at;
        }

        // The frame count tag of the stream's first Layer III frame (after an ID3v2 tag), if it has one.
        Optional<FrameCountTag> FindFrameCountTag(IReader& reader)
        {
            constexpr int64 Window = 65536 + 4096;
            uint8 head[10] = {};
            reader.setPos(0);
            int64 start = 0;
            if (reader.read(head, sizeof(head)) == static_cast<int64>(sizeof(head)))
                start = Id3v2Size(head, sizeof(head));
            std::vector<uint8> bytes;
            int64 got = 0;
            if (start < reader.size() && reader.setPos(start))
            {
                bytes.resize(static_cast<std::size_t>(std::min<int64>(Window, reader.size() - start)));
                got = reader.read(bytes.data(), static_cast<int64>(bytes.size()));
            }
            Optional<FrameCountTag> found;
            for (int64 at = 0; at + 4 <= got; ++at)
            {
                MpegFrameHeader header;
                if (!ReadMpegFrameHeader(bytes.data() + at, header) || !header.layerThree)
                    continue;
                const uint8* tag = XingTag(bytes.data() + at, got - at, header);
                if (tag && (tag[7] & 1))
                    found = FrameCountTag{header, TaggedStreamEnd(reader, start + at, tag)};
                break;
            }
            reader.setPos(0);
            return found;
        }

        // Whether MPEG audio frames go on where the tagged stream ends (after an ID3v2 tag of
        // their own): a stream joined to it, which begins with a tag of its own or runs at the
        // tagged stream's rate for four frames one after the other. Anything else there is not
        // sound, whatever frames the library may find in it.
        bool FramesFollowTaggedStream(IReader& reader, const FrameCountTag& tag)
        {
            constexpr int64 Window = 4 * 3456;
            std::vector<uint8> bytes(Window);
            int64 start = tag.end;
            int64 got = 0;
            // The joined stream's own ID3v2 tag, if it has one: its frames are looked for after it.
            for (int pass = 0; pass < 2; ++pass)
            {
                if (start <= 0 || start >= reader.size() || !reader.setPos(start))
                    return false;
                got = reader.read(bytes.data(), std::min<int64>(Window, reader.size() - start));
                const int64 id3 = pass == 0 ? Id3v2Size(bytes.data(), got) : 0;
                if (id3 == 0)
                    break;
                start += id3;
            }
            reader.setPos(0);
            MpegFrameHeader first;
            if (got < 4 || !ReadMpegFrameHeader(bytes.data(), first) || !first.layerThree)
                return false;
            if (XingTag(bytes.data(), got, first))
                return true;
            if (first.rate != tag.header.rate)
                return false;
            int64 at = 0;
            for (int frames = 0; frames < 4; ++frames)
            {
                MpegFrameHeader header;
                if (at + 4 > got || !ReadMpegFrameHeader(bytes.data() + at, header) || header.constantBits != first.constantBits ||
                    header.frameBytes == 0)
                    return false;
                at += header.frameBytes;
            }
            return true;
        }

        // Scanning pass: the library reads the whole stream through the callbacks and gives its
        // length in frames; 0 when it cannot. With a tag that counts the frames the tag is a hint:
        // the length is the tag's when that is shorter and what follows the tagged stream is not
        // frames (the scan also counts what the library finds in such bytes), the scan's when
        // another stream is joined to it.
        long ScanLength(const MPG123Functions& f, MPG123Functions::Handle* handle, IReader& reader)
        {
            const Optional<FrameCountTag> tag = reader.isOpened() ? FindFrameCountTag(reader) : none;
            if (f.replaceReaderHandle(handle, &CMP3::ReadCallback, &CMP3::SeekCallback, &CMP3::CleanupCallback) != 0)
            {
                f.close(handle);
                return 0;
            }
            if (!reader.isOpened())
                return 0;
            if (f.openHandle(handle, &reader) != 0)
            {
                f.close(handle);
                return 0;
            }
            const long taggedLength = tag ? f.length(handle) : 0;
            if (f.scan(handle) != 0)
            {
                f.close(handle);
                return 0;
            }
            const long length = f.length(handle);
            f.close(handle);
            if (taggedLength <= 0 || taggedLength >= length)
                return length;
            return FramesFollowTaggedStream(reader, *tag) ? length : taggedLength;
        }

        // Decoding pass: the bytes are fed in pieces and the decoded frames go into runs of one
        // rate each, length frames in all; what the library gives after that is not taken.
        void FeedAndDecode(const MPG123Functions& f, MPG123Functions::Handle* handle, IReader& reader,
                           std::vector<RateRun>& runs, uint32 length)
        {
            std::vector<unsigned char> input(FeedSize);
            int64 got = reader.read(input.data(), static_cast<int64>(input.size()));
            if (got <= 0)
                return;
            int channels = 2;
            uint32 written = 0;
            int status = f.feed(handle, input.data(), static_cast<std::size_t>(got));
            while (written < length)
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
                    const uint32 newRate = static_cast<uint32>(std::max<long>(rate, 1));
                    if (runs.back().frames.isEmpty())
                        runs.back().rate = newRate;
                    else if (newRate != runs.back().rate)
                        runs.push_back({newRate, Wave()});
                }
                if (audio && bytes != 0)
                    written += AppendFrame(runs.back().frames, audio, bytes, channels, length - written);
            }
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
        try
        {
            std::vector<RateRun> runs;
            // Frames before any format the library reports keep the wave's own rate.
            runs.push_back({Wave().samplingRate(), Wave()});
            runs.back().frames.reserve(static_cast<uint32>(length));
            FeedAndDecode(f, handle, reader, runs, static_cast<uint32>(length));
            // Nothing decoded is a failure, never a silent wave of the scanned length.
            if (runs.back().frames.isEmpty() && runs.size() == 1)
            {
                Log(LogLevel::Fail, L"CMP3: ストリームからデコードできたフレームがありません。");
                return {};
            }
            const std::size_t runCount = runs.size();
            Wave wave = JoinRateRuns(runs);
            if (wave.isEmpty())
                return {};
            if (runCount > 1)
            {
                Log(LogLevel::Warning, Format(L"CMP3: ストリームの途中でサンプリングレートが変わりました。", runCount,
                                              L" 区間を ", wave.samplingRate(), L" Hz に変換してつなぎます。"));
            }
            // A damaged stream may decode to nothing but silence: said, never a silent success.
            if (std::all_of(wave.begin(), wave.end(), [](const WaveSample& frame) { return frame == WaveSample(); }))
            {
                Log(LogLevel::Warning, Format(L"CMP3: デコードした ", wave.size(),
                                              L" フレームはすべて無音です。ストリームが壊れている可能性があります。"));
            }
            return wave;
        }
        catch (const std::bad_alloc&)
        {
            Log(LogLevel::Fail, Format(L"CMP3: ", length, L" フレームの波形を確保するメモリが足りません。"));
            return {};
        }
    }
}
