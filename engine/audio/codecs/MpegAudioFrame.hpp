#pragma once
// MPEG audio frame headers as the format detection and the MP3 component read them: the
// version, layer, rate and length a 4-byte header gives.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    struct MpegFrameHeader
    {
        // The bits that stay the same from frame to frame: version, layer and rate index.
        uint8 constantBits = 0;
        // 0 for a free-format frame, whose length only the next header tells.
        uint32 frameBytes = 0;
        // Samples per second.
        uint32 rate = 0;
        bool layerThree = false;
        bool mpeg1 = false;
    };

    // The header at p (4 bytes): MPEG-1, 2 or 2.5, Layer I, II or III, a bitrate from its
    // table or free format (index 0), a sampling rate from its table; reserved codes are not taken.
    bool ReadMpegFrameHeader(const uint8* p, MpegFrameHeader& header);
}
