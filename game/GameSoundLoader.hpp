#pragma once
// The game's sound effects as engine sound assets that load from the game's archive.

#include <vector>

#include "engine/runtime/assets/SoundAsset.hpp"

namespace zarn
{
    // A sound asset (no preloading, not 3-D) whose loader is GameSoundLoader bound to the
    // archive, the member and the loop points.
    SoundAssetData MakeGameSoundAsset(const String& archivePath, const String& memberPath, const LoopPoints& loop,
                                      const std::vector<String>& tags);

    // Opens the archive anew, makes the member's sound (up to twice the speed) and stores it in
    // the asset; true when that is not the null sound.
    bool GameSoundLoader(SoundAssetData& asset, const String& archivePath, const String& memberPath,
                         const LoopPoints& loop, bool enable3D);
}
