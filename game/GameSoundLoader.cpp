// The game's sound effects as sound assets.
#include "game/GameSoundLoader.hpp"

#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/FileArchive.hpp"

namespace zarn
{
    bool GameSoundLoader(SoundAssetData& asset, const String& archivePath, const String& memberPath,
                         const LoopPoints& loop, bool enable3D)
    {
        // Both objects end with this call, so the sound has to be built from the reader before the
        // return.
        const FileArchive archive(archivePath);
        ArchivedFileReader reader = archive.load(memberPath);
        asset.sound = Sound(reader, loop, enable3D ? SoundKind::Positional : SoundKind::Plain, 2.0);
        return !asset.sound.isEmpty();
    }

    SoundAssetData MakeGameSoundAsset(const String& archivePath, const String& memberPath, const LoopPoints& loop,
                                      const std::vector<String>& tags)
    {
        SoundAssetData data;
        data.assetParameter.tags = tags;
        data.assetParameter.flags = 0;
        data.enable3D = false;
        // The lambda keeps its own copies of the paths and loop points, so it can run after the
        // caller's references are gone. The asset to fill arrives as its argument, and false
        // matches enable3D above.
        data.loader = [archivePath, memberPath, loop](SoundAssetData& asset) {
            return GameSoundLoader(asset, archivePath, memberPath, loop, false);
        };
        return data;
    }
}
