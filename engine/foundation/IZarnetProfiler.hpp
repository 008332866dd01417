#pragma once
// The profiler component (registry slot 23): frames per second, draw calls per
// frame by renderer, and the per-frame asset counts behind the asset-churn guard.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    // Draw calls of one frame: deferred 3D, forward 3D, 2D, full-screen passes.
    using DrawCallCounts = int32[4];

    class IZarnetProfiler
    {
    public:
        virtual ~IZarnetProfiler() = default;

        // Registers "Profiler.bWarning".
        virtual void init() = 0;

        // Counts one frame into the current one-second window.
        virtual void updateFPS() = 0;

        // The current frame's draw calls become the last frame's; the counters restart.
        virtual void endFrame() = 0;

        // Frames counted in the last completed one-second window.
        virtual int32 fps() const = 0;

        // One asset created, one released, in the current frame.
        virtual void reportAssetCreation() = 0;
        virtual void reportAssetRelease() = 0;

        // False after the churn warning (the application must end); otherwise starts the
        // next frame's asset counts.
        virtual bool checkAssetChurn() = 0;

        // Draw calls of the last finished frame.
        virtual const DrawCallCounts& drawCallStats() const = 0;

        // Each adds n to its renderer's counter of the current frame and returns n.
        virtual int32 addDeferredDrawCalls(int32 n) = 0;
        virtual int32 addForwardDrawCalls(int32 n) = 0;
        virtual int32 add2DDrawCalls(int32 n) = 0;
        virtual int32 addFullScreenDrawCalls(int32 n) = 0;
    };
}
