// The speech seam over SAPI: the SpVoice object and the voice-token categories.
#include <windows.h>
#include <sapi.h>

#include "engine/audio/speech/SpeechPlatform.hpp"

namespace zarn
{
    namespace
    {
        // Carries out the speech component's calls on SAPI's COM objects. The platform object
        // makes the voice and looks up tokens in a registry category; a token found there can then
        // be handed to the voice. Each COM pointer kept here has one owner that releases it, and
        // HRESULTs become false, null, none or an empty token. COM is not initialised here, so the
        // calling thread must already have done it.
        SpeechToken OwnToken(ISpObjectToken* token)
        {
            return SpeechToken(static_cast<void*>(token), [](void* p) { static_cast<ISpObjectToken*>(p)->Release(); });
        }

        // Takes over the reference it is given without an AddRef, so the pointer must not be null
        // and the caller must not release it.
        class SapiVoice final : public ISpeechVoice
        {
        public:
            explicit SapiVoice(ISpVoice* voice) : m_voice(voice) {}
            ~SapiVoice() override { m_voice->Release(); }

            bool setVoice(const SpeechToken& token) override
            {
                // An empty token yields a null pointer here, which SAPI takes as a request for the
                // default voice.
                return SUCCEEDED(m_voice->SetVoice(static_cast<ISpObjectToken*>(token.get())));
            }
            bool setRate(int32 rate) override { return SUCCEEDED(m_voice->SetRate(rate)); }
            // SAPI accepts volumes from 0 to 100 and rates from -10 to 10; nothing is clamped
            // here, so scaling belongs to the caller.
            bool setVolume(uint16 volume) override { return SUCCEEDED(m_voice->SetVolume(volume)); }
            bool speak(const String& text, uint32 flags) override
            {
                // With the asynchronous flag this returns before the text is heard, so true means
                // accepted, not spoken.
                return SUCCEEDED(m_voice->Speak(text.c_str(), flags, nullptr));
            }
            Optional<uint32> runningState() override
            {
                SPVOICESTATUS status{};
                if (FAILED(m_voice->GetStatus(&status, nullptr)))
                    return none;
                return static_cast<uint32>(status.dwRunningState);
            }
            void pause() override { m_voice->Pause(); }
            void resume() override { m_voice->Resume(); }

        private:
            ISpVoice* m_voice;
        };

        class SapiPlatform final : public ISpeechPlatform
        {
        public:
            std::unique_ptr<ISpeechVoice> createVoice() override
            {
                ISpVoice* voice = nullptr;
                if (FAILED(CoCreateInstance(__uuidof(SpVoice), nullptr, CLSCTX_ALL, __uuidof(ISpVoice),
                                            reinterpret_cast<void**>(&voice))) ||
                    !voice)
                {
                    return nullptr;
                }
                return std::make_unique<SapiVoice>(voice);
            }

            SpeechToken firstToken(const wchar_t* categoryId, const String& requiredAttributes) override
            {
                ISpObjectTokenCategory* category = nullptr;
                if (FAILED(CoCreateInstance(__uuidof(SpObjectTokenCategory), nullptr, CLSCTX_ALL,
                                            __uuidof(ISpObjectTokenCategory), reinterpret_cast<void**>(&category))) ||
                    !category)
                {
                    return SpeechToken();
                }
                SpeechToken result;
                IEnumSpObjectTokens* tokens = nullptr;
                // FALSE keeps SetId from creating a category that does not exist.
                if (SUCCEEDED(category->SetId(categoryId, FALSE)) &&
                    SUCCEEDED(category->EnumTokens(requiredAttributes.c_str(), nullptr, &tokens)) && tokens)
                {
                    ULONG count = 0;
                    ISpObjectToken* token = nullptr;
                    // Next answers S_FALSE, which SUCCEEDED would let through, when it delivers
                    // fewer tokens than asked; hence the comparison with S_OK.
                    if (SUCCEEDED(tokens->GetCount(&count)) && count > 0 && tokens->Next(1, &token, nullptr) == S_OK &&
                        token)
                    {
                        result = OwnToken(token);
                    }
                    tokens->Release();
                }
                // The token has its own reference, so it outlives both the enumerator and the
                // category.
                category->Release();
                return result;
            }
        };
    }

    std::unique_ptr<ISpeechPlatform> CreateSapiSpeechPlatform()
    {
        return std::make_unique<SapiPlatform>();
    }
}
