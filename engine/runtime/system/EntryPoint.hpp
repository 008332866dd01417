#pragma once

#include <atomic>

namespace zarn
{
    // The whole life of the engine on the calling (UI) thread: builds the registry, starts the
    // engine and the main thread that runs Main, serves it, and tears everything down.
    // 0 after Main returned, -1 when the engine could not start.
    // `prepare`, when given, sees the registry once it is built and before anything starts: a host
    // program can put its own component into a slot there (the old one is its to delete).
    struct ZarnetEngine;
    using RegistryPreparer = void (*)(ZarnetEngine& engine);
    int RunEngine(RegistryPreparer prepare = nullptr);

    // Whether the thread behind `thread` (a thread handle) may still be running Main: its exit
    // code says so, or else a wait on it. A handle that answers neither (logged once) counts as
    // running until `mainReturned` is set.
    bool MainThreadMayRun(void* thread, const std::atomic<bool>& mainReturned);
}
