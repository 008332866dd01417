#pragma once

namespace zarn
{
    // The whole life of the engine on the calling (UI) thread: builds the registry, starts the
    // engine and the main thread that runs Main, serves it, and tears everything down.
    // 0 after Main returned, -1 when the engine could not start.
    int RunEngine();
}
