// The program's Windows entry point: the UI thread builds the engine, starts the main thread that
// runs the game, serves it until it ends, and tears everything down.
#include <windows.h>
#include <process.h>
#undef GetCommandLine

#include "engine/runtime/system/EntryPoint.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "engine/runtime/system/IZarnetNotifier.hpp"
#include "engine/runtime/window/IZarnetSplash.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/system/IZarnetSystem.hpp"
#include "engine/runtime/system/IZarnetCommandLine.hpp"
#include "engine/runtime/window/PlatformMessageBox.hpp"
#include "engine/foundation/IZarnetLogger.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/foundation/Log.hpp"

#include <atomic>
#include <clocale>

namespace zarn
{
    void Main();

    namespace
    {
        const wchar_t InitErrorCaption[] = L"Zarnet 初期化エラー";
        const wchar_t Separator[] = L"<hr width=\"76%\">";

        // Set by the main thread once Main has returned: the answer when its handle gives none.
        std::atomic<bool> g_mainReturned{ false };

        unsigned __stdcall RunMainThread(void*)
        {
            LogByIndex(LogLevel::Info, 2);
            LogRaw(Separator);
            Main();
            g_mainReturned.store(true);
            return 0;
        }

        // Started with exactly one argument naming something that exists (a file dropped on the
        // program), the program works from its own folder.
        void ChooseCurrentDirectory()
        {
            const auto& args = GetCommandLine()->args();
            if (args.size() == 2 && FileSystem::Exists(args[1]))
                SetCurrentDirectoryW(FileSystem::ParentPath(FileSystem::ModulePath()).c_str());
        }

        void ReportFailedStart()
        {
            HWND window = GetWindow()->getHandle();
            if (window)
                SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
            GetSplash()->close(true);
            Log(LogLevel::Error, L"エンジンの初期化に失敗したため、アプリケーションを終了します。");
            Sleep(50);
            ShowPlatformMessageBox(GetWindow()->getHandle(),
                                   L"エンジンの初期化に失敗しました。詳細は生成されたログファイルを確認してください。",
                                   InitErrorCaption, MB_OK);
        }

        // Handles up to `limit` waiting window messages; false when WM_QUIT was among them.
        bool PumpMessages(int limit)
        {
            MSG message;
            for (int i = 0; i < limit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i)
            {
                if (message.message == WM_QUIT)
                    return false;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            return true;
        }

        // While the main thread runs, the UI thread serves its requests and the window.
        void RunUILoop(HANDLE mainThread)
        {
            for (;;)
            {
                ServeUIThreadRequest();
                if (!MainThreadMayRun(mainThread, g_mainReturned))
                    return;
                if (!PumpMessages(100))
                    break;
                Sleep(1);
            }
            // WM_QUIT while the game still runs: ask it to end, and keep serving it until it has,
            // since it may be waiting for an answer from this thread.
            GetSystem()->exit();
            while (MainThreadMayRun(mainThread, g_mainReturned))
            {
                ServeUIThreadRequest();
                PumpMessages(100);
                Sleep(1);
            }
        }

        void WaitForWindowMessagesToEnd()
        {
            GetSystem()->closeWindow();
            Log(LogLevel::Info, L"ウィンドウメッセージの終了を待機中です。");
            for (int round = 0; round < 16; ++round)
            {
                MSG message;
                if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                {
                    if (message.message == WM_QUIT)
                        break;
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
                Log(LogLevel::Info, L".");
            }
            Log(LogLevel::Info, L"ウィンドウ表示を終了しました。");
        }
    }

    int RunEngine(RegistryPreparer prepare)
    {
        // Before the first library is loaded: none from the current directory or PATH.
        RestrictLibrarySearch();

        // Text in the C runtime follows the Japanese locale; numbers keep "." and no grouping.
        std::setlocale(LC_ALL, "japanese");
        std::setlocale(LC_NUMERIC, "C");

        ZarnetEngine engine;
        if (prepare)
            prepare(engine);
        ChooseCurrentDirectory();

        if (!GetLogger()->init())
        {
            // Nothing can be logged: the box is all the player learns.
            ShowPlatformMessageBox(nullptr, L"エンジンの初期化に失敗したため、アプリケーションを終了します。",
                                   InitErrorCaption, MB_OK);
            return -1;
        }

        if (!GetSystem()->init())
        {
            ReportFailedStart();
            return -1;
        }

        const uintptr_t thread = _beginthreadex(nullptr, 0, RunMainThread, nullptr, 0, nullptr);
        if (!thread)
        {
            GetSplash()->close(true);
            const wchar_t text[] = L"メインスレッドの作成に失敗したため、アプリケーションを終了します。";
            Log(LogLevel::Error, text);
            ShowPlatformMessageBox(nullptr, text, InitErrorCaption, MB_OK);
            return -1;
        }
        HANDLE mainThread = reinterpret_cast<HANDLE>(thread);

        RunUILoop(mainThread);
        LogRaw(Separator);
        LogByIndex(LogLevel::Info, 3);
        WaitForWindowMessagesToEnd();
        CloseHandle(mainThread);
        return 0;
    }
}
