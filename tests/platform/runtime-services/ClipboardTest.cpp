// The clipboard, drag-and-drop and IME components on a window of the test's own: text and image
// round trips, blocks written by other programs, file lists, drops and the composition window.
// The clipboard is the display's: these tests run one at a time (RESOURCE_LOCK clipboard).
#include <windows.h>
#include <imm.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/system/CClipboard.hpp"
#include "engine/runtime/window/WindowProc.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/support/AllocationLimit.hpp"
#include "tests/support/FakeWindow.hpp"
#include "tests/support/TestFolder.hpp"

namespace zarn::test
{
    namespace
    {
        // A drop or clipboard file list as the shell makes it: DROPFILES, then wide names.
        HGLOBAL MakeDropBlock(const std::vector<std::wstring>& names, POINT point)
        {
            // The count starts at one for the extra zero that closes the whole list, and each name
            // adds its own closing zero. For "ab" and "c" that is 1 + 3 + 2 = 6 units.
            std::size_t units = 1;
            for (const std::wstring& name : names)
                units += name.size() + 1;
            // The zero fill matters: the loop below copies only characters, so every terminator,
            // including the final one, comes from here. The block is moveable because the
            // clipboard takes its memory in that form.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + units * sizeof(wchar_t));
            auto* header = static_cast<DROPFILES*>(GlobalLock(block));
            // pFiles is a byte offset from the start of the block to the first name, so it must
            // agree with where header + 1 points below.
            header->pFiles = sizeof(DROPFILES);
            header->pt = point;
            header->fWide = TRUE;
            wchar_t* text = reinterpret_cast<wchar_t*>(header + 1);
            for (const std::wstring& name : names)
            {
                std::memcpy(text, name.c_str(), name.size() * sizeof(wchar_t));
                // Stepping one unit past the name leaves a zero from the allocation between it and
                // the next name.
                text += name.size() + 1;
            }
            GlobalUnlock(block);
            // The caller takes over the block, already unlocked; nothing here frees it.
            return block;
        }

        // Puts a block on the clipboard as another program would.
        bool PutOnClipboard(UINT format, HANDLE data)
        {
            // This fails while another window holds the clipboard open, and nothing has been
            // changed by then.
            if (!OpenClipboard(nullptr))
                return false;
            // Emptying first removes every format left by an earlier test or step, which
            // contentKind could otherwise pick up instead of the new block.
            EmptyClipboard();
            // Once this succeeds the system owns the handle, so callers must neither free nor
            // delete what they passed in.
            const bool put = SetClipboardData(format, data) != nullptr;
            CloseClipboard();
            return put;
        }

        // Every test gets a fresh engine, a window that is never shown and a folder of its own.
        // The three component pointers are borrowed from the engine and die with it.
        class ClipboardTest : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                m_folder = std::make_unique<TestFolder>();
                // STATIC is a system class, so nothing has to be registered. The accept-files
                // style is set from the start, and the drop test later watches that bit go and
                // come back.
                window = CreateWindowExW(WS_EX_ACCEPTFILES, L"STATIC", L"clipboard test", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                         100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
                ASSERT_NE(window, nullptr);
                engine = std::make_unique<ZarnetEngine>();
                // The engine holds its window by raw pointer, so the old one is deleted before it
                // is replaced. The swap comes before the init calls, which therefore run with the
                // test's window in place.
                delete engine->window;
                engine->window = new FakeWindow(window);
                clipboard = engine->clipboard;
                dragdrop = engine->dragdrop;
                ime = engine->ime;
                clipboard->init();
                dragdrop->init();
                ime->init();
            }

            void TearDown() override
            {
                // The engine goes first, so its components are torn down while the window handle
                // is still valid. TearDown also runs when SetUp stopped at its assertion, hence
                // the check for a null window.
                engine.reset();
                if (window)
                    DestroyWindow(window);
                m_folder.reset();
            }

            std::filesystem::path folder() const { return m_folder->path(); }

            std::unique_ptr<ZarnetEngine> engine;
            HWND window = nullptr;
            IZarnetClipboard* clipboard = nullptr;
            IZarnetDragdrop* dragdrop = nullptr;
            IZarnetIME* ime = nullptr;

        private:
            std::unique_ptr<TestFolder> m_folder;
        };
    }

    TEST_F(ClipboardTest, TextRoundTripInTheANSICodePage)
    {
        struct Case
        {
            const wchar_t* written;
            // What getText must give back; it differs from the written text only where the code
            // page lacks the characters, with one question mark for each.
            const wchar_t* read;
        };
        const Case cases[] = {
            { L"plain ASCII", L"plain ASCII" },
            { L"日本語のテキスト、半角ｶﾅ", L"日本語のテキスト、半角ｶﾅ" },
            { L"", L"" },
            // Outside code page 932: replaced on the way in.
            { L"한국어", L"???" },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::PrintToString(std::wstring(c.written)));
            // Called for its side effect: it uses up any pending change, so the true expected
            // below can come only from setText.
            clipboard->hasChanged();
            clipboard->setText(String(c.written));
            EXPECT_TRUE(clipboard->hasChanged());
            // A change is reported once; asking again with nothing written in between gives false.
            EXPECT_FALSE(clipboard->hasChanged());
            EXPECT_EQ(clipboard->contentKind(), ClipboardContent::Text);
            EXPECT_EQ(clipboard->getText(), String(c.read));
        }
        // The loop ended with no change pending, so the next true shows that clearing counts as a
        // change too.
        clipboard->clear();
        EXPECT_TRUE(clipboard->hasChanged());
        EXPECT_EQ(clipboard->contentKind(), ClipboardContent::None);
        EXPECT_EQ(clipboard->getText(), String());
        // Nothing left open behind the component's back.
        ASSERT_TRUE(OpenClipboard(nullptr));
        CloseClipboard();
    }

    TEST_F(ClipboardTest, TextOfAnotherProgramIsReadWithinItsBlock)
    {
        // Wine ends every block it hands out with a zero byte of its own, in place of the last
        // character, so the bound is shown on blocks made here: each is the first size bytes of
        // a longer text, whose next byte is not zero.
        const char text[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        const struct
        {
            std::size_t size;
            const wchar_t* read;
        } cases[] = {
            { 16, L"ABCDEFGHIJKLMNOP" }, // no zero inside: the whole block
            { 1, L"A" },
            { 0, L"" },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.size);
            // With size 16 the result must stop at P; a Q would mean the byte after the block was
            // read. With size 0 not even the A may be looked at.
            EXPECT_EQ(CClipboard::DecodeTextBlock(text, c.size), String(c.read));
        }
        // The array has nine bytes, and leaving out the literal's own terminator passes eight.
        // DEFG thus lies inside the block and must be dropped because of the zero, not the size.
        const char stopped[] = "ABC\0DEFG";
        EXPECT_EQ(CClipboard::DecodeTextBlock(stopped, sizeof stopped - 1), String(L"ABC")) << "up to the first zero";

        // And through the clipboard, as another program leaves it.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
        std::memcpy(GlobalLock(block), text, 16);
        GlobalUnlock(block);
        ASSERT_TRUE(PutOnClipboard(CF_TEXT, block));
        const String read = clipboard->getText();
        // The length is 15 where the last byte was overwritten with a zero and 16 where the block
        // came through whole. The comparison below is cut to the length that arrived, so either
        // passes.
        EXPECT_GE(read.size(), 15u);
        EXPECT_LE(read.size(), 16u);
        EXPECT_EQ(read, String(L"ABCDEFGHIJKLMNOP").substr(0, read.size()));
    }

    TEST_F(ClipboardTest, TextIsEncodedInBuffersSizedByTheConversion)
    {
        // Three bytes a unit in UTF-8: more than two bytes a character plus two.
        EXPECT_EQ(CClipboard::EncodeText(L"あいう", CP_UTF8), std::string("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", 10));
        // The explicit lengths take in the literal's closing zero, because EncodeText returns the
        // terminator as part of its result: three characters of two bytes each plus one make 7.
        EXPECT_EQ(CClipboard::EncodeText(L"あいう", 932), std::string("\x82\xA0\x82\xA2\x82\xA4", 7));
        EXPECT_EQ(CClipboard::EncodeText(L"", CP_UTF8), std::string(1, '\0'));
        // The euro sign takes three bytes in UTF-8, so 5000 of them need 15001 bytes with the
        // terminator, where two bytes a character plus two would give only 10002.
        const std::wstring longText(5000, L'€');
        EXPECT_EQ(CClipboard::EncodeText(String(longText), CP_UTF8).size(), 3u * 5000u + 1u);
    }

    TEST_F(ClipboardTest, ImageRoundTripComesBackOpaque)
    {
        Image image(3, 2);
        // No two pixels share a colour, so swapped channels or flipped rows would show. The alphas
        // run from 0 to 255 to prove that none of them survives the trip.
        const Color colours[6] = { { 255, 0, 0, 0 },   { 0, 255, 0, 10 },     { 0, 0, 255, 128 },
                                   { 12, 34, 56, 255 }, { 200, 100, 50, 0 }, { 255, 255, 255, 0 } };
        // Pixels are numbered row by row: i = 4 is column 1, row 1.
        for (uint32 i = 0; i < 6; ++i)
            image.at(i % 3, i / 3) = colours[i];
        clipboard->hasChanged();
        clipboard->setImage(image);
        EXPECT_TRUE(clipboard->hasChanged());
        EXPECT_EQ(clipboard->contentKind(), ClipboardContent::Image);
        const Image back = clipboard->getImage();
        // The size is asserted, not just expected, because the loop below indexes pixels by it.
        ASSERT_EQ(back.width(), 3u);
        ASSERT_EQ(back.height(), 2u);
        for (uint32 i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(i);
            const Color& c = back.at(i % 3, i / 3);
            EXPECT_EQ(c.r, colours[i].r);
            EXPECT_EQ(c.g, colours[i].g);
            EXPECT_EQ(c.b, colours[i].b);
            EXPECT_EQ(c.a, 255);
        }
    }

    TEST_F(ClipboardTest, EmptyImageLeavesTheClipboardAlone)
    {
        clipboard->setText(L"kept");
        clipboard->hasChanged();
        // An empty image must not even clear the clipboard: no change is reported and the earlier
        // text stays readable.
        clipboard->setImage(Image());
        EXPECT_FALSE(clipboard->hasChanged());
        EXPECT_EQ(clipboard->contentKind(), ClipboardContent::Text);
        EXPECT_EQ(clipboard->getText(), String(L"kept"));
    }

    TEST_F(ClipboardTest, BitmapWiderThanAnImageIsRefused)
    {
        // Each size is too large in one direction only, so width and height are checked
        // separately, and the other side of 2 keeps the bitmap small.
        for (const SIZE size : { SIZE{ 8193, 2 }, SIZE{ 2, 8193 } })
        {
            SCOPED_TRACE(size.cx);
            HDC dc = GetDC(window);
            HBITMAP bitmap = CreateCompatibleBitmap(dc, size.cx, size.cy);
            ReleaseDC(window, dc);
            ASSERT_NE(bitmap, nullptr);
            ASSERT_TRUE(PutOnClipboard(CF_BITMAP, bitmap));
            // The kind is still Image although the bitmap cannot be taken; callers learn of the
            // refusal from the empty image.
            EXPECT_EQ(clipboard->contentKind(), ClipboardContent::Image);
            EXPECT_TRUE(clipboard->getImage().isEmpty());
        }
    }

    TEST_F(ClipboardTest, ABitmapTooLargeForTheMemoryLeftGivesNoImage)
    {
        // 1024 x 1024 needs 4 MB for its pixels; here no block above 1 MB can be had.
        HDC dc = GetDC(window);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 1024, 1024);
        ReleaseDC(window, dc);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_TRUE(PutOnClipboard(CF_BITMAP, bitmap));
        // Starting with a non-empty image makes the later isEmpty check prove that getImage
        // returned an empty one.
        Image image(1, 1);
        {
            // The limit holds only inside this block, so the second read below runs without it.
            // That read uses the same bitmap, which the failed attempt must have left on the
            // clipboard.
            const AllocationLimit limit(1024 * 1024);
            EXPECT_NO_THROW(image = clipboard->getImage());
        }
        EXPECT_TRUE(image.isEmpty());
        const Image read = clipboard->getImage();
        EXPECT_EQ(read.width(), 1024u) << "with the memory back the bitmap is read";
        EXPECT_EQ(read.height(), 1024u);
        ASSERT_TRUE(OpenClipboard(nullptr)) << "the clipboard was left open";
        CloseClipboard();
    }

    TEST_F(ClipboardTest, FileListsArriveAsFullPathsWithFoldersEndingInASlash)
    {
        std::filesystem::create_directories(folder() / L"sub folder");
        std::ofstream(folder() / L"note.txt") << "x";
        // Longer than MAX_PATH, which a fixed 260-unit buffer would cut.
        const std::wstring longName = (folder() / std::wstring(300, L'n')).wstring() + L".txt";
        // The folder is named without a trailing slash, which has to be added on the way. The long
        // name is never created on disk, so a path to nothing must come through as well.
        const std::vector<std::wstring> names = { (folder() / L"sub folder").wstring(), (folder() / L"note.txt").wstring(), longName };
        ASSERT_TRUE(PutOnClipboard(CF_HDROP, MakeDropBlock(names, POINT{})));
        EXPECT_EQ(clipboard->contentKind(), ClipboardContent::FilePaths);
        const std::vector<String> paths = clipboard->getFilePaths();
        ASSERT_EQ(paths.size(), 3u);
        EXPECT_EQ(paths[0], FileSystem::FullPath(String(names[0])));
        EXPECT_EQ(paths[0].back(), L'/');
        EXPECT_EQ(paths[1], FileSystem::FullPath(String(names[1])));
        EXPECT_EQ(paths[2], FileSystem::FullPath(String(longName)));
        EXPECT_GT(paths[2].size(), 300u);

        // Replacing the list with text must give an empty result, not the paths read before.
        clipboard->setText(L"no files");
        EXPECT_TRUE(clipboard->getFilePaths().empty());
    }

    TEST_F(ClipboardTest, DropsAccumulateUntilTakenAndStopWhenRefused)
    {
        std::filesystem::create_directories(folder() / L"dropped folder");
        const std::wstring longName = (folder() / std::wstring(280, L'd')).wstring();
        const std::wstring first = (folder() / L"one.png").wstring();
        const std::wstring second = (folder() / L"dropped folder").wstring();

        EXPECT_TRUE(dragdrop->isAccepting());
        EXPECT_FALSE(dragdrop->hasNewItems());
        // An HDROP is a handle to just such a block, so drops can be delivered without a real
        // drag. Two calls carrying two names and one name must add up to three paths, in order.
        dragdrop->onDropFiles(static_cast<HDROP>(MakeDropBlock({ first, longName }, POINT{ 12, 34 })));
        dragdrop->onDropFiles(static_cast<HDROP>(MakeDropBlock({ second }, POINT{ -5, 70000 })));
        EXPECT_TRUE(dragdrop->hasNewItems());
        // Only the last drop's point is kept. A negative value and one beyond 16 bits show that
        // neither coordinate is narrowed.
        EXPECT_EQ(dragdrop->dropPos(), (Point{ -5, 70000 }));
        const std::vector<String> taken = dragdrop->takeDroppedPaths();
        ASSERT_EQ(taken.size(), 3u);
        EXPECT_EQ(taken[0], FileSystem::FullPath(String(first)));
        EXPECT_EQ(taken[1], FileSystem::FullPath(String(longName)));
        EXPECT_GT(taken[1].size(), 280u);
        EXPECT_EQ(taken[2], FileSystem::FullPath(String(second)));
        EXPECT_EQ(taken[2].back(), L'/');
        // Taking the paths empties the store and lowers the new-items flag.
        EXPECT_TRUE(dragdrop->takeDroppedPaths().empty());
        EXPECT_FALSE(dragdrop->hasNewItems());

        // Refusing drops discards what was not taken and clears the window's style.
        dragdrop->onDropFiles(static_cast<HDROP>(MakeDropBlock({ first }, POINT{ 1, 2 })));
        dragdrop->setAccept(false);
        EXPECT_FALSE(dragdrop->isAccepting());
        EXPECT_FALSE(dragdrop->hasNewItems());
        // The style is read from the window itself, so this checks what the system sees and not
        // just what isAccepting reports.
        EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
        dragdrop->setAccept(true);
        EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    }

    TEST_F(ClipboardTest, PostedDropReachesTheComponentThroughTheWindowProcedure)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        // The fixture's STATIC window has the system's procedure, so a class of its own is needed
        // to route messages through WindowProc.
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ZarnetDropTestWindow";
        RegisterClassExW(&windowClass);
        HWND target = CreateWindowExW(WS_EX_ACCEPTFILES, windowClass.lpszClassName, L"drop", WS_OVERLAPPEDWINDOW, 0, 0,
                                      100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(target, nullptr);
        const std::wstring name = (folder() / L"posted.txt").wstring();
        // The message is posted, so nothing arrives until the loop below dispatches it; the drop
        // handle travels in wParam.
        ASSERT_TRUE(PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDropBlock({ name }, POINT{ 7, 8 })), 0));
        MSG message;
        // Waits at most five seconds. The unsigned subtraction stays right when the tick count
        // wraps: from 0xFFFFFFF0 to 0x10 gives 32.
        for (DWORD started = GetTickCount(); !dragdrop->hasNewItems() && GetTickCount() - started < 5000;)
        {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            Sleep(1);
        }
        // Destroyed before the checks, since a failed assertion returns at once and would leave
        // the window behind.
        DestroyWindow(target);
        EXPECT_EQ(dragdrop->dropPos(), (Point{ 7, 8 }));
        const std::vector<String> taken = dragdrop->takeDroppedPaths();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0], FileSystem::FullPath(String(name)));
    }

    TEST_F(ClipboardTest, CompositionWindowIsPlacedWithItsFont)
    {
        const Point pos{ 40, 70 };
        ime->setCompositionPos(pos);
        EXPECT_EQ(ime->compositionPos(), pos);
        // The position is handed over beforehand; after this call it must be found in the window's
        // input context, together with the font.
        ime->onStartComposition();
        HIMC context = ImmGetContext(window);
        ASSERT_NE(context, nullptr);
        COMPOSITIONFORM form{};
        ASSERT_TRUE(ImmGetCompositionWindow(context, &form));
        EXPECT_EQ(form.dwStyle, static_cast<DWORD>(CFS_POINT));
        EXPECT_EQ(form.ptCurrentPos.x, 40);
        EXPECT_EQ(form.ptCurrentPos.y, 70);
        // The test sets no font itself, so the height and face checked here are what the context
        // must hold once composition has started.
        LOGFONTW font{};
        ASSERT_TRUE(ImmGetCompositionFontW(context, &font));
        EXPECT_EQ(font.lfHeight, 24);
        EXPECT_EQ(std::wstring(font.lfFaceName), L"Meiryo");
        ImmReleaseContext(window, context);

        // Without a context nothing is placed: the context, given back, is where it was.
        HIMC detached = ImmAssociateContext(window, nullptr);
        // ImmAssociateContext returns the context it replaced. That handle is kept so it can be
        // put back, after which 40, 70 shows that 5, 6 never reached it.
        ASSERT_NE(detached, nullptr);
        ime->setCompositionPos(Point{ 5, 6 });
        ime->onStartComposition();
        ImmAssociateContext(window, detached);
        context = ImmGetContext(window);
        ASSERT_TRUE(ImmGetCompositionWindow(context, &form));
        EXPECT_EQ(form.ptCurrentPos.x, 40);
        EXPECT_EQ(form.ptCurrentPos.y, 70);
        ImmReleaseContext(window, context);
    }

    TEST(SharedPoint, PackedPositionsKeepBothSigns)
    {
        // The pairs cover both ends of the 32-bit range and values beyond 16 bits. In -1, 1 a sign
        // spilling from one half into the other would spoil its partner. The minimum is written as
        // a subtraction because 2147483648 does not fit an int.
        for (const Point p : { Point{ 0, 0 }, Point{ -1, 1 }, Point{ 2147483647, -2147483647 - 1 }, Point{ -70000, 65536 } })
            EXPECT_EQ(UnpackPoint(PackPoint(p)), p);
    }
}
