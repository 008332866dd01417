#pragma once
// Speech through the system's speech API: one voice made on first use, a
// voice token per language found in three voice registries in turn, and one
// worker thread that hands the queued texts to the voice in the order given.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/audio/speech/IZarnetSpeech.hpp"
#include "engine/audio/speech/SpeechPlatform.hpp"

namespace zarn
{
    class CSpeech final : public IZarnetSpeech
    {
    public:
        // The system's speech API.
        CSpeech();
        // Another platform (tests).
        explicit CSpeech(std::unique_ptr<ISpeechPlatform> platform);
        // Waits until the worker has handed over every queued text.
        ~CSpeech() override;

        bool isLanguageAvailable(uint32 language) override;
        void setDefaultLanguage(uint32 language) override;
        uint32 getDefaultLanguage() override;
        bool speak(const String& text, uint32 language, bool isXml) override;
        bool isSpeaking() override;
        void pause() override;
        void resume() override;
        void setVolume(double volume) override;
        double getVolume() override;
        void setRate(int32 rate) override;
        int32 getRate() override;

        // The language a text without one is spoken in.
        uint32 languageFor(const String& text, uint32 language) const;

    private:
        struct Utterance
        {
            String text;
            uint32 flags = 0;
        };

        bool makeVoice();
        bool findVoice(uint32 language);
        void worker();

        std::unique_ptr<ISpeechPlatform> m_platform;
        std::unique_ptr<ISpeechVoice> m_voice;
        // Successes only, and the system default for language 0.
        std::unordered_map<uint32, SpeechToken> m_voiceTokens;
        double m_volume = 1.0;
        int32 m_rate = 0;
        uint32 m_defaultLanguage = 1041;
        uint32 m_currentLanguage = 0;

        // The worker's queue, guarded by m_queueMutex.
        std::mutex m_queueMutex;
        std::condition_variable m_queueSignal;
        std::deque<Utterance> m_queue;
        bool m_ending = false;
        std::thread m_worker;
    };
}
