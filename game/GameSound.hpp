#pragma once
// Background music: a sound of the game's archive with a base volume, a blocking fade-in and a
// loop over the whole piece.

#include "engine/audio/xaudio2/Sound.hpp"
#include "engine/foundation/FileArchive.hpp"

namespace zarn
{
    class GameSound : public Sound
    {
    public:
        GameSound() = default;
        // The member of the archive, no loop points, not 3-D, up to twice the speed; its volume
        // is the base volume, never below 0.
        GameSound(const FileArchive& archive, const String& path, double volume);

        // Plays from volume 0 and raises it to the base volume over n frames of the engine
        // (n + 1 updates, nothing of the game drawn). Always true.
        bool fadeIn(int32 n);

        // Loops from the first sample to 10 ms before the end.
        void loopWhole();

        double baseVolume = 0.0;
    };
}
