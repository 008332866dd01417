// The eye tracker against the test double of its client library, below the executable's folder
// where the component looks for it, and without it.
#include "tests/platform/devices/DeviceTestSupport.hpp"
#include "tests/platform/devices/doubles/DoubleControl.hpp"
#include "tests/logic/runtime-services/FakeComponents.hpp"

#include "engine/runtime/devices/IZarnetTobiiEyeX.hpp"

#include <filesystem>

using namespace zarn;
using namespace zarn::test;

namespace
{
    // The bare file name is enough for these lookups: Windows finds a loaded module by its base
    // name. The same constant therefore serves to find the exports, to check whether the library
    // is still loaded and to take an extra reference.
    constexpr const wchar_t* DoubleName = L"Tobii.EyeX.Client.dll";

    std::filesystem::path ExecutableFolder()
    {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        return std::filesystem::path(path).parent_path();
    }

    template <class F>
    F Control(const char* name)
    {
        // The lookup takes no reference on the module, and it gives null until the component has
        // loaded the library. A pointer from here must not be called once the library is unloaded.
        return DoubleExport<F>(DoubleName, name);
    }

    // The registry with the library in place and a window whose DPI scale the test sets.
    class EyeTracker : public RuntimeTest
    {
    protected:
        void SetUp() override
        {
            // The base set-up has to come first, because the steps below reach through g_engine.
            RuntimeTest::SetUp();
            // The build puts the double below the executable's folder, where the component looks.
            ASSERT_TRUE(std::filesystem::exists(ExecutableFolder() / "engine" / "dll(x86)" / "TobiiEyeX" / DoubleName));
            // The registry's own window is kept aside and returned before the registry goes. The
            // fake is a member of the fixture and not the registry's to destroy.
            m_window = g_engine->window;
            g_engine->window = &window;
            eye = GetTobiiEyeX();
        }

        void TearDown() override
        {
            // Runs while the fake window and the double's pointers still exist. A test may have
            // torn the registry down already, so this has to be harmless the second time.
            destroyEngine();
            RuntimeTest::TearDown();
        }

        // The registry torn down as at the program's end, with its own window back in its slot.
        void destroyEngine()
        {
            // Skipped when a test has already destroyed the registry and there is no slot left to
            // restore.
            if (g_engine)
                g_engine->window = m_window;
            engine.reset();
        }

        // Loads the library through the component and finds the double's control exports.
        void load(const doubles::EyeXSetup& setup = {})
        {
            // This call is what loads the library, so it must precede the lookups; before it, each
            // of them would return null.
            ASSERT_TRUE(eye->isAvailable());
            configure = Control<doubles::EyeXConfigureFn>("ZarnetEyeXConfigure");
            readRecord = Control<doubles::EyeXRecordFn>("ZarnetEyeXRecord");
            sendGaze = Control<doubles::EyeXSendGazeFn>("ZarnetEyeXSendGaze");
            sendFixation = Control<doubles::EyeXSendFixationFn>("ZarnetEyeXSendFixation");
            sendEyes = Control<doubles::EyeXSendEyePositionFn>("ZarnetEyeXSendEyePosition");
            stress = Control<doubles::EyeXStressFn>("ZarnetEyeXStress");
            wait = Control<doubles::EyeXWaitFn>("ZarnetEyeXWait");
            // One missing export fails the test here instead of crashing later on a null function
            // pointer.
            ASSERT_TRUE(configure && readRecord && sendGaze && sendFixation && sendEyes && stress && wait);
            // The setup is handed over before any connect, so the results it prescribes are in
            // force from the first library call of the connection.
            configure(&setup);
        }

        // Loads, connects and waits for the connection's state report.
        void connect(const doubles::EyeXSetup& setup = {})
        {
            load(setup);
            // An ASSERT in load() leaves only load(). Without this check the test would go on and
            // call pointers that may be null.
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(eye->connect());
            wait();
        }

        // The counts add up over the life of the loaded double, so a test that makes several
        // attempts compares two records. load() must have succeeded first.
        doubles::EyeXRecord record() const
        {
            doubles::EyeXRecord r;
            readRecord(&r);
            return r;
        }

        FakeWindow window;
        IZarnetTobiiEyeX* eye = nullptr;
        // Filled by load(). After destroyEngine() they can be called only if something still holds
        // the library, as an extra LoadLibraryW or a failed shutdown does.
        doubles::EyeXConfigureFn configure = nullptr;
        doubles::EyeXRecordFn readRecord = nullptr;
        doubles::EyeXSendGazeFn sendGaze = nullptr;
        doubles::EyeXSendFixationFn sendFixation = nullptr;
        doubles::EyeXSendEyePositionFn sendEyes = nullptr;
        doubles::EyeXStressFn stress = nullptr;
        doubles::EyeXWaitFn wait = nullptr;

    private:
        IZarnetWindow* m_window = nullptr;
    };

    // Run with the double switched off (the library "absent").
    class DeviceAbsenceEyeTracker : public RuntimeTest
    {
    };
}

TEST_F(DeviceAbsenceEyeTracker, WithoutTheLibraryEverythingIsQuietlyOff)
{
    IZarnetTobiiEyeX* eye = GetTobiiEyeX();
    EXPECT_FALSE(eye->isAvailable());
    // Asked twice on purpose: the answer must stay the same after a first failed attempt.
    EXPECT_FALSE(eye->isAvailable());
    EXPECT_FALSE(eye->connect());
    // A missing library is no error for the frame loop: connect() reports false, yet update()
    // still returns true.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(eye->update());
    EyeXState state;
    EXPECT_FALSE(eye->getState(state));
    EXPECT_FALSE(log.containsPart(L"Tobii"));
    EXPECT_EQ(GetModuleHandleW(DoubleName), nullptr);
}

TEST_F(EyeTracker, ConnectsAndMapsTheGazeThroughTheDpiScale)
{
    // With a scale of 2.0 the gaze at 1921, 1081 has plain halves of 960.5 and 540.5. The checks
    // below expect whole values, 960 and 540, in the floating-point client position as well as in
    // the pixel.
    window.state.dpiScale = 2.0;
    load();
    EyeXState state;
    EXPECT_FALSE(eye->getState(state)) << "before connect";
    ASSERT_TRUE(eye->connect());
    wait();
    EXPECT_EQ(log.count(L"Tobii.EyeX.Client.dll をロードしました。"), 1);
    EXPECT_EQ(log.count(L"Tobii EyeX デバイスを初期化しました。"), 1);

    const doubles::EyeXRecord r = record();
    EXPECT_STREQ(r.interactorId, "Zarnet-EyeX");
    EXPECT_EQ(r.behaviorType, 2);
    EXPECT_EQ(r.gazeMode, 2);
    EXPECT_EQ(r.fixationMode, 2);
    // The connection, event and presence handlers, the same three whose failures are tried one by
    // one further down.
    EXPECT_EQ(r.registeredHandlers, 3);
    EXPECT_EQ(r.enables, 1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(eye->context()), r.contextValue); // the whole handle, 64 bits on x86_64

    // A second connect succeeds without doing the work again, so the count of enables stays at 1.
    EXPECT_TRUE(eye->connect()); // already connected
    EXPECT_EQ(record().enables, 1);

    sendGaze(10.0, 1921.0, 1081.0);
    sendFixation(11.0, 401.0, 201.0);
    EXPECT_TRUE(eye->update());
    // update() raises the flag and getState() clears it, so the order of these three checks
    // matters.
    EXPECT_TRUE(eye->hasNewData());
    ASSERT_TRUE(eye->getState(state));
    EXPECT_FALSE(eye->hasNewData());
    EXPECT_EQ(state.gazePixel, (Point{ 960, 540 }));
    EXPECT_EQ(state.fixationPixel, (Point{ 200, 100 }));
    EXPECT_EQ(state.gazeClient.x, 960.0);
    EXPECT_EQ(state.gazeClient.y, 540.0);
    EXPECT_EQ(state.displaySize.x, 520.0);
    EXPECT_EQ(state.displaySize.y, 290.0);
    EXPECT_EQ(state.screenWidth, 3840);
    EXPECT_EQ(state.screenHeight, 2160);
    EXPECT_TRUE(state.userPresent);

    eye->disconnect();
    EXPECT_EQ(record().disables, 1);
    EXPECT_FALSE(eye->getState(state));
}

TEST_F(EyeTracker, ARepeatedTimestampReportsNothingNew)
{
    connect();
    sendGaze(5.0, 100.0, 100.0);
    eye->update();
    EyeXState state;
    // Reading the state also clears the new-data flag. Without this the checks below would still
    // see the flag raised by the first event.
    ASSERT_TRUE(eye->getState(state));
    EXPECT_EQ(state.gazePixel, (Point{ 100, 100 }));

    sendGaze(5.0, 300.0, 300.0); // stored, but not newer
    eye->update();
    EXPECT_FALSE(eye->hasNewData());
    // An older timestamp counts no more than an equal one: after 5.0, neither 5.0 nor 4.0 is new,
    // and 6.0 is.
    sendGaze(4.0, 300.0, 300.0);
    eye->update();
    EXPECT_FALSE(eye->hasNewData());

    sendGaze(6.0, 50.0, 60.0);
    eye->update();
    EXPECT_TRUE(eye->hasNewData());
    ASSERT_TRUE(eye->getState(state));
    EXPECT_EQ(state.gazePixel, (Point{ 50, 60 }));
}

TEST_F(EyeTracker, EyesSeenWithoutAPresenceReportMeanTheUserIsThere)
{
    doubles::EyeXSetup setup;
    setup.userPresence = 0;
    connect(setup);
    eyex::EyePositionEventParams eyes{};
    eyes.Timestamp = 3.0;
    // Each value goes to a different eye, axis or coordinate space, so a mix-up between the fields
    // would show.
    eyes.LeftEyeX = 12.5;
    eyes.RightEyeZ = 600.0;
    eyes.RightEyeXNormalized = 0.25;
    sendEyes(&eyes);
    eye->update();
    EyeXState state;
    ASSERT_TRUE(eye->getState(state));
    EXPECT_TRUE(state.userPresent);
    EXPECT_EQ(state.leftEye.x, 12.5);
    EXPECT_EQ(state.rightEye.z, 600.0);
    EXPECT_EQ(state.rightEyeNormalized.x, 0.25);

    // Remembered: eyes at 0 later do not take it back.
    eyex::EyePositionEventParams none{};
    // Later than 3.0, so this event is not passed over as old and really does deliver eyes at 0.
    none.Timestamp = 4.0;
    sendEyes(&none);
    eye->update();
    ASSERT_TRUE(eye->getState(state));
    EXPECT_TRUE(state.userPresent);
}

TEST_F(EyeTracker, DestructionShutsDownReleasesAndBalancesTheObjects)
{
    connect();
    sendGaze(1.0, 2.0, 3.0);
    // Our own reference keeps the double loaded past the component, to read its record.
    HMODULE extra = LoadLibraryW(DoubleName);
    // The library is already loaded, so this only raises its reference count. Without it, record()
    // below would call into unmapped code.
    ASSERT_NE(extra, nullptr);
    destroyEngine();
    const doubles::EyeXRecord r = record();
    EXPECT_EQ(r.disables, 1);
    // Two of the three handlers: the event handler has no unregistration and ends with the
    // shutdown.
    EXPECT_EQ(r.unregisteredHandlers, 2);
    EXPECT_EQ(r.shutdowns, 1);
    EXPECT_EQ(r.releaseContexts, 1);
    EXPECT_EQ(r.uninitializes, 1);
    // While connected, the snapshot remains alive, so zero means that it was released too.
    EXPECT_EQ(r.liveObjects, 0);
    EXPECT_FALSE(log.containsPart(L"failed:"));
    FreeLibrary(extra);
    EXPECT_EQ(GetModuleHandleW(DoubleName), nullptr) << "the component kept its reference";
}

TEST_F(EyeTracker, AContextThatFailsPartWayIsUndoneAndLeavesTheCallbacksClosed)
{
    struct Case
    {
        const char* what;
        // A pointer to member lets one loop make a different step fail for each row.
        int32 doubles::EyeXSetup::*result;
        const wchar_t* line;
        int32 contexts;   // contexts the attempt makes (and must release)
        int32 registered; // handlers registered before the failure
        int32 unregistered;
    };
    // The rows follow the order of the steps in connect(), so the later the failure, the more
    // there is to undo. In the last row two handlers are registered and one is unregistered. With
    // two attempts per row, the loop expects differences of 4 and 2.
    const Case cases[] = {
        { "initialisation", &doubles::EyeXSetup::initializeResult, L"failed: txInitializeEyeX()", 0, 0, 0 },
        { "context", &doubles::EyeXSetup::createContextResult, L"failed: txCreateContext()", 0, 0, 0 },
        { "snapshot", &doubles::EyeXSetup::snapshotResult, L"failed: initGlobalInteractorSnapshot()", 1, 0, 0 },
        { "connection handler", &doubles::EyeXSetup::connectionHandlerResult,
          L"failed: txRegisterConnectionStateChangedHandler()", 1, 0, 0 },
        { "event handler", &doubles::EyeXSetup::eventHandlerResult, L"failed: txRegisterEventHandler()", 1, 1, 1 },
        // The event handler is registered and has no unregistration: the shutdown ends it.
        { "presence handler", &doubles::EyeXSetup::stateHandlerResult, L"failed: txRegisterStateChangedHandler()", 1, 2, 1 },
    };
    load();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        doubles::EyeXSetup setup;
        // Everything else keeps its default, so this step alone fails.
        setup.*c.result = 5;
        configure(&setup);
        // Earlier rows have already raised the counts, so only the differences from here on belong
        // to this row.
        const doubles::EyeXRecord before = record();
        const int logged = log.count(c.line);
        // A program that retries every frame: each attempt undoes itself.
        EXPECT_FALSE(eye->connect());
        EXPECT_FALSE(eye->connect());
        const doubles::EyeXRecord after = record();
        EXPECT_EQ(log.count(c.line), logged + 2);
        EXPECT_EQ(after.createContexts - before.createContexts, 2 * c.contexts);
        EXPECT_EQ(after.releaseContexts - before.releaseContexts, 2 * c.contexts);
        EXPECT_EQ(after.shutdowns - before.shutdowns, 2 * c.contexts);
        // The table gives no number for these, so the check is only that they balance.
        EXPECT_EQ(after.uninitializes - before.uninitializes, after.initializes - before.initializes);
        EXPECT_EQ(after.registeredHandlers - before.registeredHandlers, 2 * c.registered);
        EXPECT_EQ(after.unregisteredHandlers - before.unregisteredHandlers, 2 * c.unregistered);
        EXPECT_EQ(after.liveObjects, before.liveObjects) << "the snapshot was kept";

        // A late event from a handler already registered finds the callbacks closed.
        sendGaze(100.0 + after.createContexts, 1.0, 1.0);
        EXPECT_EQ(record().contentReads, after.contentReads) << "a callback ran with no context behind it";
    }

    // With nothing failing, the next connect starts from the beginning and succeeds.
    const doubles::EyeXSetup working;
    // The last row's failing setup is still in force and has to be replaced first.
    configure(&working);
    ASSERT_TRUE(eye->connect());
    wait();
    // The count is over the whole test, so this also proves that no failed attempt claimed
    // success.
    EXPECT_EQ(log.count(L"Tobii EyeX デバイスを初期化しました。"), 1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(eye->context()), record().contextValue);
}

TEST_F(EyeTracker, ASnapshotFailureWhoseShutdownFailsLeavesTheLibraryAlone)
{
    doubles::EyeXSetup setup;
    setup.snapshotResult = 5;
    // Two failures in a row: the snapshot fails, and then the shutdown that should undo the
    // context fails with 6, the code expected in the log.
    setup.shutdownResult = 6;
    load(setup);
    EXPECT_FALSE(eye->connect());
    EXPECT_EQ(log.count(L"failed: txShutdownContext() : 6"), 1);
    const doubles::EyeXRecord r = record();
    EXPECT_EQ(r.shutdowns, 1);
    EXPECT_EQ(r.releaseContexts, 0) << "released while its threads may still call back";
    EXPECT_EQ(r.uninitializes, 0);
    // Not tried again: the library may still be running.
    EXPECT_FALSE(eye->connect());
    // Still 1: the second connect gave up before making another context.
    EXPECT_EQ(record().createContexts, 1);
    destroyEngine();
    // The component has gone but left the library loaded, since unloading code that a thread may
    // still run would crash.
    EXPECT_NE(GetModuleHandleW(DoubleName), nullptr);
}

TEST_F(EyeTracker, AFailedShutdownKeepsTheLibraryAndSilencesItsCallbacks)
{
    doubles::EyeXSetup setup;
    setup.shutdownResult = 5;
    // Makes the double fire an event in the middle of the shutdown, so the callbacks must be
    // closed before the shutdown begins.
    setup.eventDuringShutdown = 1;
    connect(setup);
    destroyEngine();
    EXPECT_EQ(record().callsWhileShuttingDown, 0) << "a callback ran on the component being destroyed";
    EXPECT_EQ(log.count(L"failed: txShutdownContext() : 5"), 1);
    ASSERT_NE(GetModuleHandleW(DoubleName), nullptr) << "unloaded while its threads may still call back";
    const doubles::EyeXRecord r = record();
    EXPECT_EQ(r.releaseContexts, 0);
    EXPECT_EQ(r.uninitializes, 0);
    // The handlers are unregistered even though the shutdown fails.
    EXPECT_EQ(r.unregisteredHandlers, 2);

    // A late event from the library's thread finds the callbacks closed.
    const int delivered = r.delivered;
    sendGaze(50.0, 1.0, 1.0);
    // The event handler cannot be unregistered, so the double still calls it. The count going up
    // shows that the call came back although the component no longer exists.
    EXPECT_EQ(record().delivered, delivered + 1);
}

TEST_F(EyeTracker, TwoLibraryThreadsFiringWhileTheEngineUpdates)
{
    connect();
    EyeXState state;
    eye->update(); // the connection's presence report
    // Succeeds only once the presence report is in, and clears the flag so that the loop starts
    // with nothing new.
    ASSERT_TRUE(eye->getState(state));
    constexpr int Count = 20000;
    // Connecting may have delivered events already, so the loop below counts from here.
    const int before = record().delivered;
    stress(Count);
    int frames = 0;
    while (record().delivered < before + Count)
    {
        EXPECT_TRUE(eye->update());
        if (eye->hasNewData())
        {
            ASSERT_TRUE(eye->getState(state));
            EXPECT_GE(state.gazePixel.x, 1);
            EXPECT_LE(state.gazePixel.x, Count);
            // The stress events carry the same value in both coordinates, so a difference would
            // mean that halves of two events were mixed.
            EXPECT_EQ(state.gazePixel.x, state.gazePixel.y) << "a torn gaze record";
        }
        ++frames;
    }
    // Lets the double's threads finish. The update and read after it take in the last event, so
    // the flag is down before the final check.
    wait();
    eye->update();
    eye->getState(state);
    EXPECT_GT(frames, 0);
    // The newest timestamp kept is Count: an event with that timestamp is nothing new.
    sendGaze(double(Count), 1.0, 1.0);
    eye->update();
    EXPECT_FALSE(eye->hasNewData());
    EXPECT_EQ(record().liveObjects, 1) << "only the snapshot is left";
}
