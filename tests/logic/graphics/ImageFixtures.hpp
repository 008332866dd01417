#pragma once
// Shared pieces of the image tests: the embedded fixtures (made by
// make-image-fixtures.py), test pictures and pixel comparisons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/graphics/image/Image.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

namespace zarn
{
    inline void PrintTo(const Color& c, std::ostream* os)
    {
        *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
    }
}

namespace zarn::test
{
    // The fixture archive (FILE 30200), the plain PNG (FILE 30201) and the list of the game's
    // pictures as PIL decodes them (FILE 30202).
    inline const wchar_t* const ImageArchiveResource = L"/30200";
    inline const wchar_t* const PlainPNGResource = L"/30201";
    inline const wchar_t* const GamePicturesResource = L"/30202";

    inline const FileArchive& ImageFixtures()
    {
        static const FileArchive archive(ImageArchiveResource);
        return archive;
    }

    inline ArchivedFileReader FixtureMember(const String& name)
    {
        return ImageFixtures().load(name);
    }

    // All bytes of a member of a fixture archive; empty when there is none.
    inline Bytes ArchiveMemberBytes(const FileArchive& archive, const String& name)
    {
        ArchivedFileReader reader = archive.load(name);
        Bytes bytes(static_cast<std::size_t>(reader.isOpened() ? reader.size() : 0));
        if (!bytes.empty())
        {
            reader.read(bytes.data(), 0, reader.size());
        }
        return bytes;
    }

    // The pixels stored beside a member of a fixture archive ("<name>.rgba": width, height,
    // RGBA bytes); empty when they are missing or do not fit.
    inline Image ArchiveExpectedPixels(const FileArchive& archive, const String& name)
    {
        const Bytes bytes = ArchiveMemberBytes(archive, name + L".rgba");
        if (bytes.size() < 8)
        {
            return {};
        }
        uint32 size[2];
        std::memcpy(size, bytes.data(), 8);
        Image image(static_cast<int32>(size[0]), static_cast<int32>(size[1]));
        if (bytes.size() != 8 + image.num_pixels() * 4)
        {
            return {};
        }
        std::memcpy(static_cast<void*>(image.data()), bytes.data() + 8, image.num_pixels() * 4);
        return image;
    }

    // All bytes of a fixture member.
    inline Bytes FixtureBytes(const String& name)
    {
        return ArchiveMemberBytes(ImageFixtures(), name);
    }

    // The expected pixels stored beside a fixture.
    inline Image ExpectedPixels(const String& name)
    {
        return ArchiveExpectedPixels(ImageFixtures(), name);
    }

    // Opaque, smooth colours (what lossy codecs keep well).
    inline Image GradientImage(int32 width, int32 height)
    {
        Image image(width, height);
        for (int32 y = 0; y < height; ++y)
        {
            for (int32 x = 0; x < width; ++x)
            {
                image.at(x, y) = Color(static_cast<uint8>(40 + x * 170 / std::max(width - 1, 1)),
                                       static_cast<uint8>(30 + y * 190 / std::max(height - 1, 1)),
                                       static_cast<uint8>(128 + 80 * std::sin((x + y) / 9.0)), 255);
            }
        }
        return image;
    }

    // Every channel pseudo-random.
    inline Image NoiseImage(int32 width, int32 height, uint32 seed)
    {
        Image image(width, height);
        uint32 state = seed * 2654435761u + 1;
        for (Color& pixel : image)
        {
            uint8 channels[4];
            for (uint8& channel : channels)
            {
                state = state * 1664525u + 1013904223u;
                channel = static_cast<uint8>(state >> 24);
            }
            pixel = Color(channels[0], channels[1], channels[2], channels[3]);
        }
        return image;
    }

    // The largest difference of any channel, and the mean over all channels; both images must
    // have the same size (else the maximum is 256).
    struct PixelDifference
    {
        int32 maximum = 0;
        double mean = 0.0;
    };

    inline PixelDifference Compare(const Image& a, const Image& b, bool includeAlpha = true)
    {
        PixelDifference difference;
        if (a.size() != b.size() || a.num_pixels() != b.num_pixels())
        {
            difference.maximum = 256;
            return difference;
        }
        const uint8* pa = reinterpret_cast<const uint8*>(a.data());
        const uint8* pb = reinterpret_cast<const uint8*>(b.data());
        uint64 total = 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < a.num_pixels() * 4; ++i)
        {
            if (!includeAlpha && i % 4 == 3)
            {
                continue;
            }
            const int32 d = std::abs(int32(pa[i]) - int32(pb[i]));
            difference.maximum = std::max(difference.maximum, d);
            total += static_cast<uint64>(d);
            ++count;
        }
        difference.mean = count ? static_cast<double>(total) / static_cast<double>(count) : 0.0;
        return difference;
    }

    inline bool SamePixels(const Image& a, const Image& b)
    {
        return a.size() == b.size() && a.pixels() == b.pixels();
    }

    // Whether a fail-level line containing text was logged.
    inline bool LoggedFailure(const LogCapture& log, const wchar_t* text)
    {
        for (const LogCapture::Entry& entry : log.entries)
        {
            if (entry.level <= LogLevel::Fail && entry.text.find(text) != String::npos)
            {
                return true;
            }
        }
        return false;
    }
}
