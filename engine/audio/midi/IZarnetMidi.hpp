#pragma once
// The MIDI player component: plays one Standard MIDI File at a time through
// the system's MIDI output, on a playback thread of its own.

#include <array>
#include <vector>

#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // A note of one channel as the file plays it, for display.
    struct MidiNote
    {
        int32 note = 0;
        int32 startMs = 0;
        int32 durationMs = 0;
    };

    using MidiChannelNotes = std::array<std::vector<MidiNote>, 16>;

    class IZarnetMidi
    {
    public:
        virtual ~IZarnetMidi() = default;
        // Unloads any file, opens the device when needed and parses the file.
        virtual bool open(const String& path) = 0;
        // Starts (once or looping) or resumes after a pause; false while it plays or without a file.
        virtual bool play(bool loop) = 0;
        // Both return once the playback thread has parked; stop also rewinds.
        virtual void pause() = 0;
        virtual void stop() = 0;
        // Unloads the file and closes the device.
        virtual void close() = 0;
        // True from play until unload, also while paused.
        virtual bool isPlaying() = 0;
        virtual double ticksToMicroseconds(uint32 ticks) = 0;
        // The volume when it changed since the last call.
        virtual Optional<double> takeVolumeChange() = 0;
        virtual void setVolume(double volume) = 0;
        virtual double getVolume() = 0;
        virtual void setSpeed(double speed) = 0;
        virtual double getSpeed() = 0;
        virtual void setTranspose(double semitones) = 0;
        virtual double getTranspose() = 0;
        // Microseconds.
        virtual double length() = 0;
        virtual double position() = 0;
        virtual double currentTime() = 0;
        // Playback moves there at the next resume.
        virtual void setPosition(double microseconds) = 0;
        virtual bool isPaused() = 0;
        virtual const MidiChannelNotes& channelStates() = 0;
        // One message straight to the device while no file is loaded.
        virtual bool sendMessage(const std::vector<uint8>& bytes) = 0;
    };
}
