// The rules of the optional input devices: dead zones, axis, thumb and hat mapping, the joystick
// poll through a made-up joystick table, and the Key tests of gamepads and controllers.
#include "engine/runtime/input/InputDevices.hpp"
#include "engine/runtime/input/InputSampling.hpp"
#include "engine/foundation/Log.hpp"
#include "tests/support/FakeJoysticks.hpp"
#include "tests/support/InjectedInput.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

using namespace zarn;
using namespace zarn::test;

namespace
{
    // The catalogue indices logged while an object lives.
    struct LoggedIndices
    {
        // Hands the log a pointer to this object, so the object has to stay at its address until
        // the destructor runs.
        LoggedIndices() { SetLogObserver(&Observe, this); }
        // Clears the observer, so no later log call reaches a destroyed object. It does not put
        // back an earlier observer, so only one of these objects may live at a time.
        ~LoggedIndices() { SetLogObserver(nullptr, nullptr); }
        // Static because the log takes a plain function and a context pointer; self is the this
        // given by the constructor.
        static void Observe(void* self, LogLevel, uint32 index, const String& text)
        {
            auto* me = static_cast<LoggedIndices*>(self);
            std::lock_guard guard(me->mutex);
            me->lines.push_back({ index, text });
        }
        // Each comparison adds 1 or 0, so the result is how often the index was logged since
        // construction.
        int count(uint32 index)
        {
            std::lock_guard guard(mutex);
            int n = 0;
            for (const auto& line : lines)
                n += line.first == index;
            return n;
        }
        // Gives the first text logged under the index, copied while the lock is held, or an empty
        // string if there was none.
        String text(uint32 index)
        {
            std::lock_guard guard(mutex);
            for (const auto& line : lines)
                if (line.first == index)
                    return line.second;
            return String();
        }
        // Held for every access to lines, so a log call from another thread cannot change the
        // vector while a test reads it.
        std::mutex mutex;
        std::vector<std::pair<uint32, String>> lines;
    };
}

TEST(DeadZone, OneValueZones)
{
    const DeadZone zone{ 0.2, 1.0, DeadZoneType::IndependentAxes };
    // Beyond the inner edge the value is stretched over the width of the zone and keeps its sign:
    // 0.6 gives (0.6 - 0.2) / (1.0 - 0.2) = 0.5. The inner edge itself, 0.2, still counts as
    // inside and gives 0.
    const struct
    {
        double in, out;
    } cases[] = { { 0.1, 0.0 }, { 0.2, 0.0 }, { -0.2, 0.0 }, { 0.6, 0.5 }, { -0.6, -0.5 }, { 1.0, 1.0 }, { -1.0, -1.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR(ApplyDeadZone(c.in, zone), c.out, 1e-12) << c.in;
    // Type None switches the zone off: 0.05 comes back unchanged although it is below the inner
    // edge.
    EXPECT_EQ(ApplyDeadZone(0.05, DeadZone{ 0.2, 1.0, DeadZoneType::None }), 0.05);
    // A zone narrower than the full range clamps what lies beyond it.
    EXPECT_EQ(ApplyDeadZone(0.9, DeadZone{ 0.1, 0.5, DeadZoneType::Circular }), 1.0);
}

TEST(DeadZone, StickZonesPerAxisAndOnTheSquaredLength)
{
    // The stick function changes both arguments in place, so each block sets x and y anew.
    double x = 0.4, y = 0.0;
    ApplyStickDeadZone(x, y, DeadZone{ 0.25, 1.0, DeadZoneType::Circular });
    // s = 0.16 lies inside the zone although the length 0.4 lies beyond it.
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);

    // Each axis is judged alone: x becomes (0.6 - 0.2) / 0.8 = 0.5, while y at 0.1 is inside its
    // own zone and drops to 0. The stick's direction can therefore change.
    x = 0.6, y = 0.1;
    ApplyStickDeadZone(x, y, DeadZone{ 0.2, 1.0, DeadZoneType::IndependentAxes });
    EXPECT_NEAR(x, 0.5, 1e-12);
    EXPECT_EQ(y, 0.0);

    // Both axes take the same factor, which keeps the direction. The result is not clamped: a
    // stick of length 1 comes out at 1.001, x at 0.8008.
    x = 0.8, y = 0.6; // s = 1.0: e = (1 - 0.25) / 0.75 = 1, f = 1.001
    ApplyStickDeadZone(x, y, DeadZone{ 0.25, 1.0, DeadZoneType::Circular });
    EXPECT_NEAR(x, 0.8 * 1.001, 1e-12);
    EXPECT_NEAR(y, 0.6 * 1.001, 1e-12);
}

TEST(DeadZone, ZonesWithoutAWidthAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A usable zone needs finite edges with the inner one below the outer one. Order alone is not
    // enough, since 0.2 is below infinity, and equal edges would leave a width of 0 to divide by.
    const struct
    {
        DeadZone zone;
        bool usable;
    } cases[] = {
        { { 0.2, 1.0, DeadZoneType::Circular }, true },
        { { 0.0, 1.0, DeadZoneType::None }, true },
        { { 0.5, 0.5, DeadZoneType::IndependentAxes }, false },
        { { 0.6, 0.4, DeadZoneType::Circular }, false },
        { { 0.2, inf, DeadZoneType::Circular }, false },
        { { nan, 1.0, DeadZoneType::Circular }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUsableDeadZone(c.zone), c.usable) << c.zone.inner << " " << c.zone.outer;

    XInputBlock block;
    // Compares addresses, so the zone found has to be the one inside the block, where a change
    // takes effect, and not a copy.
    EXPECT_EQ(FindDeadZone(block, 3, 3), &block.controllers[3].rightThumbZone);
    EXPECT_EQ(FindDeadZone(block, 0, 0), &block.controllers[0].leftTriggerZone);
    // 4 is the first value out of range for the user as well as for the zone; both are checked
    // before anything is indexed, and the caller gets null.
    for (const auto& [user, which] : { std::pair<uint32, uint32>{ 4, 0 }, { 0, 4 }, { 255, 3 }, { 0xFFFFFFFF, 0 } })
        EXPECT_EQ(FindDeadZone(block, user, which), nullptr) << user << " " << which;
}

TEST(DeviceValues, ThumbsTriggersAndAxes)
{
    // The range -32768 to 32767 is not symmetric, so the value is mapped as (2v + 1) / 65535. Both
    // ends are then exactly -1 and 1, but a thumb at 0 gives 1/65535, not 0.
    EXPECT_EQ(NormalizeThumb(-32768), -1.0);
    EXPECT_EQ(NormalizeThumb(32767), 1.0);
    EXPECT_NEAR(NormalizeThumb(0), 1.0 / 65535.0, 1e-15);
    // A fully pulled trigger still gives exactly 1 with the default zone.
    EXPECT_EQ(ApplyDeadZone(255 / 255.0, DeadZone{}), 1.0);

    // An axis without a range gives 0 instead of a division by zero. The rows from 0x80000000 up
    // need wide arithmetic: 0x80000000 + 0xFFFFFFFF would wrap to 0x7FFFFFFF in 32 bits and put
    // the middle below the minimum.
    const struct
    {
        uint32 pos, min, max;
        double value;
    } axes[] = {
        { 100, 100, 100, 0.0 },        // min = max
        { 0, 0, 0, 0.0 },
        { 0, 0, 65535, -1.0 },
        { 65535, 0, 65535, 1.0 },
        { 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 1.0 },      // min + max overflows 32 bits
        { 0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 1.0 },
        { 0x80000000u, 0x80000000u, 0xFFFFFFFFu, -1.0 },
    };
    for (const auto& a : axes)
        EXPECT_NEAR(NormalizeAxis(a.pos, a.min, a.max), a.value, 1e-9) << a.pos << " " << a.min << " " << a.max;
}

TEST(DeviceValues, HatDirections)
{
    // Angles are hundredths of a degree, clockwise from up, and a diagonal sets both neighbours:
    // 4500 is up and right. 36000 is a full turn and so up again; 0xFFFF is the centred hat.
    const struct
    {
        uint32 pov;
        bool up, right, down, left;
    } cases[] = {
        { 0, true, false, false, false },     { 4500, true, true, false, false },
        { 9000, false, true, false, false },  { 13500, false, true, true, false },
        { 18000, false, false, true, false }, { 22500, false, false, true, true },
        { 27000, false, false, false, true }, { 31500, true, false, false, true },
        { 36000, true, false, false, false }, { 0xFFFF, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        // Cleared for each row, so no direction is left over from the row before. The order is up,
        // right, down, left.
        bool d[4] = {};
        DecodePov(c.pov, d);
        EXPECT_EQ(d[0], c.up) << c.pov;
        EXPECT_EQ(d[1], c.right) << c.pov;
        EXPECT_EQ(d[2], c.down) << c.pov;
        EXPECT_EQ(d[3], c.left) << c.pov;
    }
}

TEST(DeviceValues, PenPressureStaysBetweenZeroAndOne)
{
    // Pressure is the share of the axis maximum, cut off at 1: 2000 of 1023 does not give 1.96.
    EXPECT_NEAR(PenPressure(512, 1023), 512.0 / 1023.0, 1e-12);
    EXPECT_EQ(PenPressure(2000, 1023), 1.0);
    EXPECT_EQ(PenPressure(0, 1023), 0.0);
    // A tablet reporting an axis maximum of 0.
    EXPECT_EQ(PenPressure(300, 0), 1.0);
    // With a maximum of 0 or below, nothing may be divided by it: no pressure stays 0, and 300
    // gives full pressure.
    EXPECT_EQ(PenPressure(0, 0), 0.0);
    EXPECT_EQ(PenPressure(300, -5), 1.0);
}

TEST(Joysticks, InitFindsThePadsAndPollsThemOnce)
{
    LoggedIndices log;
    FakeJoysticks fake;
    // One pad is plugged in and the other slot is empty, yet both get a state, so an index into
    // pads matches the slot in the table.
    fake.pads = { PluggedPad(L"Test Pad", 10), FakeJoysticks::Pad{} };
    std::vector<GamepadState> pads;
    InitJoysticks(pads, fake.api(), 1000);

    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(log.count(112), 1);
    EXPECT_NE(log.text(112).find(L"2"), String::npos);
    EXPECT_EQ(log.count(113), 1);
    const String connected = log.text(113);
    EXPECT_NE(connected.find(L"Test Pad"), String::npos) << connected.narrow();
    EXPECT_NE(connected.find(L"10"), String::npos) << connected.narrow();
    EXPECT_TRUE(pads[0].connected);
    EXPECT_FALSE(pads[1].connected);
    EXPECT_EQ(log.count(114), 0); // never connected: nothing to report

    // Without a device change only the connected pad is polled.
    UpdateJoysticks(pads, fake.api(), false, 1016);
    UpdateJoysticks(pads, fake.api(), false, 1032);
    // Three polls are one from init and one from each update. The empty slot was asked only by
    // init.
    EXPECT_EQ(fake.pads[0].polls, 3);
    EXPECT_EQ(fake.pads[1].polls, 1);
}

TEST(Joysticks, NoDevicesLogsOnce)
{
    // An empty table logs 111 and leaves out the count message 112.
    LoggedIndices log;
    FakeJoysticks fake;
    std::vector<GamepadState> pads;
    InitJoysticks(pads, fake.api(), 0);
    EXPECT_TRUE(pads.empty());
    EXPECT_EQ(log.count(111), 1);
    EXPECT_EQ(log.count(112), 0);
}

TEST(Joysticks, AxesButtonsAndHatOfAPolledPad)
{
    FakeJoysticks fake;
    fake.pads = { PluggedPad(L"Pad") };
    // A reference into the table: what is written through it is what the next poll reports.
    // Nothing may be added to fake.pads while it is in use.
    FakeJoysticks::Pad& raw = fake.pads[0];
    raw.caps.wXmin = raw.caps.wXmax = 500; // an axis with min = max
    raw.info.dwXpos = 500;
    raw.info.dwYpos = 65535;
    raw.info.dwZpos = 0;
    raw.info.dwUpos = 65535; // no U capability: reads 0
    raw.caps.wUmax = 65535;
    // 0x5 holds down buttons 0 and 2; the hat at 4500 points up and right.
    raw.info.dwButtons = 0x5;
    raw.info.dwPOV = 4500;
    std::vector<GamepadState> pads;
    InitJoysticks(pads, fake.api(), 1000);

    const GamepadState& pad = pads[0];
    EXPECT_EQ(pad.axes[0], 0.0);
    EXPECT_EQ(pad.axes[1], 1.0);
    EXPECT_EQ(pad.axes[2], -1.0);
    EXPECT_EQ(pad.axes[4], 0.0);
    EXPECT_TRUE(pad.pov[0] && pad.pov[1] && !pad.pov[2] && !pad.pov[3]);

    // The presses were first seen at 1000, so an update at 1250 gives 250 ms. Times come from the
    // argument, so the test needs no real clock.
    UpdateJoysticks(pads, fake.api(), false, 1250);
    EXPECT_EQ(pad.buttonDurations[0], 250);
    EXPECT_EQ(pad.buttonDurations[2], 250);
    EXPECT_EQ(pad.povDurations[1], 250);
    // Button 0 stays down and reaches 400 ms; button 2 and the hat are let go.
    raw.info.dwButtons = 0x1;
    raw.info.dwPOV = 0xFFFF;
    UpdateJoysticks(pads, fake.api(), false, 1400);
    EXPECT_EQ(pad.buttonDurations[0], 400);
    EXPECT_EQ(pad.buttonDurations[2], 250); // released: keeps the length of the press
    EXPECT_FALSE(pad.buttonWatches[2].started);
    // The hat's state before this update moves to previousPov, which is how a release can be told
    // from a direction that was never pressed.
    EXPECT_FALSE(pad.pov[1]);
    EXPECT_TRUE(pad.previousPov[1]);
    EXPECT_EQ(pad.povDurations[1], 250);

    // An angle of 0 would mean up, so a false here can come only from the missing capability.
    raw.caps.wCaps &= ~HasPov; // without a hat no direction is down
    raw.info.dwPOV = 0;
    UpdateJoysticks(pads, fake.api(), false, 1500);
    EXPECT_FALSE(pad.pov[0]);
}

TEST(Joysticks, AnUnpluggedPadStopsSteering)
{
    LoggedIndices log;
    FakeJoysticks fake;
    fake.pads = { PluggedPad(L"Pad") };
    fake.pads[0].info.dwXpos = 65535;
    fake.pads[0].info.dwButtons = 0x2;
    fake.pads[0].info.dwPOV = 9000;
    std::vector<GamepadState> pads;
    InitJoysticks(pads, fake.api(), 1000);
    // The axis has to be deflected first, or the zeros checked below would prove nothing.
    ASSERT_EQ(pads[0].axes[0], 1.0);

    // The next poll fails. All that could keep steering is then reset: axes, hat and the watch of
    // button 1, which was held down.
    fake.pads[0].plugged = false;
    UpdateJoysticks(pads, fake.api(), false, 1100);
    const GamepadState& pad = pads[0];
    EXPECT_EQ(log.count(114), 1);
    EXPECT_FALSE(pad.connected);
    for (double axis : pad.axes)
        EXPECT_EQ(axis, 0.0);
    for (bool direction : pad.pov)
        EXPECT_FALSE(direction);
    EXPECT_FALSE(pad.buttonWatches[1].started);

    // Skipped until the next device change, then found again.
    UpdateJoysticks(pads, fake.api(), false, 1200);
    // Two polls are init and the one that failed; the update at 1200 asked nothing.
    EXPECT_EQ(fake.pads[0].polls, 2);
    fake.pads[0].plugged = true;
    // The true reports a device change, which makes the update ask unconnected pads again; the
    // second 113 is the new connection.
    UpdateJoysticks(pads, fake.api(), true, 1300);
    EXPECT_TRUE(pads[0].connected);
    EXPECT_EQ(log.count(113), 2);
}

TEST(KeyDown, GamepadAndControllerKeysReadTheirRecords)
{
    InjectedInput input;
    std::vector<GamepadState>& pads = input.pads();
    // Pads 2 and 3 held buttons before they went: their bytes stay behind the two pads left.
    pads.resize(4);
    // A shrinking resize keeps the vector's memory, so an index not checked against the size would
    // find all buttons down there, and the rows for pads 2 and 3 would fail.
    pads[2].info.dwButtons = pads[3].info.dwButtons = 0xFFFFFFFFu;
    pads.resize(2);
    // Buttons 0 and 31, the two ends of the range. Only button 0 was down before, so 31 shows a
    // new press.
    pads[1].info.dwButtons = 0x80000001u;
    pads[1].previousButtons = 0x1;
    pads[1].pov[2] = true;
    pads[1].previousPov[3] = true;
    // Bit 15 now and bit 0 before, on the last of the four users.
    input.controllers().controllers[3].state.wButtons = 0x8000;
    input.controllers().controllers[3].previousButtons = 0x0001;
    input.keys().current['A'] = 1;
    input.keys().previous['B'] = 1;

    // A key is device, index and code: device 0 is the keyboard, 1 the gamepads, 2 the
    // controllers. For a gamepad, codes 0 to 31 are buttons and 0x80 to 0x83 hat directions.
    // Whatever lies outside reads as not down, both now and before.
    const struct
    {
        Key key;
        bool now, before;
    } cases[] = {
        { { 0, 0, 'A' }, true, false },
        { { 0, 0, 'B' }, false, true },
        { { 1, 1, 0 }, true, true },
        { { 1, 1, 31 }, true, false },
        { { 1, 1, 0x82 }, true, false }, // hat down
        { { 1, 1, 0x83 }, false, true }, // hat left
        { { 1, 1, 0x84 }, false, false }, // no fifth direction
        { { 1, 1, 32 }, false, false },   // no button 32
        { { 1, 2, 0 }, false, false },    // beyond the pads
        { { 1, 3, 0 }, false, false },
        { { 1, 255, 0 }, false, false },
        { { 2, 3, 15 }, true, false },
        { { 2, 3, 0 }, false, true },
        { { 2, 3, 16 }, false, false },
        { { 2, 4, 15 }, false, false },   // beyond the four users
        { { 2, 255, 15 }, false, false },
        { { 3, 0, 0 }, false, false },    // no such device
    };
    for (const auto& c : cases)
    {
        // The last argument picks the record: true reads the current state, false the previous
        // one.
        EXPECT_EQ(KeyDown(input, c.key, true), c.now) << int(c.key.device) << "/" << int(c.key.index) << "/" << int(c.key.code);
        EXPECT_EQ(KeyDown(input, c.key, false), c.before) << int(c.key.device) << "/" << int(c.key.index) << "/" << int(c.key.code);
    }
}
