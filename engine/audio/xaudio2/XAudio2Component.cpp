// The sound component shared by the XAudio2 back ends: the sounds by id, the
// update thread that steps their fades, 3-D calculation and the id operations.
#include "engine/audio/xaudio2/XAudio2Component.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/audio/xaudio2/SoundData28.hpp"
#include "engine/audio/xaudio2/VoicePlatform.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // A static, because getWave() hands out a reference to it for an unknown id; a temporary
        // would be gone by the time the caller looked.
        const Wave& EmptyWave()
        {
            static const Wave empty;
            return empty;
        }

        // 0.25 s gives 250. NaN becomes 0, and a negative length passes through; the callers test
        // for ms > 0.0, so both mean no fade.
        double FadeMs(const Duration& fade)
        {
            const double ms = fade.seconds * 1000.0;
            return std::isnan(ms) ? 0.0 : ms;
        }

        x3daudio::Vector Vec(double x, double y, double z)
        {
            return x3daudio::Vector{ static_cast<float>(x), static_cast<float>(y), static_cast<float>(z) };
        }
    }

    XAudio2Component::XAudio2Component(double idleQueueFraction)
        : m_sounds(L"Sound"), m_idleQueueFraction(idleQueueFraction)
    {
    }

    XAudio2Component::~XAudio2Component()
    {
        stopAndClear();
    }

    // Also has to run before ReleaseEngineObjects(), as the records take their voices with them. A
    // second call finds no thread to join and an empty map.
    void XAudio2Component::stopAndClear()
    {
        // The update pass in progress finishes before any record goes.
        m_keepRunning.exchange(false);
        // Joined before the mutex is taken: update() locks the same mutex, so waiting for the
        // thread with it held would deadlock. Without an update thread there is nothing to join.
        if (m_thread.joinable())
        {
            m_thread.join();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sounds.clear();
    }

    // Takes a ready platform instead of creating an engine. A null calculate or an empty
    // channelMask is accepted; prepare3D() then returns false and the 3-D operations fail.
    bool XAudio2Component::initWithPlatform(IVoicePlatform* platform, bool runUpdateThread,
                                     x3daudio::CalculateFunction calculate, uint32 channelMask)
    {
        m_platform = platform;
        m_x3dCalculate = calculate;
        m_channelMask = channelMask;
        return finishStart(runUpdateThread);
    }

    // Needs m_platform to be set. The null sound is a 440 Hz sine peaking at 0.5, and creating it
    // also shows whether the platform can make a voice: if not, the start fails.
    bool XAudio2Component::finishStart(bool runUpdateThread)
    {
        constexpr double Pi = 3.14159265358979323846;
        Wave tone(22050u, [](double t) { return 0.5 * std::sin(2.0 * Pi * 440.0 * t); }, 44100u);
        auto nullSound = std::make_shared<SoundData28>(m_platform, std::move(tone), LoopPoints(0), 1.0, false,
                                                       m_idleQueueFraction);
        if (!nullSound->voiceCreated())
        {
            Log(LogLevel::Fail, L"XAudio2: Null Sound の作成に失敗しました。");
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sounds.setNullData(nullSound);
        }
        // Started last, so the first pass already finds the null sound in place. Without the
        // thread, update() has to be called directly for the fades to be stepped.
        if (runUpdateThread)
        {
            m_thread = std::thread([this] { updateThread(); });
        }
        return true;
    }

    // A step comes every 20 ms plus the time of the pass, so a fade of 250 ms gets about 12 of
    // them.
    void XAudio2Component::updateThread()
    {
        while (update())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Steps the fades under the component mutex, so no record is added or released during the
    // walk. The result tells updateThread() whether to go on, which means a stop request is
    // noticed after the current pass.
    bool XAudio2Component::update()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_sounds)
        {
            entry.second->updateFade();
        }
        return m_keepRunning.load();
    }

    void XAudio2Component::setMasterVolume(double volume)
    {
        volume = std::clamp(volume, 0.0, 1.0);
        // Compares the clamped value, so a repeated 1.5 after 1.0 doesn't reach the mastering
        // voice.
        if (volume != m_masterVolume.load())
        {
            m_masterVolume = volume;
            setMasteringVolume(static_cast<float>(volume));
        }
    }

    double XAudio2Component::getMasterVolume()
    {
        return m_masterVolume.load();
    }

    // Gives 0 on failure. The wave is moved into the record, so the caller's object shouldn't be
    // relied on afterwards.
    uint32 XAudio2Component::create(Wave&& wave, const LoopPoints& loopPoints, double maxSpeed, bool enable3D)
    {
        if (!m_platform)
        {
            return 0;
        }
        if (wave.isEmpty())
        {
            Log(LogLevel::Fail, L"XAudio2: 空の Wave から Sound を作成することはできません。");
            return 0;
        }
        // Built before the mutex is taken, so that creating a voice doesn't hold up the update
        // pass or operations on other sounds.
        auto data = std::make_shared<SoundData28>(m_platform, std::move(wave), loopPoints, maxSpeed, enable3D,
                                                  m_idleQueueFraction);
        if (!data->voiceCreated())
        {
            Log(LogLevel::Fail, L"XAudio2: Sound の作成に失敗しました。");
            return 0;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sounds.add(data);
    }

    void XAudio2Component::release(uint32 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A record without other owners goes here with its voices; callbacks never take this mutex.
        m_sounds.release(id);
    }

    // The shared pointer keeps the record and its voices alive past release(id). Work done through
    // it is outside the component mutex, and it must be dropped before the engine goes.
    std::shared_ptr<SoundData28> XAudio2Component::record(uint32 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sounds[id];
    }

    // Each id operation holds the component mutex for its whole length.
    template <class Operation, class Fallback>
    std::invoke_result_t<Operation, SoundData28&> XAudio2Component::withRecord(uint32 id, const Fallback& fallback,
                                                                              Operation operation)
    {
        // std::mutex isn't recursive: an operation that called another id operation of this
        // component would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto data = m_sounds[id];
        if (!data)
        {
            // The fallback is converted to the operation's return type. When that is a reference,
            // the fallback object itself must outlive the call.
            return fallback;
        }
        return operation(*data);
    }

    template <class Operation>
    void XAudio2Component::withRecord(uint32 id, Operation operation)
    {
        // The form for operations without a result: an id with no record is ignored.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto data = m_sounds[id])
        {
            operation(*data);
        }
    }

    // A positive length starts a fade-in, which update() then steps; otherwise playback starts
    // with no fade. The result is that of setFadeState(), or false when there is no record.
    bool XAudio2Component::play(uint32 id, const Duration& fade)
    {
        return withRecord(id, false, [&](SoundData28& data) {
            const double ms = FadeMs(fade);
            return ms > 0.0 ? data.setFadeState(SoundData28::FadeIn, ms) : data.setFadeState(SoundData28::Play, 0.0);
        });
    }

    // With a fade the sound is to pause when the fade-out has run; stop() below chooses between
    // its two states in the same way. The result of setFadeState() is dropped in both.
    void XAudio2Component::pause(uint32 id, const Duration& fade)
    {
        withRecord(id, [&](SoundData28& data) {
            const double ms = FadeMs(fade);
            ms > 0.0 ? data.setFadeState(SoundData28::FadeOutPause, ms) : data.setFadeState(SoundData28::Pause, 0.0);
        });
    }

    void XAudio2Component::stop(uint32 id, const Duration& fade)
    {
        withRecord(id, [&](SoundData28& data) {
            const double ms = FadeMs(fade);
            ms > 0.0 ? data.setFadeState(SoundData28::FadeOutStop, ms) : data.setFadeState(SoundData28::Stop, 0.0);
        });
    }

    bool XAudio2Component::isPlaying(uint32 id)
    {
        return withRecord(id, false, [](SoundData28& data) { return data.isPlaying(); });
    }

    bool XAudio2Component::isPaused(uint32 id)
    {
        return withRecord(id, false, [](SoundData28& data) { return data.isPaused(); });
    }

    uint64 XAudio2Component::samplesPlayed(uint32 id)
    {
        return withRecord(id, 0, [](SoundData28& data) { return data.samplesPlayed(); });
    }

    uint32 XAudio2Component::posSample(uint32 id)
    {
        return withRecord(id, 0, [](SoundData28& data) { return static_cast<uint32>(data.readPosition()); });
    }

    // The lambda names its return type on purpose: a deduced one would be a copy, and this
    // function would return a reference to a temporary.
    const Wave& XAudio2Component::getWave(uint32 id)
    {
        // The record lives on in the map; the reference stays valid while the sound exists.
        return withRecord(id, EmptyWave(), [](SoundData28& data) -> const Wave& { return data.wave(); });
    }

    bool XAudio2Component::isLoop(uint32 id)
    {
        return withRecord(id, false, [](SoundData28& data) { return data.isLoop(); });
    }

    LoopRange XAudio2Component::getLoopPoints(uint32 id)
    {
        return withRecord(id, LoopRange{}, [](SoundData28& data) { return data.loopRange(); });
    }

    void XAudio2Component::setLoop(uint32 id, bool loop, int64 begin, int64 end)
    {
        withRecord(id, [&](SoundData28& data) { data.setLoop(loop, begin, end); });
    }

    void XAudio2Component::setPosSample(uint32 id, uint64 position)
    {
        withRecord(id, [&](SoundData28& data) { data.setPosSample(position); });
    }

    void XAudio2Component::setVolumeLR(uint32 id, const StereoVolume& volume)
    {
        withRecord(id, [&](SoundData28& data) { data.setVolumeLR(volume); });
    }

    // Reads the values stored by the main voice, which setVolumeLR() has clamped to 0..1, and
    // doesn't ask the platform.
    StereoVolume XAudio2Component::getVolumeLR(uint32 id)
    {
        return withRecord(id, StereoVolume{}, [](SoundData28& data) {
            return StereoVolume{ data.mainVoice().volumeLeft, data.mainVoice().volumeRight };
        });
    }

    void XAudio2Component::setSpeed(uint32 id, double speed)
    {
        withRecord(id, [&](SoundData28& data) { data.setSpeed(speed); });
    }

    // Gives 1.0, the unchanged speed, when there is no record; getTempo() does the same, and
    // getPitchSemitones() gives 0.0, no shift.
    double XAudio2Component::getSpeed(uint32 id)
    {
        return withRecord(id, 1.0, [](SoundData28& data) { return data.mainVoice().speed; });
    }

    // The lower bound is a constant shared by all voices, the upper one belongs to the sound.
    SpeedRange XAudio2Component::getSpeedRange(uint32 id)
    {
        return withRecord(id, SpeedRange{},
                          [](SoundData28& data) { return SpeedRange{ SoundVoice::MinSpeed, data.mainVoice().maxSpeed }; });
    }

    void XAudio2Component::setTempo(uint32 id, double tempo)
    {
        withRecord(id, [&](SoundData28& data) { data.setTempo(tempo); });
    }

    double XAudio2Component::getTempo(uint32 id)
    {
        return withRecord(id, 1.0, [](SoundData28& data) { return data.mainVoice().tempo; });
    }

    void XAudio2Component::setPitchSemitones(uint32 id, double pitch)
    {
        withRecord(id, [&](SoundData28& data) { data.setPitchSemitones(pitch); });
    }

    double XAudio2Component::getPitchSemitones(uint32 id)
    {
        return withRecord(id, 0.0, [](SoundData28& data) { return data.mainVoice().pitchSemitones; });
    }

    // Fills out for one emitter and listener and gives false when the sound isn't 3-D or nothing
    // can be calculated. It runs inside withRecord(), so the component mutex is held.
    bool XAudio2Component::prepare3D(const SoundData28& data, const SoundEmitter& emitter,
                                     const SoundListener& listener, Settings3D& out)
    {
        if (!data.enabled3D() || !m_x3dCalculate)
        {
            return false;
        }
        x3daudio::Listener l{};
        // Listener and emitter both face +z with +y up, so only their positions and velocities
        // shape the result.
        l.orientFront = Vec(0, 0, 1);
        l.orientTop = Vec(0, 1, 0);
        l.position = Vec(listener.positionX, listener.positionY, listener.positionZ);
        l.velocity = Vec(listener.velocityX, listener.velocityY, listener.velocityZ);
        l.cone = nullptr;

        x3daudio::Emitter e{};
        e.cone = nullptr;
        e.orientFront = Vec(0, 0, 1);
        e.orientTop = Vec(0, 1, 0);
        e.position = Vec(emitter.positionX, emitter.positionY, emitter.positionZ);
        e.velocity = Vec(emitter.velocityX, emitter.velocityY, emitter.velocityZ);
        e.innerRadius = 0.0f;
        e.innerRadiusAngle = 0.0f;
        // One channel, in line with srcChannelCount below. A single channel sits at the emitter's
        // position, which is why the null azimuth table is accepted.
        e.channelCount = 1;
        e.channelRadius = 0.0f;
        e.channelAzimuths = nullptr;
        e.curveDistanceScaler = static_cast<float>(emitter.curveDistanceScaler);
        e.dopplerScaler = static_cast<float>(emitter.dopplerScaler);

        // Each set bit of the mask is one speaker: 0x3 gives 2 channels and 0x3F gives 6, for a
        // matrix of 1 x 6 coefficients.
        const uint32 channels = static_cast<uint32>(std::popcount(static_cast<uint32>(m_channelMask)));
        if (channels == 0)
        {
            return false;
        }
        out.dsp = x3daudio::DSPSettings{};
        // The settings point into out itself, so out must not be copied or moved before they are
        // used; a copy would still refer to the old arrays.
        out.dsp.matrixCoefficients = out.matrix;
        out.dsp.delayTimes = out.delays;
        out.dsp.srcChannelCount = 1;
        out.dsp.dstChannelCount = channels;
        // The curve pointers are still null from e{}, which makes X3DAudio use its default curves.
        // The matrix, the Doppler factor and the direct low-pass coefficient are what
        // SoundVoice::applyDSP() later reads.
        m_x3dCalculate(m_x3dInstance, &l, &e,
                       x3daudio::CalculateMatrix | x3daudio::CalculateDelay | x3daudio::CalculateLowPassDirect |
                           x3daudio::CalculateDoppler,
                       &out.dsp);
        return true;
    }

    bool XAudio2Component::playOneShot3D(uint32 id, const SoundEmitter& emitter, const SoundListener& listener)
    {
        return withRecord(id, false, [&](SoundData28& data) {
            // Lives on the stack for this call, so the arrays behind settings.dsp have to be used
            // before the lambda returns. A failed preparation means no shot is played.
            Settings3D settings;
            return prepare3D(data, emitter, listener, settings) && data.playOneShot3D(m_outputVoice, settings.dsp);
        });
    }

    bool XAudio2Component::playOneShot(uint32 id, const StereoVolume& volume, double speed)
    {
        return withRecord(id, false, [&](SoundData28& data) { return data.playOneShot(volume, speed); });
    }

    void XAudio2Component::pauseAllShots(uint32 id)
    {
        withRecord(id, [](SoundData28& data) { data.pauseOneShots(); });
    }

    void XAudio2Component::resumeAllShots(uint32 id)
    {
        withRecord(id, [](SoundData28& data) { data.resumeOneShots(); });
    }

    void XAudio2Component::stopAllShots(uint32 id)
    {
        withRecord(id, [](SoundData28& data) { data.stopOneShots(); });
    }

    // Same preparation as for a 3-D one-shot, but the settings go to the record's applyDSP() and
    // no new shot is started.
    bool XAudio2Component::apply3D(uint32 id, const SoundEmitter& emitter, const SoundListener& listener)
    {
        return withRecord(id, false, [&](SoundData28& data) {
            Settings3D settings;
            return prepare3D(data, emitter, listener, settings) && data.applyDSP(m_outputVoice, settings.dsp);
        });
    }

    bool XAudio2Component::enabled3D(uint32 id)
    {
        return withRecord(id, false, [](SoundData28& data) { return data.enabled3D(); });
    }

    // The sum is widened to 64 bits: start 10 with count 4294967295 would wrap to 9 in 32 bits and
    // pass for a length of 100. A start equal to length is refused even for a count of 0, so an
    // empty wave has no valid range.
    bool XAudio2Component::SampleRangeInside(uint32 start, uint32 count, uint32 length) noexcept
    {
        return start < length && static_cast<uint64>(start) + count <= length;
    }

    bool XAudio2Component::getSamples(uint32 id, uint32 start, WaveSample* destination, uint32 count)
    {
        return withRecord(id, false, [&](SoundData28& data) {
            const Wave& wave = data.wave();
            // A range that reaches past the end is refused as a whole, not shortened, and
            // destination stays untouched.
            if (!destination || !SampleRangeInside(start, count, wave.size()))
            {
                return false;
            }
            // Copied with the component mutex held, so release() can't drop the sound from the map
            // halfway through. The caller provides room for count samples.
            std::memcpy(destination, wave.data() + start, static_cast<std::size_t>(count) * sizeof(WaveSample));
            return true;
        });
    }
}
