#pragma once
// Writing MP3, AAC and WMA through Media Foundation's transcoding pipeline: a 16-bit WAV file
// made for the purpose is opened as a media source and a media session runs the transcode
// topology into the destination. Everything goes through the entry-point table, so a table of
// stand-ins can drive it.

#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/audio/mf/MFFunctionTable.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class Wave;

    // Bytes per second of the AAC rows (96, 128, 160 and 192 kbit/s); 0 outside 0..3.
    uint32 AacAverageBytesPerSecond(int32 row);

    // Bytes per second of the MP3 bit-rate rows (32 to 320 kbit/s); 0 outside 0..13.
    uint32 Mp3AverageBytesPerSecond(int32 row);

    // How long the session of a transcode of the wave may run: a minute and the wave's length.
    uint32 TranscodeTimeLimitMilliseconds(const Wave& wave);

    // The wave through a temporary WAV file into path. The encoder writes the part file beside
    // path (PartFilePath), which replaces path only when the transcode succeeded: a failed save
    // keeps the old file. The WAV file, the empty one reserved for its name and the part file
    // are gone afterwards. False on every failure, which is logged. The session may run for
    // timeLimitMilliseconds (by default TranscodeTimeLimitMilliseconds of the wave).
    bool EncodeThroughTranscoder(const MFFunctionTable& functions, const String& path, const Wave& wave,
                                 AudioFormat format, int32 aacIndex, int32 mp3Index);
    bool EncodeThroughTranscoder(const MFFunctionTable& functions, const String& path, const Wave& wave,
                                 AudioFormat format, int32 aacIndex, int32 mp3Index, uint32 timeLimitMilliseconds);

    // One transcode from a WAV file. Whatever happens, a started session is closed and the
    // session and the source are shut down before they are released. A session that has not
    // closed within the time limit is given up (logged).
    bool TranscodeFile(const MFFunctionTable& functions, const String& sourcePath, const String& destination,
                       AudioFormat format, int32 aacIndex, int32 mp3Index, uint32 timeLimitMilliseconds);
}
