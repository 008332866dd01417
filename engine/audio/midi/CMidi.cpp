// The MIDI player: device, loading and unloading, the control operations and
// the playback thread.
#include "engine/audio/midi/CMidi.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <new>

#include "engine/audio/midi/MidiOutput.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/Time.hpp"

namespace zarn
{
    namespace
    {
        constexpr int32 NoDeviceLogKey = 0x41400001;
        // Semitones to pitch-bend units: 8192 / 12.
        constexpr double BendPerSemitone = 682.625;
        // The longest the playback thread sleeps before it looks at pause, stop and unload again.
        constexpr int32 SleepSliceMs = 10;

        HMIDIOUT Device(void* device) { return static_cast<HMIDIOUT>(device); }

        int64 Now() { return static_cast<int64>(Time::CounterNanoseconds()); }

        // Bends are 14-bit values centred on 8192, and the sum is cut to a whole number before the
        // clamp. A centred bend raised by 2 semitones gives 8192 + 1365.25, sent as 9557; raised
        // by 12 it gives 16383.5, sent as 16383, the top of the range.
        int32 Bend(double bend, double transpose)
        {
            return std::clamp(static_cast<int32>(bend + transpose * BendPerSemitone), 0, 16383);
        }

        // The status goes in the lowest byte, as midiOutShortMsg expects: 0x90, 60, 100 becomes
        // 0x00643C90.
        uint32 Pack(uint8 status, uint8 data1, uint8 data2)
        {
            return static_cast<uint32>(status) | static_cast<uint32>(data1) << 8 | static_cast<uint32>(data2) << 16;
        }

        void LogOpenFailure(uint32 code)
        {
            const wchar_t* text = nullptr;
            switch (code)
            {
            case MMSYSERR_ERROR: text = L"midiOutOpen Failed: MMSYSERR_ERROR"; break;
            case MMSYSERR_BADDEVICEID: text = L"midiOutOpen Failed: 指定されたデバイス識別子は範囲外です。"; break;
            case MMSYSERR_ALLOCATED: text = L"midiOutOpen Failed: Midi デバイスは他のアプリケーションに使用されています。"; break;
            case MMSYSERR_NOMEM: text = L"midiOutOpen Failed: システムはメモリを割り当てられないか、またはロックできません。"; break;
            case MMSYSERR_INVALPARAM: text = L"midiOutOpen Failed: 指定されたポインタまたは構造体は無効です。"; break;
            case MIDIERR_NODEVICE: text = L"midiOutOpen Failed: Midi ポートが見つかりませんでした。"; break;
            default: break;
            }
            // A code without a case above leaves text null, and its number is logged instead.
            if (text)
                Log(LogLevel::Fail, text);
            else
                Log(LogLevel::Fail, String(L"midiOutOpen Failed: 不明なエラー: ") + String(std::to_wstring(code)));
        }

        // Notes per channel and note while the file is walked at load time.
        void AddNotes(const MidiEvent& event, double t, std::map<int32, int32>& sounding, MidiChannelNotes& channels)
        {
            const uint8 kind = event.status & 0xF0;
            if (kind != 0x80 && kind != 0x90)
                return;
            const int32 channel = event.status & 0x0F;
            // One number for each channel and note pair: channel 2, note 60 is key 316.
            const int32 key = channel * 128 + (event.data1 & 0x7F);
            const auto it = sounding.find(key);
            // A strike of velocity 16 or more starts a note; a weaker one falls through and ends a
            // sounding note just as a note-off does.
            if (kind == 0x90 && event.data2 >= 16)
            {
                // A second strike of a note that already sounds is ignored, so the note keeps its
                // first start time.
                if (it == sounding.end())
                    sounding.emplace(key, static_cast<int32>(t / 1000.0));
                return;
            }
            if (it != sounding.end())
            {
                // Times arrive in microseconds and are kept in whole milliseconds. A note struck
                // at 1500400 and ended at 2000900 starts at 1500 and lasts 2000.9 - 1500, cut to
                // 500. A note that is never ended stays in sounding and does not reach the channel
                // lists.
                const int32 start = it->second;
                channels[channel].push_back(
                    MidiNote{ event.data1 & 0x7F, start, static_cast<int32>(t / 1000.0 - start) });
                sounding.erase(it);
            }
        }
    }

    // A long message with the header the output was given.
    struct CMidi::LongMessage
    {
        // lpData points into bytes, so the two must live and die together and bytes must not be
        // resized while the output holds the header.
        MIDIHDR header;
        std::vector<uint8> bytes;
    };

    CMidi::CMidi() : CMidi(std::make_unique<WinMMMidiOutput>()) {}

    CMidi::CMidi(std::unique_ptr<IMidiOutput> output) : m_output(std::move(output)) {}

    CMidi::~CMidi()
    {
        // Either way the playback thread is joined before the members go: destroying a std::thread
        // that is still joinable ends the program.
        if (m_deviceOpen)
            close();
        else
            unload();
    }

    // ---- device ----

    bool CMidi::openDevice()
    {
        if (m_deviceOpen)
            return true;
        if (m_output->deviceCount() == 0)
        {
            LogOnce(LogLevel::Fail, NoDeviceLogKey, L"使用できる MIDI 出力デバイスがありません。");
            return false;
        }
        HMIDIOUT device = nullptr;
        const uint32 result = m_output->open(device);
        if (result != MMSYSERR_NOERROR)
        {
            LogOpenFailure(result);
            return false;
        }
        // Set only after the output accepted the open, so a failed attempt leaves the player
        // closed and the next call tries again.
        m_device = device;
        m_deviceOpen = true;
        return true;
    }

    void CMidi::sendShort(uint32 message)
    {
        // The result is dropped, so playback carries on past a refused message; sendMessage calls
        // the output itself because it has to report the result.
        m_output->shortMessage(Device(m_device), message);
    }

    // The waits of a long message are bounded by the clock, not by a count of Sleep(1) calls:
    // on a loaded machine one such sleep can take ten milliseconds.
    bool CMidi::LongMessageWaitIsOver(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(LongMessageWaitMs);
    }

    bool CMidi::sendLong(std::vector<uint8> bytes)
    {
        // Allocated on the heap because the message may outlive this call: moving the pointer into
        // m_abandoned leaves the header and its bytes at the addresses the output knows.
        auto message = std::make_unique<LongMessage>();
        message->bytes = std::move(bytes);
        MIDIHDR& header = message->header;
        header = MIDIHDR{};
        // Taken after the move above, since the pointer must be that of the vector that stays with
        // the header.
        header.lpData = reinterpret_cast<LPSTR>(message->bytes.data());
        header.dwBufferLength = static_cast<DWORD>(message->bytes.size());
        header.dwBytesRecorded = header.dwBufferLength;
        if (m_output->prepareHeader(Device(m_device), header) != MMSYSERR_NOERROR)
            return false;
        bool sent = m_output->longMessage(Device(m_device), header) == MMSYSERR_NOERROR;
        // A message that was not accepted never completes: only an accepted one is waited for.
        const auto sentAt = std::chrono::steady_clock::now();
        // The output sets MHDR_DONE from outside this thread, so the flag is polled.
        while (sent && !(header.dwFlags & MHDR_DONE))
        {
            if (LongMessageWaitIsOver(sentAt))
            {
                Log(LogLevel::Warning, L"MIDI: システムエクスクルーシブの送信が完了しません。");
                sent = false;
                break;
            }
            Sleep(1);
        }
        // The second wait has its own deadline, so a call can block for about twice
        // LongMessageWaitMs, some four seconds, before it gives up.
        const auto unprepareFrom = std::chrono::steady_clock::now();
        while (m_output->unprepareHeader(Device(m_device), header) == MIDIERR_STILLPLAYING)
        {
            if (LongMessageWaitIsOver(unprepareFrom))
            {
                // The output still holds the header and its bytes: they stay until the device closes.
                Log(LogLevel::Warning, L"MIDI: システムエクスクルーシブの送信が完了しません。");
                // The playback thread gets here through dispatchEvent and a caller's thread
                // through sendMessage, while close empties the same list.
                std::lock_guard<std::mutex> lock(m_abandonedMutex);
                m_abandoned.push_back(std::move(message));
                return false;
            }
            Sleep(1);
        }
        return sent;
    }

    // Sends a note-off for each of the 128 notes on each of the 16 channels, 2048 short messages,
    // without tracking which notes sound.
    void CMidi::allNotesOff()
    {
        for (uint8 channel = 0; channel < 16; ++channel)
            for (uint8 note = 0; note < 128; ++note)
                sendShort(Pack(static_cast<uint8>(0x80 + channel), note, 0));
    }

    // ---- loading ----

    bool CMidi::open(const String& path)
    {
        // Comes first, so the previous file is gone even when the new one cannot be read. It also
        // ends the playback thread, which reads the list replaced below.
        unload();
        if (!openDevice())
            return false;
        // Parsed into a local, so a failed read leaves m_sequence as empty as unload left it.
        MidiSequence sequence;
        if (!ParseFile(path, sequence))
            return false;
        m_sequence = std::move(sequence);

        // Length and the notes of each channel, with the tempo in force at each event.
        m_tempo = 500000;
        double t = 0.0;
        try
        {
            std::map<int32, int32> sounding;
            for (const MidiEvent& event : m_sequence.events)
            {
                // Converted before the event's own tempo is looked at: a tempo change counts from
                // the next delta on.
                t += ticksToMicroseconds(event.delta);
                // Three bytes, highest first, in microseconds per quarter note: 07 A1 20 is
                // 500000, or 120 beats a minute.
                if (event.status == 0xFF && event.metaType == 0x51 && event.data.size() == 3)
                    m_tempo = event.data[0] << 16 | event.data[1] << 8 | event.data[2];
                AddNotes(event, t, sounding, m_channelStates);
            }
        }
        catch (const std::bad_alloc&)
        {
            Log(LogLevel::Fail, L"MIDI ファイルに不正なトラックが存在します。");
            // Also drops the notes already gathered, so no half-built channel list remains.
            unload();
            return false;
        }
        // Notes were appended in the order they ended; here they are put in the order they start,
        // with the lower note first among equal starts.
        for (auto& notes : m_channelStates)
        {
            std::sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
                return a.startMs != b.startMs ? a.startMs < b.startMs : a.note < b.note;
            });
        }
        m_length = t;

        m_loaded = true;
        // The walk above left the last tempo of the file here.
        m_tempo = 500000;
        {
            std::lock_guard<std::mutex> lock(m_volumeMutex);
            m_volume = 1.0;
        }
        m_speed = 1.0;
        // Raised although the volume is at its default, so that the first pass of playback sends
        // every channel a volume.
        m_volumeChanged = true;
        m_transpose = 0.0;
        std::lock_guard<std::mutex> lock(m_clockMutex);
        m_position = 0.0;
        return true;
    }

    void CMidi::unload()
    {
        // A joinable thread means a playback was started and not yet unloaded, whether it is
        // sounding, paused or parked at the end.
        if (m_thread.joinable())
        {
            {
                std::lock_guard<std::mutex> lock(m_clockMutex);
                m_paused = false;
            }
            // Must come before the wake. The wake then takes the park mutex, so the thread either
            // sees the flag in its test or is already waiting when the signal comes.
            m_playing = false;
            // Woken whatever the thread is doing: parked, about to park or between steps.
            wake();
            // The thread holds references into m_sequence.events, so the list may be cleared only
            // after this join.
            m_thread.join();
            // Sent after the join, when the thread can no longer strike a note behind it.
            allNotesOff();
        }
        m_playing = false;
        m_sequence = MidiSequence{};
        {
            std::lock_guard<std::mutex> lock(m_volumeMutex);
            m_volume = 1.0;
        }
        m_speed = 1.0;
        {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            m_position = 0.0;
            m_paused = false;
        }
        m_length = 0.0;
        for (auto& notes : m_channelStates)
            notes.clear();
        m_transpose = 0.0;
        m_loaded = false;
        m_suspended = false;
        m_command = 0;
    }

    void CMidi::close()
    {
        // Joins the playback thread before the lock is taken, so no long message of its own can be
        // added to m_abandoned afterwards.
        unload();
        std::lock_guard<std::mutex> lock(m_abandonedMutex);
        if (m_deviceOpen)
        {
            // The output may still hold long messages that never finished: the reset gives them
            // back, each is unprepared, and only then can the device close and the bytes go.
            m_output->reset(Device(m_device));
            bool held = false;
            for (std::unique_ptr<LongMessage>& message : m_abandoned)
            {
                if (m_output->unprepareHeader(Device(m_device), message->header) == MIDIERR_STILLPLAYING)
                    held = true;
            }
            // When a header is still held the device is not asked to close at all, and the branch
            // below runs as it does for a failed close.
            if (held || m_output->close(Device(m_device)) != MMSYSERR_NOERROR)
            {
                // The output may yet write into what it holds: the headers stay allocated for good.
                Log(LogLevel::Warning, L"MIDI: 出力デバイスを閉じられません。");
                for (std::unique_ptr<LongMessage>& message : m_abandoned)
                    static_cast<void>(message.release());
            }
            m_device = nullptr;
        }
        // After a clean close this frees the messages; after the branch above the pointers are
        // already empty and nothing is freed.
        m_abandoned.clear();
        // Cleared even when the close failed, so the next openDevice asks the output for a new
        // handle.
        m_deviceOpen = false;
    }

    // ---- control ----

    bool CMidi::play(bool loop)
    {
        // With a thread in place this call is a resume: it is refused while playing and wakes the
        // thread when paused or parked at the end.
        if (m_thread.joinable())
        {
            {
                std::lock_guard<std::mutex> lock(m_clockMutex);
                if (!m_paused)
                    return false;
                m_paused = false;
            }
            // A resume without looping uses -1, not 1, because startOverOrPark takes a 1 at the
            // end of the list as an order to start over, while -1 lets it park there.
            m_command = loop ? 2 : -1;
            wake();
            // Waits until the thread has left its park. Otherwise a pause right after this call
            // could find m_suspended still set and return while the thread is running.
            while (m_suspended.load())
                Sleep(1);
            return true;
        }
        // An empty list has nothing to play (a file of End-of-Track events only, or no tracks).
        if (!m_loaded || m_sequence.events.empty())
            return false;
        // Set before the thread exists, because its loop and its waits end as soon as they read
        // false.
        m_playing = true;
        m_command = loop ? 2 : 1;
        try
        {
            m_thread = std::thread([this] { playbackThread(); });
        }
        catch (const std::system_error&)
        {
            m_playing = false;
        }
        return m_playing.load();
    }

    void CMidi::pause()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            m_paused = true;
        }
        // The thread sets m_suspended after its notes-off, so on return the notes are silenced and
        // the thread is parking. If it was parked already this returns at once.
        while (!m_suspended.load())
            Sleep(1);
    }

    void CMidi::stop()
    {
        if (!m_thread.joinable())
            return;
        {
            // Flag and rewind are set under one lock: waitForEvent tests m_paused under the same
            // lock before it adds to the position, so the zero survives. The thread stays alive
            // and a later play resumes from the start.
            std::lock_guard<std::mutex> lock(m_clockMutex);
            m_paused = true;
            m_position = 0.0;
        }
        while (!m_suspended.load())
            Sleep(1);
    }

    // Stays true while paused, stopped or parked at the end, because the flag falls when the file
    // is unloaded, not when the sound ends.
    bool CMidi::isPlaying() { return m_playing.load(); }

    // Uses the tempo in force at the moment of the call. At 500000 per quarter note and a division
    // of 480, 240 ticks are 250000 microseconds. A division of 0, as with no file loaded, gives 0
    // instead of dividing by it.
    double CMidi::ticksToMicroseconds(uint32 ticks)
    {
        if (m_sequence.division == 0)
            return 0.0;
        return static_cast<double>(m_tempo.load()) * ticks / m_sequence.division;
    }

    Optional<double> CMidi::takeVolumeChange()
    {
        std::lock_guard<std::mutex> lock(m_volumeMutex);
        // Flag and value are read under the lock setVolume writes them in, so each change is
        // handed out once, with its own value.
        if (!m_volumeChanged.exchange(false))
            return none;
        return m_volume;
    }

    void CMidi::setVolume(double volume)
    {
        volume = std::clamp(volume, 0.0, 1.0);
        std::lock_guard<std::mutex> lock(m_volumeMutex);
        if (volume != m_volume)
        {
            m_volume = volume;
            m_volumeChanged = true;
        }
    }

    double CMidi::getVolume()
    {
        std::lock_guard<std::mutex> lock(m_volumeMutex);
        return m_volume;
    }

    // The lower limit keeps waitForEvent, which divides by the speed, away from zero. The playback
    // thread picks the value up in applySpeedChange.
    void CMidi::setSpeed(double speed) { m_speed = std::clamp(speed, 0.1, 10.0); }
    double CMidi::getSpeed() { return m_speed.load(); }
    void CMidi::setTranspose(double semitones) { m_transpose = std::clamp(semitones, -12.0, 12.0); }
    double CMidi::getTranspose() { return m_transpose.load(); }
    double CMidi::length() { return m_length; }

    // Moves in steps, from one played event to the next; currentTime reads the running clock
    // between them.
    double CMidi::position()
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        return m_position;
    }

    double CMidi::currentTime() { return clockMicroseconds(); }

    // The value is not range-checked. It moves the playback through the silent replay of a resume,
    // which runs up to it; a first start sets it back to 0.
    void CMidi::setPosition(double microseconds)
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        m_position = microseconds;
    }

    bool CMidi::isPaused()
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        return m_paused;
    }

    // A reference to the player's own lists: unload empties them and open fills them again, so a
    // caller must not read them across those calls.
    const MidiChannelNotes& CMidi::channelStates() { return m_channelStates; }

    bool CMidi::sendMessage(const std::vector<uint8>& bytes)
    {
        // Refused while a file is loaded, so direct messages do not mix with a playback.
        if (!openDevice() || m_loaded || bytes.empty())
            return false;
        if (bytes[0] == 0xF0)
        {
            return sendLong(bytes);
        }
        if (bytes.size() > 3)
            return false;
        // First byte lowest, as in Pack: 90 3C 64 becomes 0x00643C90. A message of one or two
        // bytes leaves the upper bytes zero.
        uint32 message = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            message |= static_cast<uint32>(bytes[i]) << (8 * i);
        return m_output->shortMessage(Device(m_device), message) == MMSYSERR_NOERROR;
    }

    // ---- clock and parking ----

    int64 CMidi::clockReadLocked()
    {
        if (!m_clock.running)
            return 0;
        if (m_clock.stopped)
            return m_clock.accumulated;
        const int64 now = Now();
        // Time since the last read is added at the current speed and start moves up to now, so
        // nothing is counted twice: 20 ms at speed 1.5 adds 30 ms.
        m_clock.accumulated += static_cast<int64>(static_cast<double>(now - m_clock.start) * m_clock.speed);
        m_clock.start = now;
        return m_clock.accumulated;
    }

    void CMidi::clockResetLocked(double speed)
    {
        m_clock.speed = speed;
        m_clock.accumulated = 0;
        m_clock.running = true;
        m_clock.stopped = false;
        m_clock.start = Now();
    }

    double CMidi::clockMicroseconds()
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        return static_cast<double>(clockReadLocked() / 1000);
    }

    // The ticket is the wake count before the thread reports itself suspended. A wake that comes
    // between the ticket and the wait has already changed the count, so park returns at once
    // instead of missing it.
    uint64 CMidi::parkTicket()
    {
        std::lock_guard<std::mutex> lock(m_parkMutex);
        return m_wakeCount;
    }

    bool CMidi::park(uint64 ticket)
    {
        std::unique_lock<std::mutex> lock(m_parkMutex);
        // The test is repeated after each wakeup, so a spurious one does not end the park.
        m_parkSignal.wait(lock, [&] { return m_wakeCount != ticket || !m_playing.load(); });
        return m_playing.load();
    }

    void CMidi::wake()
    {
        {
            std::lock_guard<std::mutex> lock(m_parkMutex);
            ++m_wakeCount;
        }
        m_parkSignal.notify_all();
    }
}

namespace zarn
{
    // ---- the playback thread (everything below runs on it) ----

    struct CMidi::PlaybackState
    {
        static constexpr std::size_t NoEvent = static_cast<std::size_t>(-1);

        explicit PlaybackState(double speed) : seenSpeed(speed)
        {
            std::fill(std::begin(lastVolume), std::end(lastVolume), 100);
            std::fill(std::begin(lastBend), std::end(lastBend), 8192);
        }

        // Starting without an event sends the first pass through startOverOrPark, which resets the
        // clock and takes the first event.
        std::size_t index = NoEvent;
        // Replaying silently up to the position; target is the time the replay has reached.
        bool seeking = false;
        double target = 0.0;
        // Volume and bend as the file gave them, before scaling and transposition, so that a new
        // factor is applied to the original and not to an already changed value.
        int32 lastVolume[16];
        int32 lastBend[16];
        double volumeFactor = 1.0;
        double appliedTranspose = 0.0;
        // The velocity of each note the silent replay left sounding.
        uint8 held[16][128] = {};
        double seenSpeed;
    };

    void CMidi::playbackThread()
    {
        PlaybackState state(m_speed.load());
        {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            clockResetLocked(state.seenSpeed);
        }
        while (m_playing.load())
        {
            applySpeedChange(state);
            if (state.index == PlaybackState::NoEvent && !startOverOrPark(state))
                break;
            // Looked at before each event, including those with no delta, which waitForEvent
            // passes without testing for a pause.
            if (isPaused())
            {
                if (!parkForPause(state))
                    break;
                continue;
            }
            const MidiEvent& event = m_sequence.events[state.index];
            // The index stays where it is; the next pass parks or leaves the loop, and a resume
            // starts the list and target again from the top.
            if (!waitForEvent(state, event))
                continue;
            // Comes before the event, so a volume or bend event is already sent with the new
            // factor or transposition.
            sendMixChanges(state);
            dispatchEvent(state, event);
            if (state.seeking)
                endSeekAtPosition(state);
            if (++state.index >= m_sequence.events.size())
            {
                state.index = PlaybackState::NoEvent;
                // A list that takes no time would otherwise loop without ever resting.
                Sleep(1);
            }
        }
        std::lock_guard<std::mutex> lock(m_clockMutex);
        // A clock that is not running reads 0, so currentTime is 0 once the thread has ended.
        m_clock.running = false;
        m_clock.stopped = true;
        m_clock.accumulated = 0;
    }

    void CMidi::applySpeedChange(PlaybackState& state)
    {
        const double speed = m_speed.load();
        if (speed != state.seenSpeed)
        {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            // Time passed so far is banked at the old speed before the new one is set. One second
            // at speed 1 followed by one at speed 2 makes three seconds of music.
            if (m_clock.running && !m_clock.stopped)
                clockReadLocked();
            m_clock.speed = speed;
            state.seenSpeed = speed;
        }
    }

    bool CMidi::startOverOrPark(PlaybackState& state)
    {
        const int32 command = m_command.load();
        // A first start arrives with 1 or 2; a looping playback still has its 2 each time the list
        // ends.
        if (command == 1 || command == 2)
        {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            clockResetLocked(state.seenSpeed);
            m_position = 0.0;
            state.index = 0;
            m_tempo = 500000;
        }
        else
        {
            // The end of a playback that does not loop: rewind, park, read as paused.
            const uint64 ticket = parkTicket();
            {
                std::lock_guard<std::mutex> lock(m_clockMutex);
                m_clock.running = false;
                m_clock.stopped = true;
                m_clock.accumulated = 0;
                m_position = 0.0;
            }
            allNotesOff();
            {
                std::lock_guard<std::mutex> lock(m_clockMutex);
                // Set after the notes are off, since a play call counts as a resume once it sees
                // this flag.
                m_paused = true;
            }
            m_suspended = true;
            if (!park(ticket))
                return false;
            m_suspended = false;
            // The restart runs as a silent replay because setPosition may have moved the position
            // during the park. With the position still 0 the replay ends at its first event.
            state.seeking = true;
            rewindPlayback(state);
            std::lock_guard<std::mutex> lock(m_clockMutex);
            clockResetLocked(state.seenSpeed);
        }
        // 1 and -1 are used up, so the next end of the list parks; 2 stays and loops. The exchange
        // leaves a command alone that play stored in the meantime.
        int32 taken = m_command.load();
        if (taken == 1 || taken == -1)
            m_command.compare_exchange_strong(taken, 0);
        state.target = 0.0;
        return true;
    }

    bool CMidi::parkForPause(PlaybackState& state)
    {
        const uint64 ticket = parkTicket();
        {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            // Brings the clock up to this moment before it is frozen, so currentTime holds the
            // time of the pause.
            clockReadLocked();
            m_clock.stopped = true;
        }
        allNotesOff();
        // Releases the callers waiting in pause and stop, hence after the notes-off.
        m_suspended = true;
        if (!park(ticket))
            return false;
        m_suspended = false;
        // Every resume replays the file silently from its start up to the position.
        state.seeking = true;
        state.target = 0.0;
        rewindPlayback(state);
        return true;
    }

    bool CMidi::waitForEvent(PlaybackState& state, const MidiEvent& event)
    {
        if (event.delta == 0)
            return true;
        const double d = ticksToMicroseconds(event.delta);
        state.target += d;
        // A replay neither sleeps nor touches m_position, which is the goal it runs towards.
        if (state.seeking)
            return true;
        // Slices, so that pause, stop, unload and a new speed are seen at once.
        bool interrupted = false;
        for (;;)
        {
            // Target and clock are in microseconds of music, the result in real milliseconds:
            // 60000 left at speed 2 is 30 ms, slept in slices. An event that is late gives a
            // negative value and plays at once, so playback catches up.
            const double remaining = (state.target - clockMicroseconds()) / state.seenSpeed / 1000.0;
            if (remaining < 1.0)
                break;
            if (!m_playing.load() || isPaused())
            {
                interrupted = true;
                break;
            }
            Sleep(static_cast<DWORD>(std::min<double>(remaining, SleepSliceMs)));
            applySpeedChange(state);
        }
        // The position is the time of the last event played: a resume strikes again
        // the notes sounding there. Stop's rewind is never overwritten.
        std::lock_guard<std::mutex> lock(m_clockMutex);
        // Tested again under the lock, since a pause or stop can come after the last look in the
        // loop.
        if (interrupted || m_paused)
            return false;
        m_position += d;
        return true;
    }

    void CMidi::sendMixChanges(PlaybackState& state)
    {
        if (const Optional<double> volume = takeVolumeChange())
        {
            state.volumeFactor = *volume;
            for (uint8 channel = 0; channel < 16; ++channel)
            {
                // A file volume of 100 at factor 0.5 is sent as 50.
                const int32 scaled = static_cast<int32>(state.lastVolume[channel] * state.volumeFactor);
                sendShort(Pack(static_cast<uint8>(0xB0 + channel), 7, static_cast<uint8>(scaled & 0xFF)));
            }
        }

        const double transpose = m_transpose.load();
        if (transpose != state.appliedTranspose)
        {
            for (uint8 channel = 0; channel < 16; ++channel)
            {
                // Worked out from the file's own bend, so repeated changes do not add up. The
                // result goes out as two 7-bit halves, low first: 9557 is 85 and 74.
                const int32 bend = Bend(state.lastBend[channel], transpose);
                sendShort(Pack(static_cast<uint8>(0xE0 + channel), static_cast<uint8>(bend & 0x7F),
                               static_cast<uint8>(bend >> 7 & 0x7F)));
            }
            state.appliedTranspose = transpose;
        }
    }

    void CMidi::dispatchEvent(PlaybackState& state, const MidiEvent& event)
    {
        if (event.status == 0xFF)
        {
            if (event.metaType == 0x51 && event.data.size() == 3)
                m_tempo = event.data[0] << 16 | event.data[1] << 8 | event.data[2];
        }
        else if (event.status == 0xF0 || (event.status == 0xF7 && !event.data.empty()))
        {
            // The parameter is taken by value, so the event keeps its bytes for a loop or a
            // replay. The clock runs on while this waits for the output, and later events catch
            // up.
            sendLong(event.data);
        }
        else if (event.status >= 0x80 && event.status < 0xF0)
        {
            const uint8 kind = event.status & 0xF0;
            const int32 channel = event.status & 0x0F;
            uint8 data1 = event.data1;
            uint8 data2 = event.data2;
            if (kind == 0xB0 && data1 == 7)
            {
                state.lastVolume[channel] = data2;
                data2 = static_cast<uint8>(static_cast<int32>(data2 * state.volumeFactor));
            }
            else if (kind == 0xE0)
            {
                // High part first in weight: data bytes 0 and 64 give 64 * 128 + 0 = 8192, the
                // centre.
                state.lastBend[channel] = data2 * 128 + data1;
                const int32 bend = Bend(state.lastBend[channel], state.appliedTranspose);
                data1 = static_cast<uint8>(bend & 0x7F);
                data2 = static_cast<uint8>(bend >> 7 & 0x7F);
            }
            // During a replay notes are recorded, not sent, and a velocity of 0 clears the note.
            // Other channel messages still go out, so programs, controllers and bends stand as the
            // file set them when the sound returns.
            if (state.seeking && (kind == 0x80 || kind == 0x90))
                state.held[channel][event.data1 & 0x7F] = kind == 0x90 ? event.data2 : 0;
            else
                sendShort(Pack(event.status, data1, data2));
        }
    }

    void CMidi::endSeekAtPosition(PlaybackState& state)
    {
        double position = 0.0;
        {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            position = m_position;
        }
        // Runs after the event was dispatched, so the event that reaches the position is already
        // part of the held notes.
        if (state.target >= position)
        {
            for (uint8 channel = 0; channel < 16; ++channel)
                for (uint8 note = 0; note < 128; ++note)
                    if (state.held[channel][note] != 0)
                        sendShort(Pack(static_cast<uint8>(0x90 + channel), note, state.held[channel][note]));
            state.seeking = false;
            std::lock_guard<std::mutex> lock(m_clockMutex);
            clockResetLocked(state.seenSpeed);
            // Set after the reset, which zeroes it. The clock counts nanoseconds: a position of
            // 1500000 microseconds becomes 1500000000.
            m_clock.accumulated = static_cast<int64>(position * 1000.0);
        }
    }

    void CMidi::rewindPlayback(PlaybackState& state)
    {
        std::fill(&state.held[0][0], &state.held[0][0] + 16 * 128, uint8{ 0 });
        state.index = 0;
        // The tempo still is that of the place playback had reached; the replay must time the
        // first deltas as the first run did. Setting seeking and target is left to the callers.
        m_tempo = 500000;
    }
}
