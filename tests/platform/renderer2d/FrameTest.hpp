#pragma once
// Drawing tests on the engine's own frame: record, let System::Update end the frame, and read the
// presented frame back through the in-memory capture.
#include "tests/platform/runtime/StartedEngine.hpp"

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "engine/graphics/Color.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/runtime/system/System.hpp"

namespace zarn::test
{
    // The background every test frame is cleared to.
    inline const Color FrameBackground{ 11, 22, 33, 255 };

    inline std::string ColorText(const Color& c)
    {
        std::ostringstream out;
        out << int(c.r) << " " << int(c.g) << " " << int(c.b) << " " << int(c.a);
        return out.str();
    }

    // The pixel against the expected colour, each channel within tolerance.
    inline ::testing::AssertionResult PixelWithin(const Image& frame, uint32 x, uint32 y, const Color& expected,
                                                  int tolerance)
    {
        if (x >= frame.width() || y >= frame.height())
            return ::testing::AssertionFailure() << "(" << x << ", " << y << ") outside the frame";
        const Color& c = frame.at(x, y);
        const bool within = std::abs(c.r - expected.r) <= tolerance && std::abs(c.g - expected.g) <= tolerance
            && std::abs(c.b - expected.b) <= tolerance && std::abs(c.a - expected.a) <= tolerance;
        if (within)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << ColorText(c) << ", expected "
                                             << ColorText(expected);
    }

    // Records with draw(), lets the engine end the frame and returns what it presented.
    inline Image Frame(const std::function<void()>& draw)
    {
        draw();
        ScreenCapture::RequestCurrentFrame();
        EXPECT_TRUE(System::Update());
        if (!ScreenCapture::HasNewFrame())
        {
            ADD_FAILURE() << "no frame captured";
            return Image();
        }
        return ScreenCapture::GetFrame();
    }

    class FrameTest : public StartedEngineTest
    {
    protected:
        // Steps on the main thread after the first frame, which only shows the window.
        void frames(const std::function<void()>& steps)
        {
            runAsMainThread([&] {
                ASSERT_TRUE(System::Update());
                steps();
            });
        }
    };
}
