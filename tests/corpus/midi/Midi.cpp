// The MIDI files of the outside-files suite read by CMidi::ParseFile: <name>.events.tsv holds the
// division, then one line an event of the merged list: its absolute tick, status, the two data
// bytes, the meta type and its data (hex).

#include <cstdio>
#include <string>

#include "engine/audio/midi/CMidi.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "tests/corpus/CorpusProgram.hpp"

namespace zarn::corpus
{
    Outcome DecodeEntry(const Entry& entry, const String& file, const String& outFolder)
    {
        MidiSequence sequence;
        const bool read = CMidi::ParseFile(file, sequence);
        std::string report = "division\t" + std::to_string(sequence.division) + "\n";
        unsigned long long tick = 0;
        for (const MidiEvent& event : sequence.events)
        {
            tick += event.delta;
            char line[96];
            std::snprintf(line, sizeof(line), "%llu\t%02x\t%u\t%u\t%02x\t", tick, event.status, event.data1, event.data2,
                          event.metaType);
            report += line;
            for (const uint8 byte : event.data)
            {
                char hex[4];
                std::snprintf(hex, sizeof(hex), "%02x", byte);
                report += hex;
            }
            report += "\n";
        }
        WriteWholeFile(outFolder + L"\\" + FromUTF8(entry.name) + L".events.tsv", report.data(), report.size());
        return read ? Outcome::Ok : Outcome::Refused;
    }
}
