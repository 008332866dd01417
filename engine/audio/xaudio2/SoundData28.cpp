// A sound of the XAudio2 back end: creation, loop points and seeking, tempo
// and pitch, the voice reset, the fade state machine and the one-shots.
#include "engine/audio/xaudio2/SoundData28.hpp"

#include <algorithm>
#include <cmath>

#include <mmsystem.h>

#include "engine/audio/IZarnetSoundTouch.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // Shared by all fade timers and atomic, so it can be swapped while another thread reads
        // the time.
        std::atomic<FadeTimer::Clock> g_fadeClock{ nullptr };

        bool StretchAvailable()
        {
            return g_engine && g_engine->soundTouch && g_engine->soundTouch->isAvailable();
        }
    }

    // ---- FadeTimer ----

    void FadeTimer::SetClock(Clock clock) noexcept
    {
        g_fadeClock = clock;
    }

    uint32 FadeTimer::Now() noexcept
    {
        // Loaded once, so a concurrent SetClock(nullptr) cannot slip in between the test and the
        // call.
        const Clock clock = g_fadeClock.load();
        return clock ? clock() : static_cast<uint32>(timeGetTime());
    }

    void FadeTimer::reset() noexcept
    {
        m_accumulatedMs = 0;
        m_running = false;
        m_paused = true;
    }

    void FadeTimer::start() noexcept
    {
        m_accumulatedMs = 0;
        m_startMs = Now();
        m_running = true;
        m_paused = false;
    }

    // Returns 0 until start() has run, which fadeProgress turns into a gain of 0 for a timed fade.
    int32 FadeTimer::elapsedMs() const noexcept
    {
        if (!m_running)
        {
            return 0;
        }
        if (m_paused)
        {
            return static_cast<int32>(m_accumulatedMs);
        }
        // Unsigned arithmetic survives the wrap of the 32-bit clock: a start at 0xFFFFFFF0 read at
        // 0x10 gives 32 ms.
        return static_cast<int32>(Now() + m_accumulatedMs - m_startMs);
    }

    // ---- creation and teardown ----

    SoundData28::SoundData28(IVoicePlatform* platform, Wave&& wave, const LoopPoints& loopPoints, double maxSpeed,
                             bool enable3D, double idleQueueFraction)
        : m_platform(platform), m_wave(std::move(wave)), m_stream(m_wave, m_wave.data(), m_ring), m_enable3D(enable3D)
    {
        // Stored before the voice exists, since the feeding passes read it.
        m_stream.idleQueueFraction = idleQueueFraction;
        if (m_wave.isEmpty())
        {
            // An empty wave leaves the object without a voice and voiceCreated() false. The clamps
            // below also rely on this exit, as n - 1 would fall under their lower bound.
            return;
        }
        if (m_enable3D)
        {
            // The voice plays this mono float copy while m_wave keeps its 16-bit frames. The
            // stream holds a bare pointer into the copy, so m_voiceWave must not be resized or
            // replaced while a voice can read it.
            m_voiceWave = m_wave;
            m_voiceWave.convertToMonoFloat();
            m_stream.voiceFrames = m_voiceWave.data();
        }
        else
        {
            m_stream.voiceFrames = m_wave.data();
        }

        const int64 n = m_wave.size();
        int64 begin = 0;
        int64 end = 0;
        bool loop = false;
        if (loopPoints.loop)
        {
            loop = true;
            // Times in seconds win over sample positions, but only when both are present; a single
            // one is ignored.
            if (loopPoints.beginSec.hasValue() && loopPoints.endSec.hasValue())
            {
                begin = static_cast<int64>(m_wave.samplingRate() * *loopPoints.beginSec);
                end = static_cast<int64>(m_wave.samplingRate() * *loopPoints.endSec);
            }
            else
            {
                begin = static_cast<int64>(loopPoints.beginSample);
                end = static_cast<int64>(loopPoints.endSample);
            }
            begin = std::clamp<int64>(begin, 0, n - 1);
            end = std::clamp<int64>(end, 0, n - 1);
            // An empty or reversed range loops to the end of the wave. With 1000 frames, 0 to 0
            // becomes 0 to 1000 and 500 to 100 becomes 500 to 1000.
            if (end <= begin)
            {
                end = n;
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_stream.streamMutex);
            m_stream.loopBegin = begin;
            m_stream.loopEnd = end;
            m_stream.loop = loop;
            m_stream.stretcher = WaveStretcher(m_wave.samplingRate());
            m_stream.stretcher.setParameters(1.0, 0.0, m_wave.samplingRate());
        }
        // The limit has to be settled before createMainVoice, which passes it on as the voice's
        // maximum frequency ratio; 1024 is the highest XAudio2 accepts.
        m_stream.mainVoice.maxSpeed = std::clamp(maxSpeed, SoundVoice::MinSpeed, 1024.0);
        if (!createMainVoice())
        {
            return;
        }
        // One second of frames, for example 44100 at 44100 Hz, through which the stretcher's
        // output reaches the voice.
        m_ring.resize(m_wave.samplingRate());
        m_ring.setSamplingRate(m_wave.samplingRate());
        m_voiceCreated = true;
    }

    // Voices go before the members they use: the main voice calls into m_stream, and the one-shots
    // read the wave's frames directly from memory.
    SoundData28::~SoundData28()
    {
        SoundVoice& main = m_stream.mainVoice;
        if (main.voice)
        {
            main.voice->stop();
            main.voice->flush();
            main.destroy();
        }
        for (auto& shot : m_oneShots)
        {
            shot->destroy();
        }
        m_oneShots.clear();
    }

    // Both layouts take 4 bytes a frame, two 16-bit channels or one 32-bit float, so the block
    // size and byte rate are common: 44100 Hz gives 176400 bytes a second. submitWhole relies on
    // the same 4 bytes.
    WAVEFORMATEX SoundData28::voiceFormat() const noexcept
    {
        WAVEFORMATEX format{};
        const uint32 rate = m_wave.samplingRate();
        if (m_enable3D)
        {
            format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
            format.nChannels = 1;
            format.wBitsPerSample = 32;
        }
        else
        {
            format.wFormatTag = WAVE_FORMAT_PCM;
            format.nChannels = 2;
            format.wBitsPerSample = 16;
        }
        format.nSamplesPerSec = rate;
        format.nAvgBytesPerSec = rate * 4;
        format.nBlockAlign = 4;
        format.cbSize = 0;
        return format;
    }

    bool SoundData28::createMainVoice()
    {
        SoundVoice& main = m_stream.mainVoice;
        const WAVEFORMATEX format = voiceFormat();
        // The filter flag is given at creation because XAudio2 takes filter settings only on
        // voices made with it.
        main.voice = m_platform ? m_platform->createSourceVoice(format, m_enable3D ? XAUDIO2_VOICE_USEFILTER : 0,
                                                                static_cast<float>(main.maxSpeed), &m_stream)
                                : nullptr;
        if (!main.voice)
        {
            Log(LogLevel::Fail, L"Sound: CreateSourceVoice failed");
            return false;
        }
        const double gain = m_gain.load();
        // A new XAudio2 voice starts at full volume, and setGain skips unchanged values, so the
        // current gain must be applied here. It is 0 at first, which keeps the voice silent until
        // a fade step raises it.
        main.voice->setVolume(static_cast<float>(gain * gain));
        return true;
    }

    // ---- loop points, seeking, tempo and pitch ----

    void SoundData28::setLoop(bool loop, int64 begin, int64 end)
    {
        const int64 n = m_wave.size();
        // The inner max keeps the upper bound at 0 for an empty wave. With 1000 frames, a loop
        // from 1500 to 2000 becomes 999 to 1000.
        begin = std::clamp<int64>(begin, 0, std::max<int64>(n - 1, 0));
        end = std::clamp<int64>(end, begin, n);
        if (loop && end <= begin)
        {
            end = n;
        }
        {
            std::lock_guard<std::mutex> lock(m_stream.streamMutex);
            if (loop != m_stream.loop || begin != m_stream.loopBegin || end != m_stream.loopEnd)
            {
                m_stream.loop = loop;
                m_stream.loopBegin = begin;
                m_stream.loopEnd = end;
            }
        }
        // This also holds for a paused voice, and for a call that repeats the current points. The
        // lock is released by now because resetVoice destroys the voice and then takes the mutex
        // itself.
        if (m_stream.mainVoice.playing)
        {
            resetVoice();
            // The state is set to a finished stop by hand, so the next play request is not taken
            // for a repeat and starts anew.
            m_state = Stop;
            m_subState = Settled;
            m_stopInterrupted = false;
        }
    }

    // Moves only the reading position. Frames already queued on the voice are not flushed and play
    // out first.
    void SoundData28::setPosSample(uint64 position)
    {
        std::lock_guard<std::mutex> lock(m_stream.streamMutex);
        if (m_stream.loop && position >= static_cast<uint64>(m_stream.loopEnd))
        {
            // The loop end is exclusive: with a loop of 100 to 500, position 700 becomes 499, the
            // last frame inside it.
            position = static_cast<uint64>(m_stream.loopEnd) - 1;
        }
        // A position equal to the size is allowed and means that no frames are left.
        position = std::min<uint64>(position, m_wave.size());
        m_stream.readPosition = position;
        // A new position needs its own end of stream.
        m_stream.endSubmitted = false;
    }

    void SoundData28::seek()
    {
        setPosSample(0);
    }

    // Has no effect on a 3-D sound. Otherwise the current pitch is passed along, because the
    // stretcher takes both values together.
    void SoundData28::setTempo(double tempo)
    {
        if (m_enable3D)
        {
            return;
        }
        tempo = std::clamp(tempo, 0.1, 10.0);
        {
            std::lock_guard<std::mutex> lock(m_stream.streamMutex);
            m_stream.stretcher.setParameters(tempo, m_stream.mainVoice.pitchSemitones, m_wave.samplingRate());
            // The end of a stream re-applies these from the platform's thread.
            m_stream.mainVoice.tempo = tempo;
        }
        if (StretchAvailable())
        {
            // Setting the tempo back to 1.0 does not clear this flag; resetVoice does.
            m_stream.mainVoice.stretchActive = true;
        }
    }

    void SoundData28::setPitchSemitones(double pitch)
    {
        if (m_enable3D)
        {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_stream.streamMutex);
            // The mirror image of setTempo: the current tempo goes with the new pitch so that
            // neither setter undoes the other.
            m_stream.stretcher.setParameters(m_stream.mainVoice.tempo, pitch, m_wave.samplingRate());
            m_stream.mainVoice.pitchSemitones = pitch;
        }
        if (StretchAvailable())
        {
            m_stream.mainVoice.stretchActive = true;
        }
    }

    void SoundData28::setSpeed(double speed)
    {
        m_stream.mainVoice.setSpeed(speed);
    }

    void SoundData28::setVolumeLR(const StereoVolume& volume)
    {
        m_stream.mainVoice.setVolumeLR(volume.left, volume.right);
    }

    // Ends playback by replacing the main voice, which drops whatever was queued. Volume, tempo,
    // pitch and speed return to their defaults, so callers must set them again; the creation-time
    // maxSpeed is kept. A voice that was never started is left alone, settings included.
    void SoundData28::resetVoice()
    {
        SoundVoice& main = m_stream.mainVoice;
        if (!main.playing)
        {
            return;
        }
        // Destroying waits for a running callback, which takes the stream mutex: not held here.
        if (main.voice)
        {
            main.voice->stop();
            main.voice->flush();
            main.destroy();
        }
        createMainVoice();
        main.playing = false;
        main.paused = false;
        main.ended = false;
        main.stretchActive = false;
        main.volumeLeft = 1.0;
        main.volumeRight = 1.0;
        main.tempo = 1.0;
        main.pitchSemitones = 0.0;
        main.speed = 1.0;
        // Locked only after the old voice is gone; the positions then return to the start for the
        // new one.
        std::lock_guard<std::mutex> lock(m_stream.streamMutex);
        m_stream.rewindLocked();
    }

    bool SoundData28::isLoop()
    {
        std::lock_guard<std::mutex> lock(m_stream.streamMutex);
        return m_stream.loop;
    }

    LoopRange SoundData28::loopRange()
    {
        std::lock_guard<std::mutex> lock(m_stream.streamMutex);
        // Both ends are read under one lock, so the pair cannot mix old and new loop points.
        return LoopRange{ m_stream.loopBegin, m_stream.loopEnd };
    }

    uint64 SoundData28::samplesPlayed()
    {
        std::lock_guard<std::mutex> lock(m_stream.streamMutex);
        return m_stream.samplesPlayed;
    }

    uint64 SoundData28::readPosition()
    {
        std::lock_guard<std::mutex> lock(m_stream.streamMutex);
        return m_stream.readPosition;
    }

    // ---- fades and playback ----

    bool SoundData28::setFadeState(int32 state, double durationMs)
    {
        const bool playRequest = state == Play || state == FadeIn;
        const bool pauseRequest = state == Pause || state == FadeOutPause;
        // A repeated play is ignored while the sound is settled in one. A fade-in settles as soon
        // as its voice starts, so a plain play during it does not cut the fade short.
        if (playRequest && (m_state == Play || m_state == FadeIn) && m_subState == Settled)
        {
            return true;
        }
        // The same goes for pauses: a Pause during a FadeOutPause leaves the running fade alone.
        // Stops have no such test, so a second FadeOutStop restarts the timer.
        if (pauseRequest && (m_state == Pause || m_state == FadeOutPause))
        {
            return true;
        }
        m_state = state;
        m_duration = durationMs;
        m_subState = Requested;
        m_timer.reset();
        // Cleared just before the step, because the first step of a play is the one that starts
        // the voice; the result therefore belongs to this request.
        m_startFailed = false;
        updateFade();
        return !m_startFailed;
    }

    void SoundData28::setGain(double gain)
    {
        if (gain != m_gain.load())
        {
            m_gain.store(gain);
            if (ISourceVoice* voice = m_stream.mainVoice.voice)
            {
                // The voice gets the square of the gain, so a gain of 0.5 is played at amplitude
                // 0.25. createMainVoice must use the same curve.
                voice->setVolume(static_cast<float>(gain * gain));
            }
        }
    }

    bool SoundData28::startVoice()
    {
        SoundVoice& main = m_stream.mainVoice;
        // A paused voice passes this test and goes on from its queued buffers, which pauseVoice
        // did not flush.
        if (main.playing && !main.paused)
        {
            return true;
        }
        // The flags are set before the start, so they are in place when the platform's thread
        // begins to work; a failed start takes playing back.
        main.playing = true;
        main.paused = false;
        main.ended = false;
        if (!main.voice || FAILED(main.voice->start()))
        {
            Log(LogLevel::Fail, L"Sound: Start failed");
            main.playing = false;
            m_startFailed = true;
            return false;
        }
        return true;
    }

    void SoundData28::pauseVoice()
    {
        SoundVoice& main = m_stream.mainVoice;
        if (main.playing)
        {
            if (main.voice)
            {
                main.voice->stop();
            }
            // playing stays true in a pause, so isPlaying() needs both flags and a later stop
            // still resets the voice.
            main.paused = true;
        }
    }

    void SoundData28::playTail()
    {
        if (m_subState == Requested)
        {
            // The play arrived during the fade of a stop, before the voice was reset. Reading
            // therefore goes back to frame 0 instead of resuming where the fade was.
            if (m_stopInterrupted)
            {
                m_stopInterrupted = false;
                seek();
            }
            m_subState = Settled;
            startVoice();
        }
        else if (m_subState == Settled && m_stream.mainVoice.ended)
        {
            // Finished is no longer Settled, so setFadeState lets a new play request through.
            m_subState = Finished;
        }
    }

    double SoundData28::fadeProgress() const
    {
        // With a duration of 2000 ms, 500 ms give 0.25. Without a duration the result is 1, which
        // also avoids a division by zero.
        return m_duration > 0.0 ? std::min(1.0, m_timer.elapsedMs() / m_duration) : 1.0;
    }

    void SoundData28::startFadeTimer()
    {
        // The fade steps call this each time; restarting a running timer would hold the progress
        // at 0.
        if (!m_timer.isRunning())
        {
            m_timer.start();
        }
    }

    void SoundData28::settleVoice()
    {
        if (m_state == Pause || m_state == FadeOutPause)
        {
            pauseVoice();
        }
        else
        {
            resetVoice();
        }
    }

    void SoundData28::silenceNow()
    {
        m_timer.reset();
        setGain(0.0);
        // Later steps find the state Settled and only repeat the harmless part, so the voice is
        // paused or reset once per request.
        if (m_subState == Requested)
        {
            m_subState = Settled;
            settleVoice();
        }
    }

    void SoundData28::fadeOut()
    {
        const bool stopping = m_state == FadeOutStop;
        startFadeTimer();
        // The minimum keeps a fade-out from getting louder. If a fade-in was cut at 0.3, a 1000 ms
        // fade-out holds 0.3 until 700 ms have passed and then falls to 0.
        setGain(std::min(1.0 - fadeProgress(), m_gain.load()));
        if (m_subState == Requested)
        {
            if (stopping)
            {
                m_stopInterrupted = true;
            }
            // Settling takes at least one more step, even with a duration of 0: the first step
            // silences the voice, the next one pauses or resets it.
            m_subState = Fading;
        }
        else if (m_subState == Fading && m_timer.elapsedMs() >= m_duration)
        {
            m_subState = Settled;
            settleVoice();
            if (stopping)
            {
                // The voice has been rewound by now, so a later play needs no extra seek.
                m_stopInterrupted = false;
            }
        }
    }

    // Advances the current state by one step. setFadeState runs the first; fades progress and ends
    // are noticed only as further calls follow.
    bool SoundData28::updateFade()
    {
        switch (m_state)
        {
        case Play:
            m_timer.reset();
            setGain(1.0);
            playTail();
            break;
        case FadeIn:
            startFadeTimer();
            setGain(fadeProgress());
            playTail();
            break;
        case Pause:
        case Stop:
            silenceNow();
            break;
        case FadeOutPause:
        case FadeOutStop:
            fadeOut();
            break;
        default:
            break;
        }
        return true;
    }

    // ---- one-shots and 3-D ----

    void SoundData28::pruneOneShots()
    {
        // The iterator moves on in the loop body, since erase already returns the next element.
        for (auto it = m_oneShots.begin(); it != m_oneShots.end();)
        {
            if (!(*it)->isQueued())
            {
                (*it)->destroy();
                it = m_oneShots.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }

    void SoundData28::pauseOneShots()
    {
        // Shots that have played out are dropped first, so only those with sound left are touched.
        pruneOneShots();
        for (auto& shot : m_oneShots)
        {
            shot->stop();
        }
    }

    void SoundData28::resumeOneShots()
    {
        pruneOneShots();
        for (auto& shot : m_oneShots)
        {
            shot->start();
        }
    }

    void SoundData28::stopOneShots()
    {
        pruneOneShots();
        for (auto& shot : m_oneShots)
        {
            shot->destroy();
        }
        m_oneShots.clear();
    }

    void SoundData28::makeRoomForOneShot()
    {
        // Paused shots are started again here, so a new one-shot also ends a pause of the older
        // ones.
        resumeOneShots();
        // Leaves at most 19, so the shot about to be added brings the count to 20 at most. The
        // front is the oldest, because new shots join at the back.
        while (m_oneShots.size() >= MaxOneShots)
        {
            m_oneShots.front()->destroy();
            m_oneShots.pop_front();
        }
    }

    // The whole wave goes out as one buffer marked as the end of the stream. XAudio2 does not copy
    // the data, so the frames must stay in place until the voice is done or destroyed.
    bool SoundData28::submitWhole(SoundVoice& voice)
    {
        XAUDIO2_BUFFER buffer{};
        buffer.Flags = XAUDIO2_END_OF_STREAM;
        buffer.AudioBytes = (m_wave.size() * 4u) & ~3u;
        buffer.pAudioData = reinterpret_cast<const BYTE*>(m_stream.voiceFrames);
        buffer.PlayBegin = 0;
        buffer.PlayLength = m_wave.size();
        return voice.submit(buffer);
    }

    SoundVoice* SoundData28::queueOneShotVoice(uint32 flags, double maxRatio)
    {
        makeRoomForOneShot();
        const WAVEFORMATEX format = voiceFormat();
        // No callback is passed, because a one-shot is never fed piecemeal.
        ISourceVoice* voice =
            m_platform ? m_platform->createSourceVoice(format, flags, static_cast<float>(maxRatio), nullptr) : nullptr;
        if (!voice)
        {
            Log(LogLevel::Fail, L"Sound: CreateSourceVoice failed");
            return nullptr;
        }
        auto shot = std::make_unique<SoundVoice>();
        shot->voice = voice;
        shot->tempo = 0.0;
        shot->maxSpeed = maxRatio;
        // The reference stays valid after the move, as the deque owns a pointer and the record
        // itself does not move.
        SoundVoice& record = *shot;
        m_oneShots.push_back(std::move(shot));
        // If the submit fails, the record stays in the deque and is left for a later prune.
        return submitWhole(record) ? &record : nullptr;
    }

    bool SoundData28::playOneShot(const StereoVolume& volume, double speed)
    {
        // The ratio limit is at least 1.0: speed 0.5 gives 1.0 and speed 1.5 gives 1.5.
        SoundVoice* shot = queueOneShotVoice(0, speed >= 1.0 ? speed : 1.0);
        if (!shot)
        {
            return false;
        }
        // Volume and speed are set before the start, so the first frames already play with them.
        shot->setVolumeLR(volume.left, volume.right);
        shot->setSpeed(speed);
        shot->start();
        return true;
    }

    bool SoundData28::playOneShot3D(IXAudio2Voice* master, const x3daudio::DSPSettings& settings)
    {
        SoundVoice* shot = queueOneShotVoice(XAUDIO2_VOICE_USEFILTER, 2.0);
        if (!shot)
        {
            return false;
        }
        shot->setVolumeLR(1.0, 1.0);
        shot->setSpeed(1.0);
        // Applied before the start as well, so the shot does not begin with unpositioned sound.
        shot->applyDSP(master, settings);
        shot->start();
        return true;
    }

    bool SoundData28::applyDSP(IXAudio2Voice* master, const x3daudio::DSPSettings& settings)
    {
        return m_stream.mainVoice.applyDSP(master, settings);
    }
}
