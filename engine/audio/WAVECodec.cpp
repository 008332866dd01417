// RIFF WAVE reading and writing. The reader walks the chunk list for "fmt "
// and then "data", checks the sample form and converts it into 16-bit stereo
// frames; the writer always stores stereo.

#include "engine/audio/WAVECodec.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/audio/Wave.hpp"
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

        // The reader tests only the float tag, and only for 32-bit samples; the PCM tag is used by
        // the writer alone.
        constexpr uint16 FormatTagPCM = 1;
        constexpr uint16 FormatTagFloat = 3;

        // Both readers assemble the value byte by byte, lowest first, so p needs no alignment and
        // the host's byte order plays no part.
        uint16 ReadU16(const uint8* p) { return static_cast<uint16>(p[0] | (p[1] << 8)); }
        uint32 ReadU32(const uint8* p)
        {
            // Each byte is widened to uint32 before its shift; a uint8 would become a signed int,
            // and a top byte of 0x80 or more would be shifted into the sign bit.
            return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) | (static_cast<uint32>(p[2]) << 16) |
                   (static_cast<uint32>(p[3]) << 24);
        }
        // Stores the low 16 bits and drops the rest, which PutU32 relies on when it passes the
        // whole value for its lower half.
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

        // The fields of the "fmt " body the reader uses.
        struct WaveForm
        {
            // DecodeWAVE fills these fields by position in a braced list, so their order must
            // match that list.
            uint16 formatTag = 0;
            uint16 channels = 0;
            uint32 samplingRate = 0;
            uint16 bitsPerSample = 0;
        };

        // Message 66 has three numbers; LogByIndex takes at most two arguments, so the
        // line is filled here.
        void LogFormDetails(const WaveForm& form)
        {
            // The order of the values is the order in which the message's placeholders are filled:
            // tag, channels, bits.
            const String values[3] = {Format(form.formatTag), Format(form.channels), Format(form.bitsPerSample)};
            String line = GetLogMessage(MessageFormDetails);
            if (line.empty())
            {
                // Without a catalogue text the numbers are still logged, behind the message's
                // number.
                Log(LogLevel::Fail, Format(L"#", MessageFormDetails, L": ", values[0], L", ", values[1], L", ", values[2]));
                return;
            }
            size_t at = 0;
            for (const String& value : values)
            {
                at = line.find(L"{}", at);
                if (at == String::npos)
                {
                    // A text with fewer than three placeholders is logged with the values that
                    // found a place.
                    break;
                }
                line.replace(at, 2, value);
                // The search goes on behind the inserted value, so inserted text is never searched
                // for a placeholder.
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
                // Chunk bodies are padded to an even length, and the pad byte is not part of size:
                // a body of 5 bytes is passed over with 6. The sum is taken in 64 bits because a
                // size of 0xFFFFFFFF plus its pad would wrap to 0 in 32.
                reader.skip(static_cast<int64>(size) + (size & 1));
            }
        }

        // Only mono and stereo pass, since ConvertFrames knows no other layout. Passing also
        // guarantees a frame size of 1 to 8 bytes, which DecodeWAVE and ReadFrames divide by.
        bool IsAcceptedForm(const WaveForm& form)
        {
            if (form.channels != 1 && form.channels != 2)
            {
                return false;
            }
            switch (form.bitsPerSample)
            {
            case 8:
            case 16:
            case 24:
                return true;
            case 32:
                // 32-bit samples are converted as floats, so 32-bit integers are refused.
                return form.formatTag == FormatTagFloat;
            default:
                return false;
            }
        }

        // A scaled float sample truncated toward zero and saturated to 16 bits; NaN gives 0.
        int16 SaturatedSample(float scaled)
        {
            // NaN is the one value unequal to itself. It has to be caught here because it would
            // fail both range tests below and reach the integer cast, which is undefined for it.
            if (!(scaled == scaled))
            {
                return 0;
            }
            // The limits are tested before the cast because converting a float outside the
            // integer's range is undefined. For example 16383.5 becomes 16383 and 40000 becomes
            // 32767.
            return scaled >= 32767.0f ? int16(32767) : (scaled <= -32768.0f ? int16(-32768) : static_cast<int16>(static_cast<int32>(scaled)));
        }

        // Expects bits to have passed IsAcceptedForm: whatever is not 8, 16 or 24 is read as a
        // 4-byte float.
        int16 SampleFromBytes(const uint8* p, uint16 bits)
        {
            switch (bits)
            {
            case 8:
                // 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0
                // and 255 becomes 32512.
                return static_cast<int16>((static_cast<int32>(p[0]) - 128) * 256);
            case 16:
                return static_cast<int16>(ReadU16(p));
            case 24:
            {
                // Sign-extend the 24-bit value, then drop the low byte rounding toward zero.
                const int32 v = static_cast<int32>(ReadU32(p) << 8) >> 8;
                return static_cast<int16>(v / 256);
            }
            default:
            {
                float f;
                // The bytes are copied into f because p may not be aligned for a float.
                std::memcpy(&f, p, sizeof(f));
                return SaturatedSample(f * 32767.0f);
            }
            }
        }

        // Converts frames packed frames of the given form into the wave from index first.
        void ConvertFrames(const uint8* bytes, uint32 frames, const WaveForm& form, Wave& wave, uint32 first)
        {
            const uint32 sampleBytes = form.bitsPerSample / 8u;
            for (uint32 i = 0; i < frames; ++i)
            {
                const uint8* p = bytes + static_cast<size_t>(i) * sampleBytes * form.channels;
                const int16 left = SampleFromBytes(p, form.bitsPerSample);
                // Mono data fills both channels with the same sample.
                const int16 right = form.channels == 2 ? SampleFromBytes(p + sampleBytes, form.bitsPerSample) : left;
                // The wave must already hold first + frames frames; nothing is appended here.
                wave[first + i] = WaveSample(left, right);
            }
        }

        // Reads up to frames whole frames into the wave; the rest stays silent.
        void ReadFrames(IReader& reader, const WaveForm& form, uint32 frames, Wave& wave)
        {
            const uint32 frameBytes = form.channels * (form.bitsPerSample / 8u);
            if (form.channels == 2 && form.bitsPerSample == 16)
            {
                // This form has the memory layout of WaveSample, left before right, so the bytes
                // go straight into the wave without a buffer.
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
                // A failed read counts as no frames, and a frame cut off at the end is dropped: 10
                // bytes of 4-byte frames give 2 frames.
                const uint32 whole = got > 0 ? static_cast<uint32>(got / frameBytes) : 0;
                ConvertFrames(buffer.data(), whole, form, wave, done);
                if (whole < want)
                {
                    // Fewer frames than asked for means the data has ended; without this return a
                    // read that delivers nothing would repeat forever.
                    return;
                }
                done += whole;
            }
        }

        bool WriteAll(IWriter& writer, const void* bytes, uint32 size)
        {
            return writer.write(bytes, size) == size;
        }

        // Calls convert(sample, out) for left and then right of each frame; convert must fill
        // exactly bytesPerSample bytes. The output goes out in blocks, so the buffer stays at
        // 16,384 frames at most, or 131,072 bytes for floats. A failed block ends the work and
        // leaves the earlier ones written.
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
        // The four bytes between the two marks, the declared file size, are not checked. Data
        // marked RIFX or RF64, which DetectAudioFormat also sends here, ends at this test.
        if (reader.read(riff, sizeof(riff)) != static_cast<int64>(sizeof(riff)) || std::memcmp(riff, "RIFF", 4) != 0 ||
            std::memcmp(riff + 8, "WAVE", 4) != 0)
        {
            LogByIndex(LogLevel::Fail, MessageNoRiffHeader);
            return {};
        }

        uint32 fmtSize = 0;
        if (!FindChunk(reader, "fmt ", fmtSize))
        {
            LogByIndex(LogLevel::Fail, MessageNoFmtChunk);
            return {};
        }
        uint8 body[16];
        if (reader.read(body, sizeof(body)) != static_cast<int64>(sizeof(body)))
        {
            // A "fmt " chunk cut short is as good as none.
            LogByIndex(LogLevel::Fail, MessageNoFmtChunk);
            return {};
        }
        if (fmtSize > 16)
        {
            // Longer "fmt " bodies carry extra fields, which are passed over with the pad byte so
            // that the next read starts at a chunk header: a size of 18 skips 2 bytes, 17 skips 1
            // + 1.
            reader.skip(static_cast<int64>(fmtSize - 16) + (fmtSize & 1));
        }
        // Bytes 8 to 13, the byte rate and the frame size, are left out; the frame size is worked
        // out from channels and bits instead.
        const WaveForm form{ReadU16(body), ReadU16(body + 2), ReadU32(body + 4), ReadU16(body + 14)};

        uint32 dataSize = 0;
        if (!FindChunk(reader, "data", dataSize))
        {
            LogByIndex(LogLevel::Fail, MessageNoDataChunk);
            return {};
        }
        // The form is checked before anything divides by the frame size.
        if (!IsAcceptedForm(form))
        {
            LogByIndex(LogLevel::Fail, MessageUnsupportedForm);
            LogFormDetails(form);
            return {};
        }

        const uint32 frameBytes = form.channels * (form.bitsPerSample / 8u);
        // The division drops an incomplete last frame: 100 bytes of 24-bit stereo, 6 bytes a
        // frame, give 16 frames.
        uint32 frames = dataSize / frameBytes;
        // A damaged or streamed header may declare far more data than the file holds
        // (up to 0xFFFFFFFF): the wave is sized by the bytes that are really there.
        const int64 remaining = std::max<int64>(0, reader.size() - reader.getPos());
        if (static_cast<int64>(frames) * frameBytes > remaining)
        {
            // The cast cannot lose bits, as this branch is reached only when the result is below
            // the former frame count.
            frames = static_cast<uint32>(remaining / frameBytes);
            Log(LogLevel::Warning, Format(L"DecodeWAVE: data チャンクのサイズ ", dataSize, L" バイトに対してデータが ",
                                          remaining, L" バイトしかありません。"));
        }

        // Covers the wave's storage and the conversion buffer in ReadFrames alike; running out of
        // memory in either gives the empty wave.
        try
        {
            // The constructor clamps the rate, so a file's rate outside the wave's range is
            // changed without resampling the frames.
            Wave wave(frames, form.samplingRate);
            ReadFrames(reader, form, frames, wave);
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
        // The RIFF size field has 32 bits and counts all but the first 8 bytes: 36 of the 44
        // header bytes plus the data. One second of 16-bit sound at 44,100 Hz has 176,400 data
        // bytes and stores 176,436. This limit also makes the later casts of dataSize lossless.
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
        // Bytes per second; at most 192,000 × 8, as the wave keeps its rate clamped.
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
        // Shifts the signed range up to 0..65535 and keeps the high byte: -32768 gives 0, 0 gives
        // 128 and 32767 gives 255.
        case WavSampleFormat::Unsigned8:
            return WriteConverted(wave, writer, 1, [](int16 s, uint8* out) {
                *out = static_cast<uint8>((static_cast<int32>(s) + 32768) >> 8);
            });
        case WavSampleFormat::Float32:
            return WriteConverted(wave, writer, 4, [](int16 s, uint8* out) {
                // Dividing by 32768 maps -32768 to exactly -1.0 and keeps 32767 just below 1.0.
                const float f = static_cast<float>(s) * (1.0f / 32768.0f);
                std::memcpy(out, &f, sizeof(f));
            });
        default:
            // The frames already lie in memory as interleaved 16-bit samples, so they are written
            // in one piece.
            return WriteAll(writer, wave.data(), static_cast<uint32>(dataSize));
        }
    }
}
