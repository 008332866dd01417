// The speech component against a voice that records what reaches it: the voice chosen for a
// language and the registries searched, rate and volume with their clamps, the underscore
// pause of XML texts, the order of queued texts on one worker thread, and the destructor
// waiting for that worker.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/audio/speech/CSpeech.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // A text as it reached the voice. The thread id is kept so that a test can tell the worker
        // from the caller.
        struct Spoken
        {
            String text;
            uint32 flags;
            std::thread::id thread;
        };

        // What reached the voice; shared with the test, which outlives the component.
        struct VoiceRecord
        {
            // Taken around `spoken` only, the list that the worker fills while the test polls it.
            // A test that reads `spoken` directly while texts are queued would race with the
            // worker.
            std::mutex mutex;
            std::vector<void*> voicesSet; // token pointers, null for the system default
            std::vector<int32> rates;
            std::vector<uint16> volumes;
            std::vector<Spoken> spoken;
            std::vector<std::pair<std::wstring, String>> searches;
            // Atomic because the worker reads it during speak while the test thread owns the
            // setting.
            std::atomic<int> speakDelayMs{ 0 };
            // With a failure flag set, the fake still records the call and only then returns
            // false.
            bool failSetVoice = false;
            bool failSetRate = false;
            Optional<uint32> state;
            int pauses = 0;
            int resumes = 0;
            int voicesMade = 0;

            // Returns a copy, so the caller can walk the list without holding the lock.
            std::vector<Spoken> spokenCopy()
            {
                std::lock_guard<std::mutex> lock(mutex);
                return spoken;
            }
        };

        class FakeVoice final : public ISpeechVoice
        {
        public:
            explicit FakeVoice(VoiceRecord& record) : m_record(record) {}
            bool setVoice(const SpeechToken& token) override
            {
                // Only the address is kept. Tests compare it with the fixture's tokens to see
                // which voice was chosen.
                m_record.voicesSet.push_back(token.get());
                return !m_record.failSetVoice;
            }
            bool setRate(int32 rate) override
            {
                m_record.rates.push_back(rate);
                return !m_record.failSetRate;
            }
            bool setVolume(uint16 volume) override
            {
                m_record.volumes.push_back(volume);
                return true;
            }
            bool speak(const String& text, uint32 flags) override
            {
                // The delay runs before the lock is taken; sleeping under the lock would block
                // every spokenCopy call for that time.
                if (const int delay = m_record.speakDelayMs.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                std::lock_guard<std::mutex> lock(m_record.mutex);
                m_record.spoken.push_back({ text, flags, std::this_thread::get_id() });
                return true;
            }
            Optional<uint32> runningState() override { return m_record.state; }
            void pause() override { ++m_record.pauses; }
            void resume() override { ++m_record.resumes; }

        private:
            VoiceRecord& m_record;
        };

        class FakePlatform final : public ISpeechPlatform
        {
        public:
            FakePlatform(VoiceRecord& record, std::map<std::pair<std::wstring, std::wstring>, SpeechToken> tokens,
                         bool canMakeVoice = true)
                : m_record(record), m_tokens(std::move(tokens)), m_canMakeVoice(canMakeVoice)
            {
            }
            std::unique_ptr<ISpeechVoice> createVoice() override
            {
                // A null voice stands for a machine on which speech cannot be started.
                if (!m_canMakeVoice)
                    return nullptr;
                ++m_record.voicesMade;
                return std::make_unique<FakeVoice>(m_record);
            }
            SpeechToken firstToken(const wchar_t* categoryId, const String& attributes) override
            {
                // Each search is logged before the lookup, misses included, which lets tests count
                // searches and check their order. The lookup needs an exact match of category and
                // attribute text, so a different spelling of "Language = 411" would find nothing.
                m_record.searches.emplace_back(categoryId, attributes);
                const auto it = m_tokens.find({ categoryId, attributes });
                return it != m_tokens.end() ? it->second : SpeechToken();
            }

        private:
            VoiceRecord& m_record;
            std::map<std::pair<std::wstring, std::wstring>, SpeechToken> m_tokens;
            bool m_canMakeVoice;
        };

        const std::wstring Speech = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices";
        const std::wstring Server = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech Server\\v11.0\\Voices";
        const std::wstring OneCore = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech_OneCore\\Voices";

        struct Lines
        {
            std::vector<String> lines;
            // Static because the log observer is a function with a context pointer; the context is
            // the Lines object that collects the texts.
            static void Observe(void* context, LogLevel, uint32, const String& text)
            {
                static_cast<Lines*>(context)->lines.push_back(text);
            }
        };

        class SpeechTest : public ::testing::Test
        {
        protected:
            void SetUp() override { SetLogObserver(&Lines::Observe, &log); }
            void TearDown() override
            {
                // The component goes first, since its destructor waits for the worker and may
                // still log; the observer and its Lines object have to be in place until then.
                speech.reset();
                SetLogObserver(nullptr, nullptr);
            }

            // Japanese only in the server registry, English in the first one.
            void make(bool canMakeVoice = true)
            {
                // The attribute text holds the language id in hexadecimal: 0x411 is 1041,
                // Japanese, and 0x409 is 1033, English. Each has a token in just one registry, so
                // a test can tell from the searches how far the component had to look.
                speech = std::make_unique<CSpeech>(std::make_unique<FakePlatform>(
                    record,
                    std::map<std::pair<std::wstring, std::wstring>, SpeechToken>{
                        { { Server, L"Language = 411" }, japanese }, { { Speech, L"Language = 409" }, english } },
                    canMakeVoice));
            }

            bool waitSpoken(std::size_t n)
            {
                // Polls until at least n texts have arrived and gives up after ten seconds, so a
                // stuck worker makes the test fail instead of hang.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (record.spokenCopy().size() < n)
                {
                    if (std::chrono::steady_clock::now() > end)
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return true;
            }

            // The numbers inside are never read here; a token only needs an address of its own.
            SpeechToken japanese = std::make_shared<int>(411);
            SpeechToken english = std::make_shared<int>(409);
            VoiceRecord record;
            Lines log;
            // Declared last, so it is destroyed before the record and the log that it refers to.
            std::unique_ptr<CSpeech> speech;
        };

        TEST_F(SpeechTest, ATextWithoutLanguageIsEnglishOnlyWhenItIsPlainAsciiWithALetter)
        {
            make();
            // Digits alone and the empty text have no letter, and the é of the sixth text is not
            // ASCII, so these fall back to the default language, 1041 at the start. Being ASCII is
            // not enough on its own.
            const struct
            {
                const wchar_t* text;
                uint32 expected;
            } cases[] = {
                { L"hello", 1033 }, { L"Hello, world 2", 1033 }, { L"こんにちは", 1041 },
                { L"12345", 1041 }, { L"", 1041 },              { L"café", 1041 },
            };
            for (const auto& c : cases)
                EXPECT_EQ(speech->languageFor(c.text, 0), c.expected) << std::wstring(c.text);
            // A language given by the caller wins over the text: "hello" would otherwise be 1033.
            EXPECT_EQ(speech->languageFor(L"hello", 1036), 1036u);
            speech->setDefaultLanguage(2052);
            EXPECT_EQ(speech->languageFor(L"123", 0), 2052u);
            EXPECT_EQ(speech->getDefaultLanguage(), 2052u);
        }

        TEST_F(SpeechTest, TheRegistriesAreSearchedInOrderAndOnlyFindsAreCached)
        {
            make();
            EXPECT_TRUE(speech->isLanguageAvailable(1041));
            // The first registry misses and the second one hits, so the search stops there and the
            // third is not asked.
            ASSERT_EQ(record.searches.size(), 2u);
            EXPECT_EQ(record.searches[0].first, Speech);
            EXPECT_EQ(record.searches[0].second, String(L"Language = 411"));
            EXPECT_EQ(record.searches[1].first, Server);
            EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), String(L"Speech Server")), 1);
            EXPECT_TRUE(speech->isLanguageAvailable(1041));
            EXPECT_EQ(record.searches.size(), 2u) << "found once, cached";

            EXPECT_TRUE(speech->isLanguageAvailable(0));
            EXPECT_EQ(record.searches.size(), 2u) << "the system default needs no search";

            // 1036 has no voice: all three are searched, every time.
            EXPECT_FALSE(speech->isLanguageAvailable(1036));
            EXPECT_FALSE(speech->isLanguageAvailable(1036));
            // Two searches from before plus three for each of the two misses make 8. Entries 2 to
            // 4 belong to the first miss and 5 to 7 to the second, so index 4 is the third
            // registry. 0x40c is 1036.
            ASSERT_EQ(record.searches.size(), 8u);
            EXPECT_EQ(record.searches[4].first, OneCore);
            EXPECT_EQ(record.searches[7].second, String(L"Language = 40c"));
        }

        TEST_F(SpeechTest, SpeakSetsTheLanguagesVoiceRateAndVolumeOnce)
        {
            make();
            // Rates are held to -10..10 and volumes to 0..1 when they are set, so the getters
            // already return the clamped values.
            speech->setRate(25);
            EXPECT_EQ(speech->getRate(), 10);
            speech->setRate(-11);
            EXPECT_EQ(speech->getRate(), -10);
            speech->setVolume(-1.0);
            EXPECT_EQ(speech->getVolume(), 0.0);
            speech->setVolume(3.0);
            EXPECT_EQ(speech->getVolume(), 1.0);
            speech->setVolume(0.57);

            ASSERT_TRUE(speech->speak(L"hello", 0, false));
            ASSERT_TRUE(speech->speak(L"again", 0, false));
            ASSERT_TRUE(speech->speak(L"こんにちは", 0, false));
            ASSERT_TRUE(speech->speak(L"bonjour", 1036, false)); // no voice: the system default
            ASSERT_TRUE(speech->speak(L"bonjour", 1036, false));
            // Five texts set the voice only four times. The second English text reuses the voice
            // already chosen, and the two calls for 1036 account for both null entries.
            ASSERT_EQ(record.voicesSet.size(), 4u);
            EXPECT_EQ(record.voicesSet[0], english.get());
            EXPECT_EQ(record.voicesSet[1], japanese.get());
            EXPECT_EQ(record.voicesSet[2], nullptr) << "1036 has no voice: back to the system default";
            EXPECT_EQ(record.voicesSet[3], nullptr) << "then 1036 itself, which has no token";
            // Unlike the voice, rate and volume are passed on with every text, hence five entries
            // each.
            EXPECT_EQ(record.rates, (std::vector<int32>(5, -10)));
            // The product is cut, not rounded: 0.57 has no exact binary form, and 0.57 * 100 comes
            // out just below 57.
            EXPECT_EQ(record.volumes, (std::vector<uint16>(5, 56))) << "int(0.57 × 100)";
            EXPECT_EQ(record.voicesMade, 1);
        }

        TEST_F(SpeechTest, WithoutAVoiceSpeechIsOff)
        {
            make(false);
            EXPECT_FALSE(speech->speak(L"hello", 0, false));
            // Language 0 needs no token, yet it still needs a voice object, so even the system
            // default is reported as missing here.
            EXPECT_FALSE(speech->isLanguageAvailable(0));
            EXPECT_FALSE(speech->isSpeaking());
            speech->pause();
            speech->resume();
            EXPECT_EQ(record.pauses + record.resumes, 0);
        }

        TEST_F(SpeechTest, ARefusedVoiceOrRateMakesSpeakFalseAndQueuesNothing)
        {
            make();
            // The two failures are tried one after the other. The first flag is cleared again so
            // that the second call gets past the voice and fails at the rate.
            record.failSetVoice = true;
            EXPECT_FALSE(speech->speak(L"hello", 0, false));
            record.failSetVoice = false;
            record.failSetRate = true;
            EXPECT_FALSE(speech->speak(L"hello", 0, false));
            // Destroying the component waits for its worker, so an empty list afterwards proves
            // that nothing was queued; checking earlier could simply be too soon.
            speech.reset();
            EXPECT_TRUE(record.spokenCopy().empty());
        }

        TEST_F(SpeechTest, UnderscoresArePausesOnlyInXml)
        {
            make();
            ASSERT_TRUE(speech->speak(L"a_b", 1033, true));
            ASSERT_TRUE(speech->speak(L"snake_case", 1033, false));
            ASSERT_TRUE(waitSpoken(2));
            const auto spoken = record.spokenCopy();
            EXPECT_EQ(spoken[0].text, String(L"a<silence msec=\"200\"/>b"));
            // The flag 8 is added only when the caller says the text is XML; 1 and 2 are there in
            // both cases.
            EXPECT_EQ(spoken[0].flags, 1u | 2u | 8u);
            EXPECT_EQ(spoken[1].text, String(L"snake_case"));
            EXPECT_EQ(spoken[1].flags, 1u | 2u);
        }

        TEST_F(SpeechTest, UnderscoresInsideXmlTagsAreLeftAlone)
        {
            // An underscore counts as a pause only outside a tag. In the third case the > inside
            // the quoted attribute must not end the tag, or the underscore after it would be
            // replaced as well. Adjacent underscores are not merged: two of them give two pauses.
            const struct
            {
                const wchar_t* given;
                const wchar_t* spoken;
            } cases[] = {
                { L"<context id=\"date_mdy\">12/03/99</context>", L"<context id=\"date_mdy\">12/03/99</context>" },
                { L"<voice required=\"Name=my_voice\">a_b</voice>",
                  L"<voice required=\"Name=my_voice\">a<silence msec=\"200\"/>b</voice>" },
                { L"<bookmark mark='x>_y'/>_", L"<bookmark mark='x>_y'/><silence msec=\"200\"/>" },
                { L"_<say_as/>__", L"<silence msec=\"200\"/><say_as/><silence msec=\"200\"/><silence msec=\"200\"/>" },
            };
            make();
            for (const auto& c : cases)
                ASSERT_TRUE(speech->speak(c.given, 1033, true));
            ASSERT_TRUE(waitSpoken(std::size(cases)));
            const auto spoken = record.spokenCopy();
            for (std::size_t i = 0; i < std::size(cases); ++i)
                EXPECT_EQ(spoken[i].text, String(cases[i].spoken)) << i;
        }

        // Texts reach the voice in the order given, from one thread that is not the caller's.
        TEST_F(SpeechTest, QueuedTextsAreSpokenInOrderOnOneWorker)
        {
            make();
            // With 2 ms per text the worker falls behind the loop below, so texts pile up and
            // their order is put to the test.
            record.speakDelayMs = 2;
            std::vector<String> texts;
            for (int i = 0; i < 40; ++i)
            {
                texts.push_back(String(L"text ") + String(std::to_wstring(i)));
                ASSERT_TRUE(speech->speak(texts.back(), 1033, false));
            }
            ASSERT_TRUE(waitSpoken(texts.size()));
            const auto spoken = record.spokenCopy();
            for (std::size_t i = 0; i < texts.size(); ++i)
            {
                EXPECT_EQ(spoken[i].text, texts[i]) << i;
                EXPECT_EQ(spoken[i].thread, spoken[0].thread);
            }
            EXPECT_NE(spoken[0].thread, std::this_thread::get_id());
        }

        TEST_F(SpeechTest, TheDestructorWaitsUntilEveryQueuedTextReachedTheVoice)
        {
            make();
            record.speakDelayMs = 20;
            for (int i = 0; i < 5; ++i)
                ASSERT_TRUE(speech->speak(L"wait for me", 1033, false));
            // The five texts need at least 100 ms, so most are still waiting here. The count can
            // be read afterwards because the record belongs to the fixture.
            speech.reset();
            EXPECT_EQ(record.spokenCopy().size(), 5u);
        }

        TEST_F(SpeechTest, SpeakingPauseAndResumeGoToTheVoice)
        {
            make();
            EXPECT_FALSE(speech->isSpeaking()) << "no voice yet";
            // Asking for a language creates the voice without speaking; the status, pause and
            // resume calls below need one to reach.
            ASSERT_TRUE(speech->isLanguageAvailable(1033));
            record.state = 2u;
            EXPECT_TRUE(speech->isSpeaking());
            record.state = 0u;
            EXPECT_FALSE(speech->isSpeaking());
            record.state = none;
            EXPECT_FALSE(speech->isSpeaking()) << "a status that cannot be read";
            // Pause and resume are passed on even though the status cannot be read at this point.
            speech->pause();
            speech->resume();
            EXPECT_EQ(record.pauses, 1);
            EXPECT_EQ(record.resumes, 1);
        }
    }
}
