// The engine started as the program starts it, with the game's steps on a main thread: exit
// events, input and resizes reach that thread, and its message boxes and dialogs travel to the
// UI thread and back.
#include "StartedEngine.hpp"

#include "engine/runtime/window/CDialog.hpp"
#include "engine/runtime/window/IZarnetDialog.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/input/Input.hpp"
#include "engine/runtime/window/MessageBox.hpp"
#include "engine/runtime/window/PlatformMessageBox.hpp"
#include "engine/runtime/system/System.hpp"
#include "engine/runtime/window/Window.hpp"

#include <commdlg.h>
#include <dlgs.h>

using namespace zarn;
using namespace zarn::test;

namespace
{
    // What the message-box responder was handed. The values start at zero and empty, so a box that
    // never reached the responder fails the later comparisons.
    struct SeenBox
    {
        DWORD thread = 0;
        String text;
        String caption;
        uint32 style = 0;
    };
    // Written by the responder on the thread that answers the box, and read by the test only once
    // runAsMainThread has returned.
    SeenBox g_seen;

    // Stands in for the real box. It answers Retry although the request makes the second button,
    // Cancel, the default, so a Retry in the result can only have come from here.
    int32 AnswerRetry(const String& text, const String& caption, uint32 style)
    {
        g_seen = SeenBox{ GetCurrentThreadId(), text, caption, style };
        return IDRETRY;
    }
}

TEST_F(StartedEngineTest, CloseButtonEndsTheFrameLoopAndLeavesTheWindow)
{
    runAsMainThread([&] {
        EXPECT_TRUE(System::Update()); // the first frame shows the window
        EXPECT_TRUE(IsWindowVisible(window));
        // Posting queues the message without waiting for it to be handled, so the exit event may
        // show up in any later update. That is why a loop follows instead of a single Update().
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(RunUntilExit());
        EXPECT_EQ(System::PreviousEvents() & ExitEvent::CloseButton, ExitEvent::CloseButton);
        EXPECT_FALSE(System::Update()) << "every later update ends too";
    });
    // DefWindowProc would destroy the window on WM_CLOSE, so a window that is still there shows
    // that the message was not passed on.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_GE(log.count(L"System::Update() : ExitEvent CloseButton"), 1);
}

TEST_F(StartedEngineTest, EscapeEndsTheFrameLoopAndOtherEventsAreDropped)
{
    runAsMainThread([&] {
        EXPECT_TRUE(System::Update());
        // SendMessageW returns after the window procedure has handled the message, so all three
        // are in before the next update and no wait is needed.
        SendMessageW(window, WM_LBUTTONDOWN, 0, 0);
        SendMessageW(window, WM_LBUTTONUP, 0, 0);
        SendMessageW(window, WM_KEYDOWN, 'Q', 0);
        // (Other programs' windows on the same display may take the focus: Unfocus is ignored.)
        EXPECT_TRUE(System::Update()) << "left click and other keys do not end the application";
        EXPECT_EQ(System::PreviousEvents() & ~ExitEvent::Unfocus, ExitEvent::LeftClick | ExitEvent::AnyKey);
        EXPECT_TRUE(System::Update());
        EXPECT_EQ(System::PreviousEvents() & ~ExitEvent::Unfocus, 0u) << "dropped at the check";
        PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_TRUE(RunUntilExit());
        // Escape is also a key, so it sets two bits. The exact comparison also shows that nothing
        // is left of the earlier click.
        EXPECT_EQ(System::PreviousEvents() & ~ExitEvent::Unfocus, ExitEvent::EscapeKey | ExitEvent::AnyKey);
    });
    EXPECT_GE(log.count(L"System::Update() : ExitEvent EscapeKey"), 1);
}

TEST_F(StartedEngineTest, TheCursorTransformStackOutlivesTheFrame)
{
    runAsMainThread([&] {
        ASSERT_TRUE(System::Update());
        IZarnetInput& input = *GetInput();
        // The base is set directly and not pushed, so it does not count among the two entries
        // expected on the stack.
        const Mat3x2 base = Mat3x2::Translate(-5.0f, -7.0f);
        Mouse::SetTransform(base);
        input.pushCursorTransform(Mat3x2::Scale(2.0f, 2.0f));
        input.pushCursorTransform(Mat3x2::Translate(3.0f, 1.0f));
        // Held by value: a reference would follow the stack through the frames and the comparison
        // below would prove nothing.
        const TransformStack before = input.getCursorTransformStack();
        ASSERT_EQ(before.size(), 2u);

        // The overlays draw with the identity in between; the game's stack comes back whole.
        ASSERT_TRUE(System::Update());
        ASSERT_TRUE(System::Update());
        EXPECT_EQ(input.getCursorTransformStack(), before);

        // Pops undo the pushes last first. Translate(3, 1) goes and leaves the base times Scale(2,
        // 2), then the scale goes and leaves the base alone.
        input.popCursorTransform();
        EXPECT_EQ(input.mouse().transform, base * Mat3x2::Scale(2.0f, 2.0f));
        input.popCursorTransform();
        EXPECT_EQ(input.mouse().transform, base) << "the pop after the frames restores the matrix before the push";
    });
}

TEST_F(StartedEngineTest, WheelCharactersAndAResizeReachTheMainThread)
{
    runAsMainThread([&] {
        EXPECT_TRUE(System::Update());
        // Sent from this thread: each returns once the UI thread's window procedure has run.
        SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
        SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
        SendMessageW(window, WM_CHAR, L'o', 0);
        SendMessageW(window, WM_CHAR, L'k', 0);
        EXPECT_TRUE(System::Update());
        // Each message carries -120, a turn toward the user, and counts as +1, so two of them give
        // 2.
        EXPECT_EQ(Mouse::Wheel(), 2);
        EXPECT_EQ(GetInput()->getCharacters(), L"ok");

        Window::Resize(800, 600, true);
        EXPECT_TRUE(System::Update());
        EXPECT_EQ(Window::Width(), 800);
        EXPECT_EQ(Window::Height(), 600);
        RECT client{};
        GetClientRect(window, &client);
        // GetClientRect puts the left and top at 0, so right and bottom are the client width and
        // height.
        EXPECT_EQ(client.right, 800);
        EXPECT_EQ(client.bottom, 600);
        const WindowState& state = Window::GetState();
        RECT frame{};
        GetWindowRect(window, &frame);
        EXPECT_EQ(frame.right - frame.left, state.frameWidth) << "the record follows the new frame";
        // The plain formula holds only when no taskbar narrows the free area. With a screen 1920
        // wide and a frame of 806, the left edge is (1920 - 806) / 2 = 557.
        if (state.taskbarWidth == 0 && state.taskbarHeight == 0)
        {
            EXPECT_EQ(frame.left, (state.screenWidth - state.frameWidth) / 2) << "centred again";
        }
        // The update after the resize took a new snapshot, so the two wheel steps and "ok" from
        // the frame before are gone.
        EXPECT_EQ(Mouse::Wheel(), 0);
        EXPECT_EQ(GetInput()->getCharacters(), L"");
    });
}

TEST_F(StartedEngineTest, MessageBoxTravelsToTheUIThreadAndItsAnswerBack)
{
    // Must be set before the box is requested. The selection starts as OK, which a Retry/Cancel
    // box cannot return, so an unanswered request would show.
    SetMessageBoxResponder(AnswerRetry);
    MessageBoxSelection selection = MessageBoxSelection::OK;
    runAsMainThread([&] {
        EXPECT_TRUE(System::Update());
        Window::SetTitle(L"Hollowpane");
        selection = MessageBox::Show(L"もう一度？", MessageBoxStyle::RetryCancel, 1);
    });
    EXPECT_EQ(selection, MessageBoxSelection::Retry);
    EXPECT_EQ(g_seen.thread, uiThreadId) << "the box runs on the UI thread";
    EXPECT_EQ(g_seen.text, L"もう一度？");
    EXPECT_EQ(g_seen.caption, L"Hollowpane") << "the window title is the caption";
    // The last argument of Show() counts buttons from zero, so 1 becomes MB_DEFBUTTON2.
    // MB_SYSTEMMODAL is added by the engine, as the caller did not ask for it.
    EXPECT_EQ(g_seen.style, uint32(MB_SYSTEMMODAL | MB_DEFBUTTON2 | MB_RETRYCANCEL));
}

TEST_F(StartedEngineTest, TestRunsAnswerMessageBoxesWithTheirDefaultButton)
{
    MessageBoxSelection selection = MessageBoxSelection::OK;
    runAsMainThread([&] {
        // No responder is set here. Index 1 of Yes and No is No, the expected answer.
        selection = MessageBox::ShowWithTitle(L"確認", L"保存しますか？", MessageBoxStyle::YesNo, 1);
    });
    EXPECT_EQ(selection, MessageBoxSelection::No);
    EXPECT_TRUE(log.containsPart(L"MessageBox: [確認] 保存しますか？"));
}

TEST_F(StartedEngineTest, DialogRequestsComeBackCancelledWhenNobodyAnswers)
{
    SetDialogsAnsweredAutomatically(true);
    runAsMainThread([&] {
        IZarnetDialog* dialog = GetDialog();
        EXPECT_FALSE(dialog->getOpen(L"開く", L"Text\n*.txt\n", L""));
        EXPECT_FALSE(dialog->getSave(L"保存", L"Text\n*.txt\n", L""));
        EXPECT_FALSE(dialog->getColor());
        EXPECT_FALSE(dialog->getFolder(L"./"));
        EXPECT_FALSE(dialog->getFont());
    });
    // The brackets hold the dialog's title. Colour and font requests have none and log empty
    // brackets, while for the folder only the start of the line is checked.
    EXPECT_EQ(log.count(L"Dialog: open file [開く] -> cancelled"), 1);
    EXPECT_EQ(log.count(L"Dialog: save file [保存] -> cancelled"), 1);
    EXPECT_EQ(log.count(L"Dialog: colour [] -> cancelled"), 1);
    EXPECT_EQ(log.count(L"Dialog: font [] -> cancelled"), 1);
    EXPECT_TRUE(log.containsPart(L"Dialog: folder ["));
}

namespace
{
    // Filled by the user thread and read by the test after the join. A count of -1 means that the
    // list was not read yet.
    struct OpenDialogSeen
    {
        HWND dialog = nullptr;
        int filterCount = -1;
        std::wstring firstFilter;
    };

    // Called by EnumWindows for each top-level window; returning FALSE ends the search. Process,
    // dialog class, title and visibility must all match, so a dialog of another program or one not
    // yet shown is passed over.
    BOOL CALLBACK FindDialog(HWND candidate, LPARAM context)
    {
        auto* seen = reinterpret_cast<OpenDialogSeen*>(context);
        DWORD process = 0;
        GetWindowThreadProcessId(candidate, &process);
        wchar_t className[32] = {};
        wchar_t title[64] = {};
        GetClassNameW(candidate, className, 32);
        GetWindowTextW(candidate, title, 64);
        if (process == GetCurrentProcessId() && std::wstring(className) == L"#32770"
            && std::wstring(title) == L"テキストを選ぶ" && IsWindowVisible(candidate))
        {
            seen->dialog = candidate;
            return FALSE;
        }
        return TRUE;
    }
}

TEST_F(StartedEngineTest, AnOpenDialogDismissedGivesNoFileAndOffersExactlyItsFilters)
{
    // The dialog has to appear on the screen here, or the user thread would have nothing to find.
    SetEnvironmentVariableW(L"ZARNET_AUTO_ANSWER_DIALOGS", L"0");
    OpenDialogSeen seen;
    std::atomic<bool> dismissed{ false };
    // The user: waits for the dialog, reads its file-type list and presses Cancel.
    std::thread user([&] {
        // Gives up after 400 waits of 25 ms, about ten seconds, and the null handle then fails the
        // assertion after the join.
        for (int i = 0; i < 400 && !seen.dialog; ++i)
        {
            Sleep(25);
            EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&seen));
        }
        if (!seen.dialog)
            return;
        HWND types = GetDlgItem(seen.dialog, cmb1);
        for (int i = 0; i < 200 && seen.filterCount <= 0; ++i) // filled while the dialog starts
        {
            Sleep(20);
            seen.filterCount = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
        }
        // Counted again after a pause, so that entries added after the first one are seen too and
        // the exact count below means something.
        Sleep(100);
        seen.filterCount = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
        wchar_t first[64] = {};
        if (seen.filterCount > 0)
            SendMessageW(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
        seen.firstFilter = first;
        // Posted, so this thread does not wait while the dialog closes.
        PostMessageW(seen.dialog, WM_COMMAND, IDCANCEL, 0);
        dismissed.store(true);
    });
    // Starts with a value, so an empty result can only come from the call.
    Optional<String> chosen = String(L"not asked");
    runAsMainThread([&] {
        // No final line feed: the list must still end where the text ends.
        chosen = GetDialog()->getOpen(L"テキストを選ぶ", L"テキスト\n*.txt", L"");
    });
    // Comes before the first assertion: a failed ASSERT leaves the function, and destroying a
    // thread that is still joinable ends the program. It also makes the reads of seen follow the
    // thread's writes.
    user.join();
    ASSERT_NE(seen.dialog, nullptr) << "the open-file dialog never appeared";
    EXPECT_TRUE(dismissed.load());
    EXPECT_FALSE(chosen);
    // The text holds one name and one pattern, which make one entry. Reading past its end could
    // add others.
    EXPECT_EQ(seen.filterCount, 1);
    EXPECT_EQ(seen.firstFilter, L"テキスト");
}
