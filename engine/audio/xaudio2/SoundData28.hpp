#pragma once
// One sound of the XAudio2 back end: the decoded wave, the main voice and the
// stream that feeds it from the platform's thread, the one-shot voices and
// the fade and playback state machine.
//
// Locks: the component mutex (held by the caller of every public operation
// here) comes first, then the stream mutex. The platform's thread takes only
// the stream mutex, for a whole feeding pass. No voice is stopped, flushed or
// destroyed while the stream mutex is held: destroying waits for a callback.

#include <deque>
#include <memory>
#include <mutex>

#include "engine/audio/Wave.hpp"
#include "engine/audio/codecs/WaveStretcher.hpp"
#include "engine/audio/xaudio2/IZarnetSound.hpp"
#include "engine/audio/xaudio2/SoundVoice.hpp"

namespace zarn
{
    // A millisecond stopwatch on the system clock (timeGetTime), replaceable for tests.
    class FadeTimer
    {
    public:
        using Clock = uint32 (*)();

        // Sets the clock of every fade timer; null restores the system clock.
        static void SetClock(Clock clock) noexcept;
        static uint32 Now() noexcept;

        void reset() noexcept;
        void start() noexcept;
        int32 elapsedMs() const noexcept;
        bool isRunning() const noexcept { return m_running; }

    private:
        uint32 m_startMs = 0;
        uint32 m_accumulatedMs = 0;
        bool m_running = false;
        bool m_paused = true;
    };

    // The main voice's callback object: keeps about 1/30 s queued, wrapping at the loop
    // points and going through the stretcher once tempo or pitch were changed.
    class SoundStream28 final : public IXAudio2VoiceCallback
    {
    public:
        SoundStream28(const Wave& wave, const WaveSample* voiceFrames, Wave& ring);

        void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32 bytesRequired) override;
        void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
        void STDMETHODCALLTYPE OnStreamEnd() override;
        void STDMETHODCALLTYPE OnBufferStart(void*) override {}
        void STDMETHODCALLTYPE OnBufferEnd(void*) override {}
        void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
        void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override;

        // Positions and counts back to the start, stretcher reset; caller holds the stream mutex.
        void rewindLocked();

        const Wave& wave;
        // What the voice plays: the wave's frames, or their mono float form for a 3-D sound.
        const WaveSample* voiceFrames;
        Wave& ring;

        // Guarded by the stream mutex.
        uint64 readPosition = 0;
        uint64 ringWriteIndex = 0;
        uint64 samplesSubmitted = 0;
        uint64 samplesPlayed = 0;
        int64 loopBegin = 0;
        int64 loopEnd = 0;
        bool loop = false;
        // The end-of-stream buffer has been accepted since the last rewind or seek.
        bool endSubmitted = false;
        // A pass asked for no bytes feeds nothing while more than this fraction of the
        // target is queued: one half on XAudio2 2.8, nine tenths on 2.7. Set once, before feeding.
        double idleQueueFraction = 0.5;
        WaveStretcher stretcher;
        std::mutex streamMutex;

        SoundVoice mainVoice;

    private:
        uint32 frames() const noexcept { return wave.size(); }
        // Submits count frames at data; false when the voice refused them.
        bool submitLocked(const WaveSample* data, uint32 count, bool endOfStream);
        // A one-frame silent buffer that carries the end of the stream.
        void submitEndLocked(uint32& freeBuffers);
        void feedPlainLocked(uint32 n, uint32 freeBuffers);
        void feedLoopLocked(uint32 n, uint32 freeBuffers);
        void feedStretchLocked(uint32 n, uint32 freeBuffers);
        void feedLoopStretchLocked(uint32 n, uint32 freeBuffers);
        // Hands the stretcher's output to the voice through the ring.
        void drainLocked(uint32 available, bool endReached, uint32& freeBuffers);
    };

    class SoundData28
    {
    public:
        // Fade and playback states.
        enum State : int32
        {
            Play = 0,
            FadeIn = 1,
            Pause = 2,
            FadeOutPause = 3,
            Stop = 4,
            FadeOutStop = 5,
        };
        enum SubState : int32
        {
            Requested = 0,
            Fading = 1,
            Settled = 2,
            Finished = 3,
        };

        static constexpr uint32 MaxOneShots = 20;

        // Makes the main voice through platform (kept, not owned); voiceCreated() tells whether it worked.
        // idleQueueFraction: see SoundStream28::idleQueueFraction.
        SoundData28(IVoicePlatform* platform, Wave&& wave, const LoopPoints& loopPoints, double maxSpeed, bool enable3D,
                    double idleQueueFraction = 0.5);
        ~SoundData28();

        SoundData28(const SoundData28&) = delete;
        SoundData28& operator=(const SoundData28&) = delete;

        bool voiceCreated() const noexcept { return m_voiceCreated; }
        bool enabled3D() const noexcept { return m_enable3D; }
        const Wave& wave() const noexcept { return m_wave; }

        // Everything below runs under the component mutex.
        void setLoop(bool loop, int64 begin, int64 end);
        void setPosSample(uint64 position);
        void seek();
        void setTempo(double tempo);
        void setPitchSemitones(double pitch);
        void setSpeed(double speed);
        void setVolumeLR(const StereoVolume& volume);
        void resetVoice();

        // A play, pause or stop request; runs one step at once. False when a start failed in it.
        bool setFadeState(int32 state, double durationMs);
        bool updateFade();

        bool isPlaying() const noexcept { return m_stream.mainVoice.playing && !m_stream.mainVoice.paused; }
        bool isPaused() const noexcept { return m_stream.mainVoice.paused; }
        bool isLoop();
        LoopRange loopRange();
        uint64 samplesPlayed();
        uint64 readPosition();
        const SoundVoice& mainVoice() const noexcept { return m_stream.mainVoice; }
        SoundVoice& mainVoice() noexcept { return m_stream.mainVoice; }

        int32 state() const noexcept { return m_state; }
        int32 subState() const noexcept { return m_subState; }
        double gain() const noexcept { return m_gain.load(); }
        bool stopInterrupted() const noexcept { return m_stopInterrupted; }

        void pruneOneShots();
        bool playOneShot(const StereoVolume& volume, double speed);
        bool playOneShot3D(IXAudio2Voice* master, const x3daudio::DSPSettings& settings);
        void pauseOneShots();
        void resumeOneShots();
        void stopOneShots();
        std::size_t oneShotCount() const noexcept { return m_oneShots.size(); }
        bool applyDSP(IXAudio2Voice* master, const x3daudio::DSPSettings& settings);

    private:
        WAVEFORMATEX voiceFormat() const noexcept;
        bool createMainVoice();
        void setGain(double gain);
        bool startVoice();
        void pauseVoice();
        void playTail();
        // How far the fade has come, from 0 to 1 (1 at once without a duration).
        double fadeProgress() const;
        // Starts the fade's timer unless it runs.
        void startFadeTimer();
        // Where a pause (kept place) or a stop (voice reset) of the current state ends.
        void settleVoice();
        // Pause and Stop: silent at once, settled on the request.
        void silenceNow();
        // FadeOutPause and FadeOutStop: the gain falls over the duration, then settles. A stop's
        // fade marks the playback interrupted until it settles: a play in it starts from the top.
        void fadeOut();
        // Resume, then drop the oldest while the queue is full.
        void makeRoomForOneShot();
        bool submitWhole(SoundVoice& voice);
        // A one-shot voice made (flags, maxRatio), kept with the others and given the whole
        // wave, not yet started; null when that failed (logged when no voice was made).
        SoundVoice* queueOneShotVoice(uint32 flags, double maxRatio);

        IVoicePlatform* m_platform;
        Wave m_wave;
        // The mono float frames of a 3-D sound; the 16-bit wave stays for getWave and getSamples.
        Wave m_voiceWave;
        Wave m_ring;
        SoundStream28 m_stream;
        bool m_voiceCreated = false;
        bool m_enable3D = false;
        std::deque<std::unique_ptr<SoundVoice>> m_oneShots;

        FadeTimer m_timer;
        double m_duration = 0.0;
        // Written under the component mutex; atomic so that a watcher may read it without.
        std::atomic<double> m_gain{ 0.0 };
        int32 m_subState = Requested;
        int32 m_state = Stop;
        bool m_stopInterrupted = false;
        // Set by startVoice when the platform refused to start the voice.
        bool m_startFailed = false;
    };
}
