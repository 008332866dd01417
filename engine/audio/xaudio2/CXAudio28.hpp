#pragma once
// The sound component on XAudio2 2.8: the engine and mastering voice from
// xaudio2_8.dll; the sounds and the update thread are the shared component's.

#include <memory>

#include "engine/audio/xaudio2/XAudio2Component.hpp"

struct IXAudio2;
struct IXAudio2MasteringVoice;
struct IUnknown;

namespace zarn
{
    class XAudio2VoicePlatform;

    class CXAudio28 final : public XAudio2Component
    {
    public:
        CXAudio28();
        ~CXAudio28() override;

        bool init() override;

    private:
        void setMasteringVolume(float volume) override;

        // The module and its entry points, typed where they are called.
        void* m_module = nullptr;
        void* m_xaudio2Create = nullptr;
        void* m_createAudioReverb = nullptr;
        x3daudio::InitializeFunction m_x3dInitialize = nullptr;
        IXAudio2* m_engine = nullptr;
        IXAudio2MasteringVoice* m_masteringVoice = nullptr;
        IUnknown* m_reverb = nullptr;
        std::unique_ptr<XAudio2VoicePlatform> m_xaudio2Voices;
    };
}
