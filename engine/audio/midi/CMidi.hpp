#pragma once
// The MIDI player: reads a Standard MIDI File into one time-ordered event
// list and plays it on its own thread through the MIDI output.
//
// Threads: the public operations run on the caller's thread; the playback
// thread reads the event list (unchanged while it runs), the atomics below and,
// under m_clockMutex, the clock and position.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/audio/midi/IZarnetMidi.hpp"

namespace zarn
{
    class IMidiOutput;

    // One event of the merged list; data holds the meta data, or 0xF0 and the SysEx bytes.
    struct MidiEvent
    {
        uint8 status = 0;
        uint8 data1 = 0;
        uint8 data2 = 0;
        uint8 metaType = 0;
        uint32 delta = 0;
        std::vector<uint8> data;
    };

    // What a file holds once read: the event list to play and the ticks per quarter note.
    struct MidiSequence
    {
        std::vector<MidiEvent> events;
        uint16 division = 0;
    };

    class CMidi final : public IZarnetMidi
    {
    public:
        // The system's MIDI output.
        CMidi();
        // Another output (tests).
        explicit CMidi(std::unique_ptr<IMidiOutput> output);
        ~CMidi() override;

        bool open(const String& path) override;
        bool play(bool loop) override;
        void pause() override;
        void stop() override;
        void close() override;
        bool isPlaying() override;
        double ticksToMicroseconds(uint32 ticks) override;
        Optional<double> takeVolumeChange() override;
        void setVolume(double volume) override;
        double getVolume() override;
        void setSpeed(double speed) override;
        double getSpeed() override;
        void setTranspose(double semitones) override;
        double getTranspose() override;
        double length() override;
        double position() override;
        double currentTime() override;
        void setPosition(double microseconds) override;
        bool isPaused() override;
        const MidiChannelNotes& channelStates() override;
        bool sendMessage(const std::vector<uint8>& bytes) override;

        // Reads a file into sequence; false (logged) when it is no file this player accepts.
        static bool ParseFile(const String& path, MidiSequence& sequence);

        // The largest file read, and the most events a file may hold: an event takes a byte of
        // the file and some 32 bytes of memory, so both bound what a file can make the player allocate.
        static constexpr uint64 MaxFileBytes = uint64{ 128 } << 20;
        static constexpr uint64 MaxEvents = uint64{ 1 } << 24;

        // Each SysEx wait (for its completion, then for its header back) gives up after this long.
        static constexpr uint32 LongMessageWaitMs = 2000;

    private:
        static bool LongMessageWaitIsOver(std::chrono::steady_clock::time_point since);
        // The playback clock, in nanoseconds of the engine's counter.
        struct Clock
        {
            double speed = 1.0;
            int64 start = 0;
            int64 accumulated = 0;
            bool running = false;
            bool stopped = false;
        };

        // Where the playback thread is in the list, what it last sent and the silent replay
        // of a resume; the playback thread's own.
        struct PlaybackState;

        bool openDevice();
        void unload();
        // The playback thread: one event a pass, each phase below in the order it runs.
        void playbackThread();
        // The new speed, when there is one, reaching the clock.
        void applySpeedChange(PlaybackState& state);
        // At the head of the list: a start or loop rewinds the clock; the end of a playback
        // that does not loop parks, read as paused. False when unloaded while parked.
        bool startOverOrPark(PlaybackState& state);
        // A pause or stop: the clock stops, the notes go off and the thread parks; the resume
        // replays the file silently from its start. False when unloaded while parked.
        bool parkForPause(PlaybackState& state);
        // Waits for the event's time (slept in slices) or adds it to the silent replay; false
        // when a pause, stop or unload came first and the event is not played now.
        bool waitForEvent(PlaybackState& state, const MidiEvent& event);
        // The volume and the transposition when they changed, to every channel.
        void sendMixChanges(PlaybackState& state);
        void dispatchEvent(PlaybackState& state, const MidiEvent& event);
        // Once the silent replay reaches the position: the held notes sound and the clock goes on from there.
        void endSeekAtPosition(PlaybackState& state);
        // The list from the top: no note held, the default tempo.
        void rewindPlayback(PlaybackState& state);
        // Sends a long message and waits, bounded, until the output is done with it.
        bool sendLong(std::vector<uint8> bytes);
        void sendShort(uint32 message);
        void allNotesOff();
        // Parks the playback thread until a wake later than the ticket (taken before the
        // thread reports itself suspended) or the end of playback; false when unloaded.
        uint64 parkTicket();
        bool park(uint64 ticket);
        void wake();
        // Caller holds m_clockMutex.
        int64 clockReadLocked();
        void clockResetLocked(double speed);
        double clockMicroseconds();

        struct LongMessage;

        std::unique_ptr<IMidiOutput> m_output;
        // Long messages the output never gave back; freed once the device is closed.
        std::mutex m_abandonedMutex;
        std::vector<std::unique_ptr<LongMessage>> m_abandoned;
        void* m_device = nullptr;
        std::thread m_thread;
        MidiSequence m_sequence;
        double m_volume = 1.0;
        std::atomic<double> m_speed{ 1.0 };
        double m_length = 0.0;
        MidiChannelNotes m_channelStates;
        std::atomic<double> m_transpose{ 0.0 };
        bool m_deviceOpen = false;
        bool m_loaded = false;
        std::atomic<bool> m_playing{ false };
        std::atomic<bool> m_volumeChanged{ false };

        // Shared with the playback thread.
        std::atomic<int32> m_tempo{ 500000 };
        // 1 start once, 2 play looping, -1 resume without looping, 0 none.
        std::atomic<int32> m_command{ 0 };
        // True while the playback thread is parked: the acknowledge of pause and stop.
        std::atomic<bool> m_suspended{ false };
        // Guarded by m_clockMutex: the clock, the position and the pause flag.
        std::mutex m_clockMutex;
        Clock m_clock;
        double m_position = 0.0;
        bool m_paused = false;
        std::mutex m_volumeMutex;
        // Parking: the thread waits for m_wakeCount to change or for the end of playback.
        std::mutex m_parkMutex;
        std::condition_variable m_parkSignal;
        uint64 m_wakeCount = 0;
    };
}
