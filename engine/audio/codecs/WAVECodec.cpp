// RIFF WAVE reading and writing. The reader walks the chunk list for "fmt "
// and then "data" (in an RF64 file after the "ds64" chunk that holds the 64-bit
// sizes), checks the sample form and converts it into 16-bit stereo frames at
// a rate the wave can hold; the writer always stores stereo.

#include "engine/audio/codecs/WAVECodec.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/audio/Wave.hpp"
#include "engine/audio/codecs/WaveResampler.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue messages of the reader.
        constexpr uint32 MessageNoRiffHeader = 62;
        constexpr uint32 MessageNoFmtChunk = 63;
        constexpr uint32 MessageNoDataChunk = 64;
        constexpr uint32 MessageUnsupportedForm = 65;
        constexpr uint32 MessageFormDetails = 66;

        // Frames converted per block by the 24-bit reader and by the 8-bit and float writers.
        constexpr uint32 BlockFrames = 16384;

        constexpr uint16 FormatTagPCM = 1;
        constexpr uint16 FormatTagFloat = 3;
        constexpr uint16 FormatTagALaw = 6;
        constexpr uint16 FormatTagMuLaw = 7;
        constexpr uint16 FormatTagExtensible = 0xFFFE;

        // The bytes of an extensible format's sub-format GUID after its leading format tag
        // (KSDATAFORMAT_SUBTYPE_PCM and its kin).
        constexpr uint8 SubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

        uint16 ReadU16(const uint8* p) { return static_cast<uint16>(p[0] | (p[1] << 8)); }
        uint32 ReadU32(const uint8* p)
        {
            return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) | (static_cast<uint32>(p[2]) << 16) |
                   (static_cast<uint32>(p[3]) << 24);
        }
        uint64 ReadU64(const uint8* p) { return ReadU32(p) | (static_cast<uint64>(ReadU32(p + 4)) << 32); }
        // A signed 24-bit sample, three bytes.
        int32 ReadS24(const uint8* p)
        {
            return static_cast<int32>((static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) | (static_cast<uint32>(p[2]) << 16)) << 8) >> 8;
        }

        // G.711 µ-law: the complemented code's sign, three exponent bits and four mantissa bits.
        int16 MuLawSample(uint8 code)
        {
            const uint8 u = static_cast<uint8>(~code);
            const int32 magnitude = (((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7);
            return static_cast<int16>((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
        }

        // G.711 A-law: the code with its even bits inverted; the sign bit set means positive.
        int16 ALawSample(uint8 code)
        {
            const uint8 a = static_cast<uint8>(code ^ 0x55);
            const int32 exponent = (a >> 4) & 7;
            const int32 mantissa = (a & 0x0F) << 4;
            const int32 magnitude = exponent == 0 ? mantissa + 8 : (mantissa + 0x108) << (exponent - 1);
            return static_cast<int16>((a & 0x80) ? magnitude : -magnitude);
        }
        void PutU16(uint8* p, uint32 v)
        {
            p[0] = static_cast<uint8>(v);
            p[1] = static_cast<uint8>(v >> 8);
        }
        void PutU32(uint8* p, uint32 v)
        {
            PutU16(p, v);
            PutU16(p + 2, v >> 16);
        }

        // The fields of the "fmt " body the reader uses. For WAVE_FORMAT_EXTENSIBLE the tag is
        // the one its sub-format names.
        struct WaveForm
        {
            uint16 formatTag = 0;
            uint16 channels = 0;
            uint32 samplingRate = 0;
            uint16 bitsPerSample = 0;
            // Bytes a sample takes in the data: bits per sample / 8, or 4 where 24-bit samples
            // are stored in 32-bit containers (the block size says so).
            uint16 containerBytes = 0;
            // Bits of a 32-bit integer sample that carry it, from the top; the rest is padding.
            uint16 validBits = 32;
            bool extensible = false;
        };

        // Message 66 has three numbers; LogByIndex takes at most two arguments, so the
        // line is filled here.
        void LogFormDetails(const WaveForm& form)
        {
            const String values[3] = {Format(form.formatTag), Format(form.channels), Format(form.bitsPerSample)};
            String line = GetLogMessage(MessageFormDetails);
            if (line.empty())
            {
                Log(LogLevel::Fail, Format(L"#", MessageFormDetails, L": ", values[0], L", ", values[1], L", ", values[2]));
                return;
            }
            size_t at = 0;
            for (const String& value : values)
            {
                at = line.find(L"{}", at);
                if (at == String::npos)
                {
                    break;
                }
                line.replace(at, 2, value);
                at += value.size();
            }
            Log(LogLevel::Fail, line);
        }

        // Reads chunk headers until one has the given id; the position is then at its body.
        // False when a header cannot be read whole.
        bool FindChunk(IReader& reader, const char (&id)[5], uint32& size)
        {
            for (;;)
            {
                uint8 header[8];
                if (reader.read(header, sizeof(header)) != static_cast<int64>(sizeof(header)))
                {
                    return false;
                }
                size = ReadU32(header + 4);
                if (std::memcmp(header, id, 4) == 0)
                {
                    return true;
                }
                reader.skip(static_cast<int64>(size) + (size & 1));
            }
        }

        // Reads the "ds64" chunk of an RF64 file, which comes first: the chunk's id and size,
        // then the RIFF size, the data size and the sample count. False (logged) without it.
        bool ReadDs64(IReader& reader, uint64& dataSize)
        {
            uint8 ds64[8 + 24];
            if (reader.read(ds64, sizeof(ds64)) != static_cast<int64>(sizeof(ds64)) || std::memcmp(ds64, "ds64", 4) != 0 ||
                ReadU32(ds64 + 4) < 24)
            {
                Log(LogLevel::Fail, L"DecodeWAVE: RF64 ファイルの先頭に ds64 チャンクがありません。");
                return false;
            }
            const uint32 size = ReadU32(ds64 + 4);
            dataSize = ReadU64(ds64 + 16);
            reader.skip(static_cast<int64>(size - 24) + (size & 1));
            return true;
        }

        // Finds and reads the "fmt " chunk, leaving the position after it. A WAVE_FORMAT_EXTENSIBLE
        // form takes the format tag its sub-format GUID begins with (0 for a GUID of another
        // family). False (logged) without a whole chunk.
        bool ReadForm(IReader& reader, WaveForm& form)
        {
            uint32 fmtSize = 0;
            if (!FindChunk(reader, "fmt ", fmtSize))
            {
                LogByIndex(LogLevel::Fail, MessageNoFmtChunk);
                return false;
            }
            uint8 body[40];
            if (reader.read(body, 16) != 16)
            {
                // A "fmt " chunk cut short is as good as none.
                LogByIndex(LogLevel::Fail, MessageNoFmtChunk);
                return false;
            }
            form = WaveForm{ReadU16(body), ReadU16(body + 2), ReadU32(body + 4), ReadU16(body + 14)};
            form.containerBytes = static_cast<uint16>(form.bitsPerSample / 8u);
            // 24 bits in 32-bit containers, left-justified as every container is: read as 32 bits.
            if (form.bitsPerSample == 24 && form.channels != 0 && ReadU16(body + 12) == 4u * form.channels)
            {
                form.containerBytes = 4;
                form.validBits = 24;
            }
            uint32 fmtRead = 16;
            if (form.formatTag == FormatTagExtensible)
            {
                // cbSize, valid bits, channel mask and the sub-format GUID.
                if (fmtSize < 40 || reader.read(body + 16, 24) != 24)
                {
                    LogByIndex(LogLevel::Fail, MessageNoFmtChunk);
                    return false;
                }
                fmtRead = 40;
                form.extensible = true;
                const uint16 validBits = ReadU16(body + 18);
                if (validBits > 0 && validBits < form.bitsPerSample)
                {
                    form.validBits = validBits;
                }
                form.formatTag = std::memcmp(body + 26, SubFormatTail, sizeof(SubFormatTail)) == 0 ? ReadU16(body + 24) : 0;
            }
            if (fmtSize > fmtRead)
            {
                reader.skip(static_cast<int64>(fmtSize - fmtRead) + (fmtSize & 1));
            }
            return true;
        }

        // Integer PCM of 8, 16 or 24 bits, G.711 of 8 bits, float of 32 bits, and 32-bit integers
        // where an extensible format names them; compressed streams stored in a WAVE (AC-3, AAC,
        // WMA, ADPCM, whatever width their header claims) are not samples.
        bool IsAcceptedForm(const WaveForm& form)
        {
            if (form.channels != 1 && form.channels != 2)
            {
                return false;
            }
            if (form.formatTag == FormatTagALaw || form.formatTag == FormatTagMuLaw)
            {
                return form.bitsPerSample == 8;
            }
            switch (form.bitsPerSample)
            {
            case 8:
            case 16:
            case 24:
                return form.formatTag == FormatTagPCM;
            case 32:
                // 32-bit integers only where an extensible format names them.
                return form.formatTag == FormatTagFloat || (form.extensible && form.formatTag == FormatTagPCM);
            default:
                return false;
            }
        }

        // A scaled float sample truncated toward zero and saturated to 16 bits; NaN gives 0.
        int16 SaturatedSample(float scaled)
        {
            if (!(scaled == scaled))
            {
                return 0;
            }
            return scaled >= 32767.0f ? int16(32767) : (scaled <= -32768.0f ? int16(-32768) : static_cast<int16>(static_cast<int32>(scaled)));
        }

        int16 SampleFromBytes(const uint8* p, const WaveForm& form)
        {
            const uint16 tag = form.formatTag;
            switch (form.containerBytes * 8)
            {
            case 8:
                if (tag == FormatTagMuLaw)
                    return MuLawSample(p[0]);
                if (tag == FormatTagALaw)
                    return ALawSample(p[0]);
                return static_cast<int16>((static_cast<int32>(p[0]) - 128) * 256);
            case 16:
                return static_cast<int16>(ReadU16(p));
            case 24:
            {
                // Drop the low byte of the 24-bit value, rounding toward zero.
                return static_cast<int16>(ReadS24(p) / 256);
            }
            default:
            {
                if (tag != FormatTagFloat)
                {
                    // 32-bit integers lose their low 16 bits, rounding toward zero as 24 bits do;
                    // the padding below the valid bits is not part of the sample.
                    const uint32 padding = form.validBits < 32 ? (1u << (32 - form.validBits)) - 1 : 0u;
                    return static_cast<int16>(static_cast<int32>(ReadU32(p) & ~padding) / 65536);
                }
                float f;
                std::memcpy(&f, p, sizeof(f));
                return SaturatedSample(f * 32767.0f);
            }
            }
        }

        // Converts frames packed frames of the given form into the wave from index first.
        void ConvertFrames(const uint8* bytes, uint32 frames, const WaveForm& form, Wave& wave, uint32 first)
        {
            const uint32 sampleBytes = form.containerBytes;
            for (uint32 i = 0; i < frames; ++i)
            {
                const uint8* p = bytes + static_cast<size_t>(i) * sampleBytes * form.channels;
                const int16 left = SampleFromBytes(p, form);
                const int16 right = form.channels == 2 ? SampleFromBytes(p + sampleBytes, form) : left;
                wave[first + i] = WaveSample(left, right);
            }
        }

        // Reads up to frames whole frames into the wave; the rest stays silent.
        void ReadFrames(IReader& reader, const WaveForm& form, uint32 frames, Wave& wave)
        {
            const uint32 frameBytes = form.channels * form.containerBytes;
            if (form.channels == 2 && form.bitsPerSample == 16)
            {
                reader.read(wave.data(), static_cast<int64>(frames) * frameBytes);
                return;
            }
            // 24-bit data goes block by block; the other forms in one read.
            const uint32 block = form.bitsPerSample == 24 ? std::min(frames, BlockFrames) : frames;
            std::vector<uint8> buffer(static_cast<size_t>(block) * frameBytes);
            for (uint32 done = 0; done < frames;)
            {
                const uint32 want = std::min(block, frames - done);
                const int64 got = reader.read(buffer.data(), static_cast<int64>(want) * frameBytes);
                const uint32 whole = got > 0 ? static_cast<uint32>(got / frameBytes) : 0;
                ConvertFrames(buffer.data(), whole, form, wave, done);
                if (whole < want)
                {
                    return;
                }
                done += whole;
            }
        }

        bool WriteAll(IWriter& writer, const void* bytes, uint32 size)
        {
            return writer.write(bytes, size) == size;
        }

        template <class Convert>
        bool WriteConverted(const Wave& wave, IWriter& writer, uint32 bytesPerSample, Convert convert)
        {
            const uint32 blockFrames = std::min(wave.size(), BlockFrames);
            std::vector<uint8> buffer(static_cast<size_t>(blockFrames) * bytesPerSample * 2);
            for (uint32 done = 0; done < wave.size();)
            {
                const uint32 count = std::min(blockFrames, wave.size() - done);
                uint8* out = buffer.data();
                for (uint32 i = 0; i < count; ++i)
                {
                    const WaveSample& frame = wave[done + i];
                    convert(frame.left, out);
                    convert(frame.right, out + bytesPerSample);
                    out += bytesPerSample * 2;
                }
                if (!WriteAll(writer, buffer.data(), count * bytesPerSample * 2))
                {
                    return false;
                }
                done += count;
            }
            return true;
        }
    }

    Wave DecodeWAVE(IReader& reader)
    {
        uint8 riff[12];
        const bool read = reader.read(riff, sizeof(riff)) == static_cast<int64>(sizeof(riff));
        if (read && std::memcmp(riff, "RIFX", 4) == 0 && std::memcmp(riff + 8, "WAVE", 4) == 0)
        {
            Log(LogLevel::Fail, L"DecodeWAVE: ビッグエンディアンの WAVE ファイル (RIFX) には対応していません。");
            return {};
        }
        const bool rf64 = read && std::memcmp(riff, "RF64", 4) == 0;
        if (!read || (!rf64 && std::memcmp(riff, "RIFF", 4) != 0) || std::memcmp(riff + 8, "WAVE", 4) != 0)
        {
            LogByIndex(LogLevel::Fail, MessageNoRiffHeader);
            return {};
        }

        // RF64: the "ds64" chunk comes first and holds the sizes that do not fit in 32 bits.
        uint64 rf64DataSize = 0;
        WaveForm form;
        if ((rf64 && !ReadDs64(reader, rf64DataSize)) || !ReadForm(reader, form))
        {
            return {};
        }

        uint32 dataSize32 = 0;
        if (!FindChunk(reader, "data", dataSize32))
        {
            LogByIndex(LogLevel::Fail, MessageNoDataChunk);
            return {};
        }
        const uint64 dataSize = rf64 && dataSize32 == 0xFFFFFFFFu ? rf64DataSize : dataSize32;
        // The form is checked before anything divides by the frame size.
        if (!IsAcceptedForm(form))
        {
            LogByIndex(LogLevel::Fail, MessageUnsupportedForm);
            LogFormDetails(form);
            return {};
        }
        if (form.samplingRate < Wave::MinDecodedSamplingRate || form.samplingRate > Wave::MaxDecodedSamplingRate)
        {
            Log(LogLevel::Fail, Format(L"DecodeWAVE: サンプリングレート ", form.samplingRate, L" Hz の音声は読み込めません (",
                                       Wave::MinDecodedSamplingRate, L"～", Wave::MaxDecodedSamplingRate, L" Hz)。"));
            return {};
        }

        const uint32 frameBytes = form.channels * form.containerBytes;
        uint64 frames = dataSize / frameBytes;
        // A damaged or streamed header may declare far more data than the file holds
        // (up to 0xFFFFFFFF): the wave is sized by the bytes that are really there.
        const int64 remaining = std::max<int64>(0, reader.size() - reader.getPos());
        if (frames * frameBytes > static_cast<uint64>(remaining))
        {
            frames = static_cast<uint64>(remaining) / frameBytes;
            Log(LogLevel::Warning, Format(L"DecodeWAVE: data チャンクのサイズ ", dataSize, L" バイトに対してデータが ",
                                          remaining, L" バイトしかありません。"));
        }
        if (frames > 0xFFFFFFFFu)
        {
            Log(LogLevel::Fail, Format(L"DecodeWAVE: ", frames, L" フレームの音声は長すぎて読み込めません。"));
            return {};
        }

        try
        {
            Wave wave(static_cast<uint32>(frames), form.samplingRate);
            ReadFrames(reader, form, static_cast<uint32>(frames), wave);
            // A rate outside the wave's limits is converted, never played at the limit's speed.
            if (Wave::ClampSamplingRate(form.samplingRate) != form.samplingRate)
            {
                return ResampleWave(wave, form.samplingRate, Wave::ClampSamplingRate(form.samplingRate));
            }
            return wave;
        }
        catch (const std::bad_alloc&)
        {
            Log(LogLevel::Fail, Format(L"DecodeWAVE: ", frames, L" フレームのメモリを確保できませんでした。"));
            return {};
        }
    }

    bool EncodeWAVE(const Wave& wave, IWriter& writer, WavSampleFormat format)
    {
        if (wave.isEmpty() || !writer.isOpened())
        {
            return false;
        }
        const uint32 bytesPerSample = format == WavSampleFormat::Unsigned8 ? 1u : (format == WavSampleFormat::Float32 ? 4u : 2u);
        const uint64 dataSize = static_cast<uint64>(wave.size()) * 2 * bytesPerSample;
        if (dataSize + 36 > 0xFFFFFFFFull)
        {
            Log(LogLevel::Fail, L"EncodeWAVE: 4 GiB を超える WAVE ファイルは書き出せません。");
            return false;
        }

        uint8 header[44];
        std::memcpy(header, "RIFF", 4);
        PutU32(header + 4, static_cast<uint32>(dataSize + 36));
        std::memcpy(header + 8, "WAVEfmt ", 8);
        PutU32(header + 16, 16);
        PutU16(header + 20, format == WavSampleFormat::Float32 ? FormatTagFloat : FormatTagPCM);
        PutU16(header + 22, 2);
        PutU32(header + 24, wave.samplingRate());
        PutU32(header + 28, wave.samplingRate() * bytesPerSample * 2);
        PutU16(header + 32, bytesPerSample * 2);
        PutU16(header + 34, bytesPerSample * 8);
        std::memcpy(header + 36, "data", 4);
        PutU32(header + 40, static_cast<uint32>(dataSize));
        if (!WriteAll(writer, header, 12) || !WriteAll(writer, header + 12, 8) || !WriteAll(writer, header + 20, 16) ||
            !WriteAll(writer, header + 36, 8))
        {
            return false;
        }

        switch (format)
        {
        case WavSampleFormat::Unsigned8:
            return WriteConverted(wave, writer, 1, [](int16 s, uint8* out) {
                *out = static_cast<uint8>((static_cast<int32>(s) + 32768) >> 8);
            });
        case WavSampleFormat::Float32:
            return WriteConverted(wave, writer, 4, [](int16 s, uint8* out) {
                const float f = static_cast<float>(s) * (1.0f / 32768.0f);
                std::memcpy(out, &f, sizeof(f));
            });
        default:
            return WriteAll(writer, wave.data(), static_cast<uint32>(dataSize));
        }
    }
}
