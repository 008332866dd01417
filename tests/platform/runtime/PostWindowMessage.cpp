// Test helper: waits for a program's top-level window by its title and posts it what a user's
// action posts.
//   zarnet_post_message.exe <title> <program file name> close|escape|quit
// Only windows of a process whose executable has that file name count (other programs on the
// display may show windows of the same title). close: WM_SYSCOMMAND SC_CLOSE, what the caption's
// close button sends; escape: WM_KEYDOWN Escape; quit: WM_QUIT, as a program posts it to end
// another. Exit code 0 when posted, 1 when the window did not appear within 30 s, 2 on bad
// arguments.
#include <windows.h>

#include <string>

namespace
{
    struct Search
    {
        std::wstring title;
        std::wstring program; // lower case
        HWND found = nullptr;
    };

    std::wstring Lower(std::wstring text)
    {
        for (wchar_t& c : text)
            c = static_cast<wchar_t>(towlower(c));
        return text;
    }

    bool OwnedBy(HWND window, const std::wstring& program)
    {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
        if (!process)
            return false;
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        const bool named = QueryFullProcessImageNameW(process, 0, path, &size) != 0;
        CloseHandle(process);
        const std::wstring image = Lower(path);
        return named && image.size() >= program.size() + 1
               && image.compare(image.size() - program.size(), program.size(), program) == 0
               && (image[image.size() - program.size() - 1] == L'\\' || image[image.size() - program.size() - 1] == L'/');
    }

    BOOL CALLBACK Visit(HWND window, LPARAM context)
    {
        auto* search = reinterpret_cast<Search*>(context);
        wchar_t title[256] = {};
        GetWindowTextW(window, title, 256);
        if (search->title == title && IsWindowVisible(window) && OwnedBy(window, search->program))
        {
            search->found = window;
            return FALSE;
        }
        return TRUE;
    }
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    const std::wstring action = argv[3];
    if (action != L"close" && action != L"escape" && action != L"quit")
        return 2;
    Search search{ argv[1], Lower(argv[2]) };
    for (int attempt = 0; attempt < 300 && !search.found; ++attempt)
    {
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            Sleep(100);
    }
    if (!search.found)
        return 1;
    Sleep(300); // let the program's first frames pass
    BOOL posted = FALSE;
    if (action == L"close")
        posted = PostMessageW(search.found, WM_SYSCOMMAND, SC_CLOSE, 0);
    else if (action == L"escape")
        posted = PostMessageW(search.found, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    else
        posted = PostMessageW(search.found, WM_QUIT, 0, 0);
    return posted ? 0 : 1;
}
