// The Sound facade: one call on the registry's sound component per method.
#include "engine/audio/xaudio2/Sound.hpp"

#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/IZarnetProfiler.hpp"

namespace zarn
{
    // Only preset 1 has an effect, turning looping on; other values leave the members at their
    // defaults.
    LoopPoints::LoopPoints(int32 preset)
    {
        if (preset == 1)
        {
            loop = true;
        }
    }

    namespace
    {
        // Handles can outlive the registry (statics) or the sound component (teardown); then
        // they make, play and report nothing.
        IZarnetSound* Component()
        {
            // The engine pointer is tested before its sound slot is read, so callers need just one
            // null check on the result.
            return g_engine ? g_engine->sound : nullptr;
        }

        // What getWave answers without a sound component.
        const Wave& NoWave()
        {
            // A function-local static is built on first use and outlives the call, so a reference
            // to it can be returned.
            static const Wave wave;
            return wave;
        }
    }

    // Even the null sound gets a handle object, because id() and isEmpty() dereference m_handle
    // without a check.
    Sound::Sound() : m_handle(MakeHandle<Handle>(0)) {}

    Sound::Sound(IReader& reader, const LoopPoints& loopPoints, SoundKind kind, double maxSpeed)
    {
        adopt(DecodeWaveFromReader(reader, AudioFormat::Unspecified), loopPoints, kind, maxSpeed);
    }

    Sound::Sound(const String& path, const LoopPoints& loopPoints, SoundKind kind, double maxSpeed)
    {
        adopt(Wave::Load(path), loopPoints, kind, maxSpeed);
    }

    // Shared end of the decoding constructors. It must assign m_handle on every path, since those
    // constructors leave it unset until here.
    void Sound::adopt(Wave&& wave, const LoopPoints& loopPoints, SoundKind kind, double maxSpeed)
    {
        IZarnetSound* sounds = Component();
        // The wave is moved only when a component exists; otherwise the id is 0 and the result is
        // a null sound.
        const uint32 id = sounds ? sounds->create(std::move(wave), loopPoints, maxSpeed, kind == SoundKind::Positional) : 0;
        m_handle = MakeHandle<Handle>(id);
        // The creation is reported whatever id came back, so a null sound made here counts as
        // well.
        if (IZarnetProfiler* profiler = g_engine ? g_engine->profiler : nullptr)
        {
            profiler->reportAssetCreation();
        }
    }

    void Sound::release()
    {
        // Only this object's share is replaced. Other copies keep the old id, which goes back once
        // the last of them lets go.
        m_handle = MakeHandle<Handle>(0);
    }

    void Sound::SetMasterVolume(double volume)
    {
        if (IZarnetSound* sounds = Component())
        {
            sounds->setMasterVolume(volume);
        }
    }

    double Sound::GetMasterVolume()
    {
        IZarnetSound* sounds = Component();
        return sounds ? sounds->getMasterVolume() : 0.0;
    }

    // The method is const because playback state lives in the component, not in the handle. Copies
    // share one id, so each of them acts on the same playback.
    void Sound::play(const Duration& fade) const
    {
        if (IZarnetSound* sounds = Component())
        {
            sounds->play(id(), fade);
        }
    }

    void Sound::stop(const Duration& fade) const
    {
        if (IZarnetSound* sounds = Component())
        {
            sounds->stop(id(), fade);
        }
    }

    bool Sound::isPlaying() const
    {
        IZarnetSound* sounds = Component();
        return sounds && sounds->isPlaying(id());
    }

    uint64 Sound::posSample() const
    {
        IZarnetSound* sounds = Component();
        return sounds ? sounds->posSample(id()) : 0;
    }

    // Returns a reference, not a copy; without a component it refers to the shared static wave.
    const Wave& Sound::getWave() const
    {
        IZarnetSound* sounds = Component();
        return sounds ? sounds->getWave(id()) : NoWave();
    }

    double Sound::lengthSec() const
    {
        const Wave& wave = getWave();
        // Frames divided by frames per second: 22050 frames at 44100 Hz give 0.5.
        return static_cast<double>(wave.size()) / wave.samplingRate();
    }

    bool Sound::isLoop() const
    {
        IZarnetSound* sounds = Component();
        return sounds && sounds->isLoop(id());
    }

    uint64 Sound::loopBeginSample() const
    {
        IZarnetSound* sounds = Component();
        return sounds ? static_cast<uint64>(sounds->getLoopPoints(id()).begin) : 0;
    }

    uint64 Sound::loopEndSample() const
    {
        IZarnetSound* sounds = Component();
        return sounds ? static_cast<uint64>(sounds->getLoopPoints(id()).end) : 0;
    }

    // Normalizes the range before handing it on: no loop means 0 to 0, and an end of 0 means the
    // end of the wave.
    void Sound::setLoop(bool loop, uint64 begin, uint64 end) const
    {
        if (!loop)
        {
            begin = 0;
            end = 0;
        }
        else if (isEmpty())
        {
            // The null sound ignores the caller's points and loops over its whole wave.
            begin = 0;
            end = getWave().size();
        }
        else if (end == 0)
        {
            // With 44100 frames, setLoop(true, 1000) loops from 1000 to 44100.
            end = getWave().size();
        }
        if (IZarnetSound* sounds = Component())
        {
            sounds->setLoop(id(), loop, static_cast<int64>(begin), static_cast<int64>(end));
        }
    }

    void Sound::setLoopBySec(bool loop, const double& beginSec, const double& endSec) const
    {
        const double rate = getWave().samplingRate();
        // Fractions of a frame are cut off: 1.5 s at 44100 Hz is frame 66150. Going through int64
        // keeps a negative time well defined, and the cast back in setLoop restores its sign. An
        // end of 0 s still means the end of the wave.
        setLoop(loop, static_cast<uint64>(static_cast<int64>(rate * beginSec)),
                static_cast<uint64>(static_cast<int64>(rate * endSec)));
    }

    void Sound::setPosSample(uint64 position) const
    {
        if (IZarnetSound* sounds = Component())
        {
            sounds->setPosSample(id(), position);
        }
    }

    void Sound::setVolume(double volume) const
    {
        setVolumeLR(volume, volume);
    }

    void Sound::setVolumeLR(double left, double right) const
    {
        if (IZarnetSound* sounds = Component())
        {
            sounds->setVolumeLR(id(), StereoVolume{ left, right });
        }
    }

    double Sound::getVolumeLeft() const
    {
        IZarnetSound* sounds = Component();
        // Both channels are fetched as a pair and one is picked; getVolumeRight does the same.
        return sounds ? sounds->getVolumeLR(id()).left : 0.0;
    }

    double Sound::getVolumeRight() const
    {
        IZarnetSound* sounds = Component();
        return sounds ? sounds->getVolumeLR(id()).right : 0.0;
    }

    void Sound::setSpeed(double speed) const
    {
        if (IZarnetSound* sounds = Component())
        {
            sounds->setSpeed(id(), speed);
        }
    }

    double Sound::getSpeed() const
    {
        IZarnetSound* sounds = Component();
        return sounds ? sounds->getSpeed(id()) : 0.0;
    }

    void Sound::playOneShot(double volume) const
    {
        if (IZarnetSound* sounds = Component())
        {
            // The shot carries its own volume on both channels and a fixed speed of 1.0, not the
            // values given to setVolume or setSpeed.
            sounds->playOneShot(id(), StereoVolume{ volume, volume }, 1.0);
        }
    }
}
