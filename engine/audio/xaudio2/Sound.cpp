// The Sound facade: one call on the registry's sound component per method.
#include "engine/audio/xaudio2/Sound.hpp"

#include "engine/audio/AudioFormat.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/IZarnetProfiler.hpp"

namespace zarn
{
    LoopPoints::LoopPoints(int32 preset)
    {
        if (preset == 1)
        {
            loop = true;
        }
    }

    namespace
    {
        IZarnetSound& Component()
        {
            return *GetSound();
        }
    }

    Sound::Sound() : m_handle(MakeHandle<Handle>(0)) {}

    Sound::Sound(IReader& reader, const LoopPoints& loopPoints, SoundKind kind, double maxSpeed)
    {
        adopt(DecodeWaveFromReader(reader, AudioFormat::Unspecified), loopPoints, kind, maxSpeed);
    }

    Sound::Sound(const String& path, const LoopPoints& loopPoints, SoundKind kind, double maxSpeed)
    {
        adopt(Wave::Load(path), loopPoints, kind, maxSpeed);
    }

    void Sound::adopt(Wave&& wave, const LoopPoints& loopPoints, SoundKind kind, double maxSpeed)
    {
        const uint32 id = Component().create(std::move(wave), loopPoints, maxSpeed, kind == SoundKind::Positional);
        m_handle = MakeHandle<Handle>(id);
        if (IZarnetProfiler* profiler = GetProfiler())
        {
            profiler->reportAssetCreation();
        }
    }

    void Sound::release()
    {
        m_handle = MakeHandle<Handle>(0);
    }

    void Sound::SetMasterVolume(double volume)
    {
        Component().setMasterVolume(volume);
    }

    double Sound::GetMasterVolume()
    {
        return Component().getMasterVolume();
    }

    void Sound::play(const Duration& fade) const
    {
        Component().play(id(), fade);
    }

    void Sound::stop(const Duration& fade) const
    {
        Component().stop(id(), fade);
    }

    bool Sound::isPlaying() const
    {
        return Component().isPlaying(id());
    }

    uint64 Sound::posSample() const
    {
        return Component().posSample(id());
    }

    const Wave& Sound::getWave() const
    {
        return Component().getWave(id());
    }

    double Sound::lengthSec() const
    {
        const Wave& wave = getWave();
        return static_cast<double>(wave.size()) / wave.samplingRate();
    }

    bool Sound::isLoop() const
    {
        return Component().isLoop(id());
    }

    uint64 Sound::loopBeginSample() const
    {
        return static_cast<uint64>(Component().getLoopPoints(id()).begin);
    }

    uint64 Sound::loopEndSample() const
    {
        return static_cast<uint64>(Component().getLoopPoints(id()).end);
    }

    void Sound::setLoop(bool loop, uint64 begin, uint64 end) const
    {
        if (!loop)
        {
            begin = 0;
            end = 0;
        }
        else if (isEmpty())
        {
            begin = 0;
            end = getWave().size();
        }
        else if (end == 0)
        {
            end = getWave().size();
        }
        Component().setLoop(id(), loop, static_cast<int64>(begin), static_cast<int64>(end));
    }

    void Sound::setLoopBySec(bool loop, const double& beginSec, const double& endSec) const
    {
        const double rate = getWave().samplingRate();
        setLoop(loop, static_cast<uint64>(static_cast<int64>(rate * beginSec)),
                static_cast<uint64>(static_cast<int64>(rate * endSec)));
    }

    void Sound::setPosSample(uint64 position) const
    {
        Component().setPosSample(id(), position);
    }

    void Sound::setVolume(double volume) const
    {
        Component().setVolumeLR(id(), StereoVolume{ volume, volume });
    }

    void Sound::setVolumeLR(double left, double right) const
    {
        Component().setVolumeLR(id(), StereoVolume{ left, right });
    }

    double Sound::getVolumeLeft() const
    {
        return Component().getVolumeLR(id()).left;
    }

    double Sound::getVolumeRight() const
    {
        return Component().getVolumeLR(id()).right;
    }

    void Sound::setSpeed(double speed) const
    {
        Component().setSpeed(id(), speed);
    }

    double Sound::getSpeed() const
    {
        return Component().getSpeed(id());
    }

    void Sound::playOneShot(double volume) const
    {
        Component().playOneShot(id(), StereoVolume{ volume, volume }, 1.0);
    }
}
