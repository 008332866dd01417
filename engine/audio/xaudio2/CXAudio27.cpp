// The XAudio2 2.7 sound component: start-up through COM and x3daudio1_7.dll, and shutdown.
#include "engine/audio/xaudio2/CXAudio27.hpp"
#include "engine/foundation/LibraryLoading.hpp"

#include <objbase.h>

#include "engine/audio/xaudio2/XAudio2BackEnd.hpp"
#include "engine/audio/xaudio2/VoicePlatform.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/system/IZarnetInternet.hpp"
#include "engine/runtime/window/PlatformMessageBox.hpp"

namespace zarn
{
    namespace
    {
        // The XAudio2 2.7 engine class and its interface; the 2.7 reverb class.
        constexpr GUID EngineClass = { 0x5a508685, 0xa254, 0x4fba, { 0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf } };
        constexpr GUID EngineInterface = { 0x8bcf1f58, 0x9fe7, 0x4583, { 0x8a, 0xc6, 0xe2, 0xad, 0xc4, 0x65, 0xc8, 0xbb } };
        constexpr GUID ReverbClass = { 0x6a93130e, 0x1d53, 0x41d1, { 0xa9, 0xcf, 0xe7, 0x58, 0x80, 0x0b, 0xb1, 0x79 } };
        // The identifier of IUnknown: the reverb is kept only as a plain COM object.
        constexpr GUID UnknownInterface = { 0x00000000, 0x0000, 0x0000, { 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };

        constexpr const wchar_t* InitFailedText =
            L"XAudio2 の初期化に失敗しました。最新の DirectX ランタイムをインストールすることで解決する場合があります。";
    }

    CXAudio27::CXAudio27() : XAudio2Component(0.9) {}

    CXAudio27::~CXAudio27()
    {
        // The sounds and their voices go before the engine that made them.
        stopAndClear();
        // The voice platform was built on the engine and mastering voice pointers. As a member it
        // would otherwise outlive the release below.
        m_voices.reset();
        ReleaseEngineObjects(m_engine, m_masteringVoice, m_reverb);
        // x3daudio1_7.dll stays loaded: nothing of it is called after this.
    }

    void CXAudio27::reportRuntimeMissing()
    {
        Log(LogLevel::Fail, InitFailedText);
        ShowPlatformMessageBox(nullptr, String(InitFailedText), String(L"初期化エラー"), MB_OK);
        Internet::OpenURL(String(RuntimeDownloadPage));
    }

    // Needs COM to be initialised already. A failure of the engine, the mastering voice or the
    // device query ends the start, while a missing reverb or X3DAudio is only logged and the start
    // goes on without it.
    bool CXAudio27::init()
    {
        void* created = nullptr;
        if (FAILED(CoCreateInstance(EngineClass, nullptr, CLSCTX_INPROC_SERVER, EngineInterface, &created)) || !created)
        {
            reportRuntimeMissing();
            return false;
        }
        m_engine = static_cast<IXAudio27*>(created);
        // COM creation and initialisation are separate steps in 2.7, so a failure here leaves a
        // live engine object. It is released at once and the pointer cleared, so that the
        // destructor does not release it again.
        if (FAILED(m_engine->Initialize(0, XAUDIO2_ANY_PROCESSOR)))
        {
            m_engine->Release();
            m_engine = nullptr;
            reportRuntimeMissing();
            return false;
        }

        IXAudio2MasteringVoice* master = nullptr;
        // The two zeros are the flags and the device index. GetDeviceDetails below asks about the
        // same device 0, so the speaker mask belongs to the device that plays.
        if (FAILED(m_engine->CreateMasteringVoice(&master, XAUDIO2_DEFAULT_CHANNELS, XAUDIO2_DEFAULT_SAMPLERATE, 0, 0,
                                                  nullptr)) ||
            !master)
        {
            Log(LogLevel::Fail, L"XAudio2: マスターボイスの作成に失敗しました。サウンドデバイスが有効か確認してください。");
            // The engine is not released here: m_engine stays set and the destructor passes it to
            // ReleaseEngineObjects.
            return false;
        }
        // Declared with the 2.8 type; the 2.7 engine makes a 2.7 voice.
        m_masteringVoice = reinterpret_cast<IXAudio27MasteringVoice*>(master);

        void* reverb = nullptr;
        if (FAILED(CoCreateInstance(ReverbClass, nullptr, CLSCTX_INPROC_SERVER, UnknownInterface, &reverb)) || !reverb)
        {
            Log(LogLevel::Warning, L"XAudio2: APO の初期化に失敗しました。");
        }
        m_reverb = static_cast<IUnknown*>(reverb);

        const HMODULE x3d = LoadSystemLibrary(L"x3daudio1_7.dll");
        m_x3dModule = x3d;
        if (x3d)
        {
            m_x3dInitialize = ModuleFunction<x3daudio::Initialize17Function>(x3d, "X3DAudioInitialize");
            m_x3dCalculate = ModuleFunction<x3daudio::CalculateFunction>(x3d, "X3DAudioCalculate");
        }
        // Covers a missing DLL as well as a missing export, since the pointer starts out null.
        if (!m_x3dInitialize)
        {
            Log(LogLevel::Warning, L"X3DAudioInitialize のロードに失敗しました。");
        }

        XAUDIO2_DEVICE_DETAILS details{};
        if (FAILED(m_engine->GetDeviceDetails(0, &details)))
        {
            Log(LogLevel::Fail, L"XAudio2: オーディオデバイス情報の取得に失敗しました。");
            return false;
        }
        // Both fields are arrays of 256 characters. A terminator at index 255 bounds the copies
        // into String even if the text fills the array.
        details.DeviceID[255] = L'\0';
        details.DisplayName[255] = L'\0';
        m_deviceId = String(details.DeviceID);
        m_deviceDisplayName = String(details.DisplayName);
        m_deviceRole = static_cast<uint32>(details.Role);
        // A 2.7 mastering voice cannot report its channel mask, so it is read from the device's
        // output format; front left (1) plus front right (2) gives 3 for plain stereo.
        m_channelMask = details.OutputFormat.dwChannelMask;
        Log(LogLevel::Info, String(L"サウンドデバイス: ") + m_deviceDisplayName);

        if (m_x3dInitialize)
        {
            // The second argument is the speed of sound in distance units per second, used for
            // Doppler. The 1.7 function returns nothing, so there is no result to test, unlike in
            // CXAudio28.
            m_x3dInitialize(m_channelMask, 343.5f, m_x3dInstance);
        }
        else
        {
            // An instance never initialised is no input for X3DAudioCalculate: 3-D stays off.
            m_x3dCalculate = nullptr;
        }

        // m_platform only borrows the object that m_voices owns, so m_voices must not be replaced
        // while sounds exist.
        m_voices = std::make_unique<XAudio27VoicePlatform>(m_engine, m_masteringVoice);
        m_platform = m_voices.get();
        // CXAudio28 stores its mastering voice here; the 2.7 platform was handed its own in the
        // constructor above.
        m_outputVoice = nullptr;
        // Comes last because the shared component works through the members set above.
        return finishStart(true);
    }

    void CXAudio27::setMasteringVolume(float volume)
    {
        SetMasteringVoiceVolume(m_masteringVoice, volume);
    }
}
