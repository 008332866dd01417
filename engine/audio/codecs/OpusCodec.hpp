#pragma once
// Ogg Opus (RFC 7845) reading through opusfile and writing over libogg and
// the Opus encoder.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Wave;

    // Decodes every link of the stream at the reader's position into one wave at
    // 48 000 Hz. Failures are logged and give an empty wave, also when the decoder
    // reports a hole or a damaged packet after some audio.
    Wave DecodeOpus(IReader& reader);

    // The rate the writer codes a wave of the given rate at: 48 000 above 24 000 Hz,
    // 24 000 above 16 000 Hz, otherwise 16 000 (lower rates are raised to it, since the
    // writer's 960-sample frames are not a frame length the codec takes below it).
    uint32 OpusCodingRate(uint32 samplingRate) noexcept;

    // Encodes the wave as stereo at bitrateKbps (clamped to 6..256) after converting it
    // to its coding rate. False when the writer is closed, the encoder cannot be set up
    // or fails on a frame, memory runs out, or a page is not written whole.
    bool EncodeOpus(const Wave& wave, IWriter& writer, int32 bitrateKbps);
}
