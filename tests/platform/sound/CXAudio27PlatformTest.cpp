// The XAudio2 2.7 back end's own start-up paths under Wine: the registry's choice, the
// missing runtime (one box answered automatically, init false) and the missing 3-D library.
// Each case needs a process whose library overrides make it so: they run in the processes
// named in CMakeLists.txt (ZARNET_EXPECT_SOUND_BACKEND says which) and skip elsewhere.

#include "tests/platform/runtime/RuntimeFixture.hpp"

#include <objbase.h>

#include <cmath>

#include "engine/audio/Wave.hpp"
#include "engine/audio/xaudio2/CXAudio27.hpp"
#include "engine/audio/xaudio2/CXAudio28.hpp"

namespace zarn
{
    namespace
    {
        // Gives an empty string when the variable is unset or does not fit: the call returns 0 in
        // the first case and the needed size, at least 33, in the second. An empty result equals
        // no case name, so the gated tests skip.
        std::wstring ExpectedBackEnd()
        {
            wchar_t value[32] = {};
            const DWORD n = GetEnvironmentVariableW(L"ZARNET_EXPECT_SOUND_BACKEND", value, 32);
            return n > 0 && n < 32 ? std::wstring(value, n) : std::wstring();
        }

        // Frees the module at once, so the probe leaves the library's reference count as it found
        // it.
        bool Loads(const wchar_t* library)
        {
            if (HMODULE module = LoadLibraryW(library))
            {
                FreeLibrary(module);
                return true;
            }
            return false;
        }

        // At 44100 frames a second, 22050 frames make half a second of tone.
        Wave Tone(uint32 frames)
        {
            return Wave(frames, [](double t) { return 0.4 * std::sin(2.0 * 3.14159265358979 * 440.0 * t); }, 44100u);
        }

        class XAudio27Process : public test::RuntimeTest
        {
        protected:
            void SetUp() override
            {
                // XAudio2 2.7 is created as a COM object, so COM is initialised before the base
                // fixture runs.
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                test::RuntimeTest::SetUp();
            }
            void TearDown() override
            {
                // The reverse of SetUp: what the base fixture lets go of still finds COM
                // initialised.
                test::RuntimeTest::TearDown();
                CoUninitialize();
            }
            // Skips unless this process was started for the case.
            bool startedFor(const wchar_t* backEnd)
            {
                return ExpectedBackEnd() == backEnd;
            }
        };

        // Whatever the process: 2.8 when its library loads, else 2.7.
        TEST_F(XAudio27Process, TheRegistryPicksTheBackEndByTheLibrary)
        {
            const bool has28 = Loads(L"xaudio2_8.dll");
            // Exactly one of the two casts may succeed, and the library probe decides which.
            EXPECT_EQ(dynamic_cast<CXAudio28*>(GetSound()) != nullptr, has28);
            EXPECT_EQ(dynamic_cast<CXAudio27*>(GetSound()) != nullptr, !has28);
            // The prefix covers both 27-no-runtime and 27-no-3d. If xaudio2_8 still loads there,
            // the process's library overrides did not take effect.
            if (ExpectedBackEnd().starts_with(L"27"))
            {
                EXPECT_FALSE(has28) << "this run disables xaudio2_8";
            }
        }

        TEST_F(XAudio27Process, WithoutTheRuntimeInitShowsOneBoxAndFails)
        {
            if (!startedFor(L"27-no-runtime"))
                GTEST_SKIP() << "runs where xaudio2_8 and xaudio2_7 are disabled";
            // The assertion after the cast ends the test before a null pointer could be used.
            auto* sound = dynamic_cast<CXAudio27*>(GetSound());
            ASSERT_NE(sound, nullptr);
            const String text =
                L"XAudio2 の初期化に失敗しました。最新の DirectX ランタイムをインストールすることで解決する場合があります。";
            EXPECT_FALSE(sound->init());
            EXPECT_EQ(log.count(text), 1);
            EXPECT_EQ(log.count(String(L"MessageBox: [初期化エラー] ") + text + L" -> 1"), 1) << "one box, answered OK";
            // Nothing plays, nothing crashes.
            EXPECT_EQ(sound->create(Tone(1000), LoopPoints(0), 2.0, false), 0u);
            // A failed init leaves the component callable: create hands back id 0 instead of a new
            // sound, and play on it reports false.
            EXPECT_FALSE(sound->play(0, Duration()));
        }

        TEST_F(XAudio27Process, WithoutX3DAudioStartUpWarnsOnceAndThreeDIsOff)
        {
            if (!startedFor(L"27-no-3d"))
                GTEST_SKIP() << "runs where xaudio2_8 and x3daudio1_7 are disabled";
            auto* sound = dynamic_cast<CXAudio27*>(GetSound());
            ASSERT_NE(sound, nullptr);
            ASSERT_TRUE(sound->init());
            EXPECT_EQ(log.count(L"X3DAudioInitialize のロードに失敗しました。"), 1);
            const uint32 id = sound->create(Tone(22050), LoopPoints(1), 2.0, true);
            ASSERT_NE(id, 0u);
            // The sound keeps its 3-D flag without the library; only the calls that need the
            // positional calculation report false.
            EXPECT_TRUE(sound->enabled3D(id));
            const SoundEmitter emitter{ 3.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0 };
            EXPECT_FALSE(sound->apply3D(id, emitter, SoundListener{}));
            EXPECT_FALSE(sound->playOneShot3D(id, emitter, SoundListener{}));
            // The sound itself still plays.
            ASSERT_TRUE(sound->play(id, Duration()));
            // The target is one pass of the wave; the 40 seconds only bound a voice that never
            // advances, and the check after the loop tells the two endings apart.
            const DWORD end = GetTickCount() + 40000;
            while (sound->samplesPlayed(id) < 22050u && GetTickCount() < end)
                Sleep(5);
            EXPECT_GE(sound->samplesPlayed(id), 22050u);
        }
    }
}
