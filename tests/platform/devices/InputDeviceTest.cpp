// The pen tablet and the XInput controllers against the test doubles of Wintab and XInput (beside
// this executable, chosen over Wine's built-in ones by the tests' DLL overrides), and their
// absent paths in the run with both runtimes switched off.
#include "tests/platform/runtime/StartedEngine.hpp"
#include "tests/platform/devices/DeviceTestSupport.hpp"
#include "tests/platform/devices/doubles/DoubleControl.hpp"
#include "tests/support/FakeJoysticks.hpp"

#include "engine/runtime/input/CInput.hpp"
#include "engine/runtime/input/InputDevices.hpp"
#include "engine/runtime/input/InputSampling.hpp"

#include <dbt.h>

#include <cmath>
#include <string>

using namespace zarn;
using namespace zarn::test;

namespace
{
    // Keeps a library loaded for the object's life.
    class Loaded
    {
    public:
        // A failed load does not throw: m_module stays null, and the fixtures check get() in SetUp
        // before they call into the library.
        explicit Loaded(const wchar_t* name) : m_module(LoadLibraryW(name)) {}
        ~Loaded()
        {
            // LoadLibraryW added one reference, so one FreeLibrary gives it back; after a failed
            // load there is none to give back.
            if (m_module)
                FreeLibrary(m_module);
        }
        // A copy would hold the same handle and release the single reference twice.
        Loaded(const Loaded&) = delete;
        Loaded& operator=(const Loaded&) = delete;
        HMODULE get() const { return m_module; }

    private:
        HMODULE m_module;
    };

    // A pen state whose library reference goes with it.
    struct Pen
    {
        ~Pen()
        {
            // The context is closed while the library is still loaded, because the function that
            // closes it is code in that library. Both steps also run when a failed ASSERT leaves
            // the test early.
            ClosePenTablet(state);
            if (state.library)
                FreeLibrary(state.library);
        }
        PenTabletState state;
    };

    // The tests call InitPenTablet, UpdatePenTablet and ClosePenTablet on a local Pen instead of
    // going through GetInput(), so each test decides when the tablet is opened, updated and
    // closed.
    class PenTabletDouble : public RuntimeTest
    {
    protected:
        void SetUp() override
        {
            RuntimeTest::SetUp();
            ASSERT_NE(m_wintab.get(), nullptr) << "wintab32.dll did not load: " << GetLastError();
            configure = DoubleExport<doubles::WintabConfigureFn>(L"wintab32.dll", "ZarnetWintabConfigure");
            queuePacket = DoubleExport<doubles::WintabQueuePacketFn>(L"wintab32.dll", "ZarnetWintabQueuePacket");
            readRecord = DoubleExport<doubles::WintabRecordFn>(L"wintab32.dll", "ZarnetWintabRecord");
            // The double exports these names, so a null pointer means that another wintab32.dll
            // was loaded. A fatal failure in SetUp keeps the test body from running and calling
            // through it.
            ASSERT_TRUE(configure && queuePacket && readRecord) << "the loaded wintab32.dll is not the test double";
            // Starts the test from the default setup. A test that wants another tablet changes a
            // field and calls configure again before the pen code next looks at it.
            configure(&setup);
            window = GetDesktopWindow();
        }

        // Returns a copy made at the moment of the call, so a test must call it again after each
        // step it checks.
        doubles::WintabRecord record() const
        {
            doubles::WintabRecord r;
            readRecord(&r);
            return r;
        }

        // Loaded while the fixture is constructed, hence before SetUp. It is a reference apart
        // from the one in a Pen, so the function pointers below stay valid after a Pen has freed
        // its own.
        Loaded m_wintab{ L"wintab32.dll" };
        doubles::WintabConfigureFn configure = nullptr;
        doubles::WintabQueuePacketFn queuePacket = nullptr;
        doubles::WintabRecordFn readRecord = nullptr;
        doubles::WintabSetup setup;
        HWND window = nullptr;
    };
}

TEST_F(PenTabletDouble, OpensTheDefaultContextWithTheEnginesFields)
{
    Pen pen;
    InitPenTablet(pen.state, window);

    EXPECT_TRUE(pen.state.libraryLoaded);
    EXPECT_TRUE(pen.state.ready);
    EXPECT_TRUE(pen.state.hasPressure);
    EXPECT_EQ(pen.state.maxPressure, 1023);
    EXPECT_EQ(pen.state.maxAzimuth, 3600);
    EXPECT_EQ(pen.state.maxAltitude, 900);

    const doubles::WintabRecord r = record();
    EXPECT_EQ(r.opens, 1);
    EXPECT_EQ(r.lastWindow, window);
    EXPECT_EQ(r.lastEnable, TRUE);
    wchar_t name[64];
    // The context name ends in the module handle in hexadecimal, so the expected text is built at
    // run time: a module at 0x400000 gives "Zarnet Wintab 400000". The 14 leading characters and
    // up to 8 digits fit into the 64.
    wsprintfW(name, L"Zarnet Wintab %x", reinterpret_cast<UINT_PTR>(GetModuleHandleW(nullptr)));
    EXPECT_EQ(std::wstring(r.lastOpened.lcName), std::wstring(name));
    // 0x1400 is 0x1000 | 0x0400, Wintab's bits for orientation and normal pressure, the two parts
    // of wintab::Packet. These bits decide the layout of a packet, so they and the structure must
    // change together.
    EXPECT_EQ(r.lastOpened.lcPktData, 0x1400u);
    EXPECT_EQ(r.lastOpened.lcPktMode, 0x40u);
    EXPECT_EQ(r.lastOpened.lcMoveMask, 0x1400u);
    EXPECT_EQ(r.lastOpened.lcBtnDnMask, 0x3u);
    EXPECT_EQ(r.lastOpened.lcBtnUpMask, 0x3u);
    EXPECT_EQ(r.lastOpened.lcOutExtX, 1920); // the rest of the default context stays

    EXPECT_EQ(log.count(String(GetLogMessage(100))), 1);
    // The message gives the number of levels, not the highest value: 0 to 1023 makes 1023 + 1 =
    // 1024.
    EXPECT_EQ(log.count(L"ペンタブの筆圧分解能: 1024 レベル"), 1);
}

TEST_F(PenTabletDouble, EachMissingPieceLogsItsMessage)
{
    // Without a context the tablet is off. A missing axis is reported too, but the tablet still
    // becomes ready, so those cases expect both their own message and message 100.
    const struct
    {
        const char* name;
        void (*change)(doubles::WintabSetup&);
        uint32 message;
        bool ready;
    } cases[] = {
        { "no default context", [](doubles::WintabSetup& s) { s.hasDefaultContext = 0; }, 97, false },
        { "open refused", [](doubles::WintabSetup& s) { s.openSucceeds = 0; }, 97, false },
        { "no pressure axis", [](doubles::WintabSetup& s) { s.hasPressure = 0; }, 98, true },
        { "no orientation axes", [](doubles::WintabSetup& s) { s.hasOrientation = 0; }, 99, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh setup for each case keeps the field cleared by one case out of the next.
        doubles::WintabSetup s;
        c.change(s);
        configure(&s);
        // The log keeps the messages of earlier cases, and two cases share message 97: the second
        // starts at 1 and must end at 2. Hence the comparison with the count before the call.
        const int before = log.count(String(GetLogMessage(c.message)));
        const int readyBefore = log.count(String(GetLogMessage(100)));
        Pen pen;
        InitPenTablet(pen.state, window);
        EXPECT_EQ(log.count(String(GetLogMessage(c.message))), before + 1);
        EXPECT_EQ(pen.state.ready, c.ready);
        EXPECT_EQ(log.count(String(GetLogMessage(100))), readyBefore + (c.ready ? 1 : 0));
        // Message 96 reports a library that did not load, as the DeviceAbsence test shows; here
        // the double is loaded in each case.
        EXPECT_EQ(log.count(String(GetLogMessage(96))), 0);
    }

    // A queue that cannot be set leaves the tablet off without a message.
    doubles::WintabSetup s;
    s.queueSizeSucceeds = 0;
    configure(&s);
    const int readyBefore = log.count(String(GetLogMessage(100)));
    Pen pen;
    InitPenTablet(pen.state, window);
    EXPECT_FALSE(pen.state.ready);
    EXPECT_EQ(log.count(String(GetLogMessage(100))), readyBefore);
}

TEST_F(PenTabletDouble, APacketGivesPressureAndOrientation)
{
    Pen pen;
    InitPenTablet(pen.state, window);
    ASSERT_TRUE(pen.state.ready);

    const wintab::Packet packet{ 512, { 1800, 450, 7 } };
    queuePacket(&packet);
    UpdatePenTablet(pen.state, window, false);
    // 512 / 1023 is about 0.5005: the pressure is a fraction of the axis maximum, while the two
    // angles below keep the packet's own units.
    EXPECT_NEAR(pen.state.pressure, 512.0 / 1023.0, 1e-12);
    EXPECT_EQ(pen.state.azimuth, 1800);
    EXPECT_EQ(pen.state.altitude, 450);

    const wintab::Packet hard{ 5000, { 10, 20, 0 } }; // beyond the axis maximum
    queuePacket(&hard);
    UpdatePenTablet(pen.state, window, false);
    // 5000 / 1023 would be about 4.89, so an exact 1.0 shows that the value is limited.
    EXPECT_EQ(pen.state.pressure, 1.0);

    UpdatePenTablet(pen.state, window, false); // no packet: all 0
    EXPECT_EQ(pen.state.pressure, 0.0);
    EXPECT_EQ(pen.state.azimuth, 0);
    EXPECT_EQ(pen.state.altitude, 0);
}

TEST_F(PenTabletDouble, ATabletWithAZeroPressureMaximumStaysInRange)
{
    // The pressure axis exists but its maximum is 0, so the tablet still becomes ready and the bad
    // divisor is met in UpdatePenTablet.
    setup.maxPressure = 0;
    configure(&setup);
    Pen pen;
    InitPenTablet(pen.state, window);
    ASSERT_TRUE(pen.state.ready);
    const wintab::Packet packet{ 300, { 0, 0, 0 } };
    queuePacket(&packet);
    UpdatePenTablet(pen.state, window, false);
    // In floating point 300 / 0 is infinity and 0 / 0 is not a number. The exact result is left
    // open; it has to be finite and from 0 to 1.
    EXPECT_TRUE(std::isfinite(pen.state.pressure));
    EXPECT_GE(pen.state.pressure, 0.0);
    EXPECT_LE(pen.state.pressure, 1.0);
}

TEST_F(PenTabletDouble, TryingAgainAfterAFailedQueueClosesTheFirstContext)
{
    setup.queueSizeSucceeds = 0;
    configure(&setup);
    Pen pen;
    InitPenTablet(pen.state, window);
    ASSERT_FALSE(pen.state.ready);
    // The context was opened before its queue was refused, and it stays open although ready is
    // false. The next try has to close it, or it would leak.
    EXPECT_EQ(record().openContexts, 1);

    // Not tried again without a device change.
    UpdatePenTablet(pen.state, window, false);
    EXPECT_EQ(record().opens, 1);

    setup.queueSizeSucceeds = 1;
    configure(&setup); // keeps the count of open contexts
    // The last argument reports a device change, which allows the second try.
    UpdatePenTablet(pen.state, window, true);
    EXPECT_TRUE(pen.state.ready);
    // configure started the counts of opens and closes afresh, so this is the one open of the
    // second try, not the sum of 2. One close and one open leave openContexts at 1.
    EXPECT_EQ(record().opens, 1);
    EXPECT_EQ(record().closes, 1);
    EXPECT_EQ(record().openContexts, 1);
    EXPECT_EQ(record().closedUnknown, 0);

    // The destructor of pen calls ClosePenTablet once more after this, so a second close of the
    // same state has to be harmless.
    ClosePenTablet(pen.state);
    EXPECT_EQ(record().openContexts, 0);
}

namespace
{
    // 0x1000 is 1 << 12, which is why the tests ask for button 12 in Key{ 2, user, 12 }.
    constexpr uint16 ButtonA = 0x1000;

    // The whole engine started with the XInput double; users start unplugged.
    class XInputDouble : public StartedEngineTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE(m_xinput.get(), nullptr) << "xinput1_4.dll did not load: " << GetLastError();
            setUser = DoubleExport<doubles::XInputSetUserFn>(L"xinput1_4.dll", "ZarnetXInputSetUser");
            readRecord = DoubleExport<doubles::XInputRecordFn>(L"xinput1_4.dll", "ZarnetXInputRecord");
            auto reset = DoubleExport<doubles::XInputResetFn>(L"xinput1_4.dll", "ZarnetXInputReset");
            ASSERT_TRUE(setUser && readRecord && reset) << "the loaded xinput1_4.dll is not the test double";
            reset();
            // The base comes last here, unlike in PenTabletDouble: it starts the engine, which
            // looks for controllers at once, so the double must be reset before that.
            StartedEngineTest::SetUp();
        }

        // Changes the double alone. The engine learns of a new controller through
        // deviceChangeFrame().
        void plug(uint32 user, const XInputPad& pad)
        {
            doubles::XInputUser u{ 1, pad };
            setUser(user, &u);
        }

        void unplug(uint32 user)
        {
            doubles::XInputUser u{};
            setUser(user, &u);
        }

        // WM_DEVICECHANGE through the window procedure, then a frame of input.
        void deviceChangeFrame()
        {
            PostMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            // The posted message waits in the queue until Pump() dispatches it. With update()
            // first, the change would be noticed a frame late.
            Pump();
            GetInput()->update();
        }

        // Refers to the engine's own state, so its values change with each update(), unlike the
        // copy from record().
        const XInputState& controller(uint32 user) const { return GetInput()->xinputs().controllers[user]; }

        doubles::XInputRecord record(uint32 user) const
        {
            doubles::XInputRecord r;
            readRecord(user, &r);
            return r;
        }

        Loaded m_xinput{ L"xinput1_4.dll" };
        doubles::XInputSetUserFn setUser = nullptr;
        doubles::XInputRecordFn readRecord = nullptr;
    };
}

TEST_F(XInputDouble, PlugAndUnplugFollowTheDeviceChange)
{
    EXPECT_TRUE(GetInput()->xinputs().available);
    EXPECT_EQ(log.count(String(GetLogMessage(106))), 1);

    XInputPad pad{};
    pad.wButtons = ButtonA;
    plug(1, pad);
    GetInput()->update();
    EXPECT_FALSE(controller(1).connected) << "found without a device change";
    // Start-up may already have polled this user, so the later check compares with this count
    // instead of 0.
    const int pollsBefore = record(1).polls;

    deviceChangeFrame();
    EXPECT_TRUE(controller(1).connected);
    EXPECT_EQ(log.count(L"XInput コントローラ [1] が接続されました。"), 1);
    EXPECT_TRUE((Key{ 2, 1, 12 }.pressed()));
    // The button was down before the controller was found, yet the frame that finds it counts as
    // the press.
    EXPECT_TRUE((Key{ 2, 1, 12 }.clicked()));
    EXPECT_FALSE((Key{ 2, 0, 12 }.pressed()));
    EXPECT_GT(record(1).polls, pollsBefore);

    GetInput()->update(); // polled every frame while connected
    EXPECT_TRUE((Key{ 2, 1, 12 }.pressed()));
    EXPECT_FALSE((Key{ 2, 1, 12 }.clicked()));

    unplug(1);
    // No device change is needed to notice the loss: a connected controller is polled in each
    // frame, and this poll fails.
    GetInput()->update();
    EXPECT_FALSE(controller(1).connected);
    EXPECT_EQ(log.count(L"XInput コントローラ [1] が切断されました。"), 1);
    EXPECT_FALSE((Key{ 2, 1, 12 }.pressed()));
    EXPECT_TRUE((Key{ 2, 1, 12 }.released()));
    EXPECT_FALSE(controller(1).buttonWatches[12].started);

    // Gone: no longer polled, and its buttons are up in the frames after.
    const int pollsGone = record(1).polls;
    GetInput()->update();
    GetInput()->update();
    EXPECT_EQ(record(1).polls, pollsGone);
    EXPECT_FALSE((Key{ 2, 1, 12 }.released()));
}

TEST_F(XInputDouble, ExtremesOfThumbsAndTriggers)
{
    XInputPad pad{};
    pad.sThumbLX = -32768;
    pad.sThumbLY = 32767;
    pad.bLeftTrigger = 255;
    pad.bRightTrigger = 0;
    plug(0, pad);
    deviceChangeFrame();
    ASSERT_TRUE(controller(0).connected);
    // The range is lopsided: -32768 / 32767 is about -1.00003 and 32767 / 32768 about 0.99997, so
    // one plain division cannot give both exact ends.
    EXPECT_EQ(controller(0).leftThumbX, -1.0);
    EXPECT_EQ(controller(0).leftThumbY, 1.0);
    EXPECT_EQ(controller(0).leftTrigger, 1.0);
    EXPECT_EQ(controller(0).rightTrigger, 0.0);
}

TEST_F(XInputDouble, TheRightThumbZoneChangesOnlyTheRightStick)
{
    XInputPad pad{};
    pad.sThumbLX = pad.sThumbRX = 13107; // 0.4 of the way
    plug(2, pad);
    deviceChangeFrame();
    const double left = controller(2).leftThumbX;
    ASSERT_NEAR(left, 0.4, 1e-4);
    ASSERT_NEAR(controller(2).rightThumbX, 0.4, 1e-4);

    // Zone 3 is the right thumb and zone 2 the left. The stick's length 0.4 is greater than 0.25,
    // so this case tells a comparison of squared length from one of plain length.
    GetInput()->setDeadZone(2, 3, DeadZone{ 0.25, 1.0, DeadZoneType::Circular });
    GetInput()->update();
    EXPECT_EQ(controller(2).rightThumbX, 0.0); // 0.16 squared length lies inside 0.25
    EXPECT_EQ(controller(2).leftThumbX, left);

    // Refused: a zone without width, and indices beyond the users and zones.
    GetInput()->setDeadZone(2, 3, DeadZone{ 0.5, 0.5, DeadZoneType::IndependentAxes });
    // The outer end lies below the inner one. If it were taken, the left stick at 0.4 would fall
    // inside 0.9 and change, which the checks on leftThumbX would show.
    GetInput()->setDeadZone(2, 2, DeadZone{ 0.9, 0.1, DeadZoneType::IndependentAxes });
    GetInput()->setDeadZone(4, 2, DeadZone{ 0.9, 1.0, DeadZoneType::IndependentAxes });
    GetInput()->setDeadZone(2, 4, DeadZone{ 0.9, 1.0, DeadZoneType::IndependentAxes });
    GetInput()->update();
    EXPECT_EQ(controller(2).rightThumbZone.inner, 0.25);
    EXPECT_EQ(controller(2).leftThumbZone.type, DeadZoneType::None);
    EXPECT_TRUE(std::isfinite(controller(2).leftThumbX));
    EXPECT_EQ(controller(2).leftThumbX, left);
}

TEST_F(XInputDouble, VibrationReachesTheController)
{
    // User 3 was never plugged in: the call is passed on without regard to the connected flag.
    GetInput()->setVibration(3, 1000, 65535);
    EXPECT_EQ(record(3).vibrations, 1);
    EXPECT_EQ(record(3).leftMotor, 1000);
    EXPECT_EQ(record(3).rightMotor, 65535);
    GetInput()->setVibration(4, 1, 1); // no such user
    for (uint32 user = 0; user < 4; ++user)
        EXPECT_EQ(record(user).vibrations, user == 3 ? 1 : 0);
}

namespace
{
    // The engine started with its input component reading joysticks from a made-up table of
    // three slots.
    class InputJoysticks : public StartedEngineTest
    {
    protected:
        void beforeStart() override
        {
            // Slots 0 and 2 stay empty; slot 1 holds the pad. The table must be in place before
            // the engine starts, since the pads are first looked for at start-up.
            fake.pads.resize(3);
            fake.pads[1] = PluggedPad(L"Table Pad", 8);
            fake.pads[1].info.dwXpos = 65535;
            // 0x4 is 1 << 2, read below as button 2 of pad 1. The hat's down direction is read as
            // button 0x82.
            fake.pads[1].info.dwButtons = 0x4;
            fake.pads[1].info.dwPOV = 18000; // down
            static_cast<CInput*>(GetInput())->setJoystickApi(fake.api());
        }

        void deviceChangeFrame()
        {
            PostMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            Pump();
            GetInput()->update();
        }

        const GamepadState& pad(size_t index) const { return GetInput()->gamepads().at(index); }

        FakeJoysticks fake;
    };
}

TEST_F(InputJoysticks, TheInputComponentReadsPadsThroughTheJoystickTable)
{
    // Empty slots have a state too, so an index into gamepads() is the slot number.
    ASSERT_EQ(GetInput()->gamepads().size(), 3u);
    EXPECT_TRUE(log.containsPart(L"Table Pad"));
    GetInput()->update();
    EXPECT_TRUE(pad(1).connected);
    EXPECT_FALSE(pad(0).connected);
    EXPECT_EQ(pad(1).axes[0], 1.0);
    EXPECT_TRUE((Key{ 1, 1, 2 }.pressed()));
    EXPECT_FALSE((Key{ 1, 1, 2 }.clicked())) << "held since start-up";
    EXPECT_TRUE((Key{ 1, 1, 0x82 }.pressed()));
    EXPECT_FALSE((Key{ 1, 0, 2 }.pressed()));

    // A pad plugged into slot 2 is found on the next device change only.
    fake.pads[2] = PluggedPad(L"Second Pad");
    fake.pads[2].info.dwButtons = 0x1;
    GetInput()->update();
    EXPECT_FALSE(pad(2).connected);
    deviceChangeFrame();
    EXPECT_TRUE(pad(2).connected);
    // A pad found while running counts its held button as a click, unlike the one held since
    // start-up.
    EXPECT_TRUE((Key{ 1, 2, 0 }.clicked()));

    // Unplugged mid-deflection: the pad lets go of everything.
    fake.pads[1].plugged = false;
    GetInput()->update();
    EXPECT_FALSE(pad(1).connected);
    EXPECT_EQ(pad(1).axes[0], 0.0);
    EXPECT_FALSE((Key{ 1, 1, 2 }.pressed()));
    EXPECT_TRUE((Key{ 1, 1, 2 }.released()));
    EXPECT_FALSE((Key{ 1, 1, 0x82 }.pressed()));
    // Four updates have run by now, so a poll of slot 0 in each frame would give a higher count.
    EXPECT_EQ(fake.pads[0].polls, 2) << "an empty slot is asked at start-up and on the device change only";
}

// The run with Wintab and XInput switched off.
namespace
{
    // Loads no library in SetUp: in this run the load fails, and an assertion like the one in
    // PenTabletDouble would end the test before its body.
    class DeviceAbsence : public RuntimeTest
    {
    };

    class DeviceAbsenceStarted : public StartedEngineTest
    {
    };
}

TEST_F(DeviceAbsence, PenTabletAndXInputStayOff)
{
    {
        Pen pen;
        InitPenTablet(pen.state, GetDesktopWindow());
        UpdatePenTablet(pen.state, GetDesktopWindow(), true);
        EXPECT_FALSE(pen.state.libraryLoaded);
        EXPECT_FALSE(pen.state.ready);
        EXPECT_EQ(pen.state.pressure, 0.0);
        // Both the first try and the retry after a device change failed to load the library, but
        // the message comes once.
        EXPECT_EQ(log.count(String(GetLogMessage(96))), 1);
    }
    XInputBlock block;
    InitXInput(block, 0);
    UpdateXInput(block, true, 16);
    EXPECT_FALSE(block.available);
    EXPECT_EQ(log.count(String(GetLogMessage(103))), 1);
    for (const XInputState& pad : block.controllers)
        EXPECT_FALSE(pad.connected);
    // Releasing must also work on a block that never got its library.
    FreeXInput(block);
}

TEST_F(DeviceAbsenceStarted, TheEngineRunsWithoutTheDevices)
{
    EXPECT_EQ(log.count(String(GetLogMessage(96))), 1);
    EXPECT_EQ(log.count(String(GetLogMessage(103))), 1);
    PostMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    Pump();
    GetInput()->update();
    GetInput()->update();
    // Without XInput the request has nowhere to go and must simply return.
    GetInput()->setVibration(0, 100, 100);
    EXPECT_EQ(log.count(String(GetLogMessage(96))), 1); // reported once
    EXPECT_FALSE(GetInput()->penTablet().ready);
    EXPECT_FALSE(GetInput()->xinputs().available);
    EXPECT_FALSE((Key{ 2, 0, 12 }.pressed()));
    EXPECT_FALSE((Key{ 1, 0, 0 }.pressed()));
}
