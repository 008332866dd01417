// The source voices of the seam over XAudio2 2.7's IXAudio27SourceVoice.
#include "engine/audio/xaudio2/VoicePlatform.hpp"

namespace zarn
{
    namespace
    {
        // Forwards the seam's calls to one 2.7 voice. The interface's destructor is protected, so
        // holders of an ISourceVoice end its life through destroy().
        class XAudio27SourceVoice final : public ISourceVoice
        {
        public:
            XAudio27SourceVoice(IXAudio27SourceVoice* voice, IXAudio27MasteringVoice* master)
                : m_voice(voice), m_master(master)
            {
            }

            HRESULT start() override { return m_voice->Start(0); }
            HRESULT stop() override { return m_voice->Stop(0); }
            HRESULT submit(const XAUDIO2_BUFFER& buffer) override { return m_voice->SubmitSourceBuffer(&buffer); }
            HRESULT flush() override { return m_voice->FlushSourceBuffers(); }
            void getState(XAUDIO2_VOICE_STATE& state) override { m_voice->GetState(&state); }
            HRESULT setVolume(float volume) override { return m_voice->SetVolume(volume); }
            HRESULT setChannelVolumes(uint32 channels, const float* volumes) override
            {
                return m_voice->SetChannelVolumes(channels, volumes);
            }
            HRESULT setFrequencyRatio(float ratio) override { return m_voice->SetFrequencyRatio(ratio); }
            // The 2.7 voice sends to this engine's mastering voice; a 2.8 destination means nothing here.
            HRESULT setOutputMatrix(IXAudio2Voice*, uint32 sourceChannels, uint32 destinationChannels,
                                    const float* levels) override
            {
                // The cast only carries the pointer through a parameter typed for 2.8; the engine
                // gets its own mastering voice back.
                return m_voice->SetOutputMatrix(reinterpret_cast<IXAudio2Voice*>(m_master), sourceChannels,
                                                destinationChannels, levels);
            }
            HRESULT setFilter(const XAUDIO2_FILTER_PARAMETERS& parameters) override
            {
                return m_voice->SetFilterParameters(&parameters);
            }
            // DestroyVoice() comes first because it waits for a running callback. After the delete
            // no member may be touched.
            void destroy() override
            {
                m_voice->DestroyVoice();
                delete this;
            }

        private:
            // Ended by destroy(), whereas the mastering voice below is borrowed and must outlive
            // this object.
            IXAudio27SourceVoice* m_voice;
            IXAudio27MasteringVoice* m_master;
        };
    }

    // On success the caller takes over the wrapper and gives it back through destroy(). The
    // callback object has to outlive the voice, since XAudio2 keeps calling it.
    ISourceVoice* XAudio27VoicePlatform::createSourceVoice(const WAVEFORMATEX& format, uint32 flags,
                                                           float maxFrequencyRatio, IXAudio2VoiceCallback* callback)
    {
        // The 2.7 engine's creation is declared with the 2.8 voice type; what it makes is a 2.7 voice.
        IXAudio2SourceVoice* voice = nullptr;
        // A null engine, a refused creation and a missing voice all end in null, so callers have
        // one case to test.
        if (!m_engine || FAILED(m_engine->CreateSourceVoice(&voice, &format, flags, maxFrequencyRatio, callback)) || !voice)
        {
            return nullptr;
        }
        // The cast restores the real interface before any method is called. Calling through the
        // 2.8 type would use the wrong signatures, as with the state query that takes no flags in
        // 2.7.
        return new XAudio27SourceVoice(reinterpret_cast<IXAudio27SourceVoice*>(voice), m_master);
    }
}
