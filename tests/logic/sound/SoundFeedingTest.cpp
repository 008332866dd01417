// Feeding the main voice: what each processing pass submits (offset, frames, end of stream),
// the frames that reach the voice across loop wraps and seeks, refused buffers, and the
// loop points as created and as changed.

#include <cstdlib>

#include "engine/audio/CSoundTouch.hpp"

#include "tests/logic/sound/SoundTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::FakeVoice;
        using test::FrameNumber;
        using test::NumberedWave;
        using test::VoiceCall;

        // One buffer handed to the voice, reduced to what the step tables compare. The defaulted
        // comparison covers all four fields, and `accepted` starts as true, so a row names it only
        // when a refusal is expected.
        struct Submitted
        {
            int64 offset;
            uint32 frames;
            bool endOfStream;
            bool accepted = true;
            friend bool operator==(const Submitted&, const Submitted&) = default;
        };

        // Lets gtest print a mismatching row in readable form. The end and refusal marks appear
        // only when they apply, so {0, 1470} is an accepted buffer that does not end the stream.
        std::ostream& operator<<(std::ostream& out, const Submitted& s)
        {
            return out << "{" << s.offset << ", " << s.frames << (s.endOfStream ? ", end" : "")
                       << (s.accepted ? "" : ", refused") << "}";
        }

        // The submissions since index `from`, as frame offsets into base.
        std::vector<Submitted> SubmitsFrom(const FakeVoice& voice, const WaveSample* base, std::size_t& from)
        {
            // `from` is input and output: it is left at voice.calls.size(), so the next call
            // reports only later submissions. Calls of other kinds are stepped over as well, while
            // refused submissions stay in the list. The pointer difference counts whole frames and
            // has a meaning only for buffers that lie inside the array at `base`.
            std::vector<Submitted> out;
            for (; from < voice.calls.size(); ++from)
            {
                const VoiceCall& c = voice.calls[from];
                if (c.kind == VoiceCall::Submit)
                    out.push_back({ c.data - base, c.frames, c.endOfStream, c.accepted });
            }
            return out;
        }

        class SoundFeeding : public test::SoundTest
        {
        };

        // One row of a feeding table: playBefore frames are consumed, then a pass asks for
        // bytesRequired, and the submissions made since the previous row must equal `expected`.
        struct PassStep
        {
            uint32 playBefore;
            // In bytes, unlike the other counts here. The tables write frames * 4, so 600 * 4 asks
            // for 600 frames.
            uint32 bytesRequired;
            std::vector<Submitted> expected;
        };

        void RunPasses(SoundData28& sound, FakeVoice& voice, const std::vector<PassStep>& steps)
        {
            std::size_t from = 0;
            // The result is unused; the call only moves `from` past anything submitted earlier, so
            // that step 0 is compared with its own buffers alone.
            SubmitsFrom(voice, sound.wave().data(), from);
            for (std::size_t i = 0; i < steps.size(); ++i)
            {
                // Playing has to come before the pass, because the pass decides by what is still
                // queued at that moment.
                voice.play(steps[i].playBefore);
                voice.callback->OnVoiceProcessingPassStart(steps[i].bytesRequired);
                EXPECT_EQ(SubmitsFrom(voice, sound.wave().data(), from), steps[i].expected) << "step " << i;
            }
        }

        // 2000 frames at 44.1 kHz: the queue target is 1470 frames, a pass without request
        // feeds only once no more than 735 are queued, and the last buffer ends the stream.
        TEST_F(SoundFeeding, PlainPassesKeepAThirtiethOfASecondQueuedAndEndTheStream)
        {
            SoundData28& sound = make(NumberedWave(2000));
            ASSERT_TRUE(sound.setFadeState(SoundData28::Play, 0));
            FakeVoice& voice = *platform.mainVoice();
            // In the third row 670 frames are queued and 800 more would reach the target, but only
            // 2000 - 1470 = 530 remain, so that buffer is shorter and carries the end mark. The
            // last row asks for 1000 frames and still gets nothing.
            RunPasses(sound, voice,
                      {
                          { 0, 0, { { 0, 1470, false } } },
                          { 700, 0, {} },                      // 770 queued
                          { 100, 0, { { 1470, 530, true } } }, // 670 queued: topped up, cut at the end
                          { 0, 4000, {} },                     // everything is out
                      });
            // The table has played 800 frames, so 1200 are still queued. Asking for 2000 drains
            // them and lets the voice reach the end mark, which clears the playing state and
            // returns the read position to 0.
            voice.play(2000);
            EXPECT_TRUE(voice.heard.size() == 2000);
            for (uint32 i = 0; i < voice.heard.size(); ++i)
                ASSERT_EQ(FrameNumber(voice.heard[i]), i);
            EXPECT_TRUE(sound.mainVoice().ended);
            EXPECT_FALSE(sound.isPlaying());
            EXPECT_EQ(sound.readPosition(), 0u);
            sound.updateFade();
            EXPECT_EQ(sound.subState(), SoundData28::Finished);
        }

        TEST_F(SoundFeeding, RequestedBytesAndTheQueueTargetDecideTheCountUpToOneSecond)
        {
            SoundData28& sound = make(NumberedWave(50000));
            sound.setFadeState(SoundData28::Play, 0);
            // The count is the larger of the request and the gap up to 1470, cut to 44100 and then
            // to the rest of the wave. In the second row the gap of 1000 beats the 600 requested.
            // The last row starts at 4470 + 44100 = 48570, which leaves 1430 frames and the end
            // mark.
            RunPasses(sound, *platform.mainVoice(),
                      {
                          { 0, 0, { { 0, 1470, false } } },
                          { 1000, 600 * 4, { { 1470, 1000, false } } },    // 470 queued: up to the target
                          { 0, 2000 * 4, { { 2470, 2000, false } } },      // more than the target was asked
                          { 0, 60000 * 4, { { 4470, 44100, false } } },    // never more than one second
                          { 0, 60000 * 4, { { 48570, 1430, true } } },
                      });
        }

        TEST_F(SoundFeeding, ARefusedBufferIsSentAgainAndTheStreamStillEnds)
        {
            SoundData28& sound = make(NumberedWave(1000));
            sound.setFadeState(SoundData28::Play, 0);
            FakeVoice& voice = *platform.mainVoice();
            // The first two submissions are turned down. The read position must not move for a
            // refused buffer, so offset 0 and the end mark appear three times; advancing anyway
            // would lose the whole sound and its end.
            voice.refuseSubmits = 2;
            RunPasses(sound, voice,
                      {
                          { 0, 0, { { 0, 1000, true, false } } },
                          { 0, 0, { { 0, 1000, true, false } } },
                          { 0, 0, { { 0, 1000, true } } },
                      });
            // Once the buffer is accepted the position stands at the end of the wave. It has been
            // submitted but not yet played.
            EXPECT_EQ(sound.readPosition(), 1000u);
            voice.play(1000);
            ASSERT_EQ(voice.heard.size(), 1000u);
            EXPECT_EQ(FrameNumber(voice.heard.back()), 999u);
            EXPECT_FALSE(sound.isPlaying());
        }

        TEST_F(SoundFeeding, ALoopWrapsAtItsEndAndNeverEnds)
        {
            SoundData28& sound = make(NumberedWave(1000), Loop(100, 300));
            sound.setFadeState(SoundData28::Play, 0);
            FakeVoice& voice = *platform.mainVoice();
            // One pass fills the queue with as many buffers as it takes: 300 + 5 * 200 + 170 =
            // 1470. Playback starts at frame 0, so the part before the loop is heard once, and
            // each later turn starts at 100. The loop end is exclusive: frame 299 is followed by
            // frame 100.
            RunPasses(sound, voice,
                      { { 0,
                          0,
                          { { 0, 300, false },
                            { 100, 200, false },
                            { 100, 200, false },
                            { 100, 200, false },
                            { 100, 200, false },
                            { 100, 200, false },
                            { 100, 170, false } } } });
            voice.run(44100);
            ASSERT_GT(voice.heard.size(), 40000u);
            for (uint32 i = 0; i < voice.heard.size(); ++i)
            {
                // Frame 300 of the output is wave frame 100, frame 499 is 299, and frame 500 is
                // 100 again. A frame lost or doubled at a wrap, or between two passes, shifts
                // everything after it.
                const uint32 expected = i < 300 ? i : 100 + (i - 300) % 200;
                ASSERT_EQ(FrameNumber(voice.heard[i]), expected) << "frame " << i;
            }
            EXPECT_TRUE(voice.callsOf(VoiceCall::Submit).back().endOfStream == false);
            EXPECT_TRUE(sound.isPlaying());
        }

        TEST_F(SoundFeeding, ALoopShorterThanTheQueueNeverOverflowsIt)
        {
            SoundData28& sound = make(NumberedWave(1000), Loop(0, 4));
            sound.setFadeState(SoundData28::Play, 0);
            FakeVoice& voice = *platform.mainVoice();
            // With 4 frames per buffer, 1470 frames would take 368 buffers, far more than XAudio2
            // lets a voice queue. The buffer limit therefore has to stop the filling before the
            // frame target does, and no submission may be refused on the way.
            voice.run(4410);
            for (const VoiceCall& c : voice.callsOf(VoiceCall::Submit))
                ASSERT_TRUE(c.accepted);
            EXPECT_LE(voice.maxQueued, static_cast<std::size_t>(XAUDIO2_MAX_QUEUED_BUFFERS));
            ASSERT_GT(voice.heard.size(), 1000u);
            for (uint32 i = 0; i < voice.heard.size(); ++i)
                ASSERT_EQ(FrameNumber(voice.heard[i]), i % 4);
        }

        TEST_F(SoundFeeding, SeekingMovesTheNextBufferAndIsClampedToTheLoopAndTheWave)
        {
            SoundData28& plain = make(NumberedWave(50000));
            plain.setFadeState(SoundData28::Play, 0);
            FakeVoice& voice = *platform.mainVoice();
            // The seek comes after Play but before the first pass, so the very first buffer
            // already starts at the new position.
            plain.setPosSample(20000);
            RunPasses(plain, voice, { { 0, 0, { { 20000, 1470, false } } } });

            SoundData28& looped = make(NumberedWave(1000), Loop(100, 300));
            // A position before the loop begin is kept, so the lead-in stays reachable. From the
            // loop end onwards the seek lands on 299, the last frame inside the loop. Without a
            // loop the limit is 1000, one past the last frame.
            const struct
            {
                uint64 to;
                uint64 expected;
            } seeks[] = { { 50, 50 }, { 299, 299 }, { 300, 299 }, { 10000, 299 } };
            for (const auto& seek : seeks)
            {
                looped.setPosSample(seek.to);
                EXPECT_EQ(looped.readPosition(), seek.expected) << seek.to;
            }
            SoundData28& unlooped = make(NumberedWave(1000));
            unlooped.setPosSample(5000);
            EXPECT_EQ(unlooped.readPosition(), 1000u);
        }

        TEST_F(SoundFeeding, ASeekBeyondTheEndStillEndsTheStream)
        {
            SoundData28& sound = make(NumberedWave(1000));
            sound.setFadeState(SoundData28::Play, 0);
            FakeVoice& voice = *platform.mainVoice();
            // The position is clamped to 1000, where no frame is left to submit. The end mark
            // travels on a buffer, so one silent frame is sent to carry it; without that the voice
            // would never report its end and the sound would stay in the playing state.
            sound.setPosSample(5000);
            voice.pass(441);
            const std::vector<VoiceCall> submits = voice.callsOf(VoiceCall::Submit);
            ASSERT_EQ(submits.size(), 1u);
            EXPECT_TRUE(submits[0].endOfStream);
            EXPECT_EQ(submits[0].frames, 1u);
            EXPECT_EQ(submits[0].data[0], WaveSample(0, 0));
            EXPECT_TRUE(sound.mainVoice().ended);
            EXPECT_FALSE(sound.isPlaying());
            EXPECT_EQ(sound.readPosition(), 0u);
        }

        TEST_F(SoundFeeding, LoopPointsAtCreation)
        {
            // The sample values 1 and 2 are decoys: if they won over the seconds, the range would
            // show them.
            const auto Seconds = [](double begin, double end) {
                LoopPoints p(0);
                p.loop = true;
                p.beginSample = 1;
                p.endSample = 2;
                p.beginSec = begin;
                p.endSec = end;
                return p;
            };
            LoopPoints onlyEnd = Loop(100, 300);
            onlyEnd.endSec = 0.5;
            const struct
            {
                const char* name;
                LoopPoints points;
                bool loop;
                int64 begin;
                int64 end;
            } cases[] = {
                { "preset 0", LoopPoints(0), false, 0, 0 },
                { "preset 1", LoopPoints(1), true, 0, 8000 },
                { "samples", Loop(100, 300), true, 100, 300 },
                { "end beyond the wave", Loop(100, 90000), true, 100, 7999 },
                { "end before begin", Loop(500, 200), true, 500, 8000 },
                { "seconds truncated", Seconds(0.12345, 0.50005), true, 987, 4000 },
                { "one second value only", onlyEnd, true, 100, 300 },
            };
            for (const auto& c : cases)
            {
                SoundData28& sound = make(NumberedWave(8000, 8000), c.points);
                EXPECT_EQ(sound.isLoop(), c.loop) << c.name;
                EXPECT_EQ(sound.loopRange().begin, c.begin) << c.name;
                EXPECT_EQ(sound.loopRange().end, c.end) << c.name;
            }
        }

        TEST_F(SoundFeeding, SetLoopClampsToTheWaveAndRecreatesAStartedVoice)
        {
            SoundData28& sound = make(NumberedWave(1000));
            // The begin is clamped to 0..999. With looping on, an end that is not after the begin
            // becomes the wave end, as in -5..0, which gives 0..1000. With looping off, the end is
            // raised to the begin instead, giving the empty range 300..300.
            const struct
            {
                bool loop;
                int64 begin, end;
                int64 expectedBegin, expectedEnd;
            } cases[] = {
                { true, 100, 5000, 100, 1000 }, { true, -5, 0, 0, 1000 }, { true, 5000, 20, 999, 1000 },
                { true, 300, 200, 300, 1000 },  { false, 300, 200, 300, 300 },
            };
            for (const auto& c : cases)
            {
                sound.setLoop(c.loop, c.begin, c.end);
                EXPECT_EQ(sound.isLoop(), c.loop);
                EXPECT_EQ(sound.loopRange().begin, c.expectedBegin) << c.begin << ".." << c.end;
                EXPECT_EQ(sound.loopRange().end, c.expectedEnd) << c.begin << ".." << c.end;
            }
            EXPECT_EQ(platform.voices.size(), 1u) << "a voice never started is kept";

            sound.setFadeState(SoundData28::Play, 0);
            FakeVoice* first = platform.mainVoice();
            first->run(882);
            // Changing the loop of a started voice destroys it and creates another. The record
            // falls back to Stop at position 0, so playback has to be started again by the caller.
            sound.setLoop(true, 0, 500);
            EXPECT_TRUE(first->destroyed);
            ASSERT_EQ(platform.voices.size(), 2u);
            EXPECT_FALSE(sound.isPlaying());
            EXPECT_EQ(sound.state(), SoundData28::Stop);
            EXPECT_EQ(sound.subState(), SoundData28::Settled);
            EXPECT_EQ(sound.readPosition(), 0u);
            sound.setFadeState(SoundData28::Play, 0);
            // The pointer is fetched anew because the record now feeds a different voice; `first`
            // only remains as a destroyed entry of the platform.
            FakeVoice* second = platform.mainVoice();
            second->run(4410);
            ASSERT_GT(second->heard.size(), 1000u);
            for (uint32 i = 0; i < second->heard.size(); ++i)
                ASSERT_EQ(FrameNumber(second->heard[i]), i % 500);
        }

        // Silent inside the loop, loud after it: stretched output from the loop range alone is silent.
        TEST_F(SoundFeeding, StretchedLoopIsFedFromTheLoopRangeOnly)
        {
            // The loud part begins exactly at the loop end, so reading even a little beyond it
            // would show in the output.
            Wave wave(20000);
            for (uint32 i = 5000; i < wave.size(); ++i)
                wave[i] = WaveSample(20000, 20000);
            SoundData28& sound = make(std::move(wave), Loop(0, 5000));
            sound.setTempo(0.5);
            if (!sound.mainVoice().stretchActive)
                GTEST_SKIP() << "the time-stretch library is not available";
            sound.setFadeState(SoundData28::Play, 0);
            FakeVoice& voice = *platform.mainVoice();
            // At tempo 0.5 these 88200 output frames use up about 44100 source frames, nearly nine
            // turns of the loop, so many wraps are covered. The limit of 4 below leaves room for
            // small residues of the processing.
            voice.run(44100 * 2);
            ASSERT_GT(voice.heard.size(), 44100u);
            for (const WaveSample& s : voice.heard)
                ASSERT_LT(std::abs(s.left), 4);
            EXPECT_LE(sound.readPosition(), 5000u);
            EXPECT_DOUBLE_EQ(sound.mainVoice().tempo, 0.5);
        }

        TEST_F(SoundFeeding, StretchedSoundPlaysLongerAndEnds)
        {
            SoundData28& sound = make(test::NumberedWave(8820));
            sound.setTempo(0.5);
            if (!sound.mainVoice().stretchActive)
                GTEST_SKIP() << "the time-stretch library is not available";
            sound.setFadeState(SoundData28::Play, 0);
            FakeVoice& voice = *platform.mainVoice();
            // The pass count is bounded so that a stream that never ends fails the test instead of
            // hanging it. 200 passes of 441 frames give 88200, five times the expected 8820 / 0.5
            // = 17640.
            for (int i = 0; i < 200 && !sound.mainVoice().ended; ++i)
                voice.pass(441);
            EXPECT_TRUE(sound.mainVoice().ended);
            EXPECT_NEAR(static_cast<double>(voice.heard.size()), 17640.0, 2000.0);
            for (const VoiceCall& c : voice.callsOf(VoiceCall::Submit))
                EXPECT_TRUE(c.accepted);
        }

        TEST_F(SoundFeeding, WithoutTheStretchLibraryTempoIsStoredAndPlaybackStaysPlain)
        {
            CSoundTouch missing(String(L"C:/zarnet-missing/SoundTouch.dll"));
            IZarnetSoundTouch* original = g_engine->soundTouch;
            // The engine's component is swapped before the record is made, so creation and
            // setTempo both meet a library that cannot be loaded.
            g_engine->soundTouch = &missing;
            SoundData28& sound = make(NumberedWave(3000), LoopPoints(1));
            sound.setTempo(0.5);
            EXPECT_DOUBLE_EQ(sound.mainVoice().tempo, 0.5);
            EXPECT_FALSE(sound.mainVoice().stretchActive);
            sound.setFadeState(SoundData28::Play, 0);
            FakeVoice& voice = *platform.mainVoice();
            voice.run(8820);
            ASSERT_GT(voice.heard.size(), 6000u);
            // The loop covers the whole wave, so unstretched output repeats every 3000 frames. Any
            // tempo change would break this exact match.
            for (uint32 i = 0; i < voice.heard.size(); ++i)
                ASSERT_EQ(FrameNumber(voice.heard[i]), i % 3000);
            // The record is destroyed while `missing` is still installed and alive. Leaving it to
            // TearDown would destroy it after this local object is gone.
            records.clear();
            g_engine->soundTouch = original;
        }
    }
}
