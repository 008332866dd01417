// The MIDI player against an output that records what reaches it: event times at speed 1
// and 2, pause and resume striking the sounding notes again, stop, loops, the volume and
// bend mapping, pause and unload during long silences, loops of no length, direct
// messages, and the device's failures.

#include "tests/logic/midi/MidiTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using namespace test;

        class Midi : public MidiTest
        {
        };

        // Division 500 at the default tempo: one tick is one millisecond.
        Bytes Song(const Bytes& events) { return Cat({ Header(0, 1, 500), Track(Cat({ events, EndOfTrack })) }); }

        // The times at which a note was struck, in the order the output received them and on
        // whichever channel. Tests wait on the length of this list to know how far playback has
        // come.
        std::vector<double> NoteOnTimes(FakeMidiOutput::State& output, uint8 note)
        {
            std::vector<double> out;
            for (const Sent& s : output.where([&](const Bytes& b) { return IsNoteOn(b) && b[1] == note; }))
                out.push_back(s.ms);
            return out;
        }

        TEST_F(Midi, EventsArriveAtTheirTimesScaledBySpeed)
        {
            // The delta times add up, so the notes fall at 0, 200 and 400 ms at speed 1 and at 0,
            // 100 and 200 ms at speed 2.
            const Bytes song = Song(Cat({ Message(0, { 0x90, 60, 100 }), Message(200, { 0x90, 62, 100 }),
                                          Message(200, { 0x90, 64, 100 }) }));
            for (const double speed : { 1.0, 2.0 })
            {
                SCOPED_TRACE(speed);
                // Drops the first round's notes, or the counts of exactly one below would fail at
                // speed 2.
                output.clear();
                ASSERT_TRUE(openBytes(song));
                midi->setSpeed(speed);
                ASSERT_TRUE(midi->play(false));
                // A single playback parks itself when it ends, so isPaused serves as the end
                // signal here.
                ASSERT_TRUE(WaitFor([&] { return midi->isPaused(); }));
                const auto first = NoteOnTimes(output, 60);
                const auto second = NoteOnTimes(output, 62);
                const auto third = NoteOnTimes(output, 64);
                ASSERT_EQ(first.size(), 1u);
                ASSERT_EQ(second.size(), 1u);
                ASSERT_EQ(third.size(), 1u);
                // Never early; late only by what the scheduler adds.
                EXPECT_GE(second[0] - first[0], 200.0 / speed - 5.0);
                // Times are compared with the first note and not with the call to play, which
                // leaves the start of the thread out of the measurement. The upper limit is loose
                // because a busy machine may wake the thread late.
                EXPECT_LE(second[0] - first[0], 200.0 / speed + 150.0);
                EXPECT_GE(third[0] - first[0], 400.0 / speed - 5.0);
                EXPECT_LE(third[0] - first[0], 400.0 / speed + 150.0);
            }
        }

        TEST_F(Midi, PlayOnceEndsParkedAndRewoundWithEveryNoteOff)
        {
            ASSERT_TRUE(openBytes(Song(Cat({ Message(0, { 0x90, 60, 100 }), Message(20, { 0x80, 60, 0 }) }))));
            ASSERT_TRUE(midi->play(false));
            EXPECT_FALSE(midi->play(false)) << "already playing";
            ASSERT_TRUE(WaitFor([&] { return midi->isPaused(); }));
            // isPlaying tells whether a playback thread exists and isPaused whether it stands
            // still, so both are true after the end.
            EXPECT_TRUE(midi->isPlaying()) << "the thread lives on, parked";
            EXPECT_EQ(midi->position(), 0.0);
            // One note-off comes from the song, and the end sends one for each of 128 notes on 16
            // channels: 1 + 2048.
            EXPECT_EQ(output.where(IsNoteOff).size(), 1u + 16u * 128u);
        }

        TEST_F(Midi, PauseSilencesAndResumeStrikesTheSoundingNotesAgain)
        {
            // Both notes are still sounding from 100 ms until 5100 ms, which leaves a wide gap to
            // pause in.
            ASSERT_TRUE(openBytes(Song(Cat({ Message(0, { 0xC0, 5 }), Message(0, { 0x90, 60, 101 }),
                                             Message(100, { 0x91, 64, 102 }), Message(5000, { 0x80, 60, 0 }),
                                             Message(0, { 0x81, 64, 0 }) }))));
            ASSERT_TRUE(midi->play(false));
            ASSERT_TRUE(WaitFor([&] { return !NoteOnTimes(output, 64).empty(); }));
            midi->pause();
            EXPECT_TRUE(midi->isPaused());
            // Positions are in microseconds: 100 ticks of 1 ms are 100000. The pause comes
            // somewhat later than that, but the position stays at the last event and does not
            // follow the clock.
            EXPECT_NEAR(midi->position(), 100000.0, 1.0) << "the time of the last event played";
            // The song's own note-offs are not due until 5100 ms, so these 2048 come from the
            // pause alone.
            EXPECT_EQ(output.where(IsNoteOff).size(), 16u * 128u);
            // Cleared before the resume, so that the notes found afterwards are the ones struck
            // again.
            output.clear();

            ASSERT_TRUE(midi->play(false));
            EXPECT_FALSE(midi->isPaused());
            ASSERT_TRUE(WaitFor([&] { return output.where(IsNoteOn).size() >= 2; }));
            const auto sent = output.copy();
            // The seek sends the program again and strikes both notes with their velocities.
            ASSERT_GE(sent.size(), 3u);
            // A program change has two bytes, but a short message is recorded as three, with 0
            // filling the last.
            EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const Sent& s) { return s.bytes == Bytes{ 0xC0, 5, 0 }; }));
            const auto ons = output.where(IsNoteOn);
            EXPECT_EQ(ons[0].bytes, (Bytes{ 0x90, 60, 101 }));
            EXPECT_EQ(ons[1].bytes, (Bytes{ 0x91, 64, 102 }));
            // The clock goes on from the position.
            EXPECT_GE(midi->currentTime(), 100000.0);
            // The limit is well before the song's end at 5100 ms but leaves time for a slow
            // resume.
            EXPECT_LT(midi->currentTime(), 2000000.0);
        }

        TEST_F(Midi, StopRewindsAndPlayStartsFromTheBeginning)
        {
            // The last event at 5050 ms keeps the song running, so stop meets it in the middle and
            // not at its end.
            ASSERT_TRUE(openBytes(Song(Cat({ Message(0, { 0x90, 60, 100 }), Message(50, { 0x90, 62, 100 }),
                                             Message(5000, { 0x80, 60, 0 }) }))));
            ASSERT_TRUE(midi->play(true));
            ASSERT_TRUE(WaitFor([&] { return !NoteOnTimes(output, 62).empty(); }));
            midi->stop();
            EXPECT_EQ(midi->position(), 0.0);
            EXPECT_TRUE(midi->isPaused());
            output.clear();
            ASSERT_TRUE(midi->play(true));
            ASSERT_TRUE(WaitFor([&] { return !NoteOnTimes(output, 62).empty(); }));
            const auto ons = output.where(IsNoteOn);
            ASSERT_GE(ons.size(), 2u);
            EXPECT_EQ(ons[0].bytes[1], 60) << "from the top";
            // The notes are 50 ms apart again, less a small tolerance. Had the clock kept its old
            // time after stop, both would have been due at once.
            EXPECT_GE(ons[1].ms - ons[0].ms, 45.0);
        }

        TEST_F(Midi, ALoopRepeatsUntilUnloaded)
        {
            ASSERT_TRUE(openBytes(Song(Cat({ Message(0, { 0x90, 60, 100 }), Message(30, { 0x80, 60, 0 }) }))));
            ASSERT_TRUE(midi->play(true));
            // Three strikes mean that the song has wrapped round twice.
            ASSERT_TRUE(WaitFor([&] { return NoteOnTimes(output, 60).size() >= 3; }));
            EXPECT_FALSE(midi->isPaused());
            midi->close();
            EXPECT_FALSE(midi->isPlaying());
            const auto sent = output.copy();
            // Guards the step back of 2048 entries below, which would otherwise run before the
            // start of the list. 2048 is 16 channels of 128 notes.
            ASSERT_GE(sent.size(), 2048u);
            EXPECT_TRUE(std::all_of(sent.end() - 2048, sent.end(), [](const Sent& s) { return IsNoteOff(s.bytes); }))
                << "unload ends with a note-off for every note";
        }

        TEST_F(Midi, VolumeScalesControllerSevenFromEachChannelsLastValue)
        {
            ASSERT_TRUE(openBytes(Song(Cat({ Message(0, { 0xB0, 7, 80 }), Message(0, { 0x90, 60, 100 }),
                                             Message(300, { 0x80, 60, 0 }) }))));
            midi->setVolume(0.5);
            ASSERT_TRUE(midi->play(false));
            ASSERT_TRUE(WaitFor([&] { return !NoteOnTimes(output, 60).empty(); }));
            // Changed while the song waits for its event at 300 ms, so the new volume must go out
            // at once and not with the next event.
            midi->setVolume(1.0);
            ASSERT_TRUE(WaitFor([&] { return midi->isPaused(); }));
            const auto volume = output.where([](const Bytes& b) { return (b[0] & 0xF0) == 0xB0 && b[1] == 7; });
            // 16 messages carry the half volume to the channels, one is the song's own controller,
            // and 16 more follow the change back to full. The order matters: channel 0 has no
            // value of its own in the first group but has 80 by the last.
            ASSERT_EQ(volume.size(), 16u + 1u + 16u);
            for (uint8 ch = 0; ch < 16; ++ch)
                EXPECT_EQ(volume[ch].bytes, (Bytes{ uint8(0xB0 + ch), 7, 50 })) << "half of 100, none sent yet";
            EXPECT_EQ(volume[16].bytes, (Bytes{ 0xB0, 7, 40 })) << "the file's 80 at half";
            EXPECT_EQ(volume[17].bytes, (Bytes{ 0xB0, 7, 80 })) << "back to full: the channel's last value";
            EXPECT_EQ(volume[18].bytes, (Bytes{ 0xB1, 7, 100 }));
            // Clamps and change reports.
            midi->setVolume(7.0);
            EXPECT_EQ(midi->getVolume(), 1.0);
            EXPECT_FALSE(midi->takeVolumeChange().hasValue()) << "1.0 was already the volume";
            midi->setVolume(-1.0);
            const Optional<double> change = midi->takeVolumeChange();
            ASSERT_TRUE(change.hasValue());
            // The report carries the clamped volume, not the -1.0 that was asked for.
            EXPECT_EQ(*change, 0.0);
        }

        TEST_F(Midi, TranspositionBendsEveryChannelAroundItsOwnBend)
        {
            // A bend is 14 bits, low seven first: 0x55, 0x3A is 58 x 128 + 85 = 7509. Twelve
            // semitones shift it by 8191.5, so one down is 8192 - 682.6 = 7509.4, cut to 7509. The
            // shift is added to the channel's own bend and the sum kept within 0 to 16383: 10240 +
            // 8191.5 ends at 16383.
            const struct
            {
                double transpose;
                Bytes centre;  // channel 0 (its bend: 8192)
                Bytes own;     // channel 2 after its bend of 10240
            } cases[] = {
                { 12.0, { 0xE0, 0x7F, 0x7F }, { 0xE2, 0x7F, 0x7F } },   // 8192 + 8191.5 → 16383; above centre clamps
                { -1.0, { 0xE0, 0x55, 0x3A }, { 0xE2, 0x55, 0x4A } },   // 7509 and 9557
                { -12.0, { 0xE0, 0x00, 0x00 }, { 0xE2, 0x00, 0x10 } },  // 0.5 → 0; 2048.5 → 2048
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.transpose);
                output.clear();
                ASSERT_TRUE(openBytes(Song(Cat({ Message(0, { 0x90, 60, 100 }), Message(0, { 0xE2, 0x00, 0x50 }),
                                                 Message(50, { 0x80, 60, 0 }) }))));
                midi->setTranspose(c.transpose);
                ASSERT_TRUE(midi->play(false));
                ASSERT_TRUE(WaitFor([&] { return midi->isPaused(); }));
                const auto bends = output.where([](const Bytes& b) { return (b[0] & 0xF0) == 0xE0; });
                // One bend for each of the 16 channels, then the song's own event on channel 2,
                // which is why that one is found at index 16.
                ASSERT_EQ(bends.size(), 17u);
                EXPECT_EQ(bends[0].bytes, c.centre);
                EXPECT_EQ(bends[16].bytes, c.own);
            }
            midi->setTranspose(30.0);
            EXPECT_EQ(midi->getTranspose(), 12.0);
            midi->setSpeed(0.0);
            // Speed has a floor of 0.1. At 0 the song's time would stand still and its next event
            // would not come due.
            EXPECT_EQ(midi->getSpeed(), 0.1);
        }

        // A silence of 2^28 ticks (about 3 days): pause, stop and unload answer at once.
        TEST_F(Midi, PauseStopAndUnloadDoNotWaitOutALongSilence)
        {
            // 0x0FFFFFFF is the longest delta time a MIDI file can hold, four groups of seven
            // bits. At 1 ms a tick, a player that slept through it would not answer for days.
            const Bytes song = Song(Cat({ Message(0, { 0x90, 60, 100 }), Message(0x0FFFFFFF, { 0x80, 60, 0 }) }));
            ASSERT_TRUE(openBytes(song));
            ASSERT_TRUE(midi->play(false));
            // Waits for the note so that the thread has begun the silence before it is told to
            // pause.
            ASSERT_TRUE(WaitFor([&] { return !NoteOnTimes(output, 60).empty(); }));
            auto begin = std::chrono::steady_clock::now();
            midi->pause();
            EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
            ASSERT_TRUE(midi->play(false));
            begin = std::chrono::steady_clock::now();
            midi->stop();
            EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
            ASSERT_TRUE(midi->play(false));
            ASSERT_TRUE(WaitFor([&] { return NoteOnTimes(output, 60).size() >= 2; }));
            begin = std::chrono::steady_clock::now();
            midi->close();
            EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
        }

        // A looping list that takes no time rests a little on every pass.
        TEST_F(Midi, ALoopOfNoLengthDoesNotSpin)
        {
            // The one event and the end of the track both lie at tick 0, so each pass of the loop
            // takes no song time.
            ASSERT_TRUE(openBytes(Song(Message(0, { 0xB0, 10, 64 }))));
            ASSERT_TRUE(midi->play(true));
            Sleep(200);
            midi->close();
            const auto pans = output.where([](const Bytes& b) { return b[0] == 0xB0 && b[1] == 10; });
            EXPECT_GE(pans.size(), 1u);
            // At one pass per millisecond, 200 ms give about 200 messages. The limit of 1000
            // leaves room for a sleep that runs long, while a loop without a rest would go far
            // beyond it.
            EXPECT_LT(pans.size(), 1000u) << "at most one pass per millisecond";
        }

        // Unloading right as a playback ends (the thread parking itself) never hangs.
        TEST_F(Midi, UnloadAsPlaybackEndsNeverHangs)
        {
            const Bytes song = Song(Message(0, { 0x90, 60, 100 }));
            // Opening the next song replaces the one still loaded, so each round unloads at a
            // slightly different moment: at once, after giving up the time slice, or about 1 ms
            // later. Many rounds are needed because the moment of parking is short, and a failure
            // shows as a test that does not return.
            for (int i = 0; i < 100; ++i)
            {
                ASSERT_TRUE(openBytes(song));
                ASSERT_TRUE(midi->play(false));
                if (i % 3 == 1)
                    Sleep(0);
                else if (i % 3 == 2)
                    Sleep(1);
            }
            midi->close();
            EXPECT_FALSE(midi->isPlaying());
        }

        TEST_F(Midi, ASysExAndItsEscapedPacketsReachTheOutputAsTheyStand)
        {
            // After the delta time come the status, the length and the data. An 0xF0 event is sent
            // with its status byte in front, 3 data bytes becoming 4. An 0xF7 event sends the data
            // alone, so its 6 bytes go out as 6.
            ASSERT_TRUE(openBytes(Song(Cat({ Bytes{ 0, 0xF0, 3, 0x43, 0x12, 0x00 },
                                             Bytes{ 5, 0xF7, 6, 0x43, 0x12, 0x00, 0x43, 0x12, 0xF7 }, Bytes{ 0, 0xF7, 0 },
                                             Message(5, { 0x90, 60, 100 }) }))));
            ASSERT_TRUE(midi->play(false));
            ASSERT_TRUE(WaitFor([&] { return midi->isPaused(); }));
            // Everything but the volume sent on open and the note-offs of the end.
            const auto sent = output.where([](const Bytes& b) { return b[0] < 0x80 || b[0] >= 0xF0 || IsNoteOn(b); });
            ASSERT_EQ(sent.size(), 3u);
            EXPECT_EQ(sent[0].bytes, (Bytes{ 0xF0, 0x43, 0x12, 0x00 }));
            EXPECT_EQ(sent[1].bytes, (Bytes{ 0x43, 0x12, 0x00, 0x43, 0x12, 0xF7 }));
            EXPECT_EQ(sent[2].bytes, (Bytes{ 0x90, 60, 100 })) << "an empty escape sends nothing";
            EXPECT_EQ(output.longs, 2);
        }

        TEST_F(Midi, SendMessagePacksShortMessagesAndWaitsForLongOnes)
        {
            // No file is loaded yet, which is what allows direct messages. One that does not start
            // with 0xF0 has to fit in three bytes, and a two-byte message is filled up with 0.
            EXPECT_TRUE(midi->sendMessage({ 0x90, 0x3C, 0x7F }));
            EXPECT_TRUE(midi->sendMessage({ 0xC1, 0x05 }));
            EXPECT_FALSE(midi->sendMessage({}));
            EXPECT_FALSE(midi->sendMessage({ 0x90, 1, 2, 3 }));
            EXPECT_TRUE(midi->sendMessage({ 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }));
            const auto sent = output.copy();
            // Three records for five calls: the empty and the four-byte message were refused
            // without sending a part of them.
            ASSERT_EQ(sent.size(), 3u);
            EXPECT_EQ(sent[0].bytes, (Bytes{ 0x90, 0x3C, 0x7F }));
            EXPECT_EQ(sent[1].bytes, (Bytes{ 0xC1, 0x05, 0x00 }));
            EXPECT_EQ(sent[2].bytes, (Bytes{ 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }));
            // The long message's header was unprepared before the call returned, so its buffer is
            // free again.
            EXPECT_EQ(output.unprepares, 1);

            ASSERT_TRUE(openBytes(Song(Message(0, { 0x90, 60, 100 }))));
            // The song is loaded but not playing, and that is enough for a refusal.
            EXPECT_FALSE(midi->sendMessage({ 0x90, 0x3C, 0x7F })) << "refused while a file is loaded";
        }

        TEST_F(Midi, LongMessagesThatFailOrNeverFinishGiveUp)
        {
            const Bytes sysex = { 0xF0, 0x41, 0xF7 };
            // The failures come in the order of the steps: preparing the header, sending it, and
            // then waiting for it to finish. Each stage must undo what the earlier ones did and no
            // more.
            output.prepareResult = MMSYSERR_NOMEM;
            EXPECT_FALSE(midi->sendMessage(sysex));
            EXPECT_EQ(output.longs, 0) << "nothing is sent over a header that was not prepared";

            output.prepareResult = MMSYSERR_NOERROR;
            output.longResult = MIDIERR_NOTREADY;
            EXPECT_FALSE(midi->sendMessage(sysex));
            EXPECT_EQ(output.unprepares, 1) << "a refused message is not waited for, but unprepared";

            // The output now takes the message but does not report it finished, and it refuses to
            // unprepare the header as still playing. Both waits therefore run to their limit.
            output.longResult = MMSYSERR_NOERROR;
            output.completeLong = false;
            output.unprepareStillPlaying = true;
            // Each poll of this output takes 20 ms, as a sleep of 1 ms can on a loaded machine:
            // the waits are 2 s each by the clock, whatever a poll costs.
            output.stillPlayingMs = 20;
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_FALSE(midi->sendMessage(sysex));
            // Two waits of 2 s make about 4 s. Waits that counted 2000 polls instead of reading
            // the clock would take 40 s each at 20 ms a poll.
            EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(12)) << "bounded waits";
            EXPECT_GE(log.count(L"MIDI: システムエクスクルーシブの送信が完了しません。"), 1);
        }

        TEST_F(Midi, CloseTakesBackTheLongMessagesTheOutputStillHoldsBeforeItClosesTheDevice)
        {
            // A SysEx the output never finishes within the waits: it still holds the header.
            output.completeLong = false;
            EXPECT_FALSE(midi->sendMessage({ 0xF0, 0x41, 0x10, 0xF7 }));
            ASSERT_EQ(output.held.size(), 1u);
            // Taken as a baseline, because the failed send may have tried to unprepare the header
            // already.
            const int unprepares = output.unprepares;
            midi->close();
            // The reset makes the output give its buffers back. It has to come before the header
            // is unprepared and the device closed, since an open device that still holds a buffer
            // refuses to close.
            EXPECT_EQ(output.resets, 1);
            EXPECT_TRUE(output.held.empty()) << "the header was freed while the output held it";
            EXPECT_EQ(output.unprepares, unprepares + 1) << "unprepared once given back";
            EXPECT_EQ(output.closed, 1) << "the device handle was left open";
            EXPECT_EQ(log.count(L"MIDI: 出力デバイスを閉じられません。"), 0);

            // An output that keeps the header even through the reset: it stays allocated and
            // the failure is logged, not ignored.
            output.resetKeepsHeld = true;
            // The device was closed above, so this message also shows that the player opens it
            // again when needed.
            EXPECT_FALSE(midi->sendMessage({ 0xF0, 0x42, 0xF7 }));
            ASSERT_EQ(output.held.size(), 1u);
            midi->close();
            EXPECT_EQ(log.count(L"MIDI: 出力デバイスを閉じられません。"), 1);
            // Still the one close from before: the second did not succeed while the output held a
            // buffer.
            EXPECT_EQ(output.closed, 1);
            const MIDIHDR* kept = output.held.front();
            // Reads the bytes through the header the output still holds. Header and data must both
            // stay allocated, because a driver may write to them as long as it has them.
            EXPECT_EQ(Bytes(kept->lpData, kept->lpData + kept->dwBufferLength), (Bytes{ 0xF0, 0x42, 0xF7 }));
            output.held.clear();
        }

        TEST_F(Midi, TheDeviceFailuresAreLoggedAndRefuseTheFile)
        {
            const Bytes song = Song(Message(0, { 0x90, 60, 100 }));
            output.devices = 0;
            EXPECT_FALSE(openBytes(song));
            EXPECT_FALSE(midi->sendMessage({ 0x90, 60, 100 }));
            // With no device present the player gives up before it tries to open one.
            EXPECT_EQ(output.opens, 0);
            EXPECT_GE(log.count(L"使用できる MIDI 出力デバイスがありません。"), 1);

            output.devices = 1;
            // Each code has a log line of its own. A code without a text is logged with its
            // number, as 69 is.
            const struct
            {
                uint32 code;
                String line;
            } cases[] = {
                { MMSYSERR_ERROR, L"midiOutOpen Failed: MMSYSERR_ERROR" },
                { MMSYSERR_BADDEVICEID, L"midiOutOpen Failed: 指定されたデバイス識別子は範囲外です。" },
                { MMSYSERR_ALLOCATED, L"midiOutOpen Failed: Midi デバイスは他のアプリケーションに使用されています。" },
                { MMSYSERR_NOMEM, L"midiOutOpen Failed: システムはメモリを割り当てられないか、またはロックできません。" },
                { MMSYSERR_INVALPARAM, L"midiOutOpen Failed: 指定されたポインタまたは構造体は無効です。" },
                { MIDIERR_NODEVICE, L"midiOutOpen Failed: Midi ポートが見つかりませんでした。" },
                { 69, L"midiOutOpen Failed: 不明なエラー: 69" },
            };
            for (const auto& c : cases)
            {
                output.openResult = c.code;
                EXPECT_FALSE(openBytes(song));
                // The log is not cleared between rounds. Exactly one match works because every
                // code gives a different line, and it also shows that a failure is logged once.
                EXPECT_EQ(log.count(c.line), 1) << c.code;
            }
            output.openResult = MMSYSERR_NOERROR;
            // The same player opens the file once the device works, so the failures before it
            // leave nothing behind that blocks it.
            EXPECT_TRUE(openBytes(song));
            midi.reset();
            // The count of 1 also shows that the failed opens were not followed by a close: there
            // was no handle to give back.
            EXPECT_EQ(output.closes, 1) << "the destructor closes the device";
        }
    }
}
