#pragma once
// The BMP, TGA, PPM, DDS and TIFF files made by make-raster-fixtures.py (FILE 31200) and
// their expected pixels.

#include "engine/foundation/FileArchive.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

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
        return ArchiveMemberBytes(RasterFixtures(), name);
    }

    // The pixels stored beside a member.
    inline Image RasterExpected(const String& name)
    {
        return ArchiveExpectedPixels(RasterFixtures(), name);
    }
}
