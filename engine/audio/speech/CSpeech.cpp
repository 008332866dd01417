// The speech component: voice choice per language, rate and volume, and the
// worker thread that speaks the queued texts in order.
#include "engine/audio/speech/CSpeech.hpp"

#include <objbase.h>

#include <algorithm>
#include <cwchar>

#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        constexpr uint32 English = 1033;
        constexpr uint32 IsSpeakingState = 2;

        // Every underscore of the XML's text, but none inside a tag (a context id such as
        // "date_mdy", a voice or bookmark name), becomes a silence of 200 ms.
        String UnderscoresAsPauses(const String& xml)
        {
            // With the input a_b the output is a, this tag, then b, so the result can grow past
            // the size reserved below.
            const wchar_t* const pause = L"<silence msec=\"200\"/>";
            String out;
            out.reserve(xml.size());
            bool inTag = false;
            wchar_t quote = 0;
            for (const wchar_t c : xml)
            {
                if (inTag)
                {
                    // Inside a quoted attribute value a > does not end the tag; only the same
                    // quote character that opened the value closes it. In mark="x>y_z" the
                    // underscore is therefore kept.
                    if (quote)
                        quote = c == quote ? 0 : quote;
                    else if (c == L'"' || c == L'\'')
                        quote = c;
                    else if (c == L'>')
                        inTag = false;
                }
                else if (c == L'<')
                {
                    inTag = true;
                }
                else if (c == L'_')
                {
                    out += pause;
                    // Skips the append below, so the tag replaces the underscore instead of
                    // preceding it.
                    continue;
                }
                out += c;
            }
            return out;
        }

        struct VoiceRegistry
        {
            const wchar_t* categoryId;
            const wchar_t* name;
        };
        // Searched from top to bottom by findVoice; the first category with a matching token wins,
        // so the order is the priority.
        constexpr VoiceRegistry VoiceRegistries[] = {
            { L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices", L"Speech" },
            { L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech Server\\v11.0\\Voices", L"Speech Server" },
            { L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech_OneCore\\Voices", L"Speech_OneCore" },
        };
    }

    CSpeech::CSpeech() : CSpeech(CreateSapiSpeechPlatform()) {}

    CSpeech::CSpeech(std::unique_ptr<ISpeechPlatform> platform) : m_platform(std::move(platform)) {}

    CSpeech::~CSpeech()
    {
        // Not joinable when no text was ever queued, since speak starts the thread on first use.
        if (m_worker.joinable())
        {
            {
                std::lock_guard<std::mutex> lock(m_queueMutex);
                // Set under the queue's mutex so that the worker cannot miss it between testing
                // its wait condition and going to sleep.
                m_ending = true;
            }
            m_queueSignal.notify_all();
            // The worker leaves its loop only once the queue is empty, so this waits until the
            // texts still queued have been handed to the voice.
            m_worker.join();
        }
        // The tokens and then the voice go after the last Speak call.
        m_voiceTokens.clear();
        m_voice.reset();
    }

    // Creates the voice on first need. A failed creation leaves m_voice null, so the next call
    // tries again.
    bool CSpeech::makeVoice()
    {
        if (m_voice)
            return true;
        if (!m_platform)
            return false;
        m_voice = m_platform->createVoice();
        return m_voice != nullptr;
    }

    // Needs a platform, which callers ensure by having makeVoice succeed first. A found token is
    // cached under its language.
    bool CSpeech::findVoice(uint32 language)
    {
        if (language == 0)
        {
            // Language 0 stands for no particular voice: its token is empty and it counts as
            // found.
            m_voiceTokens[0] = SpeechToken();
            return true;
        }
        if (const auto it = m_voiceTokens.find(language); it != m_voiceTokens.end())
            return it->second != nullptr;
        wchar_t hex[16];
        // The attribute takes the identifier in hexadecimal without a prefix: 1033 gives "Language
        // = 409".
        std::swprintf(hex, 16, L"%x", static_cast<unsigned>(language));
        const String attributes = String(L"Language = ") + String(hex);
        for (const VoiceRegistry& registry : VoiceRegistries)
        {
            if (SpeechToken token = m_platform->firstToken(registry.categoryId, attributes))
            {
                Log(LogLevel::Info, registry.name);
                m_voiceTokens[language] = std::move(token);
                return true;
            }
        }
        // Not cached: a voice installed later is found at the next call.
        return false;
    }

    bool CSpeech::isLanguageAvailable(uint32 language)
    {
        return makeVoice() && findVoice(language);
    }

    void CSpeech::setDefaultLanguage(uint32 language) { m_defaultLanguage = language; }
    uint32 CSpeech::getDefaultLanguage() { return m_defaultLanguage; }

    // An explicit language is kept. For 0 the text decides: "Hello" gives English, while "123" (no
    // ASCII letter) and "café" (a character above 0x7F) give the default language.
    uint32 CSpeech::languageFor(const String& text, uint32 language) const
    {
        if (language != 0)
            return language;
        const bool beyondAscii = std::any_of(text.begin(), text.end(), [](wchar_t c) { return c > 0x7F; });
        const bool hasLetter = std::any_of(text.begin(), text.end(), [](wchar_t c) {
            return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
        });
        return beyondAscii || !hasLetter ? m_defaultLanguage : English;
    }

    // True means that the text was queued, not that it was spoken. Voice, rate and volume are set
    // here on the calling thread; only the text and its flags go through the queue.
    bool CSpeech::speak(const String& text, uint32 language, bool isXml)
    {
        if (!makeVoice())
            return false;
        language = languageFor(text, language);

        // This call also fills the token cache that the other branch reads.
        if (!isLanguageAvailable(language) && m_currentLanguage != 0)
        {
            if (!m_voice->setVoice(SpeechToken()))
                return false;
            // Updated only after setVoice succeeded, so a failure leaves the record of the voice
            // in use unchanged.
            m_currentLanguage = 0;
        }
        else if (m_currentLanguage != language)
        {
            // Looked up with find, because operator[] would insert an empty token for a missing
            // language, and findVoice would then report it as unavailable without searching again.
            const auto it = m_voiceTokens.find(language);
            if (!m_voice->setVoice(it != m_voiceTokens.end() ? it->second : SpeechToken()))
                return false;
            m_currentLanguage = language;
        }
        // The setters only store their values, so a change takes effect here, with the next text.
        // The volume is scaled from 0..1 to whole percent, fractions cut off: 0.5 becomes 50.
        if (!m_voice->setRate(m_rate) || !m_voice->setVolume(static_cast<uint16>(m_volume * 100)))
            return false;

        Utterance utterance;
        // An underscore is a pause of 200 ms; only XML has a tag for it.
        utterance.text = isXml ? UnderscoresAsPauses(text) : text;
        utterance.flags = SpeakAsync | SpeakPurgeBeforeSpeak | (isXml ? SpeakIsXml : 0);
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_queue.push_back(std::move(utterance));
        }
        m_queueSignal.notify_one();
        // Started after the text is queued, so a new worker finds it at its first check even
        // though the notification came earlier.
        if (!m_worker.joinable())
        {
            try
            {
                m_worker = std::thread([this] { worker(); });
            }
            catch (const std::system_error&)
            {
                std::lock_guard<std::mutex> lock(m_queueMutex);
                // Without a worker the text would stay behind and be spoken after a later,
                // successful call, although this one reports failure.
                m_queue.clear();
                return false;
            }
        }
        return true;
    }

    void CSpeech::worker()
    {
        // The voice lives in the multithreaded apartment of the thread that made it.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (;;)
        {
            Utterance utterance;
            {
                std::unique_lock<std::mutex> lock(m_queueMutex);
                m_queueSignal.wait(lock, [this] { return m_ending || !m_queue.empty(); });
                // Reached with an empty queue only when m_ending is set, since the wait otherwise
                // returns only for a queued text.
                if (m_queue.empty())
                    break;
                // Moved out so that the lock is released before speaking and callers can go on
                // queueing meanwhile.
                utterance = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // The result is not reported: the text was accepted when it was queued.
            m_voice->speak(utterance.text, utterance.flags);
        }
        // Only a successful CoInitializeEx, S_FALSE included, must be balanced.
        if (SUCCEEDED(com))
            CoUninitialize();
    }

    // Asks the voice alone: a text still waiting in m_queue does not count, and a state that
    // cannot be read counts as not speaking.
    bool CSpeech::isSpeaking()
    {
        if (!m_voice)
            return false;
        const Optional<uint32> state = m_voice->runningState();
        return state.hasValue() && (*state & IsSpeakingState) != 0;
    }

    void CSpeech::pause()
    {
        // Without a voice there is nothing to pause, and none is created for it.
        if (m_voice)
            m_voice->pause();
    }

    void CSpeech::resume()
    {
        if (m_voice)
            m_voice->resume();
    }

    // Out-of-range values are clamped, not rejected: 1.5 is stored as 1.0. This keeps the
    // percentage computed in speak within 0..100.
    void CSpeech::setVolume(double volume) { m_volume = std::clamp(volume, 0.0, 1.0); }
    double CSpeech::getVolume() { return m_volume; }
    void CSpeech::setRate(int32 rate) { m_rate = std::clamp(rate, -10, 10); }
    int32 CSpeech::getRate() { return m_rate; }
}
