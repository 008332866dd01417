#pragma once
// The BMP, TGA, PPM, DDS and TIFF files made by make-raster-fixtures.py (FILE 31200) and
// their expected pixels.

#include <cstring>

#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/graphics/Image.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

namespace zarn::test
{
    inline const FileArchive& RasterFixtures()
    {
        static const FileArchive archive(L"/31200");
        return archive;
    }

    // All bytes of a member; empty when there is none.
    inline Bytes RasterBytes(const String& name)
    {
        ArchivedFileReader reader = RasterFixtures().load(name);
        Bytes bytes(static_cast<std::size_t>(reader.isOpened() ? reader.size() : 0));
        if (!bytes.empty())
        {
            reader.read(bytes.data(), 0, reader.size());
        }
        return bytes;
    }

    // The pixels stored beside a member ("<name>.rgba": width, height, RGBA bytes).
    inline Image RasterExpected(const String& name)
    {
        const Bytes bytes = RasterBytes(name + L".rgba");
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
}
