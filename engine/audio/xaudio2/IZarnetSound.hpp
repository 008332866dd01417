#pragma once
// The sound component: every sound the engine plays, by 32-bit id (0 is the
// null sound, a short 440 Hz tone). Back ends: CXAudio28 (XAudio2 2.8) and
// CXAudio27 (XAudio2 2.7), chosen by the registry.

#include "engine/foundation/Duration.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class Wave;
    struct WaveSample;

    // The loop request given at creation. Both seconds present: they win over the samples.
    struct LoopPoints
    {
        uint64 beginSample = 0;
        uint64 endSample = 0;
        Optional<double> beginSec;
        Optional<double> endSec;
        bool loop = false;

        // Preset 0 (no loop) or preset 1 (loop the whole wave); other indices give preset 0.
        explicit LoopPoints(int32 preset = 0);

        LoopPoints(const LoopPoints& other) = default;
        LoopPoints& operator=(const LoopPoints& other) = default;
    };

    // Position and motion of a sound source, in the game's units.
    struct SoundEmitter
    {
        double positionX = 0.0, positionY = 0.0, positionZ = 0.0;
        double velocityX = 0.0, velocityY = 0.0, velocityZ = 0.0;
        double curveDistanceScaler = 1.0;
        double dopplerScaler = 1.0;
    };

    // Position and motion of the one who listens.
    struct SoundListener
    {
        double positionX = 0.0, positionY = 0.0, positionZ = 0.0;
        double velocityX = 0.0, velocityY = 0.0, velocityZ = 0.0;
    };

    // Left and right channel volumes, each 0..1.
    struct StereoVolume
    {
        double left = 1.0;
        double right = 1.0;
    };

    // A loop range in sample frames, [begin, end).
    struct LoopRange
    {
        int64 begin = 0;
        int64 end = 0;
    };

    // The frequency ratios a sound accepts.
    struct SpeedRange
    {
        double min = 1.0 / 1024.0;
        double max = 2.0;
    };

    class IZarnetSound
    {
    public:
        virtual ~IZarnetSound() = default;

        virtual bool init() = 0;
        virtual void setMasterVolume(double volume) = 0;
        virtual double getMasterVolume() = 0;
        virtual uint32 create(Wave&& wave, const LoopPoints& loopPoints, double maxSpeed, bool enable3D) = 0;
        virtual void release(uint32 id) = 0;
        // False when the request could not start the voice.
        virtual bool play(uint32 id, const Duration& fade) = 0;
        virtual void pause(uint32 id, const Duration& fade) = 0;
        virtual void stop(uint32 id, const Duration& fade) = 0;
        virtual bool isPlaying(uint32 id) = 0;
        virtual bool isPaused(uint32 id) = 0;
        virtual uint64 samplesPlayed(uint32 id) = 0;
        virtual uint32 posSample(uint32 id) = 0;
        // The wave as 16-bit stereo frames, also for a 3-D sound.
        virtual const Wave& getWave(uint32 id) = 0;
        virtual bool isLoop(uint32 id) = 0;
        virtual LoopRange getLoopPoints(uint32 id) = 0;
        virtual void setLoop(uint32 id, bool loop, int64 begin, int64 end) = 0;
        virtual void setPosSample(uint32 id, uint64 position) = 0;
        virtual void setVolumeLR(uint32 id, const StereoVolume& volume) = 0;
        virtual StereoVolume getVolumeLR(uint32 id) = 0;
        virtual void setSpeed(uint32 id, double speed) = 0;
        virtual double getSpeed(uint32 id) = 0;
        virtual SpeedRange getSpeedRange(uint32 id) = 0;
        virtual void setTempo(uint32 id, double tempo) = 0;
        virtual double getTempo(uint32 id) = 0;
        virtual void setPitchSemitones(uint32 id, double pitch) = 0;
        virtual double getPitchSemitones(uint32 id) = 0;
        virtual bool playOneShot3D(uint32 id, const SoundEmitter& emitter, const SoundListener& listener) = 0;
        virtual bool playOneShot(uint32 id, const StereoVolume& volume, double speed) = 0;
        virtual void pauseAllShots(uint32 id) = 0;
        virtual void resumeAllShots(uint32 id) = 0;
        virtual void stopAllShots(uint32 id) = 0;
        virtual bool apply3D(uint32 id, const SoundEmitter& emitter, const SoundListener& listener) = 0;
        virtual bool enabled3D(uint32 id) = 0;
        // count frames of the wave from start (16-bit stereo); false when they are not all inside.
        virtual bool getSamples(uint32 id, uint32 start, WaveSample* destination, uint32 count) = 0;
        // One pass of the update thread; false once the component is shutting down.
        virtual bool update() = 0;
    };
}
