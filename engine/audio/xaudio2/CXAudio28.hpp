#pragma once
// The sound component on XAudio2 2.8: the engine and mastering voice, the
// sounds by id, and the update thread that steps every sound's fades.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/audio/xaudio2/IZarnetSound.hpp"
#include "engine/audio/xaudio2/X3DAudio.hpp"
#include "engine/foundation/HandleManager.hpp"

struct IXAudio2;
struct IXAudio2MasteringVoice;
struct IUnknown;

namespace zarn
{
    class IVoicePlatform;
    class SoundData28;
    class XAudio2VoicePlatform;
    namespace x3daudio
    {
        struct DSPSettings;
    }

    class CXAudio28 final : public IZarnetSound
    {
    public:
        CXAudio28();
        ~CXAudio28() override;

        bool init() override;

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

    private:
        // The null sound and the update thread, once a platform is there.
        bool finishStart(bool runUpdateThread);
        // Fills listener, emitter and settings and runs X3DAudioCalculate; false without it.
        bool calculate3D(const SoundEmitter& emitter, const SoundListener& listener, x3daudio::DSPSettings& settings,
                         float* matrix, float* delays);
        void updateThread();

        // The module and its entry points, typed where they are called.
        void* m_module = nullptr;
        void* m_xaudio2Create = nullptr;
        void* m_createAudioReverb = nullptr;
        x3daudio::InitializeFunction m_x3dInitialize = nullptr;
        x3daudio::CalculateFunction m_x3dCalculate = nullptr;
        IXAudio2* m_engine = nullptr;
        uint32 m_channelMask = 0;
        IXAudio2MasteringVoice* m_masteringVoice = nullptr;
        IUnknown* m_reverb = nullptr;
        x3daudio::Handle m_x3dInstance{};
        // The voices the records make: XAudio2's, or a test's.
        std::unique_ptr<XAudio2VoicePlatform> m_xaudio2Voices;
        IVoicePlatform* m_platform = nullptr;
        // Guarded by m_mutex.
        HandleManager<SoundData28> m_sounds;
        std::atomic<double> m_masterVolume{ 1.0 };
        std::mutex m_mutex;
        std::thread m_thread;
        // Cleared once, by the destructor; read by every update pass.
        std::atomic<bool> m_keepRunning{ true };
    };
}
