// The request channel to the UI thread, and the UI thread's turn at serving it.
#include <windows.h>

#include "engine/runtime/system/CNotifier.hpp"
#include "engine/runtime/window/IZarnetDialog.hpp"
#include "engine/runtime/window/IZarnetMessageBox.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    // The flag is raised last, so a UI thread that sees it also finds the new code. There is a
    // single slot: a second post before the answer would overwrite the first request.
    void CNotifier::post(int32 code)
    {
        m_result.store(0);
        m_code.store(code);
        m_pending.exchange(true);
    }

    int32 CNotifier::pendingRequest()
    {
        return m_pending.load() ? m_code.load() : 0;
    }

    void CNotifier::complete(int32 value)
    {
        m_code.store(0);
        m_result.store(value);
        m_pending.store(false);
    }

    Optional<int32> CNotifier::poll()
    {
        // An empty result means the request is still open. Before any post the flag is down and
        // the answer is the initial 0.
        if (m_pending.load())
            return none;
        return m_result.load();
    }

    // Blocks the caller, checking every 25 ms until complete() has run. The thread that runs
    // ServeUIThreadRequest() must not call this, as it would wait for itself.
    int32 AwaitUIThread(int32 code)
    {
        IZarnetNotifier* notifier = GetNotifier();
        notifier->post(code);
        Optional<int32> answer = notifier->poll();
        while (!answer)
        {
            Sleep(25);
            answer = notifier->poll();
        }
        return *answer;
    }

    void ServeUIThreadRequest()
    {
        IZarnetNotifier* notifier = GetNotifier();
        const int32 code = notifier->pendingRequest();
        switch (code)
        {
        case NotifierRequest::None:
            return;
        case NotifierRequest::MessageBox:
            // Only the message box returns its result through the channel; the dialog requests are
            // answered with 0.
            notifier->complete(GetMessageBox()->showOnUIThread());
            return;
        case NotifierRequest::OpenFile:
            GetDialog()->runOpenFile();
            break;
        case NotifierRequest::SaveFile:
            GetDialog()->runSaveFile();
            break;
        case NotifierRequest::ChooseColor:
            GetDialog()->runChooseColor();
            break;
        case NotifierRequest::SelectFolder:
            GetDialog()->runSelectFolder();
            break;
        case NotifierRequest::ChooseFont:
            GetDialog()->runChooseFont();
            break;
        default:
            // An unknown code still reaches complete() below, otherwise the requester would wait
            // for ever.
            break;
        }
        notifier->complete(0);
    }
}
