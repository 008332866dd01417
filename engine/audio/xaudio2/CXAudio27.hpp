#pragma once
// The sound component on XAudio2 2.7, for systems without xaudio2_8.dll: the
// engine comes through COM, 3-D sound from x3daudio1_7.dll, the speaker mask
// from the description of output device 0. Sounds, feeding, fades, one-shots
// and the update thread are the shared component's.

#include <memory>

#include "engine/audio/xaudio2/XAudio2Component.hpp"
#include "engine/foundation/String.hpp"

struct IXAudio27;
struct IXAudio27MasteringVoice;
struct IUnknown;

namespace zarn
{
    class XAudio27VoicePlatform;

    class CXAudio27 final : public XAudio2Component
    {
    public:
        // The page that offers the DirectX end-user runtime, opened when the engine cannot start.
        static constexpr const wchar_t* RuntimeDownloadPage =
            L"https://www.microsoft.com/download/details.aspx?id=35";

        CXAudio27();
        ~CXAudio27() override;

        bool init() override;

        // The output device as the engine described it at start-up.
        const String& deviceDisplayName() const noexcept { return m_deviceDisplayName; }
        uint32 deviceChannelMask() const noexcept { return m_channelMask; }

    private:
        void setMasteringVolume(float volume) override;
        // The start-up failure that the user is told about in a box.
        void reportRuntimeMissing();

        void* m_x3dModule = nullptr;
        x3daudio::Initialize17Function m_x3dInitialize = nullptr;
        IXAudio27* m_engine = nullptr;
        String m_deviceId;
        String m_deviceDisplayName;
        uint32 m_deviceRole = 0;
        IXAudio27MasteringVoice* m_masteringVoice = nullptr;
        IUnknown* m_reverb = nullptr;
        std::unique_ptr<XAudio27VoicePlatform> m_voices;
    };
}
