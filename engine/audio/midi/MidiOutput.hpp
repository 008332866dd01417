#pragma once
// The seam between the MIDI player and the system's MIDI output: the eight
// midiOut calls it makes, so that tests can play against an output that
// records what reaches it. Results are the MMRESULT codes.

#include <windows.h>
#include <mmsystem.h>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IMidiOutput
    {
    public:
        virtual ~IMidiOutput() = default;

        virtual uint32 deviceCount() = 0;
        // Opens the MIDI mapper without a callback.
        virtual uint32 open(HMIDIOUT& device) = 0;
        virtual uint32 close(HMIDIOUT device) = 0;
        // Ends every long message still queued: the output marks their headers done and gives them back.
        virtual uint32 reset(HMIDIOUT device) = 0;
        virtual uint32 shortMessage(HMIDIOUT device, uint32 message) = 0;
        virtual uint32 prepareHeader(HMIDIOUT device, MIDIHDR& header) = 0;
        // The output sets MHDR_DONE in the header's flags once it has sent the bytes.
        virtual uint32 longMessage(HMIDIOUT device, MIDIHDR& header) = 0;
        virtual uint32 unprepareHeader(HMIDIOUT device, MIDIHDR& header) = 0;
    };

    // The system's MIDI output (winmm).
    class WinMMMidiOutput final : public IMidiOutput
    {
    public:
        uint32 deviceCount() override { return midiOutGetNumDevs(); }
        uint32 open(HMIDIOUT& device) override { return midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL); }
        uint32 close(HMIDIOUT device) override { return midiOutClose(device); }
        uint32 reset(HMIDIOUT device) override { return midiOutReset(device); }
        uint32 shortMessage(HMIDIOUT device, uint32 message) override { return midiOutShortMsg(device, message); }
        uint32 prepareHeader(HMIDIOUT device, MIDIHDR& header) override
        {
            return midiOutPrepareHeader(device, &header, sizeof header);
        }
        uint32 longMessage(HMIDIOUT device, MIDIHDR& header) override
        {
            return midiOutLongMsg(device, &header, sizeof header);
        }
        uint32 unprepareHeader(HMIDIOUT device, MIDIHDR& header) override
        {
            return midiOutUnprepareHeader(device, &header, sizeof header);
        }
    };
}
