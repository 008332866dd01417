// Reading a Standard MIDI File into one time-ordered event list.
#include <windows.h>
#include <mmsystem.h>

#include <limits>

#include "engine/audio/midi/CMidi.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // A file opened through the multimedia file functions; every read is whole or fails.
        class MidiReader
        {
        public:
            explicit MidiReader(const String& path)
            {
                std::wstring name = path;
                m_file = mmioOpenW(name.data(), nullptr, MMIO_READ);
                if (m_file)
                {
                    const LONG end = mmioSeek(m_file, 0, SEEK_END);
                    m_size = end < 0 ? 0 : static_cast<uint64>(end);
                    mmioSeek(m_file, 0, SEEK_SET);
                }
            }
            ~MidiReader()
            {
                if (m_file)
                    mmioClose(m_file, 0);
            }
            MidiReader(const MidiReader&) = delete;
            MidiReader& operator=(const MidiReader&) = delete;

            bool isOpen() const noexcept { return m_file != nullptr; }

            bool read(void* destination, uint32 count)
            {
                if (count == 0)
                    return true;
                if (count > left())
                    return false;
                const LONG got = mmioRead(m_file, static_cast<HPSTR>(destination), static_cast<LONG>(count));
                if (got != static_cast<LONG>(count))
                    return false;
                m_position += count;
                return true;
            }
            bool byte(uint8& value) { return read(&value, 1); }
            bool bigEndian16(uint16& value)
            {
                uint8 b[2];
                if (!read(b, 2))
                    return false;
                value = static_cast<uint16>(b[0] << 8 | b[1]);
                return true;
            }
            bool bigEndian32(uint32& value)
            {
                uint8 b[4];
                if (!read(b, 4))
                    return false;
                value = static_cast<uint32>(b[0]) << 24 | static_cast<uint32>(b[1]) << 16 |
                        static_cast<uint32>(b[2]) << 8 | b[3];
                return true;
            }
            // A variable-length quantity of at most 4 bytes.
            bool variable(uint32& value)
            {
                value = 0;
                for (int i = 0; i < 4; ++i)
                {
                    uint8 b = 0;
                    if (!byte(b))
                        return false;
                    value = value << 7 | (b & 0x7F);
                    if (!(b & 0x80))
                        return true;
                }
                return true;
            }
            // Gives the last byte read back.
            bool back()
            {
                if (m_position == 0 || mmioSeek(m_file, -1, SEEK_CUR) < 0)
                    return false;
                --m_position;
                return true;
            }
            uint64 left() const noexcept { return m_size > m_position ? m_size - m_position : 0; }

        private:
            HMMIO m_file = nullptr;
            uint64 m_size = 0;
            uint64 m_position = 0;
        };

        // The meta types this player accepts and their fixed lengths (-1: any).
        int32 MetaLength(uint8 type)
        {
            switch (type)
            {
            case 0x00: return 2;
            case 0x20: case 0x21: return 1;
            case 0x2F: return 0;
            case 0x51: return 3;
            case 0x54: return 5;
            case 0x58: return 4;
            case 0x59: return 2;
            case 0x7F: return -1;
            default: return type >= 0x01 && type <= 0x09 ? -1 : -2;
            }
        }

        bool IsEndOfTrack(const MidiEvent& event) { return event.status == 0xFF && event.metaType == 0x2F; }

        // One track, up to and including its End-of-Track event.
        bool ReadTrack(MidiReader& reader, std::vector<MidiEvent>& track)
        {
            char id[4];
            uint32 declared = 0;
            if (!reader.read(id, 4) || id[0] != 'M' || id[1] != 'T' || id[2] != 'r' || id[3] != 'k' ||
                !reader.bigEndian32(declared))
            {
                return false;
            }
            uint8 runningStatus = 0;
            for (;;)
            {
                MidiEvent event;
                uint8 status = 0;
                if (!reader.variable(event.delta) || !reader.byte(status))
                    return false;
                if (status < 0x80)
                {
                    if (!reader.back())
                        return false;
                    status = runningStatus;
                    if (status < 0x80)
                    {
                        Log(LogLevel::Warning, L"MIDI ファイルのステータスバイトが不正です。");
                        return false;
                    }
                }
                event.status = status;
                runningStatus = status;
                if (status >= 0xC0 && status <= 0xDF)
                {
                    if (!reader.byte(event.data1))
                        return false;
                }
                else if (status < 0xF0)
                {
                    if (!reader.byte(event.data1) || !reader.byte(event.data2))
                        return false;
                }
                else if (status == 0xF0)
                {
                    uint32 n = 0;
                    // A length beyond the file's end is refused before anything is allocated.
                    if (!reader.variable(n) || n > reader.left())
                        return false;
                    event.data.resize(static_cast<std::size_t>(n) + 1);
                    event.data[0] = 0xF0;
                    if (!reader.read(event.data.data() + 1, n))
                        return false;
                }
                else if (status == 0xFF)
                {
                    uint32 n = 0;
                    if (!reader.byte(event.metaType) || !reader.variable(n))
                        return false;
                    const int32 fixed = event.metaType >= 0x80 ? -2 : MetaLength(event.metaType);
                    if (fixed == -2)
                    {
                        Log(LogLevel::Warning, L"MIDI ファイルに不正なメタイベントがあります。");
                        return false;
                    }
                    if (fixed >= 0 && n != static_cast<uint32>(fixed))
                    {
                        Log(LogLevel::Warning, L"MIDI ファイルの固定長メタイベントのデータ長が不正です。");
                        return false;
                    }
                    if (n > reader.left())
                        return false;
                    event.data.resize(n);
                    if (!reader.read(event.data.data(), n))
                        return false;
                }
                // 0xF1-0xF7 and 0xF8-0xFE carry no data bytes here.
                const bool end = IsEndOfTrack(event);
                track.push_back(std::move(event));
                if (end)
                    return true;
            }
        }

        // All tracks in one list by absolute time, ties in track order, without End-of-Track events.
        std::vector<MidiEvent> Merge(std::vector<std::vector<MidiEvent>>& tracks)
        {
            std::vector<std::size_t> cursor(tracks.size(), 0);
            std::vector<uint64> time(tracks.size(), 0);
            std::vector<MidiEvent> merged;
            uint64 last = 0;
            for (;;)
            {
                std::size_t best = tracks.size();
                uint64 bestTime = std::numeric_limits<uint64>::max();
                for (std::size_t t = 0; t < tracks.size(); ++t)
                {
                    if (cursor[t] >= tracks[t].size() || IsEndOfTrack(tracks[t][cursor[t]]))
                        continue;
                    const uint64 at = time[t] + tracks[t][cursor[t]].delta;
                    if (at < bestTime)
                    {
                        best = t;
                        bestTime = at;
                    }
                }
                if (best == tracks.size())
                    return merged;
                MidiEvent event = std::move(tracks[best][cursor[best]]);
                const uint64 gap = bestTime - last;
                event.delta = gap > std::numeric_limits<uint32>::max() ? std::numeric_limits<uint32>::max()
                                                                       : static_cast<uint32>(gap);
                merged.push_back(std::move(event));
                last = bestTime;
                time[best] = bestTime;
                ++cursor[best];
            }
        }
    }

    bool CMidi::ParseFile(const String& path, MidiSequence& sequence)
    {
        sequence = MidiSequence{};
        MidiReader reader(path);
        if (!reader.isOpen())
        {
            Log(LogLevel::Fail, L"MIDI ファイルのオープンに失敗しました。");
            return false;
        }
        char id[4];
        uint32 headerLength = 0;
        if (!reader.read(id, 4) || id[0] != 'M' || id[1] != 'T' || id[2] != 'h' || id[3] != 'd' ||
            !reader.bigEndian32(headerLength) || headerLength != 6)
        {
            return false;
        }
        uint16 format = 0;
        uint16 trackCount = 0;
        uint16 division = 0;
        if (!reader.bigEndian16(format) || !reader.bigEndian16(trackCount) || !reader.bigEndian16(division))
        {
            return false;
        }
        if (division == 0)
        {
            // Every tick would last forever: nothing could be timed.
            Log(LogLevel::Fail, L"MIDI ファイルの分解能が 0 です。");
            return false;
        }
        std::vector<std::vector<MidiEvent>> tracks;
        for (uint32 t = 0; t < trackCount; ++t)
        {
            std::vector<MidiEvent> track;
            if (!ReadTrack(reader, track))
            {
                Log(LogLevel::Fail, L"MIDI ファイルに不正なトラックが存在します。");
                return false;
            }
            tracks.push_back(std::move(track));
        }
        sequence.division = division;
        if (format == 0)
        {
            if (!tracks.empty())
                sequence.events = std::move(tracks.front());
        }
        else
        {
            sequence.events = Merge(tracks);
        }
        return true;
    }
}
