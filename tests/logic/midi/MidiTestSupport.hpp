/*
 * Lets a test build a MIDI file from small pieces, play it through CMidi and look at what came
 * out, without a device. Delta, Message and Tempo make events, Track puts their length in front,
 * Header goes first and Cat joins the parts; WriteFile saves them and gives back the path to open.
 * MidiTest makes the player on a FakeMidiOutput, whose settings and records are in a State owned
 * by the fixture: a test sets results there before it acts and reads the messages afterwards.
 * Mutexes guard the recorded messages and the log lines.
 */
#pragma once
// Standard MIDI File bytes built in the test, written into the test's own folder; an output
// that records every message with the time it arrived; and the log lines of the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/midi/CMidi.hpp"
#include "engine/audio/midi/MidiOutput.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/Time.hpp"
#include "tests/support/TestFolder.hpp"

namespace zarn::test
{
    using Bytes = std::vector<uint8>;

    inline Bytes Cat(std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    // length changes only the declared figure: six bytes of fields follow whatever it says, so a
    // length of 7 needs one more byte from the caller. Numbers go high byte first, and a division
    // of 480 becomes 01 E0.
    inline Bytes Header(uint16 format, uint16 tracks, uint16 division, uint32 length = 6)
    {
        return { 'M', 'T', 'h', 'd', uint8(length >> 24), uint8(length >> 16), uint8(length >> 8), uint8(length),
                 uint8(format >> 8), uint8(format), uint8(tracks >> 8), uint8(tracks), uint8(division >> 8),
                 uint8(division) };
    }

    // A track chunk around events (the declared length is what the events take).
    inline Bytes Track(const Bytes& events)
    {
        const uint32 n = static_cast<uint32>(events.size());
        return Cat({ { 'M', 'T', 'r', 'k', uint8(n >> 24), uint8(n >> 16), uint8(n >> 8), uint8(n) }, events });
    }

    // Four bytes with its delta of 0, so a track of this alone declares a length of 4.
    inline const Bytes EndOfTrack = { 0x00, 0xFF, 0x2F, 0x00 };

    // A variable-length quantity.
    inline Bytes Delta(uint32 value)
    {
        Bytes out{ uint8(value & 0x7F) };
        // The lowest seven bits come last, without the high bit; each higher group goes in front
        // with it set. 480 gives 60, then 3 as 83 in front: 83 60. A value of 0 still gives one
        // byte.
        while (value >>= 7)
            out.insert(out.begin(), uint8(0x80 | (value & 0x7F)));
        return out;
    }

    // The tempo has three bytes, so it must stay below 2^24; 400000 becomes 06 1A 80.
    inline Bytes Tempo(uint32 delta, uint32 microsecondsPerQuarter)
    {
        return Cat({ Delta(delta), { 0xFF, 0x51, 0x03, uint8(microsecondsPerQuarter >> 16),
                                     uint8(microsecondsPerQuarter >> 8), uint8(microsecondsPerQuarter) } });
    }

    inline Bytes Message(uint32 delta, Bytes bytes)
    {
        return Cat({ Delta(delta), bytes });
    }

    inline String WriteFile(const std::string& name, const Bytes& bytes)
    {
        // The stream is a temporary: the file is closed at the end of this statement, before the
        // path is handed on.
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return String(std::wstring(name.begin(), name.end()));
    }

    struct Sent
    {
        double ms; // since the output was made
        Bytes bytes;
    };

    // Records every message; prepared headers complete at once unless told otherwise.
    class FakeMidiOutput final : public IMidiOutput
    {
    public:
        // Kept apart from the output because the player owns that; a test can still read the State
        // once the player is gone.
        struct State
        {
            std::mutex mutex;
            std::vector<Sent> sent;
            uint32 devices = 1;
            uint32 openResult = MMSYSERR_NOERROR;
            uint32 prepareResult = MMSYSERR_NOERROR;
            uint32 longResult = MMSYSERR_NOERROR;
            bool completeLong = true;
            bool unprepareStillPlaying = false;
            // How long an unprepare that finds the header still playing takes (a slow driver).
            int stillPlayingMs = 0;
            // Like a driver: a long message that does not complete stays held until a reset
            // (unless resetKeepsHeld), and the device does not close while one is held.
            std::vector<MIDIHDR*> held;
            bool resetKeepsHeld = false;
            int prepares = 0;
            int longs = 0;
            int unprepares = 0;
            int opens = 0;
            int closes = 0;
            int closed = 0; // closes that succeeded
            int resets = 0;
            uint64 origin = Time::CounterNanoseconds();

            std::vector<Sent> copy()
            {
                std::lock_guard<std::mutex> lock(mutex);
                return sent;
            }
            // Leaves origin and the counters alone, so later times are still measured from the
            // same start.
            void clear()
            {
                std::lock_guard<std::mutex> lock(mutex);
                sent.clear();
            }
            // Messages matching the predicate so far.
            std::vector<Sent> where(const std::function<bool(const Bytes&)>& keep)
            {
                // The predicate runs on a copy and outside the lock, so it may call the State
                // again without blocking itself.
                std::vector<Sent> out;
                for (Sent& s : copy())
                    if (keep(s.bytes))
                        out.push_back(std::move(s));
                return out;
            }
        };

        explicit FakeMidiOutput(State& state) : m_state(state) {}

        uint32 deviceCount() override { return m_state.devices; }
        uint32 open(HMIDIOUT& device) override
        {
            ++m_state.opens;
            // A made-up handle that is not null; nothing in this class looks behind it. It is
            // given out even when openResult is an error.
            device = reinterpret_cast<HMIDIOUT>(static_cast<uintptr_t>(0x1234));
            return m_state.openResult;
        }
        uint32 close(HMIDIOUT) override
        {
            // Counts the attempt, refused or not; closed goes up only when no header is held.
            ++m_state.closes;
            if (!m_state.held.empty())
                return MIDIERR_STILLPLAYING;
            ++m_state.closed;
            return MMSYSERR_NOERROR;
        }
        uint32 reset(HMIDIOUT) override
        {
            ++m_state.resets;
            if (!m_state.resetKeepsHeld)
            {
                // Writes through the pointers that longMessage kept, so a held header must stay
                // alive until a reset lets it go.
                for (MIDIHDR* header : m_state.held)
                    header->dwFlags |= MHDR_DONE;
                m_state.held.clear();
            }
            return MMSYSERR_NOERROR;
        }
        uint32 shortMessage(HMIDIOUT, uint32 message) override
        {
            // Unpacks low byte first and records three bytes whatever the message needs: a program
            // change C3 05 is stored as C3 05 00.
            record({ uint8(message), uint8(message >> 8), uint8(message >> 16) });
            return MMSYSERR_NOERROR;
        }
        uint32 prepareHeader(HMIDIOUT, MIDIHDR& header) override
        {
            ++m_state.prepares;
            if (m_state.prepareResult == MMSYSERR_NOERROR)
                header.dwFlags |= MHDR_PREPARED;
            return m_state.prepareResult;
        }
        uint32 longMessage(HMIDIOUT, MIDIHDR& header) override
        {
            ++m_state.longs;
            if (m_state.longResult != MMSYSERR_NOERROR)
                return m_state.longResult;
            // The bytes are copied at once, so the record stays valid when the buffer is reused. A
            // refused message is counted in longs but not recorded.
            record(Bytes(header.lpData, header.lpData + header.dwBufferLength));
            if (m_state.completeLong)
                header.dwFlags |= MHDR_DONE;
            else
                m_state.held.push_back(&header);
            return MMSYSERR_NOERROR;
        }
        uint32 unprepareHeader(HMIDIOUT, MIDIHDR& header) override
        {
            ++m_state.unprepares;
            if (m_state.unprepareStillPlaying ||
                std::find(m_state.held.begin(), m_state.held.end(), &header) != m_state.held.end())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(m_state.stillPlayingMs));
                return MIDIERR_STILLPLAYING;
            }
            // Reached only when the header is not held; on the still-playing path the flag stays
            // set, so the header still counts as prepared.
            header.dwFlags &= ~MHDR_PREPARED;
            return MMSYSERR_NOERROR;
        }

    private:
        void record(Bytes bytes)
        {
            // The time is taken before the lock, so waiting for a test that is copying the list
            // does not make a message look late.
            const double ms = static_cast<double>(Time::CounterNanoseconds() - m_state.origin) / 1e6;
            std::lock_guard<std::mutex> lock(m_state.mutex);
            m_state.sent.push_back({ ms, std::move(bytes) });
        }

        // A reference, so the State must outlive the output and the player that owns it.
        State& m_state;
    };

    struct LogLines
    {
        std::mutex mutex;
        std::vector<String> lines;
        // A static function, since the observer is passed as a function and a context; the context
        // is the LogLines given to SetLogObserver.
        static void Observe(void* context, LogLevel, uint32, const String& text)
        {
            auto* self = static_cast<LogLines*>(context);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->lines.push_back(text);
        }
        int count(const String& text)
        {
            std::lock_guard<std::mutex> lock(mutex);
            return static_cast<int>(std::count(lines.begin(), lines.end(), text));
        }
        std::size_t size()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return lines.size();
        }
    };

    // Polls until done() or the deadline, which only keeps a broken run from hanging.
    template <class Done>
    bool WaitFor(Done done, int deadlineMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        // The condition is checked before the deadline, so it is tried at least once, and a
        // condition that already holds returns without a sleep.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    class MidiTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_folder = std::make_unique<TestFolder>();
            // Set before the player is made, so that lines logged while it is constructed are
            // caught too.
            SetLogObserver(&LogLines::Observe, &log);
            midi = std::make_unique<CMidi>(std::make_unique<FakeMidiOutput>(output));
        }
        void TearDown() override
        {
            // The player goes first, while the output State, the observer and the folder it may
            // use are still there. The observer is removed next, before log is destroyed, and the
            // folder goes last.
            midi.reset();
            SetLogObserver(nullptr, nullptr);
            m_folder.reset();
        }

        bool openBytes(const Bytes& bytes, const std::string& name = "song.mid")
        {
            return midi->open(WriteFile(name, bytes));
        }

        FakeMidiOutput::State output;
        LogLines log;
        std::unique_ptr<CMidi> midi;

    private:
        std::unique_ptr<TestFolder> m_folder;
    };

    // A note-on with velocity 0 matches neither this nor IsNoteOff. b must not be empty, and the
    // third byte is read only when the status is a note-on.
    inline bool IsNoteOn(const Bytes& b) { return (b[0] & 0xF0) == 0x90 && b[2] != 0; }
    inline bool IsNoteOff(const Bytes& b) { return (b[0] & 0xF0) == 0x80; }
}
