// The debug text on screen: the printed history in the top-left corner and a placed text, each
// white over a black shadow, read back from the presented frame; and System::Update ending when
// an add-on's update fails.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include <algorithm>
#include <cstdlib>

#include "engine/graphics/renderer2d/ShapeDrawing.hpp"
#include "engine/runtime/assets/IZarnetAddon.hpp"
#include "engine/runtime/system/IZarnetApplicationUtility.hpp"
#include "engine/runtime/system/ComponentInterfaces.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // Neither white nor black, so that both the text and its shadow stand out.
    const Color Background{ 40, 120, 200, 255 };

    bool IsWhite(const Color& c) { return c.r >= 230 && c.g >= 230 && c.b >= 230; }
    bool IsBlack(const Color& c) { return c.r <= 25 && c.g <= 25 && c.b <= 25; }
    bool IsBackground(const Color& c)
    {
        return std::abs(c.r - Background.r) <= 2 && std::abs(c.g - Background.g) <= 2 && std::abs(c.b - Background.b) <= 2;
    }

    struct Ink
    {
        int32 white = 0;
        int32 black = 0;
        int32 shadowed = 0; // white pixels with black one pixel down and right
        int32 other = 0;    // pixels that are not the background
    };

    // The ink of the frame inside [x0, x1) x [y0, y1).
    Ink InkIn(const Image& frame, int32 x0, int32 y0, int32 x1, int32 y1)
    {
        Ink ink;
        x1 = std::min<int32>(x1, frame.width() - 1);
        y1 = std::min<int32>(y1, frame.height() - 1);
        for (int32 y = std::max(0, y0); y < y1; ++y)
            for (int32 x = std::max(0, x0); x < x1; ++x)
            {
                const Color& c = frame.at(x, y);
                ink.white += IsWhite(c);
                ink.black += IsBlack(c);
                ink.shadowed += IsWhite(c) && IsBlack(frame.at(x + 1, y + 1));
                ink.other += !IsBackground(c);
            }
        return ink;
    }

    class DebugTextScreenTest : public FrameTest
    {
    };

    class FailingAddon final : public IAddon
    {
    public:
        String name() const override { return L"failing"; }
        bool init() override { return true; }
        bool update() override { return false; }
    };
}

TEST_F(DebugTextScreenTest, PrintedLinesAppearInTheTopLeftCornerOverAShadow)
{
    frames([] {
        Graphics::SetBackground(Background);
        ASSERT_TRUE(System::Update());
        GetApplicationUtility()->addLine(L"WWWWWW\nMMMM");
        const Image frame = Frame([] {});
        ASSERT_FALSE(frame.isEmpty());

        // Two rows of an 11-pixel font from (10, 10); the shadow reaches one pixel further.
        const Ink text = InkIn(frame, 10, 10, 140, 60);
        EXPECT_GT(text.white, 20);
        EXPECT_GT(text.black, 20);
        EXPECT_GT(text.shadowed, 5) << "white strokes have their black copy one pixel down and right";
        EXPECT_EQ(InkIn(frame, 0, 0, 640, 10).other, 0) << "nothing above the text's top-left corner";
        EXPECT_EQ(InkIn(frame, 0, 0, 10, 480).other, 0) << "nothing left of it";
        EXPECT_EQ(InkIn(frame, 0, 80, 640, 480).other, 0) << "nothing below the two rows";
        EXPECT_GT(InkIn(frame, 10, 10, 140, 30).white, 0) << "the first row";
        EXPECT_GT(InkIn(frame, 10, 30, 140, 60).white, 0) << "the second row";

        // The history stays from frame to frame until it is cleared.
        EXPECT_GT(InkIn(Frame([] {}), 10, 10, 140, 60).white, 20);
        GetApplicationUtility()->clear();
        EXPECT_EQ(InkIn(Frame([] {}), 0, 0, 640, 480).other, 0);
        Graphics::SetBackground(FrameBackground);
    });
}

TEST_F(DebugTextScreenTest, APlacedTextIsDrawnAtItsPointForOneFrame)
{
    frames([] {
        Graphics::SetBackground(Background);
        ASSERT_TRUE(System::Update());
        GetApplicationUtility()->addText(L"HHHH", Vec2(300, 200), false);
        GetApplicationUtility()->addText(L"HHHH", Vec2(320, 400), true);
        const Image frame = Frame([] {});
        ASSERT_FALSE(frame.isEmpty());
        const Ink corner = InkIn(frame, 300, 200, 360, 220);
        EXPECT_GT(corner.white, 10);
        EXPECT_GT(corner.shadowed, 3);
        const Ink centred = InkIn(frame, 290, 390, 350, 410);
        EXPECT_GT(centred.white, 10);
        EXPECT_EQ(InkIn(frame, 0, 0, 640, 190).other, 0);
        EXPECT_EQ(InkIn(frame, 0, 0, 280, 480).other, 0);

        EXPECT_EQ(InkIn(Frame([] {}), 0, 0, 640, 480).other, 0) << "placed texts live for one frame";
        Graphics::SetBackground(FrameBackground);
    });
}

TEST_F(DebugTextScreenTest, AnAddonWhoseUpdateFailsEndsTheFrameLoop)
{
    frames([] {
        ASSERT_TRUE(System::Update());
        ASSERT_TRUE(GetAddon()->registerAddon(std::make_shared<FailingAddon>()));
        EXPECT_FALSE(System::Update()) << "the first update after the registration";
        GetAddon()->unregister(L"failing");
        EXPECT_TRUE(System::Update());
    });
}
