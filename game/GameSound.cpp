// Background music of the game.
#include "game/GameSound.hpp"

#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/runtime/system/System.hpp"

#include <algorithm>

namespace zarn
{
    namespace
    {
        Sound FromArchive(const FileArchive& archive, const String& path)
        {
            ArchivedFileReader reader = archive.load(path);
            return Sound(reader, LoopPoints{}, SoundKind::Plain, 2.0);
        }
    }

    // The Sound base is built from the archive first, so the body already has a sound to set the
    // volume on.
    GameSound::GameSound(const FileArchive& archive, const String& path, double volume)
        : Sound(FromArchive(archive, path)), baseVolume(std::max(0.0, volume))
    {
        setVolume(baseVolume);
    }

    bool GameSound::fadeIn(int32 n)
    {
        setVolume(0.0);
        play(Duration(0.0));
        int32 steps = 0;
        // Update runs before the step test, hence the one extra update. If it returns false the
        // volume stays at the step reached; n = 0 never divides and leaves it at 0.
        while (System::Update() && steps < n)
        {
            ++steps;
            setVolume(steps * baseVolume / n);
        }
        return true;
    }

    void GameSound::loopWhole() { setLoopBySec(true, 0.0, lengthSec() - 0.01); }
}
