// The source voices of the seam over IXAudio2SourceVoice.
#include "engine/audio/xaudio2/VoicePlatform.hpp"

namespace zarn
{
    namespace
    {
        // Forwards calls to one IXAudio2SourceVoice and hands any HRESULT back unchanged, leaving
        // failures to the caller. It has no destructor of its own: destroy is what ends the voice,
        // and deleting the wrapper any other way would leave the voice alive.
        class XAudio2SourceVoice final : public ISourceVoice
        {
        public:
            explicit XAudio2SourceVoice(IXAudio2SourceVoice* voice) : m_voice(voice) {}

            HRESULT start() override { return m_voice->Start(0); }
            HRESULT stop() override { return m_voice->Stop(0); }
            // XAudio2 copies the buffer description but not the audio bytes it points to; those
            // must stay valid until the buffer has finished or been flushed.
            HRESULT submit(const XAUDIO2_BUFFER& buffer) override { return m_voice->SubmitSourceBuffer(&buffer); }
            HRESULT flush() override { return m_voice->FlushSourceBuffers(); }
            void getState(XAUDIO2_VOICE_STATE& state) override { m_voice->GetState(&state, 0); }
            HRESULT setVolume(float volume) override { return m_voice->SetVolume(volume); }
            HRESULT setChannelVolumes(uint32 channels, const float* volumes) override
            {
                return m_voice->SetChannelVolumes(channels, volumes);
            }
            HRESULT setFrequencyRatio(float ratio) override { return m_voice->SetFrequencyRatio(ratio); }
            HRESULT setOutputMatrix(IXAudio2Voice* destination, uint32 sourceChannels, uint32 destinationChannels,
                                    const float* levels) override
            {
                return m_voice->SetOutputMatrix(destination, sourceChannels, destinationChannels, levels);
            }
            HRESULT setFilter(const XAUDIO2_FILTER_PARAMETERS& parameters) override
            {
                return m_voice->SetFilterParameters(&parameters);
            }
            void destroy() override
            {
                // The voice goes first, while m_voice can still be read; after delete this the
                // wrapper must not be touched.
                m_voice->DestroyVoice();
                delete this;
            }

        private:
            IXAudio2SourceVoice* m_voice;
        };
    }

    ISourceVoice* XAudio2VoicePlatform::createSourceVoice(const WAVEFORMATEX& format, uint32 flags,
                                                          float maxFrequencyRatio, IXAudio2VoiceCallback* callback)
    {
        IXAudio2SourceVoice* voice = nullptr;
        // Without an engine the test stops before the call; null tells the caller that no voice
        // was made.
        if (!m_engine || FAILED(m_engine->CreateSourceVoice(&voice, &format, flags, maxFrequencyRatio, callback)) || !voice)
        {
            return nullptr;
        }
        // The caller owns the wrapper and gives it up through destroy, not delete.
        return new XAudio2SourceVoice(voice);
    }
}
