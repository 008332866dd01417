// GIF files: the engine's walk of the blocks before GDI+ sees a file (GDI+ itself, which decodes
// the pixels, is Windows-only). A walk that accepts must give counts the file can hold.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/String.hpp"
#include "engine/graphics/image/GIFStructure.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    zarn::gifIO::HasSignature(data, size);
    zarn::gifIO::Structure structure{};
    zarn::String problem;
    if (zarn::gifIO::WalkStructure(data, size, structure, problem))
    {
        if (!problem.empty())
        {
            zarn::fuzz::Fault("an accepted GIF with a problem");
        }
        if (structure.frames == 0 || structure.frames > zarn::gifIO::MaxFrames ||
            structure.frameRects.size() != structure.frames || structure.extensions > zarn::gifIO::MaxExtensions ||
            structure.extensionSubBlocks > zarn::gifIO::MaxExtensionSubBlocks ||
            structure.framePixels > zarn::gifIO::MaxFramePixels || structure.screenWidth < 1 ||
            structure.screenWidth > 8192 || structure.screenHeight < 1 || structure.screenHeight > 8192)
        {
            zarn::fuzz::Fault("an accepted GIF past the walk's limits");
        }
        for (const zarn::gifIO::FrameRect& rect : structure.frameRects)
        {
            if (rect.width < 1 || rect.width > 8192 || rect.height < 1 || rect.height > 8192)
            {
                zarn::fuzz::Fault("an accepted GIF frame outside 1..8192");
            }
        }
    }
    else if (problem.empty())
    {
        zarn::fuzz::Fault("a refused GIF without a reason");
    }
    return 0;
}
