// Message boxes through the platform, or answered automatically where nobody is there to answer.
#include <windows.h>

#include "engine/runtime/window/PlatformMessageBox.hpp"
#include "engine/foundation/Log.hpp"

#include <atomic>

namespace zarn
{
    namespace
    {
        // Null when no responder is installed. It is atomic, so it may be replaced while another
        // thread is about to show a box.
        std::atomic<MessageBoxResponder> g_responder{ nullptr };
    }

    bool AutoAnswerRequested()
    {
        // Room for more than one character: a value of "10" gives length 2 and a longer one gives
        // the size it needs, so only exactly "1" passes. An unset variable gives 0.
        wchar_t value[4] = {};
        const DWORD length = GetEnvironmentVariableW(L"ZARNET_AUTO_ANSWER_DIALOGS", value, 4);
        return length == 1 && value[0] == L'1';
    }

    void SetMessageBoxResponder(MessageBoxResponder responder)
    {
        g_responder.store(responder);
    }

    int32 DefaultMessageBoxAnswer(const String&, const String&, uint32 style)
    {
        // The buttons of each box type, left to right.
        static const int32 buttons[][3] = {
            { IDOK, 0, 0 },                          // MB_OK
            { IDOK, IDCANCEL, 0 },                   // MB_OKCANCEL
            { IDABORT, IDRETRY, IDIGNORE },          // MB_ABORTRETRYIGNORE
            { IDYES, IDNO, IDCANCEL },               // MB_YESNOCANCEL
            { IDYES, IDNO, 0 },                      // MB_YESNO
            { IDRETRY, IDCANCEL, 0 },                // MB_RETRYCANCEL
            { IDCANCEL, IDTRYAGAIN, IDCONTINUE },    // MB_CANCELTRYCONTINUE
        };
        // The low bits hold the box type, which is the row of the table, so the rows must stay in
        // the order of the MB_ values.
        const uint32 type = style & MB_TYPEMASK;
        if (type >= 7)
            return IDOK;
        // The default button is kept in bits 8 to 11. MB_YESNO | MB_DEFBUTTON2 is 0x104: row 4,
        // index 1, so IDNO.
        const uint32 index = (style & MB_DEFMASK) >> 8;
        const int32 answer = index < 3 ? buttons[type][index] : 0;
        // An index that names no button of this box falls back to the first one.
        return answer ? answer : buttons[type][0];
    }

    int32 ShowPlatformMessageBox(void* owner, const String& text, const String& caption, uint32 style)
    {
        // Loaded once into a local, so a responder removed meanwhile cannot turn null between the
        // test and the call. An installed one goes before the environment variable.
        MessageBoxResponder responder = g_responder.load();
        if (!responder && AutoAnswerRequested())
            responder = DefaultMessageBoxAnswer;
        if (!responder)
            return MessageBoxW(static_cast<HWND>(owner), text.c_str(), caption.c_str(), style);

        const int32 answer = responder(text, caption, style);
        Log(LogLevel::Info, String(L"MessageBox: [") + caption + L"] " + text + L" -> "
                                + String(std::to_wstring(answer)));
        return answer;
    }
}
