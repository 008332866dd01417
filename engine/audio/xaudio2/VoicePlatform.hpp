#pragma once
// The seam between the sound records and XAudio2: the few source-voice calls
// the records make, so that tests can run them against a voice that records
// what reaches it. The real implementations forward to IXAudio2SourceVoice (2.8)
// and IXAudio27SourceVoice (2.7).

#include <windows.h>
#include <xaudio2.h>
#undef PlaySound

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class ISourceVoice
    {
    public:
        virtual HRESULT start() = 0;
        // Keeps the queued buffers and the position.
        virtual HRESULT stop() = 0;
        virtual HRESULT submit(const XAUDIO2_BUFFER& buffer) = 0;
        virtual HRESULT flush() = 0;
        virtual void getState(XAUDIO2_VOICE_STATE& state) = 0;
        virtual HRESULT setVolume(float volume) = 0;
        virtual HRESULT setChannelVolumes(uint32 channels, const float* volumes) = 0;
        virtual HRESULT setFrequencyRatio(float ratio) = 0;
        virtual HRESULT setOutputMatrix(IXAudio2Voice* destination, uint32 sourceChannels, uint32 destinationChannels,
                                        const float* levels) = 0;
        virtual HRESULT setFilter(const XAUDIO2_FILTER_PARAMETERS& parameters) = 0;
        // Destroys the platform voice (waiting for a callback that runs) and this object.
        virtual void destroy() = 0;

    protected:
        ~ISourceVoice() = default;
    };

    class IVoicePlatform
    {
    public:
        virtual ~IVoicePlatform() = default;

        // A stopped voice towards the default output, or null when the platform refused.
        virtual ISourceVoice* createSourceVoice(const WAVEFORMATEX& format, uint32 flags, float maxFrequencyRatio,
                                                IXAudio2VoiceCallback* callback) = 0;
    };

    // The platform voices of one XAudio2 engine.
    class XAudio2VoicePlatform final : public IVoicePlatform
    {
    public:
        explicit XAudio2VoicePlatform(IXAudio2* engine) : m_engine(engine) {}

        ISourceVoice* createSourceVoice(const WAVEFORMATEX& format, uint32 flags, float maxFrequencyRatio,
                                        IXAudio2VoiceCallback* callback) override;

    private:
        IXAudio2* m_engine; // not owned
    };

    // The platform voices of one XAudio2 2.7 engine (its source voices have their own
    // interface: a state query without flags); output matrices go towards its mastering voice.
    class XAudio27VoicePlatform final : public IVoicePlatform
    {
    public:
        XAudio27VoicePlatform(IXAudio27* engine, IXAudio27MasteringVoice* master) : m_engine(engine), m_master(master) {}

        ISourceVoice* createSourceVoice(const WAVEFORMATEX& format, uint32 flags, float maxFrequencyRatio,
                                        IXAudio2VoiceCallback* callback) override;

    private:
        IXAudio27* m_engine;              // not owned
        IXAudio27MasteringVoice* m_master; // not owned
    };
}
