#pragma once
// The paste behind Image::pasteInto with its three row loops, chosen by the
// CPU-feature component's SSE level: below 30 integer arithmetic (truncating),
// 30-40 and 41 and above single precision (rounding to nearest, ties to even).

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"

namespace zarn
{
    class Image;

    namespace imageImpl
    {
        // The CPU-feature component's current SSE level; 20 (the floor) without a registry.
        int32 CurrentSSELevel();

        // Copies src into dst at pos, clipped, tinted, with the row loop of sseLevel.
        void PasteInto(const Image& src, Image& dst, const Point& pos, const Color& tint, int32 sseLevel);
    }
}
