#pragma once
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // Answers a message box in place of the user: the button id the box would have returned.
    using MessageBoxResponder = int32 (*)(const String& text, const String& caption, uint32 style);

    // Whether the environment variable ZARNET_AUTO_ANSWER_DIALOGS is "1": nobody is there to
    // answer boxes and dialogs (the test harness sets it).
    bool AutoAnswerRequested();

    // Installs a responder (null removes it). Test programs install one so no box ever waits.
    void SetMessageBoxResponder(MessageBoxResponder responder);

    // The box's default button, as a user pressing Enter would answer it.
    int32 DefaultMessageBoxAnswer(const String& text, const String& caption, uint32 style);

    // MessageBoxW owned by `owner` (an HWND or null). With a responder, or when the environment
    // variable ZARNET_AUTO_ANSWER_DIALOGS is "1" (the test harness sets it), the box is logged
    // and answered without being shown.
    int32 ShowPlatformMessageBox(void* owner, const String& text, const String& caption, uint32 style);
}
