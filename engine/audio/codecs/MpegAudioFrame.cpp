// MPEG audio frame headers: the tables of ISO 11172-3 and 13818-3.

#include "engine/audio/codecs/MpegAudioFrame.hpp"

namespace zarn
{
    // Checks the sync bits and reserved codes of the four bytes at p, then works out rate and
    // frame length from tables; on false, header is left untouched.
    bool ReadMpegFrameHeader(const uint8* p, MpegFrameHeader& header)
    {
        if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
            return false;
        const int versionBits = (p[1] >> 3) & 3;   // 0: 2.5, 1: reserved, 2: 2, 3: 1
        const int layerBits = (p[1] >> 1) & 3;     // 1: Layer III, 2: Layer II, 3: Layer I
        const int bitrateIndex = p[2] >> 4;
        const int rateIndex = (p[2] >> 2) & 3;
        // These refusals also keep the table lookups below in bounds: bitrate index 15 and rate
        // index 3 lie one past their tables' ends.
        if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || (p[3] & 3) == 2)
            return false;
        static constexpr uint32 Kbps[5][15] = {
            {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // MPEG-1 Layer I
            {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // MPEG-1 Layer II
            {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},       // MPEG-1 Layer III
            {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // MPEG-2/2.5 Layer I
            {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},           // MPEG-2/2.5 Layer II, III
        };
        static constexpr uint32 Mpeg1Rates[3] = {44100, 48000, 32000};
        const bool mpeg1 = versionBits == 3;
        const int layer = 4 - layerBits;   // 1, 2 or 3
        // Halved for MPEG-2, quartered for 2.5: 44100 becomes 22050 or 11025.
        const uint32 rate = Mpeg1Rates[rateIndex] >> (mpeg1 ? 0 : versionBits == 2 ? 1 : 2);
        const uint32 bitrate = Kbps[mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4)][bitrateIndex] * 1000;
        const uint32 padding = (p[2] >> 1) & 1;
        // The fields occupy separate bits (1 to 4, and 5 to 6), so the XOR merely joins them;
        // bitrate and padding may vary between frames and stay out.
        header.constantBits = static_cast<uint8>((p[1] & 0x1E) ^ (rateIndex << 5));
        header.layerThree = layer == 3;
        header.mpeg1 = mpeg1;
        header.rate = rate;
        if (bitrate == 0)
            header.frameBytes = 0;
        else if (layer == 1)
            header.frameBytes = (12 * bitrate / rate + padding) * 4;
        else
            header.frameBytes = (layer == 3 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
        return true;
    }
}
