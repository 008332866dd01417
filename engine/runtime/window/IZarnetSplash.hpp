#pragma once
// The splash picture, shown on a thread of its own while the engine starts.

namespace zarn
{
    class IZarnetSplash
    {
    public:
        // Closes like close().
        virtual ~IZarnetSplash() = default;
        // Starts the splash thread; called at most once per run.
        virtual void show() = 0;
        // Asks the splash thread to end and joins it; harmless when there is none or it ended.
        virtual void close(bool wait) = 0;
    };
}
