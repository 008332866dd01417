// The run's background music and its sound effects, registered by name.
#include "game/Game.hpp"

#include "engine/runtime/assets/SoundAsset.hpp"
#include "game/GameSoundLoader.hpp"

namespace zarn::game
{
    namespace
    {
        // Holds bare pointers, which suffices because the table below points at string literals
        // that last as long as the program.
        struct SoundEffect
        {
            const wchar_t* name;
            const wchar_t* path;
            double volume;
        };

        // The names are the keys the scenes and the routine pass to PlaySoundEffect; a renamed
        // entry has to be renamed there too. Volumes are set per file: the radio's scene plays
        // seRadio1 at 0.1 and, three timer ticks later, seRadio at 0.2.
        constexpr SoundEffect SoundEffects[] = {
            { L"seDiary", L"Assets/sound/se_old_pack00/paper01.wav", 1.0 },
            { L"seChoseMenu", L"Assets/sound/freeSound/game01/game01/button01b.mp3", 0.3 },
            { L"seTrashcan", L"Assets/sound/se_old_pack00/puu40.wav", 0.4 },
            { L"seShelf", L"Assets/sound/se_old_pack00/drag01.wav", 1.0 },
            { L"seRadio", L"Assets/sound/se_old_pack00/crash14.wav", 0.2 },
            { L"seRadio1", L"Assets/sound/original/SE/gatyan2.wav", 0.1 },
            { L"seCloset", L"Assets/sound/original/SE/osiire.wav", 0.3 },
            { L"seGetTips", L"Assets/sound/pocketsound/soundlogo38.mp3", 0.5 },
            { L"seChose", L"Assets/sound/freeSound/game01/game01/button03b.mp3", 0.2 },
            { L"seNeighbor", L"Assets/sound/pocketsound/cancel7.mp3", 0.7 },
        };
    }

    std::unique_ptr<Music> MakeMusic(const FileArchive& archive)
    {
        const String folder = L"Assets/sound/original/original/";
        // The sounds are matched to the members of Music by position, so their order here has to
        // follow the declaration.
        auto music = std::make_unique<Music>(Music{
            GameSound(archive, folder + L"tsuki.mp3", 0.4),
            GameSound(archive, folder + L"oyasumi.mp3", 0.45),
            GameSound(archive, folder + L"hollowpane.mp3", 0.2),
            GameSound(archive, folder + L"kaze.wav", 0.35),
            GameSound(archive, folder + L"estate.mp3", 0.45),
            GameSound(archive, folder + L"r.mp3", 0.45),
        });
        // Pointers, so that loopWhole acts on the members themselves and not on copies. One of the
        // six sounds is left out and gets no loop here.
        for (GameSound* looped : { &music->title, &music->room, &music->badEnd, &music->wind, &music->tips })
            looped->loopWhole();
        return music;
    }

    void RegisterSoundEffects()
    {
        for (const SoundEffect& effect : SoundEffects)
        {
            SoundAsset::Register(effect.name, MakeGameSoundAsset(ArchivePath, effect.path, LoopPoints{}, {}));
            // Looks the asset up by the name registered just above, so the order matters. With the
            // volume set once here, the callers need only the name.
            SoundAsset(effect.name).setVolume(effect.volume);
        }
    }
}
