#pragma once
// Shared pieces of the audio tests: little-endian byte building, test tones
// and their measured frequency, a plain Ogg page walker with the page
// checksum (so that tests can damage or patch pages the way a broken file
// would be), and a registry with a chosen time-stretch component.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/CSoundTouch.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

namespace zarn::test
{
    constexpr double Pi = 3.14159265358979323846;

    inline void PutLE(Bytes& out, uint64 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
        {
            out.push_back(static_cast<uint8>(value >> (8 * i)));
        }
    }

    inline void PutText(Bytes& out, const char* text)
    {
        out.insert(out.end(), text, text + std::strlen(text));
    }

    inline uint64 GetLE(const Bytes& in, size_t at, int bytes)
    {
        uint64 value = 0;
        for (int i = 0; i < bytes; ++i)
        {
            value |= static_cast<uint64>(in[at + i]) << (8 * i);
        }
        return value;
    }

    // A stereo tone: amplitude × sin(2π f t) on the left, the same scaled by rightScale on the right.
    inline Wave Tone(double frequency, double seconds, uint32 rate, double amplitude = 0.5, double rightScale = 1.0)
    {
        const uint32 frames = static_cast<uint32>(seconds * rate);
        Wave wave(frames, rate);
        for (uint32 i = 0; i < frames; ++i)
        {
            const double v = amplitude * std::sin(2.0 * Pi * frequency * i / rate);
            wave[i] = WaveSample(Wave::SampleFromFloat(v), Wave::SampleFromFloat(v * rightScale));
        }
        return wave;
    }

    // Energy at frequency f of a windowed block (Goertzel).
    inline double PowerAt(const std::vector<double>& x, double f, uint32 rate)
    {
        const double coefficient = 2.0 * std::cos(2.0 * Pi * f / rate);
        double s1 = 0.0, s2 = 0.0;
        for (const double v : x)
        {
            const double s0 = v + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }

    // The frequency with the most energy in the left channel of the middle half second of
    // the wave (Hann window): a 5 Hz scan from low to high, then 0.5 Hz steps around the peak.
    inline double DominantFrequency(const Wave& wave, double low = 50.0, double high = 4000.0)
    {
        const uint32 length = std::min<uint32>(wave.size(), wave.samplingRate() / 2);
        const uint32 first = (wave.size() - length) / 2;
        std::vector<double> x(length);
        for (uint32 i = 0; i < length; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * Pi * i / length);
            x[i] = wave[first + i].left * hann;
        }
        const auto peak = [&](double from, double to, double step) {
            double best = from, bestPower = -1.0;
            for (double f = from; f <= to; f += step)
            {
                const double power = PowerAt(x, f, wave.samplingRate());
                if (power > bestPower)
                {
                    bestPower = power;
                    best = f;
                }
            }
            return best;
        };
        const double coarse = peak(low, high, 5.0);
        return peak(coarse - 5.0, coarse + 5.0, 0.5);
    }

    // count frames of the wave from first, at its rate.
    inline Wave Slice(const Wave& wave, uint32 first, uint32 count)
    {
        Wave part(count, wave.samplingRate());
        for (uint32 i = 0; i < count; ++i)
        {
            part[i] = wave[first + i];
        }
        return part;
    }

    // Root mean square of the left channel, full scale 1.0.
    inline double Rms(const Wave& wave, uint32 first = 0, uint32 count = 0xFFFFFFFFu)
    {
        const uint32 end = std::min<uint64>(wave.size(), static_cast<uint64>(first) + count);
        double sum = 0.0;
        for (uint32 i = first; i < end; ++i)
        {
            sum += (wave[i].left / 32768.0) * (wave[i].left / 32768.0);
        }
        return end > first ? std::sqrt(sum / (end - first)) : 0.0;
    }

    inline Bytes WrittenBytes(MemoryWriter& writer)
    {
        ByteArray bytes = writer.retrieve();
        return Bytes(bytes.data(), bytes.data() + bytes.size());
    }

    inline ByteArray Reader(const Bytes& bytes)
    {
        return ByteArray(Bytes(bytes));
    }

    // One page of an Ogg stream as stored.
    struct OggPage
    {
        size_t offset = 0;
        size_t headerSize = 0;
        size_t bodySize = 0;
        uint8 flags = 0;
        int64 granule = 0;
        uint32 serial = 0;
        uint32 sequence = 0;
        uint32 segments = 0;
        // Lacing values below 255: the packets that end on this page.
        uint32 packetsEnded = 0;
        // The sizes of the packets that begin and end on this page (continued ones excluded).
        std::vector<size_t> wholePackets;

        bool endsStream() const { return (flags & 4) != 0; }
    };

    // The pages of a stream; stops at the first place that is not a complete page.
    inline std::vector<OggPage> OggPages(const Bytes& bytes)
    {
        std::vector<OggPage> pages;
        size_t at = 0;
        while (at + 27 <= bytes.size() && std::memcmp(bytes.data() + at, "OggS", 4) == 0)
        {
            OggPage page;
            page.offset = at;
            page.flags = bytes[at + 5];
            page.granule = static_cast<int64>(GetLE(bytes, at + 6, 8));
            page.serial = static_cast<uint32>(GetLE(bytes, at + 14, 4));
            page.sequence = static_cast<uint32>(GetLE(bytes, at + 18, 4));
            page.segments = bytes[at + 26];
            page.headerSize = 27 + page.segments;
            if (at + page.headerSize > bytes.size())
            {
                break;
            }
            size_t packet = 0;
            bool continued = (page.flags & 1) != 0;
            for (uint32 i = 0; i < page.segments; ++i)
            {
                const uint8 lacing = bytes[at + 27 + i];
                page.bodySize += lacing;
                packet += lacing;
                if (lacing < 255)
                {
                    ++page.packetsEnded;
                    if (!continued)
                    {
                        page.wholePackets.push_back(packet);
                    }
                    continued = false;
                    packet = 0;
                }
            }
            if (at + page.headerSize + page.bodySize > bytes.size())
            {
                break;
            }
            pages.push_back(page);
            at += page.headerSize + page.bodySize;
        }
        return pages;
    }

    // Recomputes the checksum of the page at offset (CRC-32, polynomial 0x04C11DB7, unreflected).
    inline void FixOggChecksum(Bytes& bytes, const OggPage& page)
    {
        for (int i = 0; i < 4; ++i)
        {
            bytes[page.offset + 22 + i] = 0;
        }
        uint32 crc = 0;
        for (size_t i = 0; i < page.headerSize + page.bodySize; ++i)
        {
            crc ^= static_cast<uint32>(bytes[page.offset + i]) << 24;
            for (int bit = 0; bit < 8; ++bit)
            {
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            }
        }
        for (int i = 0; i < 4; ++i)
        {
            bytes[page.offset + 22 + i] = static_cast<uint8>(crc >> (8 * i));
        }
    }

    // A component registry whose time-stretch slot holds a component of the test's choice
    // while it lives (the registry's own one is put back before the registry goes).
    class RegistryWithSoundTouch
    {
    public:
        // Empty path: the library from the executable's folder.
        explicit RegistryWithSoundTouch(const String& libraryPath = String())
            : m_engine(std::make_unique<ZarnetEngine>()),
              m_component(libraryPath.empty() ? std::make_unique<CSoundTouch>() : std::make_unique<CSoundTouch>(libraryPath))
        {
            m_original = m_engine->soundTouch;
            m_engine->soundTouch = m_component.get();
        }

        ~RegistryWithSoundTouch()
        {
            m_engine->soundTouch = m_original;
            m_engine.reset();
        }

        RegistryWithSoundTouch(const RegistryWithSoundTouch&) = delete;
        RegistryWithSoundTouch& operator=(const RegistryWithSoundTouch&) = delete;

        CSoundTouch& component() { return *m_component; }

    private:
        std::unique_ptr<ZarnetEngine> m_engine;
        std::unique_ptr<CSoundTouch> m_component;
        IZarnetSoundTouch* m_original = nullptr;
    };

    // A place where no library is.
    inline const wchar_t* const MissingLibrary = L"C:/zarnet-missing/SoundTouch.dll";
}
