#pragma once
// The Media Foundation component (registry slot 11): decoding, tags, encoding and the shared
// entry-point table.

#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/audio/mf/MFFunctionTable.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;

    // A file's tags; absent numbers are 0 or empty.
    struct AudioMetadata
    {
        uint32 durationMs = 0;
        uint32 bitrate = 0;
        String title;
        String artist;
        String album;
        String albumArtist;
        Optional<uint32> year;
        Optional<uint32> trackNumber;
    };

    class IZarnetMF
    {
    public:
        // Shuts Media Foundation down when it was started and frees its libraries.
        virtual ~IZarnetMF() = default;

        // Loads the libraries, fetches the table and starts Media Foundation; false stops start-up.
        virtual bool init() = 0;

        // The tags of a file; no value when it cannot be read.
        virtual Optional<AudioMetadata> getMetadata(const String& path) = 0;

        // Whether the platform can write the format (MP3, AAC or WMA); remembered per format.
        virtual bool canEncode(AudioFormat format) = 0;

        // The stream or the file as 16-bit frames; an empty wave on any failure.
        virtual Wave decodeReader(IReader& reader) = 0;
        virtual Wave decodeFile(const String& path) = 0;

        // Writes the wave as MP3, AAC or WMA at path (aacIndex and mp3Index choose the bit rate).
        virtual bool encode(const String& path, const Wave& wave, AudioFormat format, int32 aacIndex, int32 mp3Index) = 0;

        // Copies the entry-point table; false for a null out.
        virtual bool functions(MFFunctionTable* out) = 0;
    };
}
