// Sound assets: the built-in load, release and hot reload, and the facades over the registry.
#include "engine/runtime/assets/SoundAsset.hpp"

#include "engine/foundation/FileSystem.hpp"

namespace zarn
{
    namespace
    {
        // Backs the registry's records for sounds. Registration copies the caller's description
        // into a heap record and offers it to the registry. Constructing a SoundAsset asks the
        // registry for that name, which loads the record on first use, and then assigns the
        // record's sound to itself. Each hook, when set, replaces its built-in step entirely. The
        // built-in update works only on a sound that is already loaded and replaces it when its
        // watched file is modified.
        const String SoundGroup = L"Sound";

        // What a reload carries over from the sound it replaces.
        struct PlayingState
        {
            bool loop;
            uint64 loopBegin;
            uint64 loopEnd;
            double left;
            double right;
            double speed;
            bool playing;
            uint64 position;
        };

        PlayingState ReadState(const Sound& sound)
        {
            return PlayingState{ sound.isLoop(), sound.loopBeginSample(), sound.loopEndSample(),
                                 sound.getVolumeLeft(), sound.getVolumeRight(), sound.getSpeed(),
                                 sound.isPlaying(), sound.posSample() };
        }

        void RestoreState(const Sound& sound, const PlayingState& state)
        {
            sound.setLoop(state.loop, state.loopBegin, state.loopEnd);
            sound.setVolumeLR(state.left, state.right);
            sound.setSpeed(state.speed);
            // Set before play(), so that a playing sound goes on from its old sample; one that was
            // stopped at sample 48000 stays stopped there.
            sound.setPosSample(state.position);
            if (state.playing)
                sound.play(Duration(0.0));
        }
    }

    bool SoundAssetData::preload()
    {
        // Tested before the loader, so a custom loader runs only while the sound is empty.
        if (!sound.isEmpty())
            return true;
        if (loader)
            return loader(*this);
        if (!FileSystem::Exists(path))
            return false;
        sound = Sound(path, loop, enable3D, maxSpeed);
        // Files embedded in the executable never change.
        if (!sound.isEmpty() && !FileSystem::IsResource(path))
            monitor.monitor(path);
        return !sound.isEmpty();
    }

    bool SoundAssetData::release()
    {
        if (releaser)
            return releaser(*this);
        sound.release();
        return true;
    }

    bool SoundAssetData::update()
    {
        if (!(assetParameter.flags & AssetParameter::ReloadOnChange))
            return true;
        // The flag test above comes first, so even a custom updater runs only with ReloadOnChange
        // set.
        if (updater)
            return updater(*this);
        if (sound.isEmpty() || path.empty())
            return true;
        // Removals and other changes are taken and dropped; the watch stays.
        if (monitor.hasChanged() && monitor.retrieveAction() == FileChange::Modified)
        {
            // Read before the assignment below, which replaces the sound these values come from.
            const PlayingState state = ReadState(sound);
            sound = Sound(path, loop, enable3D, maxSpeed);
            if (!sound.isEmpty())
                RestoreState(sound, state);
            monitor.monitor(path);
        }
        return !sound.isEmpty();
    }

    SoundAsset::SoundAsset(const String& name)
    {
        IZarnetAsset* assets = g_engine ? g_engine->asset : nullptr;
        if (!assets)
            return;
        // The cast gives null for a null result and also for a record of another type; the Sound
        // base then keeps its default state.
        if (auto* data = dynamic_cast<SoundAssetData*>(assets->get(SoundGroup, name)))
            Sound::operator=(data->sound);
    }

    bool SoundAsset::Register(const String& name, const SoundAssetData& data)
    {
        std::unique_ptr<IAsset> record = std::make_unique<SoundAssetData>(data);
        const bool preload = (data.assetParameter.flags & AssetParameter::PreloadOnRegister) != 0;
        // A refused record stays in `record` and goes with it.
        return GetAsset()->registerAsset(SoundGroup, name, record, preload);
    }
}
