#pragma once
// The seam between the speech component and the system's speech API: making
// the voice, the calls made on it, and the search of one voice registry, so
// that tests can run the component against a voice that records its calls.

#include <memory>

#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // An installed voice (an object token); empty stands for the system default voice.
    using SpeechToken = std::shared_ptr<void>;

    // Speak flags as the speech API numbers them.
    inline constexpr uint32 SpeakAsync = 1;
    inline constexpr uint32 SpeakPurgeBeforeSpeak = 2;
    inline constexpr uint32 SpeakIsXml = 8;

    class ISpeechVoice
    {
    public:
        virtual ~ISpeechVoice() = default;
        // Each false when the speech API refused.
        virtual bool setVoice(const SpeechToken& token) = 0;
        virtual bool setRate(int32 rate) = 0;
        virtual bool setVolume(uint16 volume) = 0;
        // Called on the component's worker thread.
        virtual bool speak(const String& text, uint32 flags) = 0;
        // The running state, absent when it cannot be read.
        virtual Optional<uint32> runningState() = 0;
        virtual void pause() = 0;
        virtual void resume() = 0;
    };

    class ISpeechPlatform
    {
    public:
        virtual ~ISpeechPlatform() = default;
        // The voice, or null when it cannot be made.
        virtual std::unique_ptr<ISpeechVoice> createVoice() = 0;
        // The first token of the category with the required attributes; empty when there is none.
        virtual SpeechToken firstToken(const wchar_t* categoryId, const String& requiredAttributes) = 0;
    };

    // The speech API (SAPI).
    std::unique_ptr<ISpeechPlatform> CreateSapiSpeechPlatform();
}
