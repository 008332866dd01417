#pragma once
// Message boxes for the main thread, shown on the UI thread through the request channel.

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IZarnetMessageBox
    {
    public:
        virtual ~IZarnetMessageBox() = default;
        // UI thread: shows the stored box (no owner) and returns the platform's button id.
        virtual int32 showOnUIThread() = 0;
        // Main thread: stores the box, has the UI thread show it, waits and returns its answer.
        virtual int32 show(const String& caption, const String& text, uint32 style) = 0;
    };
}
