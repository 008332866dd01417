// The window component and its window procedure, driven by the real messages on the window's
// own thread, with a recording stand-in for the system component.
#include "RuntimeFixture.hpp"

#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/system/ComponentInterfaces.hpp"
#include "engine/runtime/window/Window.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // The window is created on the test's own thread, so a sent message runs the window procedure
    // as a direct call and its effects can be checked on the next line. The recorder in the system
    // slot collects the exit events.
    class WindowProcTest : public RuntimeTest
    {
    protected:
        // The recorder goes into its slot before the window is created, so messages sent during
        // creation already find it there.
        void SetUp() override
        {
            RuntimeTest::SetUp();
            // A failed ASSERT in the base SetUp leaves only that function, so the failure has to
            // be checked here before the engine is used.
            if (HasFatalFailure())
                return;
            // The engine's slot holds the component. The fixture's own pointer is for reading only
            // and is never deleted here.
            delete engine->system;
            system = new RecordingSystem();
            engine->system = system;
            ASSERT_TRUE(GetWindow()->init());
            GetInput()->init();
            window = GetWindow()->getHandle();
            ASSERT_NE(window, nullptr);
        }

        // The window goes first, while the components its procedure uses still exist. Pump() then
        // takes what is left in the queue before the base class tears down. The window is null
        // when SetUp stopped early.
        void TearDown() override
        {
            if (window && IsWindow(window))
                GetWindow()->destroyWindow();
            Pump();
            RuntimeTest::TearDown();
        }

        LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
        {
            return SendMessageW(window, message, wParam, lParam);
        }

        RecordingSystem* system = nullptr;
        HWND window = nullptr;
    };

    // The wheel delta is a signed 16-bit value in the high word: -120 becomes 0xFF88, and the
    // whole parameter 0xFF880000. The casts keep the sign bits from spilling over.
    WPARAM WheelDelta(int delta) { return MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))); }
}

TEST_F(WindowProcTest, OpensHiddenCentredWithItsClientSizeStylesTitleAndClass)
{
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(static_cast<uint32>(GetWindowLongW(window, GWL_STYLE)), 0x06CA0000u);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_FALSE(IsWindowVisible(window));

    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    EXPECT_EQ(std::wstring(text), L"Zarnet App");
    GetClassNameW(window, text, 256);
    EXPECT_EQ(String(text), FileSystem::ModulePath());

    // Centred in the screen's free area (the taskbar's side taken off).
    const WindowState& state = Window::GetState();
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.right - frame.left, state.frameWidth);
    EXPECT_EQ(frame.bottom - frame.top, state.frameHeight);
    // In this numbering odd edges take from the width and even ones from the height. Only 1 (left)
    // and 2 (top) also move the origin. With a taskbar 60 wide at edge 1, a screen of 1920 and a
    // frame of 646, the left edge is 60 + (1860 - 646) / 2 = 667.
    const bool sideways = state.taskbarEdge % 2 != 0;
    const int usableWidth = state.screenWidth - (sideways ? state.taskbarWidth : 0);
    const int usableHeight = state.screenHeight - (sideways ? 0 : state.taskbarHeight);
    EXPECT_EQ(frame.left, (state.taskbarEdge == 1 ? state.taskbarWidth : 0) + (usableWidth - state.frameWidth) / 2);
    EXPECT_EQ(frame.top, (state.taskbarEdge == 2 ? state.taskbarHeight : 0) + (usableHeight - state.frameHeight) / 2);
    EXPECT_EQ(state.windowX, frame.left);

    GetWindow()->show();
    EXPECT_TRUE(IsWindowVisible(window));
    // Differs from the style before show() only by 0x10000000, which is WS_VISIBLE.
    EXPECT_EQ(static_cast<uint32>(GetWindowLongW(window, GWL_STYLE)), 0x16CA0000u);
}

TEST_F(WindowProcTest, MessagesReportTheirExitEvents)
{
    struct Case
    {
        const char* what;
        UINT message;
        WPARAM wParam;
        uint32 events;
    };
    const Case cases[] = {
        { "close button", WM_CLOSE, 0, ExitEvent::CloseButton },
        { "Escape", WM_KEYDOWN, VK_ESCAPE, ExitEvent::EscapeKey | ExitEvent::AnyKey },
        { "a letter", WM_KEYDOWN, 'A', ExitEvent::AnyKey },
        { "backspace, the lowest code that counts", WM_KEYDOWN, VK_BACK, ExitEvent::AnyKey },
        { "codes 1 to 7 are not keys", WM_KEYDOWN, 7, 0 },
        { "left click", WM_LBUTTONDOWN, 0, ExitEvent::LeftClick },
        { "right click", WM_RBUTTONDOWN, 0, ExitEvent::RightClick },
        { "middle click", WM_MBUTTONDOWN, 0, 0 },
        { "focus lost", WM_KILLFOCUS, 0, ExitEvent::Unfocus },
        { "key up", WM_KEYUP, VK_ESCAPE, 0 },
    };
    for (const Case& c : cases)
    {
        // Discards what earlier messages reported, so the second take() sees this case alone.
        system->take();
        send(c.message, c.wParam);
        EXPECT_EQ(system->take(), c.events) << c.what;
        // The button cases send no release, and the window would otherwise keep the mouse captured
        // into the next case.
        ReleaseCapture();
    }
    EXPECT_TRUE(IsWindow(window)) << "the close button only reports; the window stays";
}

TEST_F(WindowProcTest, MessagesDuringTeardownSkipTheComponentsAlreadyGone)
{
    // The registry's teardown destroys the later slots before the window's own (after a failed
    // start the window is still there): these slots are empty while the window gets messages.
    auto empty = [](auto*& slot) {
        delete slot;
        slot = nullptr;
    };
    // Each slot is set to null as well as deleted, because only a null tells the window procedure
    // that the component has gone.
    empty(engine->mediaPlayer);
    empty(engine->cursor);
    empty(engine->input);
    empty(engine->ime);
    empty(engine->dragdrop);

    struct Case
    {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        { "cursor shape in the client area", WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE) },
        { "typed character", WM_CHAR, 'a', 1 },
        { "WM_UNICHAR character", WM_UNICHAR, 'b', 1 },
        { "wheel", WM_MOUSEWHEEL, WheelDelta(-120), 0 },
        { "horizontal wheel", WM_MOUSEHWHEEL, WheelDelta(120), 0 },
        { "device change", WM_DEVICECHANGE, 7, 0 },
        { "IME composition", WM_IME_STARTCOMPOSITION, 0, 0 },
        { "dropped files", WM_DROPFILES, 0, 0 },
        { "media-player event", WM_APP + 1, 0, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // WM_SETCURSOR carries a window handle in wParam; the table holds 0 there and the handle
        // is put in here. The loop checks no result: it passes when every message returns.
        send(c.message, c.message == WM_SETCURSOR ? reinterpret_cast<WPARAM>(window) : c.wParam, c.lParam);
    }
    // The components still there go on working.
    system->take();
    // The key is reported although the input component has gone, so exit events depend on the
    // system slot and not on the input.
    send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(system->take(), ExitEvent::EscapeKey | ExitEvent::AnyKey);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowProcTest, SwallowedMessagesAndTheirResults)
{
    struct Case
    {
        const char* what;
        UINT message;
        WPARAM wParam;
        LRESULT result;
    };
    // Passed on to DefWindowProc, Alt and F10 would start menu mode. Windows uses the low four
    // bits of a WM_SYSCOMMAND parameter itself, so the command has to be masked: 0xF172 & 0xFFF0
    // gives 0xF170, SC_MONITORPOWER. Answering 1 to the UNICODE_NOCHAR probe says that the window
    // takes WM_UNICHAR.
    const Case cases[] = {
        { "Alt alone", WM_SYSKEYDOWN, VK_MENU, 0 },
        { "Alt released", WM_SYSKEYUP, VK_MENU, 0 },
        { "F10", WM_SYSKEYDOWN, VK_F10, 0 },
        { "screen saver", WM_SYSCOMMAND, SC_SCREENSAVE, 0 },
        { "monitor power-off", WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0 },
        { "background erase", WM_ERASEBKGND, 0, 0 },
        { "WM_UNICHAR probe", WM_UNICHAR, UNICODE_NOCHAR, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(send(c.message, c.wParam, c.message == WM_SYSCOMMAND ? 0 : 1), c.result) << c.what;
    EXPECT_EQ(GetMenu(window), nullptr);
}

TEST_F(WindowProcTest, ButtonsCaptureTheMouseUntilReleased)
{
    // Paired with the releases by index, so both arrays must keep the same order.
    const UINT downs[] = { WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN };
    const UINT ups[] = { WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP };
    for (int i = 0; i < 3; ++i)
    {
        send(downs[i]);
        // GetCapture() knows only the calling thread's capture, which works here because the
        // window belongs to this thread.
        EXPECT_EQ(GetCapture(), window) << i;
        send(ups[i]);
        EXPECT_EQ(GetCapture(), nullptr) << i;
    }
}

TEST_F(WindowProcTest, DraggingTheFrameStopsAtTheMinimumTrackingSize)
{
    struct Case
    {
        RECT proposed;
        RECT result;
    };
    // The minimum is 20 by 80, measured from the top left corner. The first frame is 5 by 10, so
    // right becomes 100 + 20 and bottom 100 + 80. The third is wide enough and only its height
    // grows, to 20 + 80 = 100. A frame of exactly the minimum stays as it is.
    const Case cases[] = {
        { { 100, 100, 105, 110 }, { 100, 100, 120, 180 } },
        { { 100, 100, 120, 180 }, { 100, 100, 120, 180 } },
        { { 10, 20, 700, 30 }, { 10, 20, 700, 100 } },
        { { -50, -50, 400, 300 }, { -50, -50, 400, 300 } },
    };
    for (const Case& c : cases)
    {
        RECT rect = c.proposed;
        // lParam points to the proposed frame, which the window procedure changes in place.
        // Dragging the bottom right corner leaves left and top fixed.
        send(WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&rect));
        EXPECT_EQ(rect.left, c.result.left);
        EXPECT_EQ(rect.top, c.result.top);
        EXPECT_EQ(rect.right, c.result.right);
        EXPECT_EQ(rect.bottom, c.result.bottom);
    }
}

TEST_F(WindowProcTest, WheelStepsAndTypedCharactersReachTheNextSnapshotOnly)
{
    IZarnetInput* input = GetInput();
    send(WM_MOUSEWHEEL, WheelDelta(-120));
    send(WM_MOUSEWHEEL, WheelDelta(-360)); // one message is one step, whatever its delta
    // Horizontal steps keep their sign, unlike the vertical ones: +1 - 1 - 1 gives -1.
    send(WM_MOUSEHWHEEL, WheelDelta(120));
    send(WM_MOUSEHWHEEL, WheelDelta(-120));
    send(WM_MOUSEHWHEEL, WheelDelta(-120));
    send(WM_CHAR, L'h');
    send(WM_CHAR, L'i');
    // Characters from WM_UNICHAR join those from WM_CHAR in the order in which they arrive.
    send(WM_UNICHAR, 0x3042);
    input->update();
    EXPECT_EQ(input->mouse().wheel, 2) << "toward the user counts up";
    EXPECT_EQ(input->mouse().wheelH, -1);
    EXPECT_EQ(input->getCharacters(), L"hi\u3042");

    send(WM_MOUSEWHEEL, WheelDelta(120));
    input->update();
    // Steps are not summed across snapshots: with the earlier two this would be 1.
    EXPECT_EQ(input->mouse().wheel, -1);
    EXPECT_EQ(input->getCharacters(), L"");
    input->update();
    EXPECT_EQ(input->mouse().wheel, 0);
}

TEST_F(WindowProcTest, MaximiseNeedsASizeableWindowAndSaysSoOnce)
{
    // Compared with the log word for word, so a change to the engine's message must be made here
    // too.
    const String message = L"ウィンドウを最大化するには、ウィドウタイプが WindowType::Sizeable でなければいけません。";
    GetWindow()->show();
    GetWindow()->maximize();
    GetWindow()->maximize();
    EXPECT_EQ(log.count(message), 1);
    EXPECT_FALSE(IsZoomed(window));

    GetWindow()->setStyle(WindowType::Sizeable);
    const uint32 style = static_cast<uint32>(GetWindowLongW(window, GWL_STYLE));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), uint32(WS_THICKFRAME | WS_MAXIMIZEBOX));
    EXPECT_TRUE(Window::HasFrame());
    EXPECT_TRUE(Window::IsSizeable());
    GetWindow()->maximize();
    EXPECT_TRUE(IsZoomed(window));
    // The recorded state is read only after an update, while IsZoomed() above asks Windows
    // directly.
    EXPECT_TRUE(GetWindow()->update());
    EXPECT_TRUE(Window::IsMaximized());

    GetWindow()->setStyle(WindowType::NoFrame);
    EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_POPUP);
    EXPECT_FALSE(Window::HasFrame());
    EXPECT_FALSE(IsZoomed(window)) << "restored before the frame changed";
}

TEST_F(WindowProcTest, TitleIconAndPositionChanges)
{
    Window::SetTitle(L"窓の題");
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    EXPECT_EQ(std::wstring(text), L"窓の題");
    EXPECT_EQ(Window::GetTitle(), L"窓の題");

    EXPECT_TRUE(GetWindow()->setIcon(Image(1, 1, Color(255, 0, 0, 128))));
    // The icon's handle is kept, so the later comparison shows that the very same icon is still
    // set.
    const LRESULT icon = send(WM_GETICON, ICON_SMALL);
    EXPECT_NE(icon, 0);
    EXPECT_FALSE(GetWindow()->setIcon(Image()));
    EXPECT_EQ(send(WM_GETICON, ICON_SMALL), icon) << "an empty image keeps the old icon";

    RECT before{};
    GetWindowRect(window, &before);
    // The flag alone is enough to make setPos() refuse (10, 10); the window itself is not switched
    // to full screen here.
    GetWindow()->setFullScreenFlag(true);
    GetWindow()->setPos({ 10, 10 });
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, before.left) << "in full screen only (0, 0) is accepted";
    GetWindow()->setPos({ 0, 0 });
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, 0);
    EXPECT_EQ(after.top, 0);
    // Cleared again, so the window is torn down as an ordinary one.
    GetWindow()->setFullScreenFlag(false);
}
