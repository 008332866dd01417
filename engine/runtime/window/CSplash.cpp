// The splash window: a per-pixel-alpha picture in the middle of the screen, faded in on its thread.
#include <windows.h>

#include "engine/runtime/window/CSplash.hpp"
#include "engine/runtime/window/PremultipliedBitmap.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn
{
    namespace
    {
        // Shows a picture in a layered window that one thread makes, fades in and destroys, so the
        // splash keeps answering messages while the rest of the program starts. CSplash::show()
        // starts that thread on RunSplash(), which loads the picture, registers the class, makes
        // the window and its bitmap, then loops until told to stop. The atomic stop flag is what
        // the two threads share while it runs: close() sets it and joins. SplashWindow lives on
        // the splash thread's stack, so leaving RunSplash() by any path after it is made releases
        // the window on the thread that created it.
        const wchar_t SplashClassName[] = L"Zarnet App Splash Window";

        LRESULT CALLBACK SplashProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        {
            return DefWindowProcW(window, message, wParam, lParam);
        }

        // Owned by the splash thread; each part is released only if it was made.
        struct SplashWindow
        {
            String className; // non-empty: the class is registered
            int32 width = 0;
            int32 height = 0;
            HWND window = nullptr;
            HDC windowContext = nullptr;
            HBITMAP bitmap = nullptr;
            HGDIOBJ previousBitmap = nullptr;
            HDC memoryContext = nullptr;
            bool bitmapReady = false;

            // The order matters. A bitmap still selected into a DC cannot be deleted, so the old
            // one goes back first; the window's DC is released while the window exists; and a
            // class cannot be unregistered while a window of it is left.
            ~SplashWindow()
            {
                if (memoryContext && previousBitmap)
                    SelectObject(memoryContext, previousBitmap);
                if (bitmap)
                    DeleteObject(bitmap);
                if (memoryContext)
                    DeleteDC(memoryContext);
                if (windowContext)
                    ReleaseDC(window, windowContext);
                if (window)
                    DestroyWindow(window);
                if (!className.empty())
                    UnregisterClassW(className.c_str(), GetModuleHandleW(nullptr));
            }

            bool registerClass()
            {
                WNDCLASSEXW windowClass{};
                windowClass.cbSize = sizeof(windowClass);
                windowClass.style = CS_HREDRAW | CS_VREDRAW;
                windowClass.lpfnWndProc = SplashProc;
                windowClass.hInstance = GetModuleHandleW(nullptr);
                windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(100));
                windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
                windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
                windowClass.lpszClassName = SplashClassName;
                if (!RegisterClassExW(&windowClass))
                    return false;
                // Set only after success, so the destructor never unregisters a class this object
                // did not register.
                className = SplashClassName;
                return true;
            }

            // A 32-bit top-down DIB section of the picture, premultiplied, selected into a memory DC.
            bool makeBitmap(const Image& picture)
            {
                bitmap = CreatePremultipliedBitmap(window, picture);
                if (!bitmap)
                    return false;
                windowContext = GetDC(window);
                memoryContext = CreateCompatibleDC(windowContext);
                // The bitmap that came with the DC is kept because the destructor has to select it
                // back before it deletes ours.
                previousBitmap = SelectObject(memoryContext, bitmap);
                bitmapReady = true;
                return true;
            }

            // Hands the whole picture to the system again with one constant alpha on top of its
            // per-pixel alpha, which is why the pixels must be premultiplied. The position is
            // worked out on each call: a 600 pixel wide picture on a 1920 pixel screen starts at x
            // = 660.
            void present(BYTE alpha) const
            {
                HDC screen = GetDC(nullptr);
                POINT position{ (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2 };
                SIZE size{ width, height };
                POINT source{ 0, 0 };
                BLENDFUNCTION blend{ AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA };
                UpdateLayeredWindow(window, screen, &position, &size, memoryContext, &source, 0, &blend, ULW_ALPHA);
                ReleaseDC(nullptr, screen);
            }
        };

        // One waiting message, if any; false when it was WM_QUIT.
        bool HandleOneMessage()
        {
            MSG message;
            // An empty queue also gives true, so the caller's loop goes on without blocking and
            // can look at the stop flag.
            if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                return true;
            if (message.message == WM_QUIT)
                return false;
            TranslateMessage(&message);
            DispatchMessageW(&message);
            return true;
        }

        void RunSplash(const String& picturePath, std::atomic<bool>* stopRequested)
        {
            if (!FileSystem::Exists(picturePath))
            {
                stopRequested->store(true); // nothing to show: the program carries no picture
                return;
            }
            Image picture(picturePath);
            if (picture.isEmpty())
            {
                Log(LogLevel::Fail, L"スプラッシュ画像のロードに失敗しました。");
                return;
            }
            // Closed before (or while) the picture loaded: no window is made at all.
            if (stopRequested->load())
                return;
            SplashWindow splash;
            if (!splash.registerClass())
            {
                Log(LogLevel::Error, L"スプラッシュウィンドウクラスの登録に失敗しました。");
                return;
            }
            splash.width = static_cast<int32>(picture.width());
            splash.height = static_cast<int32>(picture.height());
            splash.window = CreateWindowExW(WS_EX_LAYERED, SplashClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0,
                                            splash.width, splash.height, nullptr, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
            if (!splash.window || !splash.makeBitmap(picture))
                return;
            // The window's bitmap now holds the pixels, so the decoded picture need not stay in
            // memory while the splash is up.
            picture.clear();

            BYTE alpha = 15;
            splash.present(alpha);
            HandleOneMessage();
            ShowWindow(splash.window, SW_SHOW);
            UpdateWindow(splash.window);
            while (!stopRequested->load())
            {
                // Twelve steps of 20 take 15 to exactly 255, so the byte cannot wrap. With 10 ms
                // of sleep per turn the fade takes at least 120 ms; after that the loop just
                // handles messages.
                if (alpha < 255)
                {
                    alpha = static_cast<BYTE>(alpha + 20); // 15, 35, ... 235, 255
                    splash.present(alpha);
                }
                if (!HandleOneMessage())
                    break;
                Sleep(10);
            }
        }
    }

    CSplash::~CSplash() { close(true); }

    void CSplash::show()
    {
        // A thread not yet joined means the splash was already started; assigning over a joinable
        // std::thread would end the program.
        if (m_thread.joinable())
            return;
        // The path is copied into the thread, but the flag is passed by address, so this object
        // must outlive the thread. The destructor ensures that by joining.
        m_thread = std::thread(RunSplash, m_picturePath, &m_stopRequested);
    }

    void CSplash::close(bool)
    {
        // Makes a repeated call harmless, such as the destructor's after an explicit close().
        // Otherwise the call waits, whatever its argument, until the thread has seen the flag:
        // about one loop turn, or the rest of the picture's loading.
        if (!m_thread.joinable() && m_stopRequested.load())
            return;
        m_stopRequested.exchange(true);
        if (m_thread.joinable())
            m_thread.join();
    }
}
