// The window component: class registration, creation, the geometry record and its changes.
#include <windows.h>
#include <shellapi.h>

#include "engine/runtime/window/CWindow.hpp"
#include "engine/runtime/window/PremultipliedBitmap.hpp"
#include "engine/runtime/window/Window.hpp"
#include "engine/runtime/window/WindowProc.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "engine/render3d/IForwardRenderer.hpp"
#include "engine/runtime/system/ComponentInterfaces.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/MD5.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"

#include <vector>

namespace zarn
{
    namespace
    {
        // Creates the program's main window and keeps m_state, the record of its geometry and
        // status that the free functions in namespace Window read. init() fills the record,
        // registers the class and creates the window; show() reveals it. From then on update(),
        // called repeatedly, takes the requests left in two atomic flags and has updateBounds()
        // read the real position, cursor and foreground back from the system. Setters such as
        // resize() and setStyle() write the record before they ask the system for the change, so
        // later steps already work with the new values.
        constexpr int32 MaximizeOnceKey = 0x21080001;
        // SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_DEFERERASE
        constexpr UINT MoveFlags = 0x2205;
        // SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_DEFERERASE
        constexpr UINT ResizeFlags = 0x2204;
        // SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS
        constexpr UINT RestyleFlags = 0x4214;
        // About two seconds of frames after the window is first shown.
        constexpr int ForegroundClaimUpdates = 120;

        HINSTANCE ModuleInstance() { return GetModuleHandleW(nullptr); }

        // Gives the outer size whose client area is width by height. The rectangle grows outwards
        // from 0,0, so its left and top turn negative and have to be subtracted: with 8 pixel
        // borders and a 23 pixel caption, 640x480 becomes -8,-31,648,488, which is 656x519.
        Size FrameSizeFor(int32 width, int32 height, uint32 style)
        {
            RECT rect{ 0, 0, width, height };
            AdjustWindowRect(&rect, style, FALSE);
            return { rect.right - rect.left, rect.bottom - rect.top };
        }

        // The desktop's applied DPI over 96; 1.0 when it cannot be read.
        double ReadDpiScale()
        {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop\\WindowMetrics", 0, KEY_READ, &key)
                != ERROR_SUCCESS)
                return 1.0;
            DWORD dpi = 0;
            DWORD size = sizeof(dpi);
            DWORD type = 0;
            const LSTATUS status =
                RegQueryValueExW(key, L"AppliedDPI", nullptr, &type, reinterpret_cast<BYTE*>(&dpi), &size);
            RegCloseKey(key);
            // A value of another size or zero counts as unreadable, so callers never get a scale
            // of 0. A stored 144 gives 1.5.
            if (status != ERROR_SUCCESS || size != sizeof(dpi) || dpi == 0)
                return 1.0;
            return dpi / 96.0;
        }

        int ShowCommand(HWND window)
        {
            WINDOWPLACEMENT placement{};
            placement.length = sizeof(placement);
            // The 0 returned on failure is neither the minimized nor the maximized command, so
            // updateBounds() then records both states as false.
            if (!GetWindowPlacement(window, &placement))
                return 0;
            return static_cast<int>(placement.showCmd);
        }
    }

    String WindowClassNameFor(const String& modulePath)
    {
        constexpr size_t limit = 255; // class names hold at most 256 units with the terminator
        if (modulePath.size() <= limit)
            return modulePath;
        // Lower-casing first makes differently cased spellings of one long path hash to the same
        // name. A path of 255 units is still used as it is; one of 256 comes here.
        return String(L"Zarnet App ") + MD5::Encrypt(modulePath.lowercased()).asString();
    }

    CWindow::~CWindow()
    {
        // A null mode returns the desktop to the settings stored in the registry. It is done only
        // if setDisplayMode() changed them.
        if (m_displayModeChanged)
            ChangeDisplaySettingsW(nullptr, 0);
        if (m_icon)
            DestroyIcon(m_icon);
        // update() confines the cursor in full screen, and that limit belongs to the whole
        // desktop, so it is lifted here.
        ClipCursor(nullptr);
        if (m_window && IsWindow(m_window))
            DestroyWindow(m_window); // normally gone already: the system component closes it first
        // The name is set only once registration succeeded. The class goes last, because it cannot
        // be unregistered while a window of it exists.
        if (!m_className.empty())
        {
            UnregisterClassW(m_className.c_str(), ModuleInstance());
            Log(LogLevel::Info, L"ウィンドウクラスの登録を解除しました。");
        }
    }

    // Records the border sizes that updateBounds() subtracts from the frame to find the client
    // area, so it must run again whenever the style changes. With a padded border the sizing frame
    // plus the padding is used for both kinds of window; the fixed frame's metrics count only
    // without padding.
    void CWindow::updateBorder(bool sizeable)
    {
        const int padded = GetSystemMetrics(SM_CXPADDEDBORDER);
        if (padded != 0)
        {
            m_state.borderWidth = GetSystemMetrics(SM_CXFRAME) + padded;
            m_state.borderHeight = GetSystemMetrics(SM_CYFRAME) + padded;
        }
        else if (sizeable)
        {
            m_state.borderWidth = GetSystemMetrics(SM_CXFRAME);
            m_state.borderHeight = GetSystemMetrics(SM_CYFRAME);
        }
        else
        {
            m_state.borderWidth = GetSystemMetrics(SM_CXFIXEDFRAME);
            m_state.borderHeight = GetSystemMetrics(SM_CYFIXEDFRAME);
        }
        // Includes the top border: a 23 pixel caption and an 8 pixel border give 31.
        m_state.titleBarHeight = GetSystemMetrics(SM_CYCAPTION) + m_state.borderHeight;
    }

    bool CWindow::init()
    {
        const String className = WindowClassNameFor(FileSystem::ModulePath());
        // Must come before this instance creates its own window, which would otherwise be found. A
        // second instance is only logged and start-up goes on.
        if (FindWindowW(className.c_str(), nullptr))
            Log(LogLevel::Warning, L"アプリケーションを複数同時起動しています。");

        m_state.clientWidth = 640;
        m_state.clientHeight = 480;
        m_state.screenWidth = GetSystemMetrics(SM_CXSCREEN);
        m_state.screenHeight = GetSystemMetrics(SM_CYSCREEN);
        m_state.windowType = static_cast<int32>(WindowType::Fixed);
        m_state.title = L"Zarnet App";
        m_style = WindowStyle::Initial;
        const Size frame = FrameSizeFor(640, 480, m_style);
        m_state.frameWidth = frame.width;
        m_state.frameHeight = frame.height;
        // A first position in the middle of the whole screen, without regard to the taskbar;
        // Centering() corrects it below once the taskbar has been measured.
        m_state.windowX = (m_state.screenWidth - frame.width) / 2;
        m_state.windowY = (m_state.screenHeight - frame.height) / 2;
        updateBorder(false);
        m_state.dpiScale = ReadDpiScale();

        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = ModuleInstance();
        windowClass.hIcon = LoadIconW(ModuleInstance(), MAKEINTRESOURCEW(100));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
        windowClass.lpszClassName = className.c_str();
        if (!RegisterClassExW(&windowClass))
        {
            Log(LogLevel::Error, L"ウィンドウクラスの登録に失敗しました。");
            return false;
        }
        // Kept from here on so that the destructor unregisters the class even if creating the
        // window fails next.
        m_className = className;
        Log(LogLevel::Info, L"ウィンドウクラスを登録しました。");

        m_window = CreateWindowExW(WS_EX_ACCEPTFILES, m_className.c_str(), m_state.title.c_str(), m_style,
                                   m_state.windowX, m_state.windowY, frame.width, frame.height, nullptr,
                                   nullptr, ModuleInstance(), nullptr);
        if (!m_window)
        {
            Log(LogLevel::Error, L"ウィンドウの作成時にエラーが発生しました。");
            return false;
        }
        // The order is needed: Centering() reads the taskbar's edge and size from the record. It
        // also reaches the window through GetWindow(), which must therefore already return this
        // object while init() runs.
        updateTaskbarRect();
        Window::Centering();
        return true;
    }

    void CWindow::show()
    {
        ShowWindow(m_window, SW_SHOW);
        ValidateRect(m_window, nullptr);
        UpdateWindow(m_window);
        SetForegroundWindow(m_window);
        // Without a window manager (a bare X server under Wine) the activation can be lost while the
        // window is being mapped, leaving no foreground window at all, so that no key or button would
        // ever be read. The first updates (which come after the splash is closed) take the foreground
        // back then, until the player has moved to another program, and never later.
        m_foregroundClaims = ForegroundClaimUpdates;
    }

    // Finds the edge by comparing the bar with screenWidth, which must be set beforehand: 0
    // bottom, 1 left, 2 top, 3 right. On a 1920x1080 screen a bar from 0,1040 to 1920,1080 is full
    // width with its top at 1040, so it gives 0; one 62 pixels wide starting at x = 0 gives 1.
    int32 CWindow::updateTaskbarRect()
    {
        APPBARDATA data{};
        data.cbSize = sizeof(data);
        data.hWnd = m_window;
        SHAppBarMessage(ABM_GETTASKBARPOS, &data);
        m_state.taskbarLeft = data.rc.left;
        m_state.taskbarTop = data.rc.top;
        m_state.taskbarWidth = data.rc.right - data.rc.left;
        m_state.taskbarHeight = data.rc.bottom - data.rc.top;
        if (m_state.taskbarWidth < m_state.screenWidth)
            m_state.taskbarEdge = m_state.taskbarLeft < 1 ? 1 : 3; // a vertical taskbar
        else
            m_state.taskbarEdge = m_state.taskbarTop < 1 ? 2 : 0;
        return m_state.taskbarEdge;
    }

    void CWindow::setTitle(const String& title)
    {
        if (title == m_state.title)
            return;
        m_state.title = title;
        SetWindowTextW(m_window, m_state.title.c_str());
    }

    // Scales the image to 32x32 and swaps it in as the window's icon. When any step fails the
    // present icon stays in use and false is returned.
    bool CWindow::setIcon(const Image& image)
    {
        if (image.isEmpty())
            return false;
        constexpr int32 side = 32;
        Image icon;
        image.scaleTo(icon, side, side, Interpolation::Auto);

        HBITMAP colour = CreatePremultipliedBitmap(m_window, icon);
        if (!colour)
            return false;
        HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);

        ICONINFO info{};
        info.fIcon = TRUE;
        info.hbmMask = mask;
        info.hbmColor = colour;
        HICON created = CreateIconIndirect(&info);
        // CreateIconIndirect() copies both bitmaps, so they are released here whether or not the
        // icon was made.
        DeleteObject(colour);
        if (mask)
            DeleteObject(mask);
        if (!created)
        {
            Log(LogLevel::Error, L"アイコンの作成に失敗しました。");
            return false;
        }
        // SendMessageW() returns only after the window has handled the message, which is what
        // allows the old icon to be destroyed right after it.
        SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(created));
        if (m_icon)
            DestroyIcon(m_icon); // only once the window no longer shows it
        m_icon = created;
        return true;
    }

    void CWindow::setPos(const Point& pos)
    {
        // A full-screen window accepts no position but the origin.
        if (m_state.fullScreen && (pos.x != 0 || pos.y != 0))
            return;
        if (pos.x == m_state.windowX && pos.y == m_state.windowY)
            return;
        m_state.windowX = pos.x;
        m_state.windowY = pos.y;
        // The two zeros are not a new size: MoveFlags contains SWP_NOSIZE, so the size is left
        // alone.
        SetWindowPos(m_window, nullptr, pos.x, pos.y, 0, 0, MoveFlags);
    }

    Point CWindow::screenToClient(const Point& pos) const
    {
        POINT point{ pos.x, pos.y };
        ScreenToClient(m_window, &point);
        return { point.x, point.y };
    }

    void CWindow::minimize() { SendMessageW(m_window, WM_SYSCOMMAND, SC_MINIMIZE, 0); }
    void CWindow::restore() { SendMessageW(m_window, WM_SYSCOMMAND, SC_RESTORE, 0); }

    void CWindow::maximize()
    {
        // Bit 4 of windowType marks a sizeable window. Any other window, and any window in full
        // screen, gets the log entry instead.
        const bool sizeable = (m_state.windowType & 4) != 0;
        if (!m_state.fullScreen && sizeable)
            SendMessageW(m_window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        else
            LogOnce(LogLevel::Fail, MaximizeOnceKey,
                    L"ウィンドウを最大化するには、ウィドウタイプが WindowType::Sizeable でなければいけません。");
    }

    // Switches between frameless, fixed and sizeable while keeping the client size, so the frame
    // is what changes. It blocks the caller: 250 ms at the end, and up to 800 ms more (20 waits of
    // 40 ms) if the window was maximized. In full screen, or when the type is already set, nothing
    // happens.
    void CWindow::setStyle(WindowType type)
    {
        const int32 value = static_cast<int32>(type);
        if (value == m_state.windowType || m_state.fullScreen)
            return;
        // Refreshes the position and the maximized flag, which both steer the steps below and may
        // be out of date since the last update().
        updateBounds();
        updateTaskbarRect();
        if (m_state.maximized)
        {
            SendMessageW(m_window, WM_SYSCOMMAND, SC_RESTORE, 0);
            for (int attempt = 0; attempt < 20; ++attempt)
            {
                Sleep(40);
                if (ShowCommand(m_window) != SW_SHOWMAXIMIZED)
                    break;
            }
        }
        switch (type)
        {
        case WindowType::NoFrame: m_style = WindowStyle::NoFrame; break;
        case WindowType::Fixed: m_style = WindowStyle::Fixed; break;
        case WindowType::Sizeable: m_style = WindowStyle::Sizeable; break;
        default: break; // any other value keeps the style
        }
        ShowWindow(m_window, SW_SHOWNORMAL);
        SetWindowLongW(m_window, GWL_STYLE, static_cast<LONG>(m_style));
        m_state.windowType = value;

        // Has to follow the change of m_style, since the new frame is computed from it around the
        // unchanged client size.
        const Size frame = FrameSizeFor(m_state.clientWidth, m_state.clientHeight, m_style);
        m_state.frameWidth = frame.width;
        m_state.frameHeight = frame.height;
        updateBorder((value & 4) != 0);
        SetWindowPos(m_window, nullptr, m_state.windowX, m_state.windowY, frame.width, frame.height, RestyleFlags);
        // RestyleFlags includes SWP_ASYNCWINDOWPOS, so a window owned by another thread gets the
        // request posted and may not have moved yet. The pause gives it time before updateBounds()
        // reads the position back.
        Sleep(250);
        updateBounds();
    }

    // Takes the wanted client size and derives the frame from it. An unchanged size or a side
    // below 1 is ignored. The back buffers are not touched here: updateBounds() resizes them when
    // it finds a resize pending.
    void CWindow::resize(const Size& size, bool centre)
    {
        if ((size.width == m_state.clientWidth && size.height == m_state.clientHeight) || size.width < 1
            || size.height < 1)
            return;
        RECT rect{ 0, 0, size.width, size.height };
        AdjustWindowRectEx(&rect, m_style, FALSE, 0);
        m_state.frameWidth = rect.right - rect.left;
        m_state.frameHeight = rect.bottom - rect.top;
        m_state.clientWidth = size.width;
        m_state.clientHeight = size.height;
        SetWindowPos(m_window, nullptr, m_state.windowX, m_state.windowY, m_state.frameWidth, m_state.frameHeight,
                     ResizeFlags);
        // Needs the new frame size already in the record, because Centering() computes the
        // position from it.
        if (centre)
            Window::Centering();
        // The renderer must exist by the time a call really changes the size.
        GetForwardRenderer()->setViewport(Rect(0, 0, size.width, size.height));
    }

    // Must run on the thread that created the window, as DestroyWindow() fails on any other. The
    // handle is cleared only on success, so after a failure the destructor can still try.
    void CWindow::destroyWindow()
    {
        if (!DestroyWindow(m_window))
        {
            Log(LogLevel::Fail, L"ウィンドウの破棄に失敗しました。");
            return;
        }
        m_window = nullptr;
    }

    // An empty size goes back to the stored desktop mode, and succeeds without doing anything when
    // no change was made. With a size, false means the mode was refused and nothing was recorded.
    bool CWindow::setDisplayMode(const Optional<Size>& size)
    {
        if (!size)
        {
            if (m_displayModeChanged)
            {
                ChangeDisplaySettingsW(nullptr, 0);
                m_displayModeChanged = false;
            }
            return true;
        }
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        // Only the fields named here are requested, so colour depth and refresh rate are not asked
        // for.
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        mode.dmPelsWidth = static_cast<DWORD>(size->width);
        mode.dmPelsHeight = static_cast<DWORD>(size->height);
        if (ChangeDisplaySettingsW(&mode, CDS_RESET) != DISP_CHANGE_SUCCESSFUL)
            return false;
        m_displayModeChanged = true;
        SetActiveWindow(m_window);
        return true;
    }

    bool CWindow::update()
    {
        // exchange() reads and clears in one step, so a request set by the other thread just
        // afterwards stays for the next update. displayChanged therefore stays true for one
        // update, while resizePending is cleared by updateBounds().
        m_state.resizePending = m_resizeRequested.exchange(false);
        m_state.displayChanged = m_displayChangeRequested.exchange(false);
        if (m_state.fullScreen)
        {
            const RECT clip{ 0, 0, m_state.clientWidth, m_state.clientHeight };
            // Applied again on every update because the limit is shared by the desktop and other
            // programs can replace it. It is given in screen coordinates; the client size alone is
            // enough since a full-screen window sits at 0,0.
            ClipCursor(&clip);
        }
        return updateBounds();
    }

    // Copies the system's view of the window into the record, then handles a pending resize. False
    // means that the graphics buffers could not be resized, and update() passes it on.
    bool CWindow::updateBounds()
    {
        const int showCommand = ShowCommand(m_window);
        m_state.minimized = showCommand == SW_SHOWMINIMIZED;
        m_state.maximized = showCommand == SW_SHOWMAXIMIZED;
        m_state.screenWidth = GetSystemMetrics(SM_CXSCREEN);
        m_state.screenHeight = GetSystemMetrics(SM_CYSCREEN);
        HWND foreground = GetForegroundWindow();
        // m_state.foreground still holds the previous call's answer here, which is how a loss of
        // the foreground is noticed. It must not be assigned before this block.
        if (m_foregroundClaims > 0 && m_window)
        {
            // Wine has the desktop window in the foreground when the X input focus went to a
            // program outside it: like any other window taking it from this one, that is the
            // player moving away, and the claims end for good. No foreground at all is Wine
            // losing the activation while it maps the window: that is claimed back.
            if (m_state.foreground && foreground && foreground != m_window)
                m_foregroundClaims = 0;
            else
            {
                --m_foregroundClaims;
                const bool nobody = !foreground || foreground == GetDesktopWindow();
                // After a successful claim the foreground is read again, so the record below is
                // right in this same update.
                if (nobody && IsWindowVisible(m_window) && !m_state.minimized && SetForegroundWindow(m_window))
                    foreground = GetForegroundWindow();
            }
        }
        // The handle is tested first because a destroyed window's null handle would equal a null
        // foreground window and count as active.
        m_state.foreground = m_window && foreground == m_window;

        RECT bounds{};
        GetWindowRect(m_window, &bounds);
        m_state.windowX = bounds.left;
        m_state.windowY = bounds.top;
        POINT cursor{};
        GetCursorPos(&cursor);
        // The screen position is copied before ScreenToClient() overwrites the cursor with client
        // coordinates: the frame test needs the first, the client test the second.
        const Point screenCursor{ cursor.x, cursor.y };
        ScreenToClient(m_window, &cursor);
        m_state.cursorOverWindow = Intersects(
            Rect(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top), screenCursor);
        m_state.cursorOverClient =
            Intersects(Rect(0, 0, m_state.clientWidth, m_state.clientHeight), Point{ cursor.x, cursor.y });

        if (m_state.resizePending)
        {
            m_state.resizePending = false;
            GetWindowRect(m_window, &bounds);
            m_state.frameWidth = bounds.right - bounds.left;
            m_state.frameHeight = bounds.bottom - bounds.top;
            m_state.clientWidth = m_state.frameWidth;
            m_state.clientHeight = m_state.frameHeight;
            // A popup window has no frame, so its client area is the whole window. Otherwise both
            // side borders, the title bar with its top border and the bottom border come off: with
            // a border of 8 and a title bar of 31, a 656x519 frame gives 640x480.
            if (!(m_style & WS_POPUP))
            {
                m_state.clientWidth -= 2 * m_state.borderWidth;
                m_state.clientHeight -= m_state.titleBarHeight + m_state.borderHeight;
            }
            if (!GetGraphics()->resizeBuffers(Size{ m_state.clientWidth, m_state.clientHeight }))
            {
                Log(LogLevel::Error, L"ZarnetEngine::GetGraphics()->resizeBuffers");
                return false;
            }
        }
        return true;
    }

    namespace Window
    {
        namespace
        {
            const WindowState& State() { return GetWindow()->getState(); }
        }

        double AspectRatio()
        {
            // The casts keep the fraction: 640x480 gives 1.333 where whole numbers would give 1.
            return static_cast<double>(State().clientWidth) / static_cast<double>(State().clientHeight);
        }

        Point Center() { return { State().clientWidth / 2, State().clientHeight / 2 }; }

        // Centres the frame in the part of the screen the taskbar leaves free. With a 1920x1080
        // screen, a 656x519 frame and a 40 pixel bar at the bottom, x is 632 and y is 260; with a
        // 62 pixel bar on the left instead, x is 62 + (1858 - 656) / 2 = 663. It does nothing in
        // full screen.
        void Centering()
        {
            const WindowState& s = State();
            if (s.fullScreen)
                return;
            const int32 edge = s.taskbarEdge;
            // The two vertical positions are the odd numbers, 1 and 3, so the bar takes away
            // either width or height, never both.
            const bool sideways = (edge % 2) != 0; // left or right
            const int32 usableWidth = s.screenWidth - (sideways ? s.taskbarWidth : 0);
            const int32 usableHeight = s.screenHeight - (sideways ? 0 : s.taskbarHeight);
            const int32 offsetX = edge == 1 ? s.taskbarWidth : 0;
            const int32 offsetY = edge == 2 ? s.taskbarHeight : 0;
            int32 x = offsetX + (usableWidth - s.frameWidth) / 2;
            int32 y = offsetY + (usableHeight - s.frameHeight) / 2;
            // A frame larger than the free area would give a negative position; it is held at 0 so
            // that the top left corner stays on the screen.
            GetWindow()->setPos(Point{ x < 0 ? 0 : x, y < 0 ? 0 : y });
        }

        Rect ClientRect() { return Rect(0, 0, State().clientWidth, State().clientHeight); }
        const WindowState& GetState() { return State(); }
        String GetTitle() { return State().title; }
        int32 Width() { return State().clientWidth; }
        int32 Height() { return State().clientHeight; }
        zarn::Size Size() { return { State().clientWidth, State().clientHeight }; }
        bool IsForeground() { return State().foreground; }
        bool IsMaximized() { return State().maximized; }
        bool IsWindowed() { return !State().fullScreen; }
        // windowType is tested as a set of bits: 2 for a frame here, 4 for sizeable below.
        bool HasFrame() { return (State().windowType & 2) != 0; }
        bool IsSizeable() { return (State().windowType & 4) != 0; }
        void Resize(int32 width, int32 height, bool centre) { GetWindow()->resize({ width, height }, centre); }
        void SetTitle(const String& title) { GetWindow()->setTitle(title); }
    }
}
