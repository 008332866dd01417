#pragma once
// A GIF's blocks walked without decoding a pixel: the logical screen, every extension and
// image block up to the trailer, with the sizes and counts a decoder would have to take on.
// The GDI+ component hands a GIF to GDI+ only after this walk passed it.

#include <cstddef>
#include <vector>

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn::gifIO
{
    // The most frames a GIF may hold, and the most extension blocks (comments, control and
    // application blocks) it may carry, before it is refused unread: a decoder spends time on
    // each of them whatever their size.
    inline constexpr uint32 MaxFrames = 2048;
    inline constexpr uint32 MaxExtensions = 2 * MaxFrames + 64;
    // The most data sub-blocks all extensions may hold together (4 MiB of full ones): a
    // decoder keeps each as a block of its own as well.
    inline constexpr uint32 MaxExtensionSubBlocks = 16384;
    // The most pixels its frames may hold together (each frame's own rectangle); a decoder
    // keeps an index per pixel of every frame.
    inline constexpr uint64 MaxFramePixels = uint64(128) << 20;

    // A frame's place on the logical screen.
    struct FrameRect
    {
        uint32 left = 0;
        uint32 top = 0;
        uint32 width = 0;
        uint32 height = 0;
    };

    // What becomes of a frame's place once it was shown, before the next frame is drawn (the
    // disposal method of its graphic control extension; none, 0, 1 and the undefined 4-7 keep it).
    enum class Disposal : uint8
    {
        Keep,
        Background,
        Previous,
    };

    // Where a frame's blocks lie in the bytes.
    struct FrameBlocks
    {
        Disposal disposal = Disposal::Keep;
        // Its graphic control extension, from the introducer to after its terminator; both 0
        // without one.
        std::size_t controlAt = 0;
        std::size_t controlEnd = 0;
        // Its image block, from the separator to after the terminator of its data (the end of
        // the bytes when they end inside it).
        std::size_t imageAt = 0;
        std::size_t imageEnd = 0;
    };

    // What the walk found.
    struct Structure
    {
        uint32 screenWidth = 0;
        uint32 screenHeight = 0;
        uint32 frames = 0;
        uint32 extensions = 0;
        uint32 extensionSubBlocks = 0;
        // The frames' rectangles added up.
        uint64 framePixels = 0;
        // Each frame's place, in order.
        std::vector<FrameRect> frameRects;
        // Each frame's blocks, in order.
        std::vector<FrameBlocks> frameBlocks;
        // Where the logical screen's descriptor and the global colour table end.
        std::size_t screenEnd = 0;
        // Where what the walk took ends: the size of the bytes, or where the frames before a
        // later frame without a colour table end (that frame, endsBeforeFrame, counting from 1,
        // and all after it are not taken; a trailer there makes a GIF of the frames before).
        std::size_t end = 0;
        uint32 endsBeforeFrame = 0;
    };

    // Whether the bytes start with "GIF87a" or "GIF89a".
    bool HasSignature(const uint8* bytes, std::size_t size);

    // Walks the GIF in bytes up to its trailer, or to the end of the bytes after a whole block
    // (what a cut file still holds). False, with the reason in problem, for a missing
    // signature, a logical screen or frame outside 1..8192 per side, a first frame without a
    // colour table (neither its own nor the global one), an unknown block, no frame at all, or
    // more frames, extensions, extension sub-blocks or frame pixels than the limits above. The
    // walk stops before a later frame without a colour table (see Structure::end).
    bool WalkStructure(const uint8* bytes, std::size_t size, Structure& out, String& problem);
}
