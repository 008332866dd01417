#pragma once
#include "engine/foundation/Types.hpp"

namespace zarn::System
{
    // Ends the frame: overlays, flush, present, exit check and the devices' turn.
    // False once the application must end; every later call is false too.
    bool Update();

    // Keeps the last frame on screen until a key goes down; false when the application must end.
    bool WaitKey();

    // Sleeps the calling thread; a negative time sleeps 0 ms.
    void Sleep(int32 milliseconds);

    // Makes the next Update return false, whatever events are enabled.
    void Exit();

    // Chooses which ExitEvent bits end the application.
    void SetExitEvent(uint32 mask);

    // The whole exit-event word as the last Update saw it.
    uint32 PreviousEvents();

    // Completed frames since start-up or the last reset.
    int32 FrameCount();
    void ResetFrameCount();
}
