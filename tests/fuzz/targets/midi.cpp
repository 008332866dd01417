// Standard MIDI files: the engine's parser of a file into its event list.
#include <cstddef>
#include <cstdint>

#include "engine/audio/midi/CMidi.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const zarn::String path = zarn::fuzz::WriteFile("song.mid", data, size);
    zarn::MidiSequence sequence;
    // The events are read only after a successful parse; a refused file is a normal outcome and
    // ends the run quietly.
    if (zarn::CMidi::ParseFile(path, sequence))
    {
        zarn::uint64 sum = 0;
        for (const zarn::MidiEvent& event : sequence.events)
        {
            for (zarn::uint8 b : event.data)
            {
                sum += b;
            }
        }
        // Storing to a volatile keeps the compiler from dropping the sum, and with it the reads
        // that let a sanitizer notice bad event data.
        static volatile zarn::uint64 sink;
        sink = sum;
    }
    return 0;
}
