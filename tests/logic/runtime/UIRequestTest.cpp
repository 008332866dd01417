// The pure parts of the UI-thread requests: the channel's states, message-box style bits and
// answers, the dialogs' filter list, and the window class name.
#include <windows.h>
#undef MessageBox

#include "engine/runtime/window/CDialog.hpp"
#include "engine/runtime/system/CNotifier.hpp"
#include "engine/runtime/window/CWindow.hpp"
#include "engine/runtime/window/MessageBox.hpp"

#include <gtest/gtest.h>

using namespace zarn;

// The channel starts out idle and already answered: poll() gives a result before anything was
// posted. post() makes the request pending and leaves poll() empty until complete() stores the
// answer and clears the request.
TEST(CNotifier, OneRequestFromPostToCompletion)
{
    CNotifier channel;
    EXPECT_EQ(channel.pendingRequest(), 0);
    ASSERT_TRUE(channel.poll());
    channel.post(NotifierRequest::SaveFile);
    EXPECT_EQ(channel.pendingRequest(), NotifierRequest::SaveFile);
    EXPECT_FALSE(channel.poll()) << "no answer while pending";
    channel.complete(7);
    EXPECT_EQ(channel.pendingRequest(), 0);
    ASSERT_TRUE(channel.poll());
    // Reading the answer does not use it up: the check above has already polled once, and a second
    // poll still gives 7.
    EXPECT_EQ(*channel.poll(), 7);
    channel.post(NotifierRequest::MessageBox);
    channel.complete(IDNO);
    EXPECT_EQ(*channel.poll(), IDNO) << "the result is that of the last request";
}

TEST(MessageBoxFacade, StyleBitsCarryButtonsDefaultButtonAndSystemModal)
{
    struct Case
    {
        // Plain integers rather than the enum, so that a row can hold a style outside its list,
        // such as 7.
        int32 style;
        int32 defaultButton;
        uint32 bits;
    };
    // The index counts from 0 and the platform's names from 1, so index 2 becomes MB_DEFBUTTON3.
    // MB_DEFBUTTON1 is zero, which is why rows for the first button leave it out. The index is
    // held to 0..3 but not to the buttons the box has: 9 on a two-button box still gives
    // MB_DEFBUTTON4.
    const Case cases[] = {
        { 0, 0, MB_SYSTEMMODAL | MB_OK },
        { 1, 1, MB_SYSTEMMODAL | MB_DEFBUTTON2 | MB_OKCANCEL },
        { 2, 0, MB_SYSTEMMODAL | MB_YESNO },
        { 3, 2, MB_SYSTEMMODAL | MB_DEFBUTTON3 | MB_YESNOCANCEL },
        { 4, 0, MB_SYSTEMMODAL | MB_RETRYCANCEL },
        { 5, 3, MB_SYSTEMMODAL | MB_DEFBUTTON4 | MB_CANCELTRYCONTINUE },
        { 7, 0, MB_SYSTEMMODAL | MB_OK },          // an unknown style is an OK box
        { 1, -1, MB_SYSTEMMODAL | MB_OKCANCEL },   // clamped to the first button
        { 1, 9, MB_SYSTEMMODAL | MB_DEFBUTTON4 | MB_OKCANCEL }, // clamped to the fourth
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBox::StyleBits(MessageBoxStyle(c.style), c.defaultButton), c.bits)
            << c.style << "/" << c.defaultButton;
}

TEST(MessageBoxFacade, ButtonIdsBecomeSelections)
{
    struct Case
    {
        int32 id;
        MessageBoxSelection selection;
    };
    // Both retry ids share one selection. Ids without a selection of their own end as Cancel, and
    // so does 0, which the platform returns when the box could not be shown.
    const Case cases[] = {
        { IDOK, MessageBoxSelection::OK },         { IDYES, MessageBoxSelection::Yes },
        { IDNO, MessageBoxSelection::No },         { IDCONTINUE, MessageBoxSelection::Continue },
        { IDRETRY, MessageBoxSelection::Retry },   { IDTRYAGAIN, MessageBoxSelection::Retry },
        { IDCANCEL, MessageBoxSelection::Cancel }, { IDABORT, MessageBoxSelection::Cancel },
        { IDIGNORE, MessageBoxSelection::Cancel }, { IDCLOSE, MessageBoxSelection::Cancel },
        { IDHELP, MessageBoxSelection::Cancel },   { 0, MessageBoxSelection::Cancel },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBox::SelectionOf(c.id), c.selection) << c.id;
}

TEST(FilterList, AlwaysEndsInADoubleNul)
{
    struct Case
    {
        const wchar_t* filter;
        // Built with an explicit length, because a plain literal would stop at its first NUL. The
        // first row counts 4 + 1 + 5 + 1 = 11.
        std::wstring expected; // without the String's own terminator
    };
    const Case cases[] = {
        { L"Text\n*.txt\n", std::wstring(L"Text\0*.txt\0", 11) },
        { L"Text\n*.txt", std::wstring(L"Text\0*.txt\0", 11) }, // no final line feed
        { L"Images\n*.png;*.jpg\nAll\n*.*\n", std::wstring(L"Images\0*.png;*.jpg\0All\0*.*\0", 27) },
        { L"", std::wstring() },
    };
    for (const Case& c : cases)
    {
        const String list = FilterList(c.filter);
        EXPECT_EQ(std::wstring(list), c.expected);
        // What the platform reads: the list, then the terminator.
        EXPECT_EQ(list.c_str()[list.size()], L'\0');
        // An empty filter stays empty and has no last character to look at. Otherwise the last
        // character is the first NUL of the closing pair, and the terminator checked above is the
        // second.
        if (!list.empty())
        {
            EXPECT_EQ(list.back(), L'\0');
        }
    }
}

TEST(WindowClassName, TheModulePathUnlessItExceedsTheLimit)
{
    const String shortPath = L"C:/Games/Hollowpane/Hollowpane.exe";
    EXPECT_EQ(WindowClassNameFor(shortPath), shortPath);
    // Exactly at the limit: 3 + 248 + 4 = 255 characters, still returned unchanged.
    const String at255 = L"C:/" + String(248, L'a') + L".exe";
    ASSERT_EQ(at255.size(), 255u);
    EXPECT_EQ(WindowClassNameFor(at255), at255);

    // The two long paths share their first 303 characters, so a name cut from the front of the
    // path would be the same for both. The name has to depend on the end of the path as well.
    const String deep = L"C:/" + String(300, L'd') + L"/Hollowpane.exe";
    const String other = L"C:/" + String(300, L'd') + L"/Other.exe";
    const String name = WindowClassNameFor(deep);
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.startsWith(L"Zarnet App "));
    EXPECT_EQ(name, WindowClassNameFor(deep)) << "the same executable gets the same name";
    EXPECT_NE(name, WindowClassNameFor(other));
    EXPECT_EQ(name, WindowClassNameFor(deep.uppercased())) << "paths compare without case";
}
