// The sound table of both XAudio2 back ends as Wine provides them (into a null ALSA device,
// faster than real time): this process runs it on the back end the registry picks (2.8), a
// second run with xaudio2_8 disabled runs it on 2.7 (see CMakeLists.txt). Every wait polls the
// component's state against a generous deadline and no test measures how long anything took.

#include "tests/platform/runtime/RuntimeFixture.hpp"

#include <objbase.h>

#include <chrono>
#include <cmath>
#include <random>

#include "engine/audio/Wave.hpp"
#include "engine/audio/xaudio2/CXAudio27.hpp"
#include "engine/audio/xaudio2/CXAudio28.hpp"
#include "engine/audio/xaudio2/SoundData28.hpp"
#include "engine/audio/xaudio2/Sound.hpp"

namespace zarn
{
    namespace
    {
        using Clock = std::chrono::steady_clock;

        // The length in seconds is frames / 44100: 4410 frames last 0.1 s and 88200 last 2 s.
        Wave Tone(uint32 frames, double hz = 440.0)
        {
            return Wave(frames, [hz](double t) { return 0.4 * std::sin(2.0 * 3.14159265358979 * hz * t); }, 44100u);
        }

        // Polls until done() or the deadline; the deadline only keeps a broken run from hanging.
        template <class Done>
        bool WaitFor(Done done, std::chrono::seconds deadline = std::chrono::seconds(40))
        {
            const auto end = Clock::now() + deadline;
            // The condition is tested before the clock, so one that already holds returns true
            // without sleeping, even with no time left.
            while (!done())
            {
                if (Clock::now() > end)
                    return false;
                Sleep(5);
            }
            return true;
        }

        // "27" when the run is meant for the 2.7 back end (set by the run with xaudio2_8 disabled).
        bool Expects27()
        {
            wchar_t value[8] = {};
            // Only a value of exactly two characters returns 2. Longer ones such as 27-no-3d do
            // not fit the buffer and return the size they need, so the runs for the start-up cases
            // are not taken for this one.
            return GetEnvironmentVariableW(L"ZARNET_EXPECT_SOUND_BACKEND", value, 8) == 2 && value[0] == L'2' &&
                   value[1] == L'7';
        }

        // Holds the started back end through the base class that 2.7 and 2.8 share, so the same
        // expectations run against either.
        class XAudio2Table : public test::RuntimeTest
        {
        protected:
            void SetUp() override
            {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                test::RuntimeTest::SetUp();
                // A fatal assertion in the base SetUp only returns from that function; without
                // this check the set-up would go on with a half-made fixture.
                if (HasFatalFailure())
                    return;
                sound = dynamic_cast<XAudio2Component*>(GetSound());
                ASSERT_NE(sound, nullptr);
                if (Expects27())
                {
                    ASSERT_NE(dynamic_cast<CXAudio27*>(sound), nullptr) << "the registry built the 2.7 back end";
                }
                // gtest does not run the test body after a fatal failure in SetUp, so the tests
                // use the pointer without checking it.
                ASSERT_TRUE(sound->init());
            }

            void TearDown() override
            {
                // COM is left last, after the base fixture has let go of what it holds.
                test::RuntimeTest::TearDown();
                CoUninitialize();
            }

            // Not owned: it comes from GetSound and the fixture never deletes it.
            XAudio2Component* sound = nullptr;
        };

        TEST_F(XAudio2Table, StartsWithTheLibraryAndTheNullSound)
        {
            if (auto* v27 = dynamic_cast<CXAudio27*>(sound))
            {
                EXPECT_FALSE(v27->deviceDisplayName().empty());
                EXPECT_EQ(log.count(String(L"サウンドデバイス: ") + v27->deviceDisplayName()), 1);
                // 0x3 is front left (0x1) with front right (0x2).
                EXPECT_EQ(v27->deviceChannelMask(), 0x3u) << "two speakers on the null device";
            }
            else
            {
                EXPECT_EQ(log.count(L"xaudio2_8.dll をロードしました。"), 1);
            }
            // The fragment is the common ending of the failure messages, so one search covers
            // several of them.
            EXPECT_FALSE(log.containsPart(L"に失敗しました"));
            // Id 0 is the built-in null sound with a wave of its own, 22050 frames long. Creating
            // from an empty wave falls back to this id and logs the reason.
            EXPECT_EQ(sound->getWave(0).size(), 22050u);
            EXPECT_EQ(sound->create(Wave(), LoopPoints(0), 2.0, false), 0u);
            EXPECT_EQ(log.count(L"XAudio2: 空の Wave から Sound を作成することはできません。"), 1);

            // The null sound plays its tone once and ends.
            ASSERT_TRUE(sound->play(0, Duration()));
            EXPECT_TRUE(WaitFor([&] { return !sound->isPlaying(0); }));
            EXPECT_EQ(sound->posSample(0), 0u);
        }

        TEST_F(XAudio2Table, ALoopedSoundStillPlaysAtThreeTimesItsLength)
        {
            const uint32 frames = 4410;
            const uint32 id = sound->create(Tone(frames), LoopPoints(1), 2.0, false);
            ASSERT_NE(id, 0u);
            ASSERT_TRUE(sound->play(id, Duration()));
            // samplesPlayed keeps counting across passes, here to 3 * 4410 = 13230, while
            // posSample stays inside the wave. Reaching three lengths shows that the loop was fed
            // again after its first pass.
            ASSERT_TRUE(WaitFor([&] { return sound->samplesPlayed(id) >= 3ull * frames; }))
                << "played " << sound->samplesPlayed(id);
            EXPECT_TRUE(sound->isPlaying(id));
            EXPECT_LT(sound->posSample(id), frames);
            sound->release(id);
        }

        TEST_F(XAudio2Table, APlainSoundEndsAndASeekPastItsEndEndsItToo)
        {
            const uint32 id = sound->create(Tone(8820), LoopPoints(0), 2.0, false);
            ASSERT_TRUE(sound->play(id, Duration()));
            ASSERT_TRUE(WaitFor([&] { return !sound->isPlaying(id); }));
            // A sound that ran out is back at position 0, so the next play needs no seek.
            EXPECT_EQ(sound->posSample(id), 0u);

            ASSERT_TRUE(sound->play(id, Duration()));
            // Far beyond the 8820 frames: without a loop the position is not wrapped into the
            // wave, and the sound has to end.
            sound->setPosSample(id, 1000000);
            EXPECT_TRUE(WaitFor([&] { return !sound->isPlaying(id); }));
        }

        TEST_F(XAudio2Table, FadeInReachesFullGainAndStopFadeRecreatesTheVoice)
        {
            const uint32 id = sound->create(Tone(44100), LoopPoints(1), 2.0, false);
            ASSERT_TRUE(sound->play(id, Duration(0.2)));
            auto data = sound->record(id);
            // The comparison is exact: the last step of the fade must land on 1.0 itself, as a
            // gain that stopped just short would poll until the deadline.
            EXPECT_TRUE(WaitFor([&] { return data->gain() == 1.0; })) << "the update thread steps the fade";
            // The fading stop ends the sound some time after the call, hence the wait; afterwards
            // the gain is exactly 0 and the position is rewound.
            sound->stop(id, Duration(0.2));
            EXPECT_TRUE(WaitFor([&] { return !sound->isPlaying(id); }));
            EXPECT_EQ(data->gain(), 0.0);
            EXPECT_EQ(sound->posSample(id), 0u);
        }

        TEST_F(XAudio2Table, OneShotsPlayAndAreCappedAtTwenty)
        {
            const uint32 id = sound->create(Tone(88200), LoopPoints(0), 2.0, false);
            // All 21 calls report success although the record keeps 20 shots. The test leaves open
            // which shot gives way. The two-second wave keeps the early shots from running out
            // while the later ones start.
            for (int i = 0; i < 21; ++i)
                ASSERT_TRUE(sound->playOneShot(id, StereoVolume{ 0.5, 0.5 }, 1.0));
            EXPECT_EQ(sound->record(id)->oneShotCount(), 20u);
            sound->stopAllShots(id);
            EXPECT_EQ(sound->record(id)->oneShotCount(), 0u);
        }

        TEST_F(XAudio2Table, PositionalSoundRunsThroughX3DAudio)
        {
            const uint32 id = sound->create(Tone(22050), LoopPoints(1), 2.0, true);
            ASSERT_NE(id, 0u);
            // The same emitter as in the case without x3daudio1_7, where apply3D and playOneShot3D
            // report false.
            const SoundEmitter emitter{ 3.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0 };
            EXPECT_TRUE(sound->apply3D(id, emitter, SoundListener{}));
            ASSERT_TRUE(sound->play(id, Duration()));
            EXPECT_TRUE(sound->playOneShot3D(id, emitter, SoundListener{}));
            EXPECT_TRUE(WaitFor([&] { return sound->samplesPlayed(id) >= 22050u; }));
            EXPECT_TRUE(sound->isPlaying(id));
        }

        // The platform's thread feeds a handful of looping sounds while this thread seeks,
        // changes loops, restarts, stretches, fires one-shots and releases and re-creates them.
        TEST_F(XAudio2Table, FeedingSurvivesConcurrentSeeksLoopChangesAndReleases)
        {
            // The fixed seed repeats the same sequence of operations in each run; how far it gets
            // and how the threads interleave still vary.
            std::mt19937 random(1234);
            std::vector<uint32> ids;
            for (int i = 0; i < 6; ++i)
            {
                // Lengths run from 2000 to 9500 frames, so the loops reach their ends at different
                // times.
                ids.push_back(sound->create(Tone(2000 + 1500 * i, 300.0 + 50 * i), LoopPoints(1), 2.0, false));
                ASSERT_TRUE(sound->play(ids.back(), Duration()));
            }
            const auto end = Clock::now() + std::chrono::seconds(8);
            int operations = 0;
            // Ends at 20000 operations or after 8 seconds, whichever comes first.
            for (; operations < 20000 && Clock::now() < end; ++operations)
            {
                // A reference, because case 3 writes the new id back into the list; with a copy,
                // later rounds would keep using the released one.
                uint32& id = ids[random() % ids.size()];
                // Read anew each round, since case 3 changes the wave's length. The waves made
                // here have at least 1000 frames, so the remainders below never divide by zero.
                const uint32 frames = sound->getWave(id).size();
                switch (random() % 8)
                {
                // The range is twice the length, so about half of the seeks land past the end.
                case 0: sound->setPosSample(id, random() % (2 * frames)); break;
                case 1:
                {
                    const int64 begin = random() % frames;
                    // The loop is never empty, but its end may lie past the wave: with 2000
                    // frames, begin 1500 and a remainder of 999, it ends at 2500.
                    sound->setLoop(id, true, begin, begin + 1 + random() % frames);
                    sound->play(id, Duration());
                    break;
                }
                // Without its loop the sound may run out, so play is called to keep it active for
                // later rounds.
                case 2: sound->setLoop(id, false, 0, 0); sound->play(id, Duration()); break;
                case 3:
                    // The sound is usually still playing here, so the release meets a voice that
                    // is being fed.
                    sound->release(id);
                    id = sound->create(Tone(1000 + random() % 6000), LoopPoints(1), 2.0, false);
                    sound->play(id, Duration(0.05));
                    break;
                // Stops at once or with a 0.05 s fade; the play that follows directly then
                // interrupts the running fade.
                case 4: sound->stop(id, Duration((random() % 2) * 0.05)); sound->play(id, Duration()); break;
                case 5: sound->playOneShot(id, StereoVolume{ 0.3, 0.3 }, 1.0 + (random() % 3) * 0.5); break;
                case 6: sound->setTempo(id, 0.5 + (random() % 4) * 0.25); break;
                default: sound->pause(id, Duration()); sound->play(id, Duration()); break;
                }
                // A short pause every 16 operations lets the feeding thread in between the bursts.
                if (operations % 16 == 0)
                    Sleep(1);
            }
            // Guards against a run that got stuck in slow calls and so tested next to nothing.
            EXPECT_GT(operations, 100);
            // Every sound still answers and a fresh loop plays on.
            for (uint32 id : ids)
                sound->release(id);
            const uint32 id = sound->create(Tone(3000), LoopPoints(1), 2.0, false);
            ASSERT_TRUE(sound->play(id, Duration()));
            // Three passes of the 3000-frame loop.
            EXPECT_TRUE(WaitFor([&] { return sound->samplesPlayed(id) >= 9000u; }));
            EXPECT_TRUE(sound->isPlaying(id));
            // OnVoiceError is the callback through which XAudio2 reports a failing voice.
            EXPECT_FALSE(log.containsPart(L"OnVoiceError"));
        }

        TEST_F(XAudio2Table, TheFacadeSharesOneIdAndLoopsTheWholeWave)
        {
            ASSERT_TRUE(Tone(10000).save(L"tone.wav"));
            const std::size_t before = sound->record(0) ? 1 : 0;
            EXPECT_EQ(before, 1u);
            uint32 id = 0;
            {
                Sound a(String(L"tone.wav"), LoopPoints(0), SoundKind::Plain, 2.0);
                ASSERT_FALSE(a.isEmpty());
                id = a.id();
                {
                    Sound b = a;
                    EXPECT_EQ(b.id(), id);
                }
                EXPECT_TRUE(sound->record(id)) << "the id lives while one copy does";
                EXPECT_EQ(a.getWave().size(), 10000u);
                EXPECT_NEAR(a.lengthSec(), 10000.0 / 44100.0, 1e-12);
                // With a loop end of 0 the loop takes the whole wave, so the end reads back as
                // 10000.
                a.setLoop(true, 0, 0);
                EXPECT_TRUE(a.isLoop());
                EXPECT_EQ(a.loopBeginSample(), 0u);
                EXPECT_EQ(a.loopEndSample(), 10000u);
                a.setLoopBySec(true, 0.0, a.lengthSec() - 0.01);
                // About 10000 - 441 = 9559. The expectation repeats the floating-point expression
                // because the cast truncates: a result just under 9559 becomes 9558.
                EXPECT_EQ(a.loopEndSample(), static_cast<uint64>(44100.0 * (10000.0 / 44100.0 - 0.01)));
                a.setVolume(0.25);
                EXPECT_DOUBLE_EQ(a.getVolumeLeft(), 0.25);
                a.play();
                EXPECT_TRUE(a.isPlaying());
                a.playOneShot(0.5);
                Sound::SetMasterVolume(0.5);
                EXPECT_DOUBLE_EQ(Sound::GetMasterVolume(), 0.5);
            }
            EXPECT_FALSE(sound->record(id)) << "released with the last copy";

            Sound empty(String(L"missing.wav"), LoopPoints(0), SoundKind::Plain, 2.0);
            EXPECT_TRUE(empty.isEmpty());
            // An empty Sound acts on the null sound, whose loop ignores the given points 5 and 7.
            empty.setLoop(true, 5, 7);
            EXPECT_EQ(empty.loopEndSample(), 22050u) << "the null sound loops its whole tone";
        }

        // The child half of the exit test: starts sound, leaves a loop and a fade running, returns.
        TEST(XAudio2Exit, Child)
        {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                // The inner scope destroys the engine before CoUninitialize, with the sounds below
                // still active.
                ZarnetEngine engine;
                ASSERT_TRUE(GetSound()->init());
                const uint32 id = GetSound()->create(Tone(4410), LoopPoints(1), 2.0, false);
                // The one-second fade is still under way when the 100 ms sleep ends, so shutdown
                // meets a running fade.
                GetSound()->play(id, Duration(1.0));
                GetSound()->playOneShot(0, StereoVolume{}, 1.0);
                Sleep(100);
            }
            CoUninitialize();
        }

        // The whole process ends with exit code 0 after the registry joined the update thread.
        TEST(XAudio2Exit, TheProcessExitsCleanly)
        {
            wchar_t exe[MAX_PATH];
            ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
            // The quotes keep a path with spaces in one piece. The filter names the child test
            // alone, so the child does not start a process of its own.
            std::wstring command = std::wstring(L"\"") + exe + L"\" --gtest_filter=XAudio2Exit.Child";
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process{};
            // CreateProcessW may write to the command line, so it gets the string's own mutable
            // buffer.
            ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                       &process));
            const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
            // Starts as a failure, so a GetExitCodeProcess that fails cannot pass for exit code 0.
            DWORD code = 1;
            GetExitCodeProcess(process.hProcess, &code);
            // A child that hangs is ended here, so it does not outlive the test.
            if (waited != WAIT_OBJECT_0)
                TerminateProcess(process.hProcess, 99);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            EXPECT_EQ(waited, WAIT_OBJECT_0) << "the child did not end";
            // A crash during shutdown shows only in this code, since it comes after the child's
            // own checks.
            EXPECT_EQ(code, 0u);
        }
    }
}
