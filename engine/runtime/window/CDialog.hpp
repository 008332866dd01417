#pragma once
#include "engine/runtime/window/IZarnetDialog.hpp"

struct HWND__;

namespace zarn
{
    // The filter list the platform reads: every line feed becomes a NUL and the list always ends
    // in a double NUL (the last one being the String's terminator), even without a final line feed.
    String FilterList(const String& filter);

    // Whether the dialogs are answered "cancelled" without being shown: when the environment asks
    // for automatic answers (ZARNET_AUTO_ANSWER_DIALOGS=1) or a test switched it on.
    bool DialogsAnsweredAutomatically();
    void SetDialogsAnsweredAutomatically(bool on);

    // The requester fields are written by the main thread before it posts a request, the result
    // fields by the UI thread before it completes it: the channel's pending word orders them.
    class CDialog final : public IZarnetDialog
    {
    public:
        bool init() override;
        void runOpenFile() override;
        Optional<String> getOpen(const String& title, const String& filter, const String& defaultPath) override;
        void runSaveFile() override;
        Optional<String> getSave(const String& title, const String& filter, const String& defaultPath) override;
        void runChooseColor() override;
        Optional<Color> getColor() override;
        void runSelectFolder() override;
        Optional<String> getFolder(const String& defaultPath) override;
        void runChooseFont() override;
        Optional<FontSelection> getFont() override;

    private:
        Optional<String> runFileDialog(bool save);

        HWND__* m_window = nullptr;
        Optional<String> m_openResult;
        Optional<String> m_saveResult;
        String m_openTitle;
        String m_openFilter;
        String m_saveTitle;
        String m_saveFilter;
        String m_defaultPath;
        Optional<Color> m_colorResult;
        Optional<String> m_folderResult;
        Optional<FontSelection> m_fontResult;
        uint32 m_initialColor = 0xFFFFFF;
        uint32 m_customColors[16] = { 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF };
    };
}
