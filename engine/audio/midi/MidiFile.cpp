// Reading a Standard MIDI File into one time-ordered event list.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <new>

#include "engine/audio/midi/CMidi.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        const wchar_t* const BadTrackLine = L"MIDI ファイルに不正なトラックが存在します。";
        const wchar_t* const BadHeaderLine = L"MIDI ファイルのヘッダーが不正です。";

        // The whole file, read with the multimedia file functions in one call.
        // False when the file cannot be opened or is larger than the player takes (logged).
        bool ReadWholeFile(const String& path, std::vector<uint8>& bytes)
        {
            std::wstring name = path;
            HMMIO file = mmioOpenW(name.data(), nullptr, MMIO_READ);
            if (!file)
            {
                Log(LogLevel::Fail, L"MIDI ファイルのオープンに失敗しました。");
                return false;
            }
            const LONG end = mmioSeek(file, 0, SEEK_END);
            mmioSeek(file, 0, SEEK_SET);
            const uint64 size = end < 0 ? 0 : static_cast<uint64>(end);
            bool read = size <= CMidi::MaxFileBytes;
            if (read)
            {
                try
                {
                    bytes.resize(static_cast<std::size_t>(size));
                }
                catch (const std::bad_alloc&)
                {
                    read = false;
                }
            }
            if (!read)
            {
                mmioClose(file, 0);
                Log(LogLevel::Fail, L"MIDI ファイルが大きすぎます。");
                return false;
            }
            // A short read leaves fewer bytes: the parse then fails as a read past the end.
            const LONG got = size == 0 ? 0 : mmioRead(file, reinterpret_cast<HPSTR>(bytes.data()), static_cast<LONG>(size));
            bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
            mmioClose(file, 0);
            return true;
        }

        // The file's bytes in memory; every read is whole or fails.
        class MidiReader
        {
        public:
            explicit MidiReader(const std::vector<uint8>& bytes) : m_bytes(bytes.data()), m_size(bytes.size()) {}

            bool read(void* destination, std::size_t count)
            {
                if (count > left())
                    return false;
                if (count != 0)
                    std::copy_n(m_bytes + m_position, count, static_cast<uint8*>(destination));
                m_position += count;
                return true;
            }
            bool skip(std::size_t count)
            {
                if (count > left())
                    return false;
                m_position += count;
                return true;
            }
            bool byte(uint8& value)
            {
                if (m_position >= m_size)
                    return false;
                value = m_bytes[m_position++];
                return true;
            }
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
                if (m_position == 0)
                    return false;
                --m_position;
                return true;
            }
            std::size_t left() const noexcept { return m_size - m_position; }
            std::size_t position() const noexcept { return m_position; }
            void seek(std::size_t position) noexcept { m_position = std::min(position, m_size); }

        private:
            const uint8* m_bytes;
            std::size_t m_size;
            std::size_t m_position = 0;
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

        // The length and bytes of a SysEx (F0), kept as F0 and its bytes, or of an escape (F7),
        // kept as they stand: a SysEx's later packets or any other message, sent as they are.
        // With keep false the bytes are only stepped over.
        bool ReadSysEx(MidiReader& reader, MidiEvent& event, bool keep)
        {
            uint32 n = 0;
            // A length beyond the file's end is refused before anything is allocated.
            if (!reader.variable(n) || n > reader.left())
                return false;
            if (!keep)
                return reader.skip(n);
            const std::size_t lead = event.status == 0xF0 ? 1 : 0;
            event.data.resize(static_cast<std::size_t>(n) + lead);
            if (lead)
                event.data[0] = 0xF0;
            return reader.read(event.data.data() + lead, n);
        }

        // A meta event's type, length and data, the length checked against the type's.
        bool ReadMeta(MidiReader& reader, MidiEvent& event, bool keep)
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
            if (!keep)
                return reader.skip(n);
            event.data.resize(n);
            return reader.read(event.data.data(), n);
        }

        // One track, up to and including its End-of-Track event. Without a list it only checks
        // the track and counts its events, allocating nothing; more than limit events fail it.
        bool ReadTrack(MidiReader& reader, std::vector<MidiEvent>* track, uint64 limit, uint64& count)
        {
            count = 0;
            char id[4];
            uint32 declared = 0;
            if (!reader.read(id, 4) || id[0] != 'M' || id[1] != 'T' || id[2] != 'r' || id[3] != 'k' ||
                !reader.bigEndian32(declared))
            {
                return false;
            }
            // A chunk that claims more bytes than the file holds is a file cut short or damaged,
            // even when an End of Track happens to lie before the file's end.
            if (declared > reader.left())
                return false;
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
                else if (status == 0xF0 || status == 0xF7)
                {
                    if (!ReadSysEx(reader, event, track != nullptr))
                        return false;
                }
                else if (status == 0xFF)
                {
                    if (!ReadMeta(reader, event, track != nullptr))
                        return false;
                }
                // 0xF1-0xF6 and 0xF8-0xFE carry no data bytes here.
                if (++count > limit)
                {
                    Log(LogLevel::Warning, L"MIDI ファイルのイベントが多すぎます。");
                    return false;
                }
                const bool end = IsEndOfTrack(event);
                if (track)
                    track->push_back(std::move(event));
                if (end)
                    return true;
            }
        }

        // The tracks, which lie one after another in events (track t from starts[t] to
        // starts[t + 1]), merged in place into one list by absolute time, ties in track order,
        // without End-of-Track events. A heap of the tracks' next events: n log k for n events
        // in k tracks, and four bytes an event beside the list.
        void MergeInPlace(std::vector<MidiEvent>& events, const std::vector<std::size_t>& starts)
        {
            struct Next
            {
                uint64 time;
                uint32 track;
                bool operator>(const Next& other) const
                {
                    return time != other.time ? time > other.time : track > other.track;
                }
            };
            const std::size_t tracks = starts.size() - 1;
            std::vector<std::size_t> cursor(starts.begin(), starts.end() - 1);
            std::vector<Next> heap;
            heap.reserve(tracks);
            const auto offer = [&](uint32 t, uint64 before) {
                const std::size_t i = cursor[t];
                if (i < starts[t + 1] && !IsEndOfTrack(events[i]))
                {
                    heap.push_back({ before + events[i].delta, t });
                    std::push_heap(heap.begin(), heap.end(), std::greater<>());
                }
            };
            for (uint32 t = 0; t < tracks; ++t)
                offer(t, 0);

            // order[j]: the index of the event that goes to place j.
            std::vector<uint32> order;
            order.reserve(events.size());
            uint64 last = 0;
            while (!heap.empty())
            {
                std::pop_heap(heap.begin(), heap.end(), std::greater<>());
                const Next next = heap.back();
                heap.pop_back();
                const std::size_t i = cursor[next.track]++;
                const uint64 gap = next.time - last;
                events[i].delta = gap > std::numeric_limits<uint32>::max() ? std::numeric_limits<uint32>::max()
                                                                           : static_cast<uint32>(gap);
                order.push_back(static_cast<uint32>(i));
                last = next.time;
                offer(next.track, next.time);
            }
            const std::size_t merged = order.size();
            // The rest, each track's End of Track, go behind and are cut off.
            for (std::size_t t = 0; t < tracks; ++t)
                for (std::size_t i = cursor[t]; i < starts[t + 1]; ++i)
                    order.push_back(static_cast<uint32>(i));

            // Each cycle of the permutation is walked once; a place done points at itself.
            for (std::size_t first = 0; first < order.size(); ++first)
            {
                if (order[first] == first)
                    continue;
                MidiEvent held = std::move(events[first]);
                std::size_t j = first;
                for (;;)
                {
                    const std::size_t from = order[j];
                    order[j] = static_cast<uint32>(j);
                    if (from == first)
                    {
                        events[j] = std::move(held);
                        break;
                    }
                    events[j] = std::move(events[from]);
                    j = from;
                }
            }
            events.resize(merged);
        }
    }

    bool CMidi::ParseFile(const String& path, MidiSequence& sequence)
    {
        sequence = MidiSequence{};
        std::vector<uint8> bytes;
        if (!ReadWholeFile(path, bytes))
            return false;
        MidiReader reader(bytes);
        char id[4];
        uint32 headerLength = 0;
        if (!reader.read(id, 4) || id[0] != 'M' || id[1] != 'T' || id[2] != 'h' || id[3] != 'd' ||
            !reader.bigEndian32(headerLength) || headerLength != 6)
        {
            Log(LogLevel::Fail, BadHeaderLine);
            return false;
        }
        uint16 format = 0;
        uint16 trackCount = 0;
        uint16 division = 0;
        if (!reader.bigEndian16(format) || !reader.bigEndian16(trackCount) || !reader.bigEndian16(division))
        {
            Log(LogLevel::Fail, BadHeaderLine);
            return false;
        }
        if (division == 0)
        {
            // Every tick would last forever: nothing could be timed.
            Log(LogLevel::Fail, L"MIDI ファイルの分解能が 0 です。");
            return false;
        }

        // First every track is checked and its events counted, so that the list is allocated once.
        const std::size_t firstTrack = reader.position();
        uint64 total = 0;
        for (uint32 t = 0; t < trackCount; ++t)
        {
            uint64 count = 0;
            if (!ReadTrack(reader, nullptr, MaxEvents - total, count))
            {
                Log(LogLevel::Fail, BadTrackLine);
                return false;
            }
            total += count;
        }

        try
        {
            std::vector<MidiEvent> events;
            events.reserve(static_cast<std::size_t>(total));
            std::vector<std::size_t> starts;
            starts.reserve(static_cast<std::size_t>(trackCount) + 1);
            reader.seek(firstTrack);
            for (uint32 t = 0; t < trackCount; ++t)
            {
                starts.push_back(events.size());
                uint64 count = 0;
                ReadTrack(reader, &events, MaxEvents, count);
            }
            starts.push_back(events.size());
            if (format == 0)
                events.resize(trackCount == 0 ? 0 : starts[1]);
            else
                MergeInPlace(events, starts);
            sequence.events = std::move(events);
        }
        catch (const std::bad_alloc&)
        {
            // A failed allocation ends the track being read as failed.
            Log(LogLevel::Fail, BadTrackLine);
            return false;
        }
        sequence.division = division;
        return true;
    }
}
