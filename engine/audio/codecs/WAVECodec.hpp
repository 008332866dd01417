#pragma once
// The engine's RIFF WAVE and RF64 reader (PCM 8, 16 and 24 bits, 32-bit float,
// A-law and µ-law, and the same in WAVE_FORMAT_EXTENSIBLE with 32-bit PCM; mono
// or stereo) and writer (stereo PCM 8 or 16 bits, or stereo 32-bit float).

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Wave;

    enum class WavSampleFormat : uint32
    {
        // (s + 32768) >> 8 as an unsigned byte.
        Unsigned8 = 0,
        // The frames as they are stored.
        Signed16 = 1,
        // s × 2^-15 as a 32-bit float.
        Float32 = 2,
    };

    // Decodes a RIFF WAVE stream from the reader's position. Failures are logged and
    // give an empty wave. The wave never holds more frames than the bytes after the
    // "data" chunk header can fill, whatever size the chunk declares. A rate outside the
    // wave's limits is converted to the nearest limit (from a quarter of the lowest to four
    // times the highest; beyond that the stream is refused).
    Wave DecodeWAVE(IReader& reader);

    // Writes a 44-byte header and the frames as stereo at the writer's position. False
    // for a wave without frames, a closed writer, a wave too long for a RIFF file, or a
    // write the writer did not take whole.
    bool EncodeWAVE(const Wave& wave, IWriter& writer, WavSampleFormat format);
}
