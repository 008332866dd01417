#pragma once
// The MP3 decoder component (registry slot 12).

#include "engine/audio/Wave.hpp"

namespace zarn
{
    class IReader;

    class IZarnetMP3
    {
    public:
        virtual ~IZarnetMP3() = default;

        // Loads the decoder library; the system does not act on the result.
        virtual bool init() = 0;

        // True once init() found the library complete and working.
        virtual bool isAvailable() const = 0;

        // The whole stream as a wave; an empty wave (no frames, 44,100 Hz) on any failure.
        virtual Wave decode(IReader& reader) = 0;
    };
}
