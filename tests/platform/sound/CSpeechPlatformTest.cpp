// Speech through SAPI as the system provides it. Wine makes the voice and lists one voice for
// every language, but refuses SetVoice, SetRate and the rest (E_NOTIMPL): there, speak reports
// false. On Windows the same calls succeed; the test asks only what holds on both.

#include "tests/platform/runtime/RuntimeFixture.hpp"

#include <objbase.h>

#include "engine/audio/speech/CSpeech.hpp"

namespace zarn
{
    namespace
    {
        bool UnderWine()
        {
            const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
            return ntdll && GetProcAddress(ntdll, "wine_get_version");
        }

        class SpeechOnTheSystem : public test::RuntimeTest
        {
        protected:
            void SetUp() override
            {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                test::RuntimeTest::SetUp();
            }
            void TearDown() override
            {
                test::RuntimeTest::TearDown();
                CoUninitialize();
            }
        };

        TEST_F(SpeechOnTheSystem, TheSystemVoiceIsMadeAndSpeakReportsWhatTheVoiceAccepted)
        {
            {
                CSpeech speech;
                EXPECT_TRUE(speech.isLanguageAvailable(0));
                const bool japanese = speech.isLanguageAvailable(1041);
                const bool spoken = speech.speak(L"こんにちは", 0, false);
                if (UnderWine())
                {
                    EXPECT_TRUE(japanese) << "Wine lists its one voice for any language";
                    EXPECT_FALSE(spoken) << "Wine refuses SetVoice";
                    EXPECT_FALSE(speech.isSpeaking());
                }
                speech.pause();
                speech.resume();
            }
            // Leaving the scope joins the worker, if one started: a hang there fails the test by its limit.
        }
    }
}
