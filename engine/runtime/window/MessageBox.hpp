#pragma once
// The message-box facade. windows.h defines a MessageBox macro: a file that includes both
// includes windows.h first and #undefs MessageBox.

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // The buttons of a box.
    enum class MessageBoxStyle : int32
    {
        OK = 0,
        OkCancel = 1,
        YesNo = 2,
        YesNoCancel = 3,
        RetryCancel = 4,
        CancelTryContinue = 5,
    };

    // What the user chose; Cancel also for a box closed otherwise or one that failed.
    enum class MessageBoxSelection : int32
    {
        OK = 0,
        Cancel = 1,
        Yes = 2,
        No = 3,
        Continue = 4,
        Retry = 5,
    };

    namespace MessageBox
    {
        // A system-modal box; defaultButton 0 to 3 (clamped) picks the first to fourth button.
        // Main thread: blocks until the box is answered.
        MessageBoxSelection ShowWithTitle(const String& caption, const String& text,
                                          MessageBoxStyle style = MessageBoxStyle::OK, int32 defaultButton = 0);

        // ShowWithTitle with the window's title as caption.
        MessageBoxSelection Show(const String& text, MessageBoxStyle style = MessageBoxStyle::OK,
                                 int32 defaultButton = 0);

        // The platform's box type bits for a style and default button (MB_SYSTEMMODAL included).
        uint32 StyleBits(MessageBoxStyle style, int32 defaultButton);

        // The selection a platform button id stands for.
        MessageBoxSelection SelectionOf(int32 buttonId);
    }
}
