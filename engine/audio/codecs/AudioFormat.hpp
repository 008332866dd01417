#pragma once
// The audio formats the engine knows, their recognition from a stream's first
// bytes or a file name, and the routing of loads and saves to the codecs.

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class Wave;

    enum class AudioFormat : uint32
    {
        Unspecified = 0,
        WAVE = 1,
        OggVorbis = 2,
        MP3 = 3,
        AAC = 4,
        WMA = 5,
        Opus = 6,
    };

    // "wav", "ogg", "opus", "mp3", "m4a", "wma" (compared lower-cased); anything else Unspecified.
    AudioFormat AudioFormatFromExtension(const String& path);

    // The format from the bytes at the reader's position (which does not move); the path
    // only serves the fall-back for MP3 and AAC data without a recognisable header.
    AudioFormat DetectAudioFormat(const IReader& reader, const String& path);

    // Decodes the stream at the reader's position; Unspecified detects the format from the
    // content. An empty wave on failure.
    Wave DecodeWaveFromReader(IReader& reader, AudioFormat format);

    // Writes the wave to path in format (WAV 16-bit, Ogg Vorbis quality 60, Opus 96 kbit/s).
    // True only when every byte reached the file.
    bool EncodeWave(const Wave& wave, AudioFormat format, const String& path);
}
