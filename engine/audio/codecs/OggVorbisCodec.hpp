#pragma once
// Ogg Vorbis reading (vorbisfile over an engine reader) and writing (stereo,
// variable bit rate, with an optional loop range recorded in the comments).

#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Wave;

    // Written as the comments "LOOPSTART" and "LOOPLENGTH" (frames, decimal).
    struct VorbisLoopRange
    {
        uint32 start = 0;
        uint32 length = 0;
    };

    // Decodes every link of the stream at the reader's position into one wave at the
    // first link's rate. Failures are logged and give an empty wave. The total length the
    // stream claims sets aside at most 16 frames per byte of stream; a longer stream
    // grows the wave as it decodes.
    Wave DecodeOggVorbis(IReader& reader);

    // Encodes the wave as stereo at its rate; quality 0..100 (0 is the library's
    // lowest, −0.1). False when the writer is closed, the loop range lies outside the
    // wave, the encoder rejects the set-up, or a page is not written whole.
    bool EncodeOggVorbis(const Wave& wave, IWriter& writer, int32 quality, const Optional<VorbisLoopRange>& loop);
}
