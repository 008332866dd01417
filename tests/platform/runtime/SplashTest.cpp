// The splash window: without its picture the thread ends at once; closed before it was shown it
// never appears; otherwise it shows a layered, centred window of the picture's size until closed.
#include "RuntimeFixture.hpp"

#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/window/CSplash.hpp"

#include <chrono>

using namespace zarn;
using namespace zarn::test;

namespace
{
    // This process's splash window: other test processes may show theirs at the same time.
    HWND FindSplash()
    {
        HWND window = nullptr;
        while ((window = FindWindowExW(nullptr, window, L"Zarnet App Splash Window", nullptr)))
        {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId())
                return window;
        }
        return nullptr;
    }

    double MillisecondsSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
}

TEST(Splash, WithoutItsPictureTheThreadEndsAtOnceAndCloseJoinsIt)
{
    CSplash splash; // FILE 101 is not among this program's resources
    const auto start = std::chrono::steady_clock::now();
    splash.show();
    splash.close(true);
    // The thread only checks for the resource: far below one fade step of a shown splash.
    EXPECT_LT(MillisecondsSince(start), 500.0);
    EXPECT_EQ(FindSplash(), nullptr);
    splash.close(true); // twice is harmless
}

class SplashPictureTest : public RuntimeTest
{
protected:
    // A 64 x 32 picture with a transparent run in its top row, saved as "splash.png".
    static void SavePicture()
    {
        Image picture(64, 32, Color(200, 100, 50, 255));
        for (uint32 x = 0; x < 16; ++x)
            picture.at(x, 0) = Color(255, 255, 255, 0);
        ASSERT_TRUE(picture.save(L"splash.png"));
    }
};

TEST_F(SplashPictureTest, CloseBeforeShowOnlyMarksTheStop)
{
    ASSERT_NO_FATAL_FAILURE(SavePicture());
    CSplash splash(L"splash.png");
    splash.close(true);
    splash.show(); // the thread loads the picture, sees the stop and makes no window
    // Watch for the window as long as a shown splash would need to appear.
    bool appeared = false;
    const auto start = std::chrono::steady_clock::now();
    while (!appeared && MillisecondsSince(start) < 1000.0)
    {
        appeared = FindSplash() != nullptr;
        Sleep(1);
    }
    splash.close(true);
    EXPECT_FALSE(appeared) << "a splash closed before it was shown must never appear";
    EXPECT_EQ(FindSplash(), nullptr);
    EXPECT_FALSE(log.containsPart(L"スプラッシュ"));
}

TEST_F(SplashPictureTest, APictureShowsCentredInALayeredWindowUntilClosed)
{
    ASSERT_NO_FATAL_FAILURE(SavePicture());
    CSplash splash(L"splash.png");
    splash.show();
    HWND window = nullptr;
    for (int i = 0; i < 200 && !window; ++i)
    {
        Sleep(10);
        window = FindSplash();
    }
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_POPUP);
    // Created at (0, 0), moved to the middle by the first layered update on the splash thread.
    const int expectedLeft = (GetSystemMetrics(SM_CXSCREEN) - 64) / 2;
    RECT rect{};
    for (int i = 0; i < 300; ++i)
    {
        GetWindowRect(window, &rect);
        if (rect.left == expectedLeft)
            break;
        Sleep(10);
    }
    EXPECT_EQ(rect.right - rect.left, 64);
    EXPECT_EQ(rect.bottom - rect.top, 32);
    EXPECT_EQ(rect.left, expectedLeft);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - 32) / 2);

    // Joined within the fade loop's 10 ms plus the window's destruction; under Wine without a
    // window manager DestroyWindow of a shown window waits up to 2 s for the manager to unmap it.
    const auto start = std::chrono::steady_clock::now();
    splash.close(true);
    EXPECT_LT(MillisecondsSince(start), 4000.0);
    EXPECT_EQ(FindSplash(), nullptr) << "the thread destroyed its window and class";
}
