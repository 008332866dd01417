// The XAudio2 2.8 sound component: start-up on xaudio2_8.dll and shutdown.
#include "engine/audio/xaudio2/CXAudio28.hpp"
#include "engine/foundation/LibraryLoading.hpp"

#include "engine/audio/xaudio2/SoundData28.hpp"
#include "engine/audio/xaudio2/XAudio2BackEnd.hpp"
#include "engine/audio/xaudio2/VoicePlatform.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        using XAudio2CreateFunction = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);
        using CreateAudioReverbFunction = HRESULT(WINAPI*)(IUnknown**);
    }

    CXAudio28::CXAudio28() : XAudio2Component(0.5) {}

    CXAudio28::~CXAudio28()
    {
        // The sounds and their voices go before the engine that made them.
        stopAndClear();
        // The DLL is not unloaded, as releasing these objects runs code inside it.
        ReleaseEngineObjects(m_engine, m_masteringVoice, m_reverb);
    }

    // Without the DLL, XAudio2Create, an engine or a mastering voice the start ends with false;
    // the reverb and X3DAudio are optional and only logged. Failure paths do no releasing: the
    // destructor takes whatever was made, which is why a failed step sets its pointer back to
    // null.
    bool CXAudio28::init()
    {
        const HMODULE module = LoadSystemLibrary(L"xaudio2_8.dll");
        m_module = module;
        if (!module)
        {
            Log(LogLevel::Fail, L"xaudio2_8.dll のロードに失敗しました。");
            return false;
        }
        Log(LogLevel::Info, L"xaudio2_8.dll をロードしました。");

        // Kept untyped because the header does not know the XAudio2 signatures; the casts to the
        // real function types stand just before the calls.
        m_xaudio2Create = ModuleFunction<void*>(module, "XAudio2Create");
        m_createAudioReverb = ModuleFunction<void*>(module, "CreateAudioReverb");
        m_x3dInitialize = ModuleFunction<x3daudio::InitializeFunction>(module, "X3DAudioInitialize");
        m_x3dCalculate = ModuleFunction<x3daudio::CalculateFunction>(module, "X3DAudioCalculate");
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
        // XAudio2Create both makes and initialises the engine, so no separate Initialize call
        // follows as in 2.7. Processor1 confines the engine's processing to the first logical
        // processor, whereas CXAudio27 allows any.
        if (FAILED(xaudio2Create(&m_engine, 0, Processor1)) || !m_engine)
        {
            m_engine = nullptr;
            Log(LogLevel::Fail, L"XAudio2 の初期化に失敗しました。");
            return false;
        }
        // The first null is the device identifier and selects the default output device; the
        // second means no effect chain.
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
        // Without the export the condition stops at its first operand: m_reverb stays null and
        // only the earlier warning is logged.
        if (createAudioReverb && (FAILED(createAudioReverb(&m_reverb)) || !m_reverb))
        {
            m_reverb = nullptr;
            Log(LogLevel::Warning, L"XAudio2: APO の初期化に失敗しました。");
        }
        // In 2.8 the mastering voice reports its own speaker mask. X3DAudio needs it for its
        // set-up, so this has to run before the call below.
        DWORD channelMask = 0;
        m_masteringVoice->GetChannelMask(&channelMask);
        m_channelMask = channelMask;
        if (m_x3dInitialize && FAILED(m_x3dInitialize(m_channelMask, 343.5f, m_x3dInstance)))
        {
            Log(LogLevel::Warning, L"XAudio2: 3D オーディオの初期化に失敗しました。");
        }
        // This platform is given the engine alone; the mastering voice reaches the shared
        // component through m_outputVoice. m_platform is a borrowed pointer, owned by
        // m_xaudio2Voices.
        m_xaudio2Voices = std::make_unique<XAudio2VoicePlatform>(m_engine);
        m_platform = m_xaudio2Voices.get();
        m_outputVoice = m_masteringVoice;
        return finishStart(true);
    }

    void CXAudio28::setMasteringVolume(float volume)
    {
        SetMasteringVoiceVolume(m_masteringVoice, volume);
    }
}
