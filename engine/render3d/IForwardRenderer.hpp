#pragma once
// The forward 3D renderer (registry slot 46): what the graphics component's frame and the window
// call on it.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IForwardRenderer
    {
    public:
        virtual ~IForwardRenderer() = default;
        virtual bool init() = 0;
        // Nothing was drawn since the last flush or reset.
        virtual bool isEmpty() = 0;
        // Replays the frame's list into the 3D image.
        virtual void flush() = 0;
        virtual void reset() = 0;
        virtual void resize(int32 width, int32 height) = 0;
        // Records a viewport change unless the rectangle is the current one.
        virtual void setViewport(const Rect& viewport) = 0;
    };
}
