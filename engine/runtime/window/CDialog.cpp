// The common dialogs: requester halves on the main thread, the dialogs on the UI thread.
#include <windows.h>
#include <commdlg.h>
#include <shobjidl.h>

#include "engine/runtime/window/CDialog.hpp"
#include "engine/runtime/system/IZarnetNotifier.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/window/PlatformMessageBox.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace zarn
{
    namespace
    {
        std::atomic<bool> g_answerAutomatically{ false };

        // In place of a dialog nobody could answer: the request is logged and comes back cancelled.
        bool AnsweredAutomatically(const wchar_t* kind, const String& title)
        {
            // The callers reset their result to none before they ask, so returning true is enough
            // to make the request come back cancelled.
            if (!DialogsAnsweredAutomatically())
                return false;
            Log(LogLevel::Info, String(L"Dialog: ") + kind + L" [" + title + L"] -> cancelled");
            return true;
        }

        template <class Interface>
        void Release(Interface*& object)
        {
            // The null test lets failure paths release a pointer that was not filled in.
            if (object)
                object->Release();
            object = nullptr;
        }
    }

    // Example: "Text\n*.txt" becomes Text, NUL, *.txt and gains one NUL, which with the String's
    // terminator makes two. "Text\n*.txt\n" already ends in a NUL after the replacement and gains
    // nothing. An empty filter stays empty, and runFileDialog() passes null for it.
    String FilterList(const String& filter)
    {
        String list = filter.replaced(L'\n', L'\0');
        if (!list.empty() && list.back() != L'\0')
            list.push_back(L'\0'); // the terminator then closes the list
        return list;
    }

    bool DialogsAnsweredAutomatically()
    {
        // Either source is enough, so switching the flag off does not override the environment's
        // request.
        return g_answerAutomatically.load() || AutoAnswerRequested();
    }

    void SetDialogsAnsweredAutomatically(bool on) { g_answerAutomatically.store(on); }

    bool CDialog::init()
    {
        // Read once and kept as the owner of the file, colour and font dialogs, so the window must
        // have its handle before this runs; a null handle makes init() fail.
        m_window = GetWindow()->getHandle();
        return m_window != nullptr;
    }

    // The shared body of open and save. The structure borrows the characters of the member
    // strings, so the requester must leave them alone until the dialog has closed; it waits in
    // AwaitUIThread() meanwhile.
    Optional<String> CDialog::runFileDialog(bool save)
    {
        const String& filter = save ? m_saveFilter : m_openFilter;
        // Zeroed because the dialog reads this buffer for an initial file name. A choice that does
        // not fit in MAX_PATH characters, terminator included, makes the call fail and gives none.
        wchar_t file[MAX_PATH] = {};
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof(dialog);
        dialog.hwndOwner = m_window;
        dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
        dialog.lpstrFile = file;
        dialog.nMaxFile = MAX_PATH;
        dialog.lpstrInitialDir = m_defaultPath.empty() ? nullptr : m_defaultPath.c_str();
        dialog.lpstrTitle = save ? m_saveTitle.c_str() : m_openTitle.c_str();
        dialog.Flags = OFN_EXPLORER | OFN_NONETWORKBUTTON | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
        if (save)
        {
            dialog.Flags |= OFN_OVERWRITEPROMPT;
            dialog.lpstrDefExt = L"";
        }
        // FALSE stands for a cancel as well as an error; the two are not told apart.
        const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
        if (!chosen)
            return none;
        return FileSystem::FullPath(String(file));
    }

    void CDialog::runOpenFile()
    {
        // Cleared before anything else, so a cancelled request cannot return the file chosen last
        // time.
        m_openResult = none;
        if (AnsweredAutomatically(L"open file", m_openTitle))
            return;
        m_openResult = runFileDialog(false);
    }

    Optional<String> CDialog::getOpen(const String& title, const String& filter, const String& defaultPath)
    {
        // The inputs must be stored before the request is posted, because runOpenFile() reads them
        // on the UI thread. m_defaultPath is shared with getSave() and getFolder(), so each of
        // these calls overwrites it.
        m_openTitle = title;
        m_openFilter = FilterList(filter);
        m_defaultPath = defaultPath;
        AwaitUIThread(NotifierRequest::OpenFile);
        return m_openResult;
    }

    void CDialog::runSaveFile()
    {
        m_saveResult = none;
        if (AnsweredAutomatically(L"save file", m_saveTitle))
            return;
        m_saveResult = runFileDialog(true);
    }

    Optional<String> CDialog::getSave(const String& title, const String& filter, const String& defaultPath)
    {
        m_saveTitle = title;
        m_saveFilter = FilterList(filter);
        m_defaultPath = defaultPath;
        AwaitUIThread(NotifierRequest::SaveFile);
        return m_saveResult;
    }

    void CDialog::runChooseColor()
    {
        m_colorResult = none;
        if (AnsweredAutomatically(L"colour", String()))
            return;
        // ChooseColorW wants 16 COLORREF values, a different type from the uint32 members, so the
        // colours are copied in and out.
        COLORREF custom[16];
        std::copy(std::begin(m_customColors), std::end(m_customColors), custom);
        CHOOSECOLORW dialog{};
        dialog.lStructSize = sizeof(dialog);
        dialog.hwndOwner = m_window;
        dialog.rgbResult = m_initialColor;
        dialog.lpCustColors = custom;
        const BOOL chosen = ChooseColorW(&dialog);
        // The dialog edits the custom colours; they persist to the next call, chosen or not.
        std::copy(std::begin(custom), std::end(custom), m_customColors);
        if (!chosen)
            return;
        const COLORREF colour = dialog.rgbResult;
        // A COLORREF holds red in its lowest byte, then green, then blue, and no alpha: 0x00FF8040
        // gives Color(64, 128, 255, 255).
        m_colorResult = Color(GetRValue(colour), GetGValue(colour), GetBValue(colour), 255);
    }

    Optional<Color> CDialog::getColor()
    {
        AwaitUIThread(NotifierRequest::ChooseColor);
        return m_colorResult;
    }

    void CDialog::runSelectFolder()
    {
        m_folderResult = none;
        if (AnsweredAutomatically(L"folder", m_defaultPath))
            return;
        // COM must be initialised on this thread; if it is not, creation fails and the request
        // ends as none.
        IFileDialog* dialog = nullptr;
        if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                    reinterpret_cast<void**>(&dialog))))
            return;
        FILEOPENDIALOGOPTIONS options = 0;
        // The flag is added to the options already set, so the defaults survive. If either call
        // fails the dialog is not shown, since it would then pick files.
        if (SUCCEEDED(dialog->GetOptions(&options)) && SUCCEEDED(dialog->SetOptions(options | FOS_PICKFOLDERS)))
        {
            IShellItem* start = nullptr;
            if (!m_defaultPath.empty()
                && SUCCEEDED(SHCreateItemFromParsingName(m_defaultPath.c_str(), nullptr, IID_IShellItem,
                                                         reinterpret_cast<void**>(&start))))
                dialog->SetFolder(start); // an invalid folder is simply not set
            Release(start);

            IShellItem* chosen = nullptr;
            // Show() returns a failure code when the user cancels, so GetResult() is asked only
            // after a real choice.
            if (SUCCEEDED(dialog->Show(nullptr)) && SUCCEEDED(dialog->GetResult(&chosen)))
            {
                PWSTR path = nullptr;
                // An item without a file-system path, such as a virtual folder, fails here and
                // leaves the result none.
                if (SUCCEEDED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path)
                {
                    m_folderResult = FileSystem::FullPath(String(path));
                    CoTaskMemFree(path);
                }
            }
            Release(chosen);
        }
        Release(dialog);
    }

    Optional<String> CDialog::getFolder(const String& defaultPath)
    {
        // The shell's path parser expects backslashes: "C:/game/data" has to reach it as
        // "C:\game\data".
        m_defaultPath = FileSystem::FullPath(defaultPath).replaced(L'/', L'\\');
        AwaitUIThread(NotifierRequest::SelectFolder);
        return m_folderResult;
    }

    void CDialog::runChooseFont()
    {
        m_fontResult = none;
        if (AnsweredAutomatically(L"font", String()))
            return;
        LOGFONTW font{};
        // A negative height is a character height in pixels: -16 is 12 points at 96 DPI.
        // ChooseFontW starts from this structure and writes the user's choice back into it.
        font.lfHeight = -16;
        font.lfCharSet = SHIFTJIS_CHARSET;
        wcscpy_s(font.lfFaceName, L"メイリオ");
        CHOOSEFONTW dialog{};
        dialog.lStructSize = sizeof(dialog);
        dialog.hwndOwner = m_window;
        dialog.lpLogFont = &font;
        dialog.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOVERTFONTS;
        dialog.nFontType = SCREEN_FONTTYPE;
        if (!ChooseFontW(&dialog))
            return;
        FontSelection selection;
        selection.name = String(font.lfFaceName);
        // iPointSize is in tenths of a point and the division drops the fraction: 105 gives 10.
        selection.size = dialog.iPointSize / 10;
        // Bit 0 is bold and bit 1 italic: weight 700 with italic gives 3, weight 600 upright gives
        // 0.
        selection.style = (font.lfWeight >= FW_BOLD ? 1 : 0) | (font.lfItalic ? 2 : 0);
        m_fontResult = selection;
    }

    Optional<FontSelection> CDialog::getFont()
    {
        AwaitUIThread(NotifierRequest::ChooseFont);
        return m_fontResult;
    }
}
