#pragma once
// The sound component on XAudio2 2.7, for systems without XAudio2 2.8. Not
// built yet: it starts and does nothing else; every sound is the null id.

#include "engine/audio/Wave.hpp"
#include "engine/audio/xaudio2/IZarnetSound.hpp"

namespace zarn
{
    class CXAudio27 final : public IZarnetSound
    {
    public:
        bool init() override { return true; }
        void setMasterVolume(double volume) override { m_masterVolume = volume < 0.0 ? 0.0 : (volume > 1.0 ? 1.0 : volume); }
        double getMasterVolume() override { return m_masterVolume; }
        uint32 create(Wave&&, const LoopPoints&, double, bool) override { return 0; }
        void release(uint32) override {}
        bool play(uint32, const Duration&) override { return false; }
        void pause(uint32, const Duration&) override {}
        void stop(uint32, const Duration&) override {}
        bool isPlaying(uint32) override { return false; }
        bool isPaused(uint32) override { return false; }
        uint64 samplesPlayed(uint32) override { return 0; }
        uint32 posSample(uint32) override { return 0; }
        const Wave& getWave(uint32) override { return m_empty; }
        bool isLoop(uint32) override { return false; }
        LoopRange getLoopPoints(uint32) override { return {}; }
        void setLoop(uint32, bool, int64, int64) override {}
        void setPosSample(uint32, uint64) override {}
        void setVolumeLR(uint32, const StereoVolume&) override {}
        StereoVolume getVolumeLR(uint32) override { return {}; }
        void setSpeed(uint32, double) override {}
        double getSpeed(uint32) override { return 1.0; }
        SpeedRange getSpeedRange(uint32) override { return {}; }
        void setTempo(uint32, double) override {}
        double getTempo(uint32) override { return 1.0; }
        void setPitchSemitones(uint32, double) override {}
        double getPitchSemitones(uint32) override { return 0.0; }
        bool playOneShot3D(uint32, const SoundEmitter&, const SoundListener&) override { return false; }
        bool playOneShot(uint32, const StereoVolume&, double) override { return false; }
        void pauseAllShots(uint32) override {}
        void resumeAllShots(uint32) override {}
        void stopAllShots(uint32) override {}
        bool apply3D(uint32, const SoundEmitter&, const SoundListener&) override { return false; }
        bool enabled3D(uint32) override { return false; }
        bool getSamples(uint32, uint32, WaveSample*, uint32) override { return false; }
        bool update() override { return false; }

    private:
        double m_masterVolume = 1.0;
        Wave m_empty;
    };
}
