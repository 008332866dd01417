// Reading Standard MIDI Files: a table of byte fixtures with the result and the one line each
// logs, lengths that point past the end of the file, merging of format-1 tracks, the channel
// note lists and the length worked out at load time.

#include "tests/logic/midi/MidiTestSupport.hpp"
#include "tests/support/AllocationLimit.hpp"
#include "tests/support/PeakMemory.hpp"

#include <tuple>

namespace zarn
{
    namespace
    {
        using namespace test;

        // The texts are compared whole with what the parser logs, so a new wording there needs the
        // same change here. BadTrack ends the log of a track that fails: it stands alone or
        // follows a more specific line such as BadMeta, while BadHeader and ZeroDivision come
        // without it.
        const String BadTrack = L"MIDI ファイルに不正なトラックが存在します。";
        const String BadStatus = L"MIDI ファイルのステータスバイトが不正です。";
        const String BadMeta = L"MIDI ファイルに不正なメタイベントがあります。";
        const String BadMetaLength = L"MIDI ファイルの固定長メタイベントのデータ長が不正です。";
        const String ZeroDivision = L"MIDI ファイルの分解能が 0 です。";
        const String TooManyEvents = L"MIDI ファイルのイベントが多すぎます。";
        const String BadHeader = L"MIDI ファイルのヘッダーが不正です。";

        // Adds nothing to MidiTest; it only gives these tests a suite name of their own.
        class MidiFile : public MidiTest
        {
        };

        // Channel 0, note 60, velocity 100, without a delta: Message puts one in front, and the
        // events after it may leave out their status and run on from 0x90.
        const Bytes NoteOn = { 0x90, 60, 100 };

        // Each row is written to disk and parsed on its own. It has to match both in the result
        // and in the whole list of logged lines, so an extra line fails a row as surely as a wrong
        // result.
        TEST_F(MidiFile, AcceptsAndRefusesFilesAsTheFormatSays)
        {
            const struct
            {
                // Shown by SCOPED_TRACE when a check fails, which is what tells the rows apart in
                // the output.
                const char* what;
                Bytes file;
                bool ok;
                std::vector<String> lines; // what is logged, in order
            } cases[] = {
                { "a plain format-0 file", Cat({ Header(0, 1, 480), Track(Cat({ Message(0, NoteOn), EndOfTrack })) }), true, {} },
                { "header length 7", Cat({ Header(0, 1, 480, 7), Bytes{ 0 }, Track(EndOfTrack) }), false, { BadHeader } },
                { "no MThd", Cat({ Bytes{ 'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0 }, Track(EndOfTrack) }), false, { BadHeader } },
                { "a RIFF header in place of MThd", Cat({ Bytes{ 'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0 }, Track(EndOfTrack) }), false, { BadHeader } },
                { "a file shorter than its header", Bytes{ 'M', 'T', 'h', 'd', 0, 0 }, false, { BadHeader } },
                { "a header cut in its fields", Bytes{ 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0 }, false, { BadHeader } },
                { "an empty file", Bytes{}, false, { BadHeader } },
                { "a track without MTrk", Cat({ Header(0, 1, 480), Bytes{ 'M', 'T', 'r', 'x', 0, 0, 0, 4 }, EndOfTrack }), false, { BadTrack } },
                { "a tempo of two bytes", Cat({ Header(0, 1, 480), Track(Cat({ Bytes{ 0, 0xFF, 0x51, 2, 7, 0xA1 }, EndOfTrack })) }), false, { BadMetaLength, BadTrack } },
                { "an end of track with data", Cat({ Header(0, 1, 480), Track(Bytes{ 0, 0xFF, 0x2F, 1, 0 }) }), false, { BadMetaLength, BadTrack } },
                { "a lyric of any length", Cat({ Header(0, 1, 480), Track(Cat({ Bytes{ 0, 0xFF, 0x05, 7, 'l', 'a', 'l', 'a', 'l', 'a', '!' }, EndOfTrack })) }), true, {} },
                { "sequencer data of any length", Cat({ Header(0, 1, 480), Track(Cat({ Bytes{ 0, 0xFF, 0x7F, 3, 1, 2, 3 }, EndOfTrack })) }), true, {} },
                { "a meta type not in the table", Cat({ Header(0, 1, 480), Track(Cat({ Bytes{ 0, 0xFF, 0x30, 0 }, EndOfTrack })) }), false, { BadMeta, BadTrack } },
                { "a meta type of 0x80", Cat({ Header(0, 1, 480), Track(Cat({ Bytes{ 0, 0xFF, 0x80, 0 }, EndOfTrack })) }), false, { BadMeta, BadTrack } },
                { "running status at the start", Cat({ Header(0, 1, 480), Track(Cat({ Bytes{ 0, 60, 100 }, EndOfTrack })) }), false, { BadStatus, BadTrack } },
                { "running status after a note", Cat({ Header(0, 1, 480), Track(Cat({ Message(0, NoteOn), Bytes{ 10, 64, 100 }, EndOfTrack })) }), true, {} },
                { "a track cut off before its end", Cat({ Header(0, 1, 480), Bytes{ 'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0x90, 60 } }), false, { BadTrack } },
                { "a track without End of Track", Cat({ Header(0, 1, 480), Track(Message(0, NoteOn)) }), false, { BadTrack } },
                // The events end well before the file does; the chunk's length says there is more.
                { "a track longer than the file", Cat({ Header(0, 1, 480), Bytes{ 'M', 'T', 'r', 'k', 0, 1, 0x86, 0xA0 }, Message(0, NoteOn), EndOfTrack }), false, { BadTrack } },
                { "a second track one byte longer than the file", Cat({ Header(1, 2, 480), Track(EndOfTrack), Bytes{ 'M', 'T', 'r', 'k', 0, 0, 0, 5 }, EndOfTrack }), false, { BadTrack } },
                { "a track chunk that ends with the file", Cat({ Header(1, 2, 480), Track(EndOfTrack), Bytes{ 'M', 'T', 'r', 'k', 0, 0, 0, 4 }, EndOfTrack }), true, {} },
                { "fewer tracks than the header says", Cat({ Header(1, 2, 480), Track(EndOfTrack) }), false, { BadTrack } },
                // Lengths come from the file: one beyond the bytes left is refused before anything is allocated.
                { "a SysEx of 2^28 - 1 bytes", Cat({ Header(0, 1, 480), Track(Cat({ Bytes{ 0, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2 }, EndOfTrack })) }), false, { BadTrack } },
                { "a text of 2^28 - 1 bytes", Cat({ Header(0, 1, 480), Track(Cat({ Bytes{ 0, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a' }, EndOfTrack })) }), false, { BadTrack } },
                { "a SysEx one byte longer than the file", Cat({ Header(0, 1, 480), Track(Bytes{ 0, 0xF0, 5, 1, 2, 3, 0xF7 }) }), false, { BadTrack } },
                { "a SysEx that fits", Cat({ Header(0, 1, 480), Track(Cat({ Bytes{ 0, 0xF0, 3, 0x7E, 0x7F, 0xF7 }, EndOfTrack })) }), true, {} },
                { "a division of 0", Cat({ Header(0, 1, 0), Track(Cat({ Message(0, NoteOn), EndOfTrack })) }), false, { ZeroDivision } },
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.what);
                // The log belongs to the fixture, not to the row: it must be empty here for the
                // comparison below to see the lines of this row alone.
                log.lines.clear();
                MidiSequence sequence;
                // The rows share one file name. WriteFile truncates what is there, so a short file
                // after a long one keeps none of the old bytes.
                EXPECT_EQ(CMidi::ParseFile(WriteFile("case.mid", c.file), sequence), c.ok);
                EXPECT_EQ(log.lines, c.lines);
                log.lines.clear();
            }
        }

        // A length of 2^28 - 1 in a file of a few bytes is refused before anything that large is
        // allocated. The peak working set is the process's: each case needs a test (a process) of its own.
        void ExpectRefusedWithoutAllocating(const Bytes& file)
        {
            // Written before the measurement starts, so that only the parsing counts towards the
            // growth.
            const String path = WriteFile("long.mid", file);
            MidiSequence sequence;
            // Starts as the wrong answer, so the check below can only pass if ParseFile has really
            // returned false.
            bool parsed = true;
            const uint64 growth = PeakGrowth([&] { parsed = CMidi::ParseFile(path, sequence); });
            EXPECT_FALSE(parsed);
            // The declared length is 268435455 bytes, just under 256 MiB. The limit is an eighth
            // of that: far above what a few bytes of file need and far below a buffer filled at
            // the declared size.
            EXPECT_LT(growth, 32 * MiB) << "bytes";
        }

        TEST_F(MidiFile, ASysExLongerThanTheFileAllocatesNothing)
        {
            // FF FF FF 7F is four groups of seven one-bits, the largest length four bytes can say,
            // and only two bytes follow it. The track has no End of Track because the parser is to
            // fail before it would look for one.
            ExpectRefusedWithoutAllocating(Cat({ Header(0, 1, 480), Track(Bytes{ 0, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2 }) }));
        }

        TEST_F(MidiFile, AMetaEventLongerThanTheFileAllocatesNothing)
        {
            // The same length behind FF 01, a text event. Its type takes any length, so no
            // fixed-length check stops it first; only the count of bytes left in the file can.
            ExpectRefusedWithoutAllocating(Cat({ Header(0, 1, 480), Track(Bytes{ 0, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a' }) }));
        }

        // A track of one 0xF8 event and then count bytes below 0x80: each is the delta of one more
        // 0xF8 event by running status, so every byte of the file is an event.
        Bytes OneEventPerByte(std::size_t count, uint8 delta = 0)
        {
            // The track comes to count + 2 events: this first one, count more by running status,
            // and the End of Track. With a count of 3 and a delta of 5 the bytes are 00 F8 05 05
            // 05 00 FF 2F 00, which is five events.
            Bytes events{ 0x00, 0xF8 };
            // A delta of 0x80 or more would be read as the start of a longer quantity, and a byte
            // would no longer be an event.
            events.insert(events.end(), count, delta);
            events.insert(events.end(), EndOfTrack.begin(), EndOfTrack.end());
            return Track(events);
        }

        TEST_F(MidiFile, AFailedAllocationFailsTheTrackAndTheLoad)
        {
            // Each file is about 100 KB, under the 256 KiB limit set below, while 100002 events in
            // 256 KiB would leave less than 3 bytes for each, too little for a MidiEvent. Format 1
            // is tried as well because its events come from two tracks and are merged.
            const String format0 = WriteFile("zero.mid", Cat({ Header(0, 1, 96), OneEventPerByte(100000) }));
            const String format1 = WriteFile("one.mid", Cat({ Header(1, 2, 96), OneEventPerByte(50000), OneEventPerByte(50000) }));
            for (const String& path : { format0, format1 })
            {
                SCOPED_TRACE(path.narrow());
                log.lines.clear();
                MidiSequence sequence;
                // Both flags start as true, the wrong answer: if a call threw, its assignment
                // would not happen and the checks after the block would fail too.
                bool parsed = true;
                bool opened = true;
                {
                    // The file's bytes fit; the list of its events does not.
                    const AllocationLimit limit(256 * 1024);
                    // Running out of memory has to come back as a plain false; an exception that
                    // leaves ParseFile or open fails here.
                    EXPECT_NO_THROW(parsed = CMidi::ParseFile(path, sequence));
                    EXPECT_NO_THROW(opened = midi->open(path));
                }
                // Checked after the block, so that the limit no longer applies to what the checks
                // allocate themselves, such as the expected list of lines.
                EXPECT_FALSE(parsed);
                // A failed parse must not leave the caller a half-read list.
                EXPECT_TRUE(sequence.events.empty());
                EXPECT_FALSE(opened);
                // One line for each of the two calls: a failed allocation is reported as a bad
                // track and has no text of its own.
                EXPECT_EQ(log.lines, (std::vector<String>{ BadTrack, BadTrack }));
                EXPECT_FALSE(midi->play(false)) << "nothing is loaded";
            }
            // With memory to spare the same files load.
            MidiSequence sequence;
            // Shows that the refusals above came from the limit and not from the bytes of the
            // files.
            ASSERT_TRUE(CMidi::ParseFile(format1, sequence));
            // 50001 is the first 0xF8 of a track and the 50000 that follow it by running status.
            EXPECT_EQ(sequence.events.size(), 2u * 50001u) << "both tracks without their End of Track";
            EXPECT_TRUE(midi->open(format0));
        }

        TEST_F(MidiFile, MoreEventsThanThePlayerTakesAreRefusedBeforeAnyIsMade)
        {
            // The first 0xF8 and the End of Track come on top of the count, so the track has
            // MaxEvents + 2 events.
            const String path = WriteFile("many.mid", Cat({ Header(0, 1, 96), OneEventPerByte(CMidi::MaxEvents) }));
            MidiSequence sequence;
            bool parsed = true;
            const uint64 growth = PeakGrowth([&] { parsed = CMidi::ParseFile(path, sequence); });
            EXPECT_FALSE(parsed);
            // The reason comes first and the line for the failed track second, as with the meta
            // errors in the table.
            EXPECT_EQ(log.lines, (std::vector<String>{ TooManyEvents, BadTrack }));
            // The file has about one byte for each event, so its own bytes are allowed, with 16
            // MiB to spare. A list made before the refusal would need several more bytes for each
            // event.
            EXPECT_LT(growth, CMidi::MaxEvents + 16 * MiB) << "more than the file's own bytes";
        }

        // The events of a file take their own size once: the list is not grown by doubling and
        // the merge does not copy it. (Peak working sets are per process: one test each.)
        constexpr std::size_t ManyEvents = (std::size_t{ 1 } << 20) + 1;
        // ManyEvents is 1048577, one past a power of two and so the worst size for a list that
        // doubles: at 1048576 entries it would be full and need a second, larger block while the
        // first is still in use.
        constexpr uint64 OneListOfManyEvents = ManyEvents * sizeof(MidiEvent);

        TEST_F(MidiFile, AFormatZeroListTakesTheMemoryOfItsEventsOnce)
        {
            // Two less than ManyEvents, because the first 0xF8 and the End of Track add two.
            // Format 0 keeps both, so the list has exactly ManyEvents entries.
            const String path = WriteFile("zero.mid", Cat({ Header(0, 1, 96), OneEventPerByte(ManyEvents - 2, 3) }));
            MidiSequence sequence;
            bool parsed = false;
            const uint64 growth = PeakGrowth([&] { parsed = CMidi::ParseFile(path, sequence); });
            // The lines below index into the list, so a failed parse has to stop the test here.
            ASSERT_TRUE(parsed);
            ASSERT_EQ(sequence.events.size(), ManyEvents);
            EXPECT_EQ(sequence.events[1].status, 0xF8);
            // The first 0xF8 has a delta of 0; the 3 passed in shows from the second event on.
            EXPECT_EQ(sequence.events[1].delta, 3u);
            EXPECT_EQ(sequence.events.back().metaType, 0x2F);
            // A quarter of the list and 4 MiB are left for the file's bytes, about 1 MiB, and for
            // small allocations. A list that was copied, or moved to a larger block when nearly
            // complete, would need about twice its size and fail.
            EXPECT_LT(growth, OneListOfManyEvents * 5 / 4 + 4 * MiB);
        }

        TEST_F(MidiFile, AFormatOneMergeTakesTheMemoryOfItsEventsOnce)
        {
            // ManyEvents / 2 is 524288 by integer division. With its first 0xF8 each track gives
            // 524289 events, so the merged list has 1048578, one more than ManyEvents.
            const String path = WriteFile(
                "one.mid", Cat({ Header(1, 2, 96), OneEventPerByte(ManyEvents / 2, 1), OneEventPerByte(ManyEvents / 2, 1) }));
            MidiSequence sequence;
            bool parsed = false;
            const uint64 growth = PeakGrowth([&] { parsed = CMidi::ParseFile(path, sequence); });
            ASSERT_TRUE(parsed);
            ASSERT_EQ(sequence.events.size(), 2 * (ManyEvents / 2 + 1));
            // Both tracks step one tick an event: they alternate, the first track first.
            for (std::size_t i = 0; i < 6; ++i)
            {
                EXPECT_EQ(sequence.events[i].status, 0xF8) << i;
                // Both tracks have events at ticks 0, 1, 2 and so on, so the merged times start 0,
                // 0, 1, 1, 2, 2 and the deltas 0, 0, 1, 0, 1, 0: the first track's event carries
                // the step and the second's follows at the same tick.
                EXPECT_EQ(sequence.events[i].delta, i % 2 == 0 && i > 0 ? 1u : 0u) << i;
            }
            // The bound of the format-0 test holds here too: a merge that filled a second list
            // beside the events of the tracks would come to about twice the size.
            EXPECT_LT(growth, OneListOfManyEvents * 5 / 4 + 4 * MiB);
        }

        TEST_F(MidiFile, ManyTracksMergeAsOneTimeOrderedList)
        {
            // 600 tracks of three notes at pseudo-random deltas, with many ties: the merged list
            // is the events sorted by absolute time, then track, then place in the track.
            constexpr uint32 Tracks = 600;
            // A fixed seed gives the same file on each run, so a failure can be repeated.
            uint32 seed = 12345;
            const auto next = [&] {
                // The unsigned product wraps at 2^32, which the generator relies on. The result is
                // taken from the upper bits because the low bits of such a generator repeat after
                // a few steps.
                seed = seed * 1103515245u + 12345u;
                return (seed >> 16) % 40;
            };
            // Tuples compare member by member, so the order of the members is the order of the
            // merge: changing it would change what the sort below expects.
            std::vector<std::tuple<uint64, uint32, uint32>> expected; // time, track, place
            Bytes file = Header(1, Tracks, 96);
            for (uint32 t = 0; t < Tracks; ++t)
            {
                Bytes events;
                uint64 time = 0;
                for (uint32 k = 0; k < 3; ++k)
                {
                    const uint32 delta = next();
                    // Three deltas of at most 39 sum to 117 at most, so the 1800 events share 118
                    // ticks and ties are certain.
                    time += delta;
                    expected.emplace_back(time, t, k);
                    // Each message names its own event: the channel and data1 give the track,
                    // data2 the place. Track 599 sends 0x97, 37 and the place, so two events
                    // swapped within a tick are noticed. Place 0 is a velocity of 0, which must
                    // still come through as a note-on.
                    events = Cat({ events, Message(delta, { uint8(0x90 | (t % 16)), uint8(t / 16), uint8(k) }) });
                }
                file = Cat({ file, Track(Cat({ events, EndOfTrack })) });
            }
            std::sort(expected.begin(), expected.end());
            MidiSequence sequence;
            ASSERT_TRUE(CMidi::ParseFile(WriteFile("many.mid", file), sequence));
            // The 600 End of Track events are not part of the 1800.
            ASSERT_EQ(sequence.events.size(), expected.size());
            uint64 last = 0;
            for (std::size_t i = 0; i < expected.size(); ++i)
            {
                const auto [time, t, k] = expected[i];
                const MidiEvent& e = sequence.events[i];
                ASSERT_EQ(e.status, 0x90 | (t % 16)) << i;
                ASSERT_EQ(e.data1, t / 16) << i;
                ASSERT_EQ(e.data2, k) << i;
                // expected holds absolute times and the sequence holds steps, so each delta is the
                // distance from the event before; within a tie it is 0.
                ASSERT_EQ(e.delta, time - last) << i;
                last = time;
            }
        }

        TEST_F(MidiFile, AMissingFileIsLogged)
        {
            MidiSequence sequence;
            EXPECT_FALSE(CMidi::ParseFile(L"missing.mid", sequence));
            // count looks for this text alone: the failure has to be logged once, not once for
            // each layer it passes through.
            EXPECT_EQ(log.count(L"MIDI ファイルのオープンに失敗しました。"), 1);
        }

        TEST_F(MidiFile, RunningStatusAndTheDataOfEachEventAreKept)
        {
            MidiSequence sequence;
            // The delta 0x81 is written as 81 01, so a reader that took one byte for it would be
            // out of step from there on. The event after it has only its delta of 4 and two data
            // bytes, and takes 0x93 from the one before.
            ASSERT_TRUE(CMidi::ParseFile(
                WriteFile("a.mid", Cat({ Header(0, 1, 96),
                                         Track(Cat({ Message(0, { 0xC3, 5 }), Message(0x81, { 0x93, 60, 90 }),
                                                     Bytes{ 4, 62, 0 }, Bytes{ 0, 0xF0, 2, 0x41, 0xF7 },
                                                     Bytes{ 0, 0xFF, 0x01, 2, 'h', 'i' }, EndOfTrack })) })),
                sequence));
            EXPECT_EQ(sequence.division, 96);
            ASSERT_EQ(sequence.events.size(), 6u) << "format 0 keeps its End of Track";
            const auto& e = sequence.events;
            EXPECT_EQ(e[0].status, 0xC3);
            EXPECT_EQ(e[0].data1, 5);
            // A program change has one data byte: the second field stays 0 and the byte that
            // follows in the file is left for the next delta.
            EXPECT_EQ(e[0].data2, 0);
            EXPECT_EQ(e[1].delta, 0x81u);
            EXPECT_EQ(e[2].status, 0x93) << "running status";
            EXPECT_EQ(e[2].data1, 62);
            EXPECT_EQ(e[2].delta, 4u);
            // The length of 2 in the file does not count the F0. The parser puts it in front, so
            // data holds the complete message.
            EXPECT_EQ(e[3].data, (Bytes{ 0xF0, 0x41, 0xF7 }));
            EXPECT_EQ(e[4].metaType, 0x01);
            // For a meta event data is the payload alone; the type has its own field.
            EXPECT_EQ(e[4].data, (Bytes{ 'h', 'i' }));
            EXPECT_EQ(e[5].metaType, 0x2F);
        }

        TEST_F(MidiFile, TheSysExEscapeIsOneEventOfItsLength)
        {
            // A SysEx sent in two packets: F0 and the first bytes, then the escape (F7, a length,
            // the rest up to the closing F7); then an escape carrying a tune request, an empty
            // escape and a note by running status after the note-on.
            MidiSequence sequence;
            ASSERT_TRUE(CMidi::ParseFile(
                WriteFile("escape.mid", Cat({ Header(0, 1, 96),
                                              Track(Cat({ Bytes{ 0, 0xF0, 3, 0x43, 0x12, 0x00 },
                                                          Bytes{ 0x10, 0xF7, 6, 0x43, 0x12, 0x00, 0x43, 0x12, 0xF7 },
                                                          Bytes{ 0x05, 0xF7, 1, 0xF6 }, Bytes{ 0, 0xF7, 0 },
                                                          Message(3, NoteOn), Bytes{ 2, 62, 0 }, EndOfTrack })) })),
                sequence));
            ASSERT_EQ(sequence.events.size(), 7u);
            const auto& e = sequence.events;
            EXPECT_EQ(e[0].status, 0xF0);
            // F0 is put in front of the three bytes, and no closing F7 is added although the
            // packet ends without one.
            EXPECT_EQ(e[0].data, (Bytes{ 0xF0, 0x43, 0x12, 0x00 }));
            EXPECT_EQ(e[1].status, 0xF7);
            EXPECT_EQ(e[1].delta, 0x10u);
            // Nothing is put in front here: the F7 that opens an escape is a mark in the file and
            // not a byte of the message. The F7 at the end comes from the data.
            EXPECT_EQ(e[1].data, (Bytes{ 0x43, 0x12, 0x00, 0x43, 0x12, 0xF7 })) << "the bytes as they are to be sent";
            EXPECT_EQ(e[2].status, 0xF7);
            EXPECT_EQ(e[2].delta, 5u);
            EXPECT_EQ(e[2].data, (Bytes{ 0xF6 }));
            EXPECT_EQ(e[3].status, 0xF7);
            // An escape of length 0 still makes an event, so a delta in front of it would not be
            // lost.
            EXPECT_TRUE(e[3].data.empty());
            EXPECT_EQ(e[4].status, 0x90);
            EXPECT_EQ(e[4].delta, 3u);
            EXPECT_EQ(e[5].status, 0x90) << "running status from the note-on";
            EXPECT_EQ(e[5].data1, 62);
            EXPECT_EQ(e[5].delta, 2u);
            EXPECT_EQ(e[6].metaType, 0x2F);
            EXPECT_TRUE(log.lines.empty());

            // An escape whose length passes the file's end fails its track like a SysEx's.
            log.lines.clear();
            EXPECT_FALSE(CMidi::ParseFile(
                WriteFile("cut.mid", Cat({ Header(0, 1, 96), Track(Bytes{ 0, 0xF7, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2 }) })),
                sequence));
            EXPECT_EQ(log.lines, (std::vector<String>{ BadTrack }));
        }

        TEST_F(MidiFile, FormatOneTracksMergeByTimeInTrackOrderWithoutEndOfTrack)
        {
            MidiSequence sequence;
            ASSERT_TRUE(CMidi::ParseFile(
                WriteFile("m.mid", Cat({ Header(1, 3, 480),
                                         Track(Cat({ Tempo(0, 400000), Message(100, { 0x90, 1, 1 }), EndOfTrack })),
                                         Track(Cat({ Message(100, { 0x91, 2, 2 }), Message(50, { 0x91, 3, 3 }), EndOfTrack })),
                                         Track(Cat({ Message(120, { 0x92, 4, 4 }), EndOfTrack })) })),
                sequence));
            struct Expected
            {
                uint8 status;
                uint32 delta;
            };
            // The absolute times are 0 and 100 in the first track, 100 and 150 in the second and
            // 120 in the third. Merged they are 0, 100, 100, 120, 150, which gives these deltas;
            // at 100 the first track goes before the second.
            const Expected expected[] = { { 0xFF, 0 }, { 0x90, 100 }, { 0x91, 0 }, { 0x92, 20 }, { 0x91, 30 } };
            // Five events and not eight: the three End of Track events are gone.
            ASSERT_EQ(sequence.events.size(), std::size(expected));
            for (std::size_t i = 0; i < std::size(expected); ++i)
            {
                EXPECT_EQ(sequence.events[i].status, expected[i].status) << i;
                EXPECT_EQ(sequence.events[i].delta, expected[i].delta) << i;
            }
        }

        TEST_F(MidiFile, FilesWithNothingToPlayLoadButDoNotPlay)
        {
            const Bytes onlyEnds = Cat({ Header(1, 2, 480), Track(EndOfTrack), Track(EndOfTrack) });
            const Bytes noTracks = Header(1, 0, 480);
            const Bytes noTracksFormat0 = Header(0, 0, 480);
            for (const Bytes* file : { &onlyEnds, &noTracks, &noTracksFormat0 })
            {
                // Opening succeeds, since a file without events is still well formed; it is play
                // that refuses.
                ASSERT_TRUE(openBytes(*file));
                EXPECT_EQ(midi->length(), 0.0);
                EXPECT_FALSE(midi->play(false));
                // Both values of the argument are tried, as neither may start an empty list.
                EXPECT_FALSE(midi->play(true));
                EXPECT_FALSE(midi->isPlaying());
            }
            // A format-0 track of its End of Track alone is a list of one event: it plays and ends.
            ASSERT_TRUE(openBytes(Cat({ Header(0, 1, 480), Track(EndOfTrack) })));
            ASSERT_TRUE(midi->play(false));
            // The end is waited for rather than expected as soon as play returns; a list that has
            // run out leaves the player paused.
            EXPECT_TRUE(WaitFor([&] { return midi->isPaused(); }));
        }

        TEST_F(MidiFile, LoadWorksOutTheLengthAndTheNotesOfEachChannel)
        {
            // Division 480: at 500000 µs per quarter a tick is 1041.67 µs, at 250000 half that.
            ASSERT_TRUE(openBytes(Cat({ Header(0, 1, 480),
                                        Track(Cat({ Message(0, { 0x90, 64, 100 }),      // E on at 0
                                                    Message(480, { 0x90, 60, 16 }),     // C on at 500 ms
                                                    Message(0, { 0x90, 64, 10 }),       // velocity 10 ends E
                                                    Tempo(0, 250000),
                                                    Message(480, { 0x80, 60, 0 }),      // C off at 750 ms
                                                    Message(0, { 0x91, 70, 15 }),       // 15 starts nothing
                                                    Message(0, { 0x91, 72, 100 }),      // still sounding at the end
                                                    Message(240, { 0x90, 55, 80 }),     // G on at 875
                                                    Message(0, { 0x90, 50, 80 }),       // D on at 875
                                                    Message(240, { 0x80, 55, 0 }),
                                                    Message(0, { 0x80, 50, 0 }), EndOfTrack })) })));
            // In microseconds: 480 ticks at the first tempo make 500 ms, 480 at the second 250 ms,
            // and the two steps of 240 make 125 ms each, 1000 ms in all.
            EXPECT_DOUBLE_EQ(midi->length(), 1000000.0);
            const MidiChannelNotes& notes = midi->channelStates();
            // Velocity 16 starts the C, while 10 ends the E and 15 on channel 1 starts nothing, so
            // the cases lie on both sides of the lowest velocity that counts as a note.
            ASSERT_EQ(notes[0].size(), 4u);
            // The notes are listed by their start. At 875 ms note 50 comes before 55 although the
            // file starts 55 first, so the order within a tie is not that of the file.
            const MidiNote expected[] = { { 64, 0, 500 }, { 60, 500, 250 }, { 50, 875, 125 }, { 55, 875, 125 } };
            for (std::size_t i = 0; i < 4; ++i)
            {
                EXPECT_EQ(notes[0][i].note, expected[i].note) << i;
                EXPECT_EQ(notes[0][i].startMs, expected[i].startMs) << i;
                EXPECT_EQ(notes[0][i].durationMs, expected[i].durationMs) << i;
            }
            EXPECT_TRUE(notes[1].empty()) << "a note never ended is dropped";
            // The file leaves the tempo at 250000; had loading kept it, 480 ticks would be 250000
            // here.
            EXPECT_EQ(midi->ticksToMicroseconds(480), 500000.0) << "the tempo is 500000 again after load";
            midi->close();
            // The lists are asked for anew after close; the reference taken above is not read
            // again.
            EXPECT_TRUE(midi->channelStates()[0].empty());
            EXPECT_EQ(midi->length(), 0.0);
        }
    }
}
