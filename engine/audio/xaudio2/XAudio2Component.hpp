#pragma once
// What the XAudio2 back ends share: the sounds by id with their records, the
// update thread that steps every sound's fades, 3-D calculation through
// X3DAudio and every id operation. A back end brings the engine, the mastering
// voice and the voice platform, then calls finishStart.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "engine/audio/xaudio2/IZarnetSound.hpp"
#include "engine/audio/xaudio2/X3DAudio.hpp"
#include "engine/foundation/HandleManager.hpp"

struct IXAudio2Voice;

namespace zarn
{
    class IVoicePlatform;
    class SoundData28;
    namespace x3daudio
    {
        struct DSPSettings;
    }

    class XAudio2Component : public IZarnetSound
    {
    public:
        ~XAudio2Component() override;

        // Start-up on another voice platform (tests): the null sound and, when asked, the
        // update thread, with no XAudio2 engine; calculate stands in for X3DAudioCalculate (may be null).
        bool initWithPlatform(IVoicePlatform* platform, bool runUpdateThread,
                              x3daudio::CalculateFunction calculate = nullptr, uint32 channelMask = 0x3);

        void setMasterVolume(double volume) override;
        double getMasterVolume() override;
        uint32 create(Wave&& wave, const LoopPoints& loopPoints, double maxSpeed, bool enable3D) override;
        void release(uint32 id) override;
        bool play(uint32 id, const Duration& fade) override;
        void pause(uint32 id, const Duration& fade) override;
        void stop(uint32 id, const Duration& fade) override;
        bool isPlaying(uint32 id) override;
        bool isPaused(uint32 id) override;
        uint64 samplesPlayed(uint32 id) override;
        uint32 posSample(uint32 id) override;
        const Wave& getWave(uint32 id) override;
        bool isLoop(uint32 id) override;
        LoopRange getLoopPoints(uint32 id) override;
        void setLoop(uint32 id, bool loop, int64 begin, int64 end) override;
        void setPosSample(uint32 id, uint64 position) override;
        void setVolumeLR(uint32 id, const StereoVolume& volume) override;
        StereoVolume getVolumeLR(uint32 id) override;
        void setSpeed(uint32 id, double speed) override;
        double getSpeed(uint32 id) override;
        SpeedRange getSpeedRange(uint32 id) override;
        // Ignored for a 3-D sound: its voice plays mono float frames the stretcher cannot read.
        void setTempo(uint32 id, double tempo) override;
        double getTempo(uint32 id) override;
        void setPitchSemitones(uint32 id, double pitch) override;
        double getPitchSemitones(uint32 id) override;
        bool playOneShot3D(uint32 id, const SoundEmitter& emitter, const SoundListener& listener) override;
        bool playOneShot(uint32 id, const StereoVolume& volume, double speed) override;
        void pauseAllShots(uint32 id) override;
        void resumeAllShots(uint32 id) override;
        void stopAllShots(uint32 id) override;
        bool apply3D(uint32 id, const SoundEmitter& emitter, const SoundListener& listener) override;
        bool enabled3D(uint32 id) override;
        bool getSamples(uint32 id, uint32 start, WaveSample* destination, uint32 count) override;
        bool update() override;

        // The record behind id, for tests; empty when there is none.
        std::shared_ptr<SoundData28> record(uint32 id);

        // Whether frames [start, start + count) lie inside a wave of length frames (computed in 64 bits).
        static bool SampleRangeInside(uint32 start, uint32 count, uint32 length) noexcept;

    protected:
        // idleQueueFraction: a feeding pass asked for no bytes feeds nothing while more than
        // this fraction of the 1/30 s target is queued.
        explicit XAudio2Component(double idleQueueFraction);

        // The null sound and the update thread, once a platform is there.
        bool finishStart(bool runUpdateThread);
        // Ends the update thread and drops every sound with its voices; the back end's
        // destructor calls it before it releases the engine.
        void stopAndClear();
        // The master volume reaching the mastering voice, when there is one.
        virtual void setMasteringVolume(float volume) = 0;

        x3daudio::CalculateFunction m_x3dCalculate = nullptr;
        x3daudio::Handle m_x3dInstance{};
        // The speaker mask the 3-D calculation spreads over (destination channels = bits set).
        uint32 m_channelMask = 0;
        // The destination the 3-D output matrices are set towards (null: the voice's only one).
        IXAudio2Voice* m_outputVoice = nullptr;
        // The voices the records make: the back end's, or a test's.
        IVoicePlatform* m_platform = nullptr;

    private:
        // The settings a 3-D sound's voice takes, with the arrays they point into (not copyable:
        // a copy would point into this one's arrays).
        struct Settings3D
        {
            Settings3D() = default;
            Settings3D(const Settings3D&) = delete;
            Settings3D& operator=(const Settings3D&) = delete;

            float matrix[32]{};
            float delays[32]{};
            x3daudio::DSPSettings dsp{};
        };

        // Runs X3DAudioCalculate for the emitter heard by the listener into out; false when the
        // sound is not 3-D, X3DAudio is missing or the speaker mask names no channel.
        bool prepare3D(const SoundData28& data, const SoundEmitter& emitter, const SoundListener& listener,
                       Settings3D& out);
        // Runs operation on the record behind id with m_mutex held throughout; fallback, as what
        // operation returns, when id names no sound.
        template <class Operation, class Fallback>
        std::invoke_result_t<Operation, SoundData28&> withRecord(uint32 id, const Fallback& fallback,
                                                                 Operation operation);
        // The same for an operation that returns nothing.
        template <class Operation>
        void withRecord(uint32 id, Operation operation);
        void updateThread();

        // Guarded by m_mutex.
        HandleManager<SoundData28> m_sounds;
        const double m_idleQueueFraction;
        std::atomic<double> m_masterVolume{ 1.0 };
        std::mutex m_mutex;
        std::thread m_thread;
        // Cleared once, by stopAndClear; read by every update pass.
        std::atomic<bool> m_keepRunning{ true };
    };
}
