// The input component's sampling rules: key timing, the any-key flags, key taps, the followed
// touch, the cursor transform and the cursor ray, fed with made-up platform reads; and the order
// of the interface's slots.
#include "engine/runtime/input/InputSampling.hpp"
#include "engine/runtime/input/CInput.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace zarn;

namespace
{
    constexpr uint8 KeyA = 'A';
    constexpr uint8 LeftButton = 1;

    // A 256-byte platform key state with the given keys down (bit 7).
    std::array<uint8, 256> Down(std::initializer_list<uint8> keys)
    {
        std::array<uint8, 256> state{};
        for (uint8 key : keys)
            state[key] = 0x81; // bit 0 (toggle) must not count
        return state;
    }

    bool Clicked(const KeyboardState& s, uint8 k) { return s.current[k] && !s.previous[k]; }
    bool Released(const KeyboardState& s, uint8 k) { return !s.current[k] && s.previous[k]; }
}

TEST(Stopwatch, StartsOnlyWhenPausedAndCountsAcrossTheClockWrap)
{
    Stopwatch watch;
    EXPECT_EQ(watch.elapsed(1000), 0);
    watch.start(0xFFFFFF00u); // 256 ms before the 32-bit clock wraps
    watch.start(0xFFFFFF80u); // already running: ignored
    EXPECT_EQ(watch.elapsed(0x00000100u), 512);
    watch.reset();
    EXPECT_EQ(watch.elapsed(0x00000200u), 0);
    EXPECT_TRUE(watch.paused);
    EXPECT_FALSE(watch.started);
}

TEST(SampleKeyboard, PressHoldAndReleaseOfOneKey)
{
    KeyboardState state;
    const auto up = Down({});
    const auto a = Down({ KeyA });

    SampleKeyboard(state, a.data(), 1000);
    EXPECT_TRUE(Clicked(state, KeyA));
    EXPECT_EQ(state.durations[KeyA], 0);

    SampleKeyboard(state, a.data(), 1016);
    EXPECT_FALSE(Clicked(state, KeyA));
    EXPECT_TRUE(state.current[KeyA]);
    EXPECT_EQ(state.durations[KeyA], 16);

    SampleKeyboard(state, a.data(), 1250);
    EXPECT_EQ(state.durations[KeyA], 250);

    SampleKeyboard(state, up.data(), 1266);
    EXPECT_TRUE(Released(state, KeyA));
    EXPECT_EQ(state.durations[KeyA], 250) << "the length of the press stays readable";
    EXPECT_FALSE(state.watches[KeyA].started);

    SampleKeyboard(state, up.data(), 1282);
    EXPECT_FALSE(Released(state, KeyA));
}

TEST(SampleKeyboard, LeavingTheForegroundReleasesHeldKeysAndRestartsTheirWatches)
{
    KeyboardState state;
    const auto a = Down({ KeyA });
    SampleKeyboard(state, a.data(), 0);
    SampleKeyboard(state, a.data(), 100);

    SampleKeyboard(state, nullptr, 116); // another window has the keyboard
    EXPECT_TRUE(Released(state, KeyA));
    EXPECT_EQ(state.durations[KeyA], 100);
    SampleKeyboard(state, nullptr, 5000);
    EXPECT_FALSE(state.current[KeyA]);

    // Back in the foreground with the key still held: a new press, timed from now, not from 0.
    SampleKeyboard(state, a.data(), 5016);
    EXPECT_TRUE(Clicked(state, KeyA));
    SampleKeyboard(state, a.data(), 5032);
    EXPECT_EQ(state.durations[KeyA], 16);
}

TEST(SampleKeyboard, AnyKeyFlagsCoverTheKeyListButNotMouseButtons)
{
    struct Case
    {
        uint8 key;
        bool counts;
    };
    const Case cases[] = {
        { 27, true },   // Escape
        { 'Z', true },  { '0', true }, { 32, true }, { 112, true }, // F1
        { 1, false },   // left mouse button
        { 2, false },   // right mouse button
        { 4, false },   // middle mouse button
        { 91, false },  // left Windows key: not in the list
    };
    for (const Case& c : cases)
    {
        KeyboardState state;
        const auto up = Down({});
        const auto down = Down({ c.key });
        SampleKeyboard(state, down.data(), 0);
        EXPECT_EQ(state.anyClicked, c.counts) << int(c.key);
        EXPECT_EQ(state.anyPressed, c.counts) << int(c.key);
        SampleKeyboard(state, down.data(), 16);
        EXPECT_FALSE(state.anyClicked) << int(c.key);
        EXPECT_EQ(state.anyPressed, c.counts) << int(c.key);
        SampleKeyboard(state, up.data(), 32);
        EXPECT_EQ(state.anyReleased, c.counts) << int(c.key);
        EXPECT_EQ(state.downKeys.size(), c.counts ? 1u : 0u) << int(c.key);
    }
    EXPECT_EQ(std::size(AnyKeyList), 109u);
}

TEST(ChooseFollowedTouch, FollowsTheFirstTouchAndOnlyItsOwnLiftEndsIt)
{
    struct Case
    {
        const char* what;
        Optional<int32> before;
        std::vector<TouchEvent> events;
        Optional<int32> after;
    };
    const Case cases[] = {
        { "first touch is followed", none, { { 5, false }, { 6, false } }, 5 },
        { "another finger lifting keeps the followed one", 5, { { 7, true } }, 5 },
        { "the followed finger lifting ends it", 5, { { 5, true } }, none },
        { "a new touch after the lift is followed", 5, { { 5, true }, { 8, false } }, 8 },
        { "an up event alone follows nothing", none, { { 3, true }, { 4, false } }, 4 },
        { "moves of the followed touch keep it", 5, { { 5, false }, { 6, false } }, 5 },
    };
    for (const Case& c : cases)
    {
        Optional<int32> followed = c.before;
        ChooseFollowedTouch(followed, c.events);
        EXPECT_EQ(static_cast<bool>(followed), static_cast<bool>(c.after)) << c.what;
        if (followed && c.after)
        {
            EXPECT_EQ(*followed, *c.after) << c.what;
        }
    }
}

TEST(FollowTouches, TheFollowedTouchMovesTheCursorAndTouchesKeepTheirHistory)
{
    MouseState mouse;
    mouse.previousClientPos = { 10, 10 };
    mouse.clientPos = { 10, 10 };
    mouse.followedTouch = 2;
    mouse.rawTouches = { { 100, 50, 1100, 550, 1 }, { 31, 41, 1031, 541, 2 } };
    std::vector<TouchPoint> old(1);
    old[0].client = { 99, 49 };
    old[0].screen = { 1099, 549 };
    old[0].id = 1;

    FollowTouches(mouse, old);
    EXPECT_EQ(mouse.clientPos, (Point{ 31, 41 }));
    EXPECT_EQ(mouse.screenPos, (Point{ 1031, 541 }));
    EXPECT_EQ(mouse.midClientPos, (Point{ 20, 25 }));
    ASSERT_EQ(mouse.touches.size(), 2u);
    ASSERT_TRUE(mouse.touches[0].previousClient);
    EXPECT_EQ(*mouse.touches[0].previousClient, (Point{ 99, 49 }));
    EXPECT_FALSE(mouse.touches[1].previousClient) << "a new touch has no previous position";
}

TEST(ApplyCursorTransform, TheInverseMapsTheCursorBackToTheGamesCoordinates)
{
    MouseState mouse;
    mouse.clientPos = { 30, 61 };
    mouse.previousClientPos = { -7, 21 };
    mouse.midClientPos = { 12, 40 };
    // The game draws at twice the size, shifted by (10, 20).
    const Mat3x2 m = Mat3x2::Scale(2.0f, 2.0f) * Mat3x2::Translate(10.0f, 20.0f);
    ApplyCursorTransform(mouse, m);

    EXPECT_DOUBLE_EQ(mouse.posF.x, 10.0);
    EXPECT_DOUBLE_EQ(mouse.posF.y, 20.5);
    EXPECT_EQ(mouse.pos, (Point{ 10, 20 }));
    EXPECT_EQ(mouse.previousPos, (Point{ -8, 0 })) << "(-17 / 2, 1 / 2) truncates toward zero";
    EXPECT_DOUBLE_EQ(mouse.previousPosF.x, -8.5);
    EXPECT_EQ(mouse.midPos, (Point{ 1, 10 }));
    const Float2 back = m.transformPoint({ float(mouse.posF.x), float(mouse.posF.y) });
    EXPECT_FLOAT_EQ(back.x, 30.0f);
    EXPECT_FLOAT_EQ(back.y, 61.0f);

    // The stored matrix again: nothing is recomputed, even though the raw position moved.
    mouse.clientPos = { 50, 50 };
    ApplyCursorTransform(mouse, m);
    EXPECT_EQ(mouse.pos, (Point{ 10, 20 }));
}

TEST(ComputeCursorRay, ThroughTheFarPointUnderTheCursor)
{
    // An inverse view-projection that maps the far plane (z = 1) to z = 11 and scales x and y by 4.
    const float inverse[16] = {
        4, 0, 0, 0,
        0, 4, 0, 0,
        0, 0, 10, 0,
        0, 0, 1, 1,
    };
    const Vec3 eye{ 0.0, 0.0, -1.0 };
    const Ray centre = ComputeCursorRay({ 320.0, 240.0 }, { 640, 480 }, inverse, eye);
    EXPECT_EQ(centre.origin, eye);
    EXPECT_DOUBLE_EQ(centre.direction.x, 0.0);
    EXPECT_DOUBLE_EQ(centre.direction.z, 1.0);

    // The top-left corner: ndc (-1, 1), far point (-4, 4, 11).
    const Ray corner = ComputeCursorRay({ 0.0, 0.0 }, { 640, 480 }, inverse, eye);
    const double length = std::sqrt(16.0 + 16.0 + 144.0);
    EXPECT_NEAR(corner.direction.x, -4.0 / length, 1e-6);
    EXPECT_NEAR(corner.direction.y, 4.0 / length, 1e-6);
    EXPECT_NEAR(corner.direction.z, 12.0 / length, 1e-6);
}

TEST(CInput, CursorTransformStackAndRectangleHitTests)
{
    ZarnetEngine engine;
    CInput& input = static_cast<CInput&>(*GetInput());
    // The raw cursor stays at (0, 0): the transform alone moves it in the game's coordinates.
    input.pushCursorTransform(Mat3x2::Translate(-5.0f, -5.0f));
    EXPECT_EQ(input.mouse().pos, (Point{ 5, 5 }));
    input.pushCursorTransform(Mat3x2::Translate(-3.0f, -4.0f));
    EXPECT_EQ(input.mouse().pos, (Point{ 8, 9 })) << "the stack combines both";
    EXPECT_TRUE(Rect(8, 9, 1, 1).mouseOver());
    EXPECT_FALSE(Rect(0, 0, 8, 10).mouseOver()) << "the right and bottom edges are outside";
    input.popCursorTransform();
    EXPECT_EQ(input.mouse().pos, (Point{ 5, 5 }));
    EXPECT_TRUE(Rect(0, 0, 10, 10).mouseOver());
    input.popCursorTransform();
    input.popCursorTransform(); // empty: nothing changes
    EXPECT_EQ(input.mouse().pos, (Point{ 0, 0 }));
    input.setCursorTransform(Mat3x2::Translate(-9.9f, -9.9f));
    EXPECT_TRUE(Rect(0, 0, 10, 10).mouseOver());
    input.setCursorTransform(Mat3x2::Translate(-10.0f, -5.0f));
    EXPECT_FALSE(Rect(0, 0, 10, 10).mouseOver());
    EXPECT_FALSE(Rect(0, 0, 10, 10).leftPressed());
}

// The window procedure's presses and releases between two samples, over what the platform's key
// state shows at each sample: a key that went down and up in between is clicked once, then
// released, and a press the state shows already is never counted twice. A tap that comes while
// the key reads down is clicked after the release, and a press right after a tap is a click of its
// own: a release comes between the two.
TEST(KeyTaps, QuickPressesBetweenSamplesReadAsOneClick)
{
    struct Frame
    {
        bool stateDown; // what the platform's key state shows at the sample
        const char* events; // what the window procedure saw before it: d down, u up
    };
    struct Case
    {
        const char* name;
        std::vector<Frame> frames;
        const char* expected; // per frame: C clicked, H held, R released, - up
    };
    const Case cases[] = {
        { "press and release between two samples", { { false, "du" }, { false, "" }, { false, "" } }, "CR-" },
        { "two quick presses in one gap", { { false, "dudu" }, { false, "" } }, "CR" },
        { "a held press", { { true, "d" }, { true, "" }, { true, "" }, { false, "u" }, { false, "" } }, "CHHR-" },
        { "a press the state shows, released before the next sample",
          { { true, "d" }, { false, "u" }, { false, "" } }, "CR-" },
        { "released and pressed again while held", { { true, "d" }, { true, "ud" }, { false, "u" } }, "CHR" },
        { "released and tapped again while held",
          { { true, "d" }, { false, "udu" }, { false, "" }, { false, "" } }, "CRCR" },
        { "a release whose press came before", { { false, "u" }, { false, "" } }, "--" },
        { "a tap, then a press that stays", { { true, "dud" }, { true, "" }, { false, "u" } }, "CHR" },
        { "a tap, then a press in the next gap (a quick double click)",
          { { false, "du" }, { true, "d" }, { false, "u" }, { false, "" } }, "CRCR" },
        { "a tap, then a press in the next gap that is held",
          { { false, "du" }, { true, "d" }, { true, "" }, { false, "u" } }, "CRCR" },
        { "taps in two gaps in a row", { { false, "du" }, { false, "du" }, { false, "" }, { false, "" } }, "CRCR" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KeyboardState state;
        KeyTaps taps;
        KeyTapCarry carry;
        std::string seen;
        uint32 now = 1000;
        for (const Frame& frame : c.frames)
        {
            for (const char* e = frame.events; *e; ++e)
                *e == 'd' ? taps.down(KeyA) : taps.up(KeyA);
            auto keys = Down({});
            if (frame.stateDown)
                keys[KeyA] = 0x80;
            ApplyKeyTaps(keys.data(), state, taps.take(), carry);
            SampleKeyboard(state, keys.data(), now += 16);
            seen += Clicked(state, KeyA) ? 'C' : Released(state, KeyA) ? 'R' : state.current[KeyA] ? 'H' : '-';
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(KeyTaps, EachKeyIsItsOwnAndATakeForgetsEverything)
{
    KeyTaps taps;
    taps.down(LeftButton);
    taps.down(KeyA);
    taps.up(KeyA);
    taps.up(255);
    std::bitset<256> tapped = taps.take();
    EXPECT_TRUE(tapped.test(KeyA));
    EXPECT_EQ(tapped.count(), 1u) << "the button is still down; 255 never went down";
    taps.up(LeftButton);
    EXPECT_TRUE(taps.take().none()) << "its press was before the last take";
}

namespace
{
    // The virtual-table entry a pointer to a virtual member names. The Itanium C++ ABI, which GCC
    // follows on these targets too, stores 1 + the entry's byte offset in its first word.
    template <class Member>
    std::ptrdiff_t VirtualEntry(Member member)
    {
        static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t));
        std::ptrdiff_t words[2];
        std::memcpy(words, &member, sizeof(words));
        EXPECT_EQ(words[0] % static_cast<std::ptrdiff_t>(sizeof(void*)), 1) << "not a virtual member";
        return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
    }
}

// Components built elsewhere fill the interface by its slots: each method has its place after the
// one before it, and the key notices of the window procedure come after the last listed slot, so
// that getCharacters, setVibration and setDeadZone keep theirs.
TEST(IZarnetInput, MethodsKeepTheirSlotsInOrderAndTheKeyNoticesComeLast)
{
    using I = IZarnetInput;
    const std::pair<const char*, std::ptrdiff_t> slots[] = {
        { "init", VirtualEntry(&I::init) },
        { "update", VirtualEntry(&I::update) },
        { "mouse", VirtualEntry(&I::mouse) },
        { "keyboard", VirtualEntry(&I::keyboard) },
        { "penTablet", VirtualEntry(&I::penTablet) },
        { "gamepads", VirtualEntry(&I::gamepads) },
        { "xinputs", VirtualEntry(&I::xinputs) },
        { "pushCursorTransform", VirtualEntry(&I::pushCursorTransform) },
        { "popCursorTransform", VirtualEntry(&I::popCursorTransform) },
        { "setCursorTransform", VirtualEntry(&I::setCursorTransform) },
        { "getCursorTransformStack", VirtualEntry(&I::getCursorTransformStack) },
        { "setCursorTransformStack", VirtualEntry(&I::setCursorTransformStack) },
        { "updateCursorRay", VirtualEntry(&I::updateCursorRay) },
        { "onWheel", VirtualEntry(&I::onWheel) },
        { "onWheelH", VirtualEntry(&I::onWheelH) },
        { "onTouch", VirtualEntry(&I::onTouch) },
        { "onDeviceChange", VirtualEntry(&I::onDeviceChange) },
        { "onChar", VirtualEntry(&I::onChar) },
        { "getCharacters", VirtualEntry(&I::getCharacters) },
        { "setVibration", VirtualEntry(&I::setVibration) },
        { "setDeadZone", VirtualEntry(&I::setDeadZone) },
        { "onKeyDown", VirtualEntry(&I::onKeyDown) },
        { "onKeyUp", VirtualEntry(&I::onKeyUp) },
    };
    // Entries 0 and 1 are the destructor's two forms.
    for (std::size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i].second, static_cast<std::ptrdiff_t>(i + 2)) << slots[i].first;
}
