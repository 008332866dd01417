#pragma once
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // Bits of the exit-event word: what the user did that may end the application.
    namespace ExitEvent
    {
        constexpr uint32 CloseButton = 0x01;
        constexpr uint32 EscapeKey = 0x02;
        constexpr uint32 LeftClick = 0x04;
        constexpr uint32 RightClick = 0x08;
        constexpr uint32 Unfocus = 0x10;
        constexpr uint32 AnyKey = 0x20;
        // Internal: System::Exit was called.
        constexpr uint32 ExitCalled = 0x10000000;
        // The events that end the application unless the game chooses others.
        constexpr uint32 Default = CloseButton | EscapeKey;
    }

    // The engine's conductor: start-up order on the UI thread, the per-frame update on the main thread,
    // and the exit-event word the window procedure reports into.
    class IZarnetSystem
    {
    public:
        virtual ~IZarnetSystem() = default;
        virtual bool init() = 0;
        virtual void exit() = 0;
        virtual bool update(bool keepFrame) = 0;
        virtual void reportEvent(uint32 bits) = 0;
        virtual void setExitEvent(uint32 mask) = 0;
        virtual uint32 previousEvents() = 0;
        virtual void closeWindow() = 0;
        virtual int32 frameCount() = 0;
        virtual void resetFrameCount() = 0;
    };
}
