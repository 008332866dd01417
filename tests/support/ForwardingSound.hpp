/*
 * Relays the sound interface to one inner component and keeps no voices, volumes or positions of
 * its own. The ids handed out by create are inner's, so they can be used on either object. The
 * per-frame or periodic work behind update happens only in inner, so an override of it must still
 * pass the call on for inner to receive it. Results, including failure values, return to the
 * caller as they are.
 */
#pragma once
// A sound component that hands every call on to another one: the tests' observers derive from it
// and override only what they watch.

#include <utility>

#include "engine/audio/Wave.hpp"
#include "engine/audio/xaudio2/IZarnetSound.hpp"

namespace zarn::test
{
    class ForwardingSound : public IZarnetSound
    {
    public:
        // The pointer is borrowed and not checked, so inner must be non-null and live longer than
        // this object.
        explicit ForwardingSound(IZarnetSound* inner) : m_inner(inner) {}
        ForwardingSound(const ForwardingSound&) = delete;
        ForwardingSound& operator=(const ForwardingSound&) = delete;

        bool init() override { return m_inner->init(); }
        void setMasterVolume(double volume) override { m_inner->setMasterVolume(volume); }
        double getMasterVolume() override { return m_inner->getMasterVolume(); }
        // An observer that wants to look at the wave must do so before the call is passed on,
        // because inner may take its contents.
        uint32 create(Wave&& wave, const LoopPoints& loopPoints, double maxSpeed, bool enable3D) override
        {
            // A named rvalue reference is itself an lvalue, so without std::move the argument
            // would not bind to inner's Wave&& parameter. The cast moves nothing by itself, and no
            // intermediate Wave is made.
            return m_inner->create(std::move(wave), loopPoints, maxSpeed, enable3D);
        }
        void release(uint32 id) override { m_inner->release(id); }
        bool play(uint32 id, const Duration& fade) override { return m_inner->play(id, fade); }
        void pause(uint32 id, const Duration& fade) override { m_inner->pause(id, fade); }
        void stop(uint32 id, const Duration& fade) override { m_inner->stop(id, fade); }
        bool isPlaying(uint32 id) override { return m_inner->isPlaying(id); }
        bool isPaused(uint32 id) override { return m_inner->isPaused(id); }
        uint64 samplesPlayed(uint32 id) override { return m_inner->samplesPlayed(id); }
        uint32 posSample(uint32 id) override { return m_inner->posSample(id); }
        // Returns a reference to the wave inner holds, so no samples are copied, and the reference
        // depends on inner keeping that wave.
        const Wave& getWave(uint32 id) override { return m_inner->getWave(id); }
        bool isLoop(uint32 id) override { return m_inner->isLoop(id); }
        LoopRange getLoopPoints(uint32 id) override { return m_inner->getLoopPoints(id); }
        void setLoop(uint32 id, bool loop, int64 begin, int64 end) override { m_inner->setLoop(id, loop, begin, end); }
        void setPosSample(uint32 id, uint64 position) override { m_inner->setPosSample(id, position); }
        void setVolumeLR(uint32 id, const StereoVolume& volume) override { m_inner->setVolumeLR(id, volume); }
        StereoVolume getVolumeLR(uint32 id) override { return m_inner->getVolumeLR(id); }
        void setSpeed(uint32 id, double speed) override { m_inner->setSpeed(id, speed); }
        double getSpeed(uint32 id) override { return m_inner->getSpeed(id); }
        SpeedRange getSpeedRange(uint32 id) override { return m_inner->getSpeedRange(id); }
        void setTempo(uint32 id, double tempo) override { m_inner->setTempo(id, tempo); }
        double getTempo(uint32 id) override { return m_inner->getTempo(id); }
        void setPitchSemitones(uint32 id, double pitch) override { m_inner->setPitchSemitones(id, pitch); }
        double getPitchSemitones(uint32 id) override { return m_inner->getPitchSemitones(id); }
        bool playOneShot3D(uint32 id, const SoundEmitter& emitter, const SoundListener& listener) override
        {
            return m_inner->playOneShot3D(id, emitter, listener);
        }
        // One-shots have entry points separate from play, and the 3D form is separate again. An
        // observer counting every start must override play, playOneShot and playOneShot3D.
        bool playOneShot(uint32 id, const StereoVolume& volume, double speed) override
        {
            return m_inner->playOneShot(id, volume, speed);
        }
        void pauseAllShots(uint32 id) override { m_inner->pauseAllShots(id); }
        void resumeAllShots(uint32 id) override { m_inner->resumeAllShots(id); }
        void stopAllShots(uint32 id) override { m_inner->stopAllShots(id); }
        bool apply3D(uint32 id, const SoundEmitter& emitter, const SoundListener& listener) override
        {
            return m_inner->apply3D(id, emitter, listener);
        }
        bool enabled3D(uint32 id) override { return m_inner->enabled3D(id); }
        // Inner writes straight into the caller's buffer, which must have room for count samples.
        // An observer can inspect them only after the inner call returns.
        bool getSamples(uint32 id, uint32 start, WaveSample* destination, uint32 count) override
        {
            return m_inner->getSamples(id, start, destination, count);
        }
        bool update() override { return m_inner->update(); }

    protected:
        IZarnetSound* m_inner;
    };
} // namespace zarn::test
