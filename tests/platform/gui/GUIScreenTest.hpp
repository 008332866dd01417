/*
 * Each test runs between the base fixture's set-up and tear-down, with a known background and an
 * input injection that is created last and destroyed first.
 */
#pragma once
// GUI and cursor tests on the engine's frame: a background of their own and injected input.
#include "tests/support/InjectedInput.hpp"
#include "tests/platform/renderer2d/FrameTest.hpp"

#include <memory>

#include "engine/graphics/gui/IWidget.hpp"
#include "engine/graphics/renderer2d/ShapeDrawing.hpp"

namespace zarn::test
{
    // Opaque, and its three channels differ, so a pixel with red and blue swapped does not compare
    // equal to it.
    inline const Color ScreenBackground{ 11, 22, 33, 255 };

    // A widget of a fixed margin-box size that draws nothing.
    class Block final : public IWidget
    {
    public:
        Block(int32 w, int32 h) : size{ w, h } {}
        const String& name() const override
        {
            // Static because the caller gets a reference, which must outlive the call.
            static const String kind = L"Block";
            return kind;
        }
        Point getSize() const override { return size; }
        bool lineBreakBefore() const override { return false; }
        bool lineBreakAfter() const override { return false; }
        void update(const WidgetState&) override {}
        void draw(const WidgetState&) const override {}

        Point size;
    };

    class GUIScreenTest : public FrameTest
    {
    protected:
        void SetUp() override
        {
            FrameTest::SetUp();
            // A fatal assertion in the base only returns from the base's SetUp, so without this
            // check the set-up would go on; injection then stays null.
            if (HasFatalFailure())
                return;
            Graphics::SetBackground(ScreenBackground);
            injection = std::make_unique<InputInjection>();
        }

        void TearDown() override
        {
            // Does nothing when SetUp stopped early and left the pointer null.
            injection.reset();
            FrameTest::TearDown();
        }

        // Dereferences injection, so it is valid only after SetUp has completed and before
        // TearDown.
        InjectedInput& input() { return injection->input; }

        std::unique_ptr<InputInjection> injection;
    };
}
