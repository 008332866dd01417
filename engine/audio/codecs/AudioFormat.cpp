// Recognising audio data and routing loads and saves to the codecs. WAV, Ogg
// Vorbis and Opus are the engine's own; MP3 goes to the MP3 component when it
// is available; MP3 without it, AAC and WMA go to Media Foundation, which
// decodes files: a stream's bytes pass through a temporary file.

#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/audio/codecs/IZarnetMP3.hpp"
#include "engine/audio/mf/IZarnetMF.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/audio/codecs/MpegAudioFrame.hpp"
#include "engine/audio/codecs/OggVorbisCodec.hpp"
#include "engine/audio/codecs/OpusCodec.hpp"
#include "engine/audio/codecs/WAVECodec.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/BinaryWriter.hpp"
#include "engine/foundation/FileReplacing.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/MemoryWriter.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue message of a path that cannot be opened.
        constexpr uint32 MessageLoadOpenFailed = 67;

        // The refusal of data of no format the engine reads (FLAC, AIFF and the like).
        constexpr const wchar_t* UnknownFormatText = L"読み込める音声形式 (WAV, Ogg Vorbis, Opus, MP3, AAC, WMA) ではありません。";

        // The ASF header object's identifier in its stored byte order.
        constexpr uint8 AsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

        // MPEG audio frame headers: a stream may begin with other bytes (a broken tag, a
        // recorder's header) for at most this many bytes before its first frame.
        constexpr int64 MaxBytesBeforeFirstFrame = 65536;
        // The longest frame looked for: libmpg123's limit, which a free-format frame can reach.
        constexpr int64 MaxFrameBytes = 3456;

        // Whether a header like first (free format too, when it is) starts at p.
        bool IsNextHeader(const uint8* p, const MpegFrameHeader& first, bool freeFormat)
        {
            MpegFrameHeader next;
            return ReadMpegFrameHeader(p, next) && next.constantBits == first.constantBits &&
                   (next.frameBytes == 0) == freeFormat;
        }

        // Whether a frame of the header at 'at' is followed by a header of the same stream, as
        // libmpg123 finds its frames: at the length the header gives, or for free format at the
        // first header of the same kind within the longest frame (the distance is the frame's length).
        bool HasFollowingHeader(const std::vector<uint8>& bytes, int64 got, int64 at, const MpegFrameHeader& first)
        {
            if (first.frameBytes != 0)
            {
                const int64 next = at + first.frameBytes;
                return next + 4 <= got && IsNextHeader(bytes.data() + next, first, false);
            }
            for (int64 next = at + 4; next + 4 <= got && next - at <= MaxFrameBytes + 1; ++next)
            {
                if (bytes[static_cast<size_t>(next)] == 0xFF && IsNextHeader(bytes.data() + next, first, true))
                    return true;
            }
            return false;
        }

        // Whether the stream at the reader's position is MPEG audio: a Layer III header with a
        // bitrate right there, or within the first 64 KiB a header (Layer I, II or III, free format
        // too) followed by another of the same version, layer and rate one frame later.
        bool LooksLikeMpegAudio(const IReader& reader)
        {
            const int64 available = reader.size() - reader.getPos();
            const int64 wanted = std::min<int64>(available, MaxBytesBeforeFirstFrame + MaxFrameBytes + 8);
            if (wanted < 4)
                return false;
            std::vector<uint8> bytes(static_cast<size_t>(wanted));
            const int64 got = reader.lookahead(bytes.data(), wanted);
            MpegFrameHeader first;
            if (got >= 4 && ReadMpegFrameHeader(bytes.data(), first) && first.layerThree && first.frameBytes != 0)
                return true;
            for (int64 at = 0; at + 4 <= got && at <= MaxBytesBeforeFirstFrame; ++at)
            {
                if (bytes[static_cast<size_t>(at)] != 0xFF || !ReadMpegFrameHeader(bytes.data() + at, first))
                    continue;
                if (HasFollowingHeader(bytes, got, at, first))
                    return true;
            }
            return false;
        }

        bool IsKnown(AudioFormat format)
        {
            const uint32 code = static_cast<uint32>(format);
            return code >= static_cast<uint32>(AudioFormat::WAVE) && code <= static_cast<uint32>(AudioFormat::Opus);
        }

        const wchar_t* FormatName(AudioFormat format)
        {
            switch (format)
            {
            case AudioFormat::MP3: return L"MP3";
            case AudioFormat::AAC: return L"AAC";
            case AudioFormat::WMA: return L"WMA";
            default: return L"?";
            }
        }

        // The engine's own readers; an empty wave for the other formats.
        Wave DecodeOwnFormat(IReader& reader, AudioFormat format)
        {
            switch (format)
            {
            case AudioFormat::WAVE: return DecodeWAVE(reader);
            case AudioFormat::OggVorbis: return DecodeOggVorbis(reader);
            case AudioFormat::Opus: return DecodeOpus(reader);
            default: return {};
            }
        }

        bool IsOwnFormat(AudioFormat format)
        {
            return format == AudioFormat::WAVE || format == AudioFormat::OggVorbis || format == AudioFormat::Opus;
        }

        // The MP3 component, when the engine runs and its library is there.
        IZarnetMP3* AvailableMP3()
        {
            IZarnetMP3* mp3 = g_engine ? GetMP3() : nullptr;
            return mp3 && mp3->isAvailable() ? mp3 : nullptr;
        }

        const wchar_t* FileExtension(AudioFormat format)
        {
            switch (format)
            {
            case AudioFormat::MP3: return L"mp3";
            case AudioFormat::AAC: return L"m4a";
            case AudioFormat::WMA: return L"wma";
            default: return L"tmp";
            }
        }

        // The Media Foundation component, when the engine runs.
        IZarnetMF* PlatformCodec(const wchar_t* operation, AudioFormat format, const wchar_t* direction)
        {
            IZarnetMF* mf = g_engine ? GetMF() : nullptr;
            if (!mf)
            {
                Log(LogLevel::Fail, String(operation) + L": " + FormatName(format) + direction);
            }
            return mf;
        }

        // MP3 (without the MP3 component), AAC and WMA: the bytes from the reader's position to
        // its end go into a temporary file named with the format's extension, which Media
        // Foundation decodes. The empty file that reserves the unique name stays until the end,
        // so that no concurrent load takes the same name; both are gone afterwards.
        Wave DecodeThroughPlatform(const wchar_t* operation, IReader& reader, AudioFormat format)
        {
            IZarnetMF* mf = PlatformCodec(operation, format, L" の読み込みには対応していません。");
            if (!mf)
            {
                return {};
            }
            const int64 remaining = reader.size() - reader.getPos();
            if (remaining <= 0 || remaining > static_cast<int64>(std::numeric_limits<uint32>::max()))
            {
                return {};
            }
            std::vector<uint8> bytes;
            try
            {
                bytes.resize(static_cast<size_t>(remaining));
            }
            catch (const std::bad_alloc&)
            {
                Log(LogLevel::Fail, String(operation) + L": メモリが足りません。");
                return {};
            }
            const int64 read = reader.read(bytes.data(), remaining);
            if (read <= 0)
            {
                return {};
            }
            const String reserved = FileSystem::UniqueTempFilePath();
            if (reserved.empty())
            {
                Log(LogLevel::Fail, String(operation) + L": 一時ファイルを作成できませんでした。");
                return {};
            }
            const String temporary = reserved + L"." + FileExtension(format);
            Wave wave;
            {
                BinaryWriter writer(temporary, WriteMode::Truncate);
                const bool written = writer.isOpened() && writer.write(bytes.data(), static_cast<uint32>(read)) == read;
                if (writer.close() && written)
                {
                    wave = mf->decodeFile(temporary);
                }
            }
            FileSystem::Remove(temporary);
            FileSystem::Remove(reserved);
            return wave;
        }

        // Encodes into memory and replaces the file at path only when that succeeded: a failed
        // save leaves the old file as it was.
        template <class Encode>
        bool EncodeToFile(const String& path, Encode encode)
        {
            MemoryWriter writer;
            if (!encode(writer))
            {
                return false;
            }
            const ByteArray bytes = writer.retrieve();
            return WriteFileReplacing(path, bytes.data(), bytes.size());
        }
    }

    AudioFormat AudioFormatFromExtension(const String& path)
    {
        const String extension = FileSystem::Extension(path);
        if (extension == L"wav") return AudioFormat::WAVE;
        if (extension == L"opus") return AudioFormat::Opus;
        if (extension == L"ogg") return AudioFormat::OggVorbis;
        if (extension == L"mp3") return AudioFormat::MP3;
        if (extension == L"m4a") return AudioFormat::AAC;
        if (extension == L"wma") return AudioFormat::WMA;
        return AudioFormat::Unspecified;
    }

    AudioFormat DetectAudioFormat(const IReader& reader, const String& path)
    {
        if (!reader.isOpened())
        {
            return AudioFormat::Unspecified;
        }
        uint8 head[16];
        if (reader.lookahead(head, sizeof(head)) < static_cast<int64>(sizeof(head)))
        {
            return AudioFormat::Unspecified;
        }
        // RIFX (a big-endian WAVE) goes to the WAVE reader, which says why it refuses it.
        if (std::memcmp(head, "RIFF", 4) == 0 ||
            ((std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0) && std::memcmp(head + 8, "WAVE", 4) == 0))
        {
            return AudioFormat::WAVE;
        }
        if (std::memcmp(head, "Ogg", 3) == 0)
        {
            uint8 page[48] = {};
            if (reader.lookahead(page, sizeof(page)) < static_cast<int64>(sizeof(page)))
            {
                return AudioFormat::Unspecified;
            }
            for (size_t i = 0; i + 4 <= sizeof(page); ++i)
            {
                if (std::memcmp(page + i, "Opus", 4) == 0)
                {
                    return AudioFormat::Opus;
                }
            }
            return AudioFormat::OggVorbis;
        }
        if (std::memcmp(head, "ID3", 3) == 0)
        {
            return AudioFormat::MP3;
        }
        if (std::memcmp(head + 4, "ftyp", 4) == 0 &&
            (std::memcmp(head + 8, "mp42", 4) == 0 || std::memcmp(head + 8, "M4A ", 4) == 0 ||
             std::memcmp(head + 8, "isom", 4) == 0))
        {
            return AudioFormat::AAC;
        }
        if (std::memcmp(head, AsfHeaderGuid, sizeof(AsfHeaderGuid)) == 0)
        {
            return AudioFormat::WMA;
        }
        if (LooksLikeMpegAudio(reader))
        {
            return AudioFormat::MP3;
        }
        const String extension = FileSystem::Extension(path);
        if (extension == L"mp3") return AudioFormat::MP3;
        if (extension == L"m4a") return AudioFormat::AAC;
        return AudioFormat::Unspecified;
    }

    Wave DecodeWaveFromReader(IReader& reader, AudioFormat format)
    {
        if (!reader.isOpened())
        {
            return {};
        }
        if (format == AudioFormat::Unspecified)
        {
            format = DetectAudioFormat(reader, String());
        }
        if (!IsKnown(format))
        {
            Log(LogLevel::Fail, Format(L"DecodeWaveFromReader: ", UnknownFormatText));
            return {};
        }
        if (format == AudioFormat::MP3)
        {
            if (IZarnetMP3* mp3 = AvailableMP3())
                return mp3->decode(reader);
        }
        return IsOwnFormat(format) ? DecodeOwnFormat(reader, format) : DecodeThroughPlatform(L"DecodeWaveFromReader", reader, format);
    }

    Wave Wave::Load(const String& path)
    {
        BinaryReader reader(path);
        if (!reader.isOpened())
        {
            LogByIndex(LogLevel::Fail, MessageLoadOpenFailed, path);
            return {};
        }
        const AudioFormat format = DetectAudioFormat(reader, String());
        if (!IsKnown(format))
        {
            Log(LogLevel::Fail, Format(L"Wave::Load() \"", path, L"\" は", UnknownFormatText));
            return {};
        }
        if (format == AudioFormat::MP3)
        {
            if (IZarnetMP3* mp3 = AvailableMP3())
                return mp3->decode(reader);
        }
        if (!IsOwnFormat(format))
        {
            if (FileSystem::IsResource(path))
            {
                return DecodeThroughPlatform(L"Wave::Load", reader, format);
            }
            reader.close();
            IZarnetMF* mf = PlatformCodec(L"Wave::Load", format, L" の読み込みには対応していません。");
            return mf ? mf->decodeFile(path) : Wave();
        }
        Wave wave = DecodeOwnFormat(reader, format);
        reader.close();
        return wave;
    }

    Wave::Wave(IReader& reader, AudioFormat format) : Wave(DecodeWaveFromReader(reader, format)) {}

    Wave::Wave(const String& path) : Wave(Load(path)) {}

    bool EncodeWave(const Wave& wave, AudioFormat format, const String& path)
    {
        switch (format)
        {
        case AudioFormat::WAVE:
            return EncodeToFile(path, [&](IWriter& writer) { return EncodeWAVE(wave, writer, WavSampleFormat::Signed16); });
        case AudioFormat::OggVorbis:
            return EncodeToFile(path, [&](IWriter& writer) { return EncodeOggVorbis(wave, writer, 60, none); });
        case AudioFormat::Opus:
            return EncodeToFile(path, [&](IWriter& writer) { return EncodeOpus(wave, writer, 96); });
        case AudioFormat::MP3:
        case AudioFormat::AAC:
        case AudioFormat::WMA:
            if (IZarnetMF* mf = PlatformCodec(L"EncodeWave", format, L" の書き出しには対応していません。"))
                return mf->encode(path, wave, format, 2, 10);
            return false;
        default:
            return false;
        }
    }

    bool Wave::save(const String& path, AudioFormat format) const
    {
        if (isEmpty() || path.empty())
        {
            return false;
        }
        if (format == AudioFormat::Unspecified)
        {
            format = AudioFormatFromExtension(path);
        }
        return EncodeWave(*this, format, path);
    }
}
