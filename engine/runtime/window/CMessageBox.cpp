// Message boxes: the requester half on the main thread, the box itself on the UI thread.
#include <windows.h>
#undef MessageBox

#include "engine/runtime/window/CMessageBox.hpp"
#include "engine/runtime/window/MessageBox.hpp"
#include "engine/runtime/system/IZarnetNotifier.hpp"
#include "engine/runtime/window/PlatformMessageBox.hpp"
#include "engine/runtime/window/Window.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <algorithm>

namespace zarn
{
    int32 CMessageBox::showOnUIThread()
    {
        return ShowPlatformMessageBox(nullptr, m_text, m_caption, m_style);
    }

    int32 CMessageBox::show(const String& caption, const String& text, uint32 style)
    {
        // Stored before the request is posted, because showOnUIThread() reads these fields on the
        // other thread. The number that comes back is treated as a platform button id, which
        // SelectionOf() translates.
        m_caption = caption;
        m_text = text;
        m_style = style;
        return AwaitUIThread(NotifierRequest::MessageBox);
    }

    namespace MessageBox
    {
        uint32 StyleBits(MessageBoxStyle style, int32 defaultButton)
        {
            uint32 buttons = MB_OK;
            switch (style)
            {
            case MessageBoxStyle::OK: buttons = MB_OK; break;
            case MessageBoxStyle::OkCancel: buttons = MB_OKCANCEL; break;
            case MessageBoxStyle::YesNo: buttons = MB_YESNO; break;
            case MessageBoxStyle::YesNoCancel: buttons = MB_YESNOCANCEL; break;
            case MessageBoxStyle::RetryCancel: buttons = MB_RETRYCANCEL; break;
            case MessageBoxStyle::CancelTryContinue: buttons = MB_CANCELTRYCONTINUE; break;
            default: buttons = MB_OK; break;
            }
            // Buttons count from 0, and the shift by 8 turns 0 to 3 into MB_DEFBUTTON1 to
            // MB_DEFBUTTON4. YesNo with button 1 gives 0x1000 | 0x100 | 0x4 = 0x1104. Clamping
            // turns 7 into 3 and -1 into 0, so an odd index cannot spill into the other style
            // bits.
            const uint32 button = static_cast<uint32>(std::clamp(defaultButton, 0, 3));
            return MB_SYSTEMMODAL | (button << 8) | buttons;
        }

        MessageBoxSelection SelectionOf(int32 buttonId)
        {
            switch (buttonId)
            {
            case IDOK: return MessageBoxSelection::OK;
            case IDYES: return MessageBoxSelection::Yes;
            case IDNO: return MessageBoxSelection::No;
            case IDCONTINUE: return MessageBoxSelection::Continue;
            // Two ids for one answer: a RetryCancel box reports IDRETRY, a CancelTryContinue box
            // IDTRYAGAIN.
            case IDRETRY:
            case IDTRYAGAIN: return MessageBoxSelection::Retry;
            // Takes IDCANCEL and any id without a case, including 0, the platform's failure value,
            // so a box that could not be shown counts as Cancel.
            default: return MessageBoxSelection::Cancel;
            }
        }

        MessageBoxSelection ShowWithTitle(const String& caption, const String& text, MessageBoxStyle style,
                                          int32 defaultButton)
        {
            return SelectionOf(GetMessageBox()->show(caption, text, StyleBits(style, defaultButton)));
        }

        MessageBoxSelection Show(const String& text, MessageBoxStyle style, int32 defaultButton)
        {
            // The title is read at each call, so the caption follows later changes to it.
            return ShowWithTitle(Window::GetTitle(), text, style, defaultButton);
        }
    }
}
