// The cursor component in the started engine: the custom image drawn at the mouse position minus
// its hot spot (the presented frame read back), the system cursors the window procedure sets for
// WM_SETCURSOR over the client area, and moving the cursor.
#include "tests/platform/gui/GUIScreenTest.hpp"

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/cursor/IZarnetCursor.hpp"
#include "engine/runtime/window/Window.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    const Color Red{ 255, 0, 0, 255 };

    ::testing::AssertionResult PixelIs(const Image& frame, int32 x, int32 y, const Color& expected)
    {
        return PixelWithin(frame, uint32(x), uint32(y), expected, 2);
    }

    CursorState StyleOnly(int32 style)
    {
        CursorState state;
        state.style = style;
        return state;
    }

    class CursorTest : public GUIScreenTest
    {
    protected:
        // The window procedure's answer to WM_SETCURSOR with a hit-test code, and the cursor it left.
        HCURSOR setCursorFor(WORD hitTest)
        {
            SetCursor(nullptr);
            SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(hitTest, WM_MOUSEMOVE));
            return ::GetCursor();
        }
    };
}

TEST_F(CursorTest, TheCustomImageIsDrawnAtTheMouseMinusItsHotSpot)
{
    frames([&] {
        CursorState state;
        state.style = CursorStyle::Custom;
        const Texture image(Image(8, 8, Red));
        state.image = TextureRegion{ image, 0.0f, 0.0f, 1.0f, 1.0f, 8.0, 8.0 };
        state.hotspot = Point{ 8, 8 };
        zarn::GetCursor()->setState(state);
        EXPECT_EQ(zarn::GetCursor()->getState().image.texture, image) << "the texture is shared";
        input().next(Point{ 100, 50 }, false);
        Image frame = Frame([] {});
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_TRUE(PixelIs(frame, 92, 42, Red));
        EXPECT_TRUE(PixelIs(frame, 99, 49, Red));
        EXPECT_TRUE(PixelIs(frame, 100, 50, ScreenBackground));
        EXPECT_TRUE(PixelIs(frame, 91, 45, ScreenBackground));
        EXPECT_TRUE(PixelIs(frame, 95, 41, ScreenBackground));

        // Over what the program drew in the frame.
        frame = Frame([] { Rect(80, 30, 40, 40).draw(Color(0, 0, 255, 255)); });
        EXPECT_TRUE(PixelIs(frame, 95, 45, Red));

        // Other styles draw nothing.
        for (const int32 style : { 0, 1, 5 })
        {
            zarn::GetCursor()->getState().style = style;
            frame = Frame([] {});
            EXPECT_TRUE(PixelIs(frame, 95, 45, ScreenBackground)) << "style " << style;
        }
    });
}

TEST_F(CursorTest, TheClientAreaGetsTheArrowTheHandOrNoCursor)
{
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(hand, nullptr);
    struct Case
    {
        int32 style;
        HCURSOR expected;
    };
    for (const Case c : { Case{ 0, arrow }, Case{ 1, hand }, Case{ 2, nullptr }, Case{ 5, nullptr }, Case{ -1, nullptr } })
    {
        zarn::GetCursor()->setState(StyleOnly(c.style));
        EXPECT_EQ(setCursorFor(HTCLIENT), c.expected) << "style " << c.style;
    }
    // Outside the client area Windows' own handling chooses, whatever the style.
    zarn::GetCursor()->setState(StyleOnly(5));
    EXPECT_NE(setCursorFor(HTCAPTION), nullptr);
}

TEST_F(CursorTest, SetPosMovesTheCursorToTheClientPointWhileTheWindowIsInTheForeground)
{
    SetForegroundWindow(window);
    frames([&] {
        for (int i = 0; i < 5 && !Window::IsForeground(); ++i)
        {
            Sleep(20);
            System::Update();
        }
        if (!Window::IsForeground())
            GTEST_SKIP() << "the window did not come to the foreground";
        zarn::GetCursor()->setPos(Point{ 37, 41 });
        POINT expected{ 37, 41 };
        ClientToScreen(window, &expected);
        POINT now{};
        GetCursorPos(&now);
        EXPECT_EQ(now.x, expected.x);
        EXPECT_EQ(now.y, expected.y);
    });
}
