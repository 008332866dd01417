#pragma once
// The speech component: speaks text aloud through the system's speech API,
// with a voice chosen per language.

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IZarnetSpeech
    {
    public:
        virtual ~IZarnetSpeech() = default;
        // Whether a voice of the language (an LCID; 0 the system default) is installed.
        virtual bool isLanguageAvailable(uint32 language) = 0;
        virtual void setDefaultLanguage(uint32 language) = 0;
        virtual uint32 getDefaultLanguage() = 0;
        // Queues the text; each text cuts off what the voice was still saying.
        virtual bool speak(const String& text, uint32 language, bool isXml) = 0;
        virtual bool isSpeaking() = 0;
        virtual void pause() = 0;
        virtual void resume() = 0;
        virtual void setVolume(double volume) = 0;
        virtual double getVolume() = 0;
        virtual void setRate(int32 rate) = 0;
        virtual int32 getRate() = 0;
    };
}
