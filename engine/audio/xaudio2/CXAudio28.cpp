// The XAudio2 2.8 sound component: start-up, the id operations and shutdown.
#include "engine/audio/xaudio2/CXAudio28.hpp"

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
        using XAudio2CreateFunction = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);
        using CreateAudioReverbFunction = HRESULT(WINAPI*)(IUnknown**);

        const Wave& EmptyWave()
        {
            static const Wave empty;
            return empty;
        }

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

    CXAudio28::CXAudio28() : m_sounds(L"Sound") {}

    CXAudio28::~CXAudio28()
    {
        // The update pass in progress finishes before any record goes.
        m_keepRunning.exchange(false);
        if (m_thread.joinable())
        {
            m_thread.join();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sounds.clear();
        }
        if (m_reverb)
        {
            m_reverb->Release();
            m_reverb = nullptr;
        }
        if (m_masteringVoice)
        {
            m_masteringVoice->DestroyVoice();
            m_masteringVoice = nullptr;
        }
        if (m_engine)
        {
            m_engine->Release();
            m_engine = nullptr;
        }
    }

    bool CXAudio28::init()
    {
        const HMODULE module = LoadLibraryW(L"xaudio2_8.dll");
        m_module = module;
        if (!module)
        {
            Log(LogLevel::Fail, L"xaudio2_8.dll のロードに失敗しました。");
            return false;
        }
        Log(LogLevel::Info, L"xaudio2_8.dll をロードしました。");

        m_xaudio2Create = reinterpret_cast<void*>(GetProcAddress(module, "XAudio2Create"));
        m_createAudioReverb = reinterpret_cast<void*>(GetProcAddress(module, "CreateAudioReverb"));
        m_x3dInitialize = reinterpret_cast<x3daudio::InitializeFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "X3DAudioInitialize")));
        m_x3dCalculate = reinterpret_cast<x3daudio::CalculateFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "X3DAudioCalculate")));
        if (!m_xaudio2Create)
        {
            Log(LogLevel::Fail, L"XAudio2Create のロードに失敗しました。");
            return false;
        }
        if (!m_createAudioReverb)
        {
            Log(LogLevel::Warning, L"CreateAudioReverb のロードに失敗しました。");
        }
        if (!m_x3dInitialize)
        {
            Log(LogLevel::Warning, L"X3DAudioInitialize のロードに失敗しました。");
        }
        if (!m_x3dCalculate)
        {
            Log(LogLevel::Warning, L"X3DAudioCalculate のロードに失敗しました。");
        }

        const auto xaudio2Create = reinterpret_cast<XAudio2CreateFunction>(m_xaudio2Create);
        if (FAILED(xaudio2Create(&m_engine, 0, Processor1)) || !m_engine)
        {
            m_engine = nullptr;
            Log(LogLevel::Fail, L"XAudio2 の初期化に失敗しました。");
            return false;
        }
        if (FAILED(m_engine->CreateMasteringVoice(&m_masteringVoice, XAUDIO2_DEFAULT_CHANNELS,
                                                  XAUDIO2_DEFAULT_SAMPLERATE, 0, nullptr, nullptr,
                                                  AudioCategory_GameEffects)) ||
            !m_masteringVoice)
        {
            m_masteringVoice = nullptr;
            Log(LogLevel::Fail, L"XAudio2: マスターボイスの作成に失敗しました。サウンドデバイスが有効か確認してください。");
            return false;
        }
        const auto createAudioReverb = reinterpret_cast<CreateAudioReverbFunction>(m_createAudioReverb);
        if (createAudioReverb && (FAILED(createAudioReverb(&m_reverb)) || !m_reverb))
        {
            m_reverb = nullptr;
            Log(LogLevel::Warning, L"XAudio2: APO の初期化に失敗しました。");
        }
        DWORD channelMask = 0;
        m_masteringVoice->GetChannelMask(&channelMask);
        m_channelMask = channelMask;
        if (m_x3dInitialize && FAILED(m_x3dInitialize(m_channelMask, 343.5f, m_x3dInstance)))
        {
            Log(LogLevel::Warning, L"XAudio2: 3D オーディオの初期化に失敗しました。");
        }
        m_xaudio2Voices = std::make_unique<XAudio2VoicePlatform>(m_engine);
        m_platform = m_xaudio2Voices.get();
        return finishStart(true);
    }

    bool CXAudio28::initWithPlatform(IVoicePlatform* platform, bool runUpdateThread,
                                     x3daudio::CalculateFunction calculate, uint32 channelMask)
    {
        m_platform = platform;
        m_x3dCalculate = calculate;
        m_channelMask = channelMask;
        return finishStart(runUpdateThread);
    }

    bool CXAudio28::finishStart(bool runUpdateThread)
    {
        constexpr double Pi = 3.14159265358979323846;
        Wave tone(22050u, [](double t) { return 0.5 * std::sin(2.0 * Pi * 440.0 * t); }, 44100u);
        auto nullSound = std::make_shared<SoundData28>(m_platform, std::move(tone), LoopPoints(0), 1.0, false);
        if (!nullSound->voiceCreated())
        {
            Log(LogLevel::Fail, L"XAudio2: Null Sound の作成に失敗しました。");
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sounds.setNullData(nullSound);
        }
        if (runUpdateThread)
        {
            m_thread = std::thread([this] { updateThread(); });
        }
        return true;
    }

    void CXAudio28::updateThread()
    {
        while (update())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool CXAudio28::update()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_sounds)
        {
            entry.second->updateFade();
        }
        return m_keepRunning.load();
    }

    void CXAudio28::setMasterVolume(double volume)
    {
        volume = std::clamp(volume, 0.0, 1.0);
        if (volume != m_masterVolume.load())
        {
            m_masterVolume = volume;
            if (m_masteringVoice)
            {
                m_masteringVoice->SetVolume(static_cast<float>(volume));
            }
        }
    }

    double CXAudio28::getMasterVolume()
    {
        return m_masterVolume.load();
    }

    uint32 CXAudio28::create(Wave&& wave, const LoopPoints& loopPoints, double maxSpeed, bool enable3D)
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
        auto data = std::make_shared<SoundData28>(m_platform, std::move(wave), loopPoints, maxSpeed, enable3D);
        if (!data->voiceCreated())
        {
            Log(LogLevel::Fail, L"XAudio2: Sound の作成に失敗しました。");
            return 0;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sounds.add(data);
    }

    void CXAudio28::release(uint32 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A record without other owners goes here with its voices; callbacks never take this mutex.
        m_sounds.release(id);
    }

    std::shared_ptr<SoundData28> CXAudio28::record(uint32 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sounds[id];
    }

    // Each id operation holds the component mutex for its whole length.
#define ZARNET_SOUND_RECORD(fallback)            \
    std::lock_guard<std::mutex> lock(m_mutex);   \
    const auto data = m_sounds[id];              \
    if (!data)                                   \
    {                                            \
        return fallback;                         \
    }

    bool CXAudio28::play(uint32 id, const Duration& fade)
    {
        ZARNET_SOUND_RECORD(false)
        const double ms = FadeMs(fade);
        return ms > 0.0 ? data->setFadeState(SoundData28::FadeIn, ms) : data->setFadeState(SoundData28::Play, 0.0);
    }

    void CXAudio28::pause(uint32 id, const Duration& fade)
    {
        ZARNET_SOUND_RECORD()
        const double ms = FadeMs(fade);
        ms > 0.0 ? data->setFadeState(SoundData28::FadeOutPause, ms) : data->setFadeState(SoundData28::Pause, 0.0);
    }

    void CXAudio28::stop(uint32 id, const Duration& fade)
    {
        ZARNET_SOUND_RECORD()
        const double ms = FadeMs(fade);
        ms > 0.0 ? data->setFadeState(SoundData28::FadeOutStop, ms) : data->setFadeState(SoundData28::Stop, 0.0);
    }

    bool CXAudio28::isPlaying(uint32 id)
    {
        ZARNET_SOUND_RECORD(false)
        return data->isPlaying();
    }

    bool CXAudio28::isPaused(uint32 id)
    {
        ZARNET_SOUND_RECORD(false)
        return data->isPaused();
    }

    uint64 CXAudio28::samplesPlayed(uint32 id)
    {
        ZARNET_SOUND_RECORD(0)
        return data->samplesPlayed();
    }

    uint32 CXAudio28::posSample(uint32 id)
    {
        ZARNET_SOUND_RECORD(0)
        return static_cast<uint32>(data->readPosition());
    }

    const Wave& CXAudio28::getWave(uint32 id)
    {
        ZARNET_SOUND_RECORD(EmptyWave())
        // The record lives on in the map; the reference stays valid while the sound exists.
        return data->wave();
    }

    bool CXAudio28::isLoop(uint32 id)
    {
        ZARNET_SOUND_RECORD(false)
        return data->isLoop();
    }

    LoopRange CXAudio28::getLoopPoints(uint32 id)
    {
        ZARNET_SOUND_RECORD(LoopRange{})
        return data->loopRange();
    }

    void CXAudio28::setLoop(uint32 id, bool loop, int64 begin, int64 end)
    {
        ZARNET_SOUND_RECORD()
        data->setLoop(loop, begin, end);
    }

    void CXAudio28::setPosSample(uint32 id, uint64 position)
    {
        ZARNET_SOUND_RECORD()
        data->setPosSample(position);
    }

    void CXAudio28::setVolumeLR(uint32 id, const StereoVolume& volume)
    {
        ZARNET_SOUND_RECORD()
        data->setVolumeLR(volume);
    }

    StereoVolume CXAudio28::getVolumeLR(uint32 id)
    {
        ZARNET_SOUND_RECORD(StereoVolume{})
        return StereoVolume{ data->mainVoice().volumeLeft, data->mainVoice().volumeRight };
    }

    void CXAudio28::setSpeed(uint32 id, double speed)
    {
        ZARNET_SOUND_RECORD()
        data->setSpeed(speed);
    }

    double CXAudio28::getSpeed(uint32 id)
    {
        ZARNET_SOUND_RECORD(1.0)
        return data->mainVoice().speed;
    }

    SpeedRange CXAudio28::getSpeedRange(uint32 id)
    {
        ZARNET_SOUND_RECORD(SpeedRange{})
        return SpeedRange{ SoundVoice::MinSpeed, data->mainVoice().maxSpeed };
    }

    void CXAudio28::setTempo(uint32 id, double tempo)
    {
        ZARNET_SOUND_RECORD()
        data->setTempo(tempo);
    }

    double CXAudio28::getTempo(uint32 id)
    {
        ZARNET_SOUND_RECORD(1.0)
        return data->mainVoice().tempo;
    }

    void CXAudio28::setPitchSemitones(uint32 id, double pitch)
    {
        ZARNET_SOUND_RECORD()
        data->setPitchSemitones(pitch);
    }

    double CXAudio28::getPitchSemitones(uint32 id)
    {
        ZARNET_SOUND_RECORD(0.0)
        return data->mainVoice().pitchSemitones;
    }

    bool CXAudio28::calculate3D(const SoundEmitter& emitter, const SoundListener& listener,
                                x3daudio::DSPSettings& settings, float* matrix, float* delays)
    {
        x3daudio::Listener l{};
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
        e.channelCount = 1;
        e.channelRadius = 0.0f;
        e.channelAzimuths = nullptr;
        e.curveDistanceScaler = static_cast<float>(emitter.curveDistanceScaler);
        e.dopplerScaler = static_cast<float>(emitter.dopplerScaler);

        const uint32 channels = static_cast<uint32>(std::popcount(static_cast<uint32>(m_channelMask)));
        if (channels == 0)
        {
            return false;
        }
        settings = x3daudio::DSPSettings{};
        settings.matrixCoefficients = matrix;
        settings.delayTimes = delays;
        settings.srcChannelCount = 1;
        settings.dstChannelCount = channels;
        m_x3dCalculate(m_x3dInstance, &l, &e,
                       x3daudio::CalculateMatrix | x3daudio::CalculateDelay | x3daudio::CalculateLowPassDirect |
                           x3daudio::CalculateDoppler,
                       &settings);
        return true;
    }

    bool CXAudio28::playOneShot3D(uint32 id, const SoundEmitter& emitter, const SoundListener& listener)
    {
        ZARNET_SOUND_RECORD(false)
        if (!data->enabled3D() || !m_x3dCalculate)
        {
            return false;
        }
        float matrix[32]{};
        float delays[32]{};
        x3daudio::DSPSettings settings{};
        if (!calculate3D(emitter, listener, settings, matrix, delays))
        {
            return false;
        }
        return data->playOneShot3D(m_masteringVoice, settings);
    }

    bool CXAudio28::playOneShot(uint32 id, const StereoVolume& volume, double speed)
    {
        ZARNET_SOUND_RECORD(false)
        return data->playOneShot(volume, speed);
    }

    void CXAudio28::pauseAllShots(uint32 id)
    {
        ZARNET_SOUND_RECORD()
        data->pauseOneShots();
    }

    void CXAudio28::resumeAllShots(uint32 id)
    {
        ZARNET_SOUND_RECORD()
        data->resumeOneShots();
    }

    void CXAudio28::stopAllShots(uint32 id)
    {
        ZARNET_SOUND_RECORD()
        data->stopOneShots();
    }

    bool CXAudio28::apply3D(uint32 id, const SoundEmitter& emitter, const SoundListener& listener)
    {
        ZARNET_SOUND_RECORD(false)
        if (!data->enabled3D() || !m_x3dCalculate)
        {
            return false;
        }
        float matrix[32]{};
        float delays[32]{};
        x3daudio::DSPSettings settings{};
        if (!calculate3D(emitter, listener, settings, matrix, delays))
        {
            return false;
        }
        return data->applyDSP(m_masteringVoice, settings);
    }

    bool CXAudio28::enabled3D(uint32 id)
    {
        ZARNET_SOUND_RECORD(false)
        return data->enabled3D();
    }

    bool CXAudio28::SampleRangeInside(uint32 start, uint32 count, uint32 length) noexcept
    {
        return start < length && static_cast<uint64>(start) + count <= length;
    }

    bool CXAudio28::getSamples(uint32 id, uint32 start, WaveSample* destination, uint32 count)
    {
        ZARNET_SOUND_RECORD(false)
        const Wave& wave = data->wave();
        if (!destination || !SampleRangeInside(start, count, wave.size()))
        {
            return false;
        }
        std::memcpy(destination, wave.data() + start, static_cast<std::size_t>(count) * sizeof(WaveSample));
        return true;
    }

#undef ZARNET_SOUND_RECORD
}
