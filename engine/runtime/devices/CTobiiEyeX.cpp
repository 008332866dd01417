// The eye tracker: the EyeX client library loaded on request, its callbacks on the library's
// threads, and the per-frame state record.
#include <windows.h>

#include "engine/runtime/devices/CTobiiEyeX.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <cstring>
#include <mutex>

namespace zarn
{
    using namespace eyex;

    namespace
    {
        constexpr const wchar_t* LibraryPath = L"engine/dll(x86)/TobiiEyeX/Tobii.EyeX.Client.dll";

        // Program-wide, as the library's callbacks see them (written from its threads).
        std::atomic<TX_HANDLE> g_snapshot{ nullptr };
        // Display size and screen bounds are each taken once for the life of the program; a later
        // reconnect does not store them again.
        std::atomic<bool> g_displaySizeKnown{ false };
        std::atomic<bool> g_screenBoundsKnown{ false };

        // The callbacks run only while the gate is open; the component closes it before it shuts
        // the context down and waits for the callbacks already inside to leave, so that none runs
        // on a component that is gone, also when the library could not be shut down.
        std::atomic<bool> g_callbacksOpen{ false };
        std::atomic<int32> g_callbacksRunning{ 0 };

        class CallbackGate
        {
        public:
            // The count goes up before the gate is read. In the other order CloseCallbackGate()
            // could see a count of 0 between the two and return while this callback went on
            // inside.
            CallbackGate() : m_open((g_callbacksRunning.fetch_add(1), g_callbacksOpen.load())) {}
            ~CallbackGate() { g_callbacksRunning.fetch_sub(1); }
            CallbackGate(const CallbackGate&) = delete;
            CallbackGate& operator=(const CallbackGate&) = delete;
            explicit operator bool() const { return m_open; }

        private:
            bool m_open;
        };

        // The component as a callback reaches it: through the registry, while the gate is open.
        IZarnetTobiiEyeX* LiveEyeX() { return g_engine ? g_engine->tobiiEyeX : nullptr; }

        // Shuts the gate to newcomers, then waits for the count to reach 0 in up to 2000
        // one-millisecond sleeps. On a timeout it logs and returns all the same. Calling it from
        // inside a callback would make it wait for itself.
        void CloseCallbackGate()
        {
            g_callbacksOpen.store(false);
            for (int i = 0; i < 2000 && g_callbacksRunning.load() != 0; ++i)
                Sleep(1);
            if (g_callbacksRunning.load() != 0)
                Log(LogLevel::Fail, L"Tobii EyeX: a callback did not return within 2 s");
        }

        void __cdecl OnSnapshotCommitted(TX_HANDLE asyncData, intptr_t)
        {
            CallbackGate gate;
            IZarnetTobiiEyeX* eye = gate ? LiveEyeX() : nullptr;
            if (!eye)
                return;
            TX_RESULT result = 1;
            eye->functions().txGetAsyncDataResultCode(asyncData, &result); // nothing to do with it
        }

        // Serves two sources: the reply to the "eyeTracking" request made on connecting, and the
        // "userPresence" handler. Each value is therefore asked for on its own, and one the bag
        // lacks is passed over.
        void __cdecl OnStateChanged(TX_HANDLE asyncData, intptr_t)
        {
            CallbackGate gate;
            IZarnetTobiiEyeX* eye = gate ? LiveEyeX() : nullptr;
            if (!eye)
                return;
            const Functions& f = eye->functions();
            TX_RESULT result = 1;
            TX_HANDLE bag = nullptr;
            if (f.txGetAsyncDataResultCode(asyncData, &result) != TX_RESULT_OK || result != TX_RESULT_OK
                || f.txGetAsyncDataContent(asyncData, &bag) != TX_RESULT_OK || !bag)
                return;
            Size2 size{};
            if (!g_displaySizeKnown.load() && f.txGetStateValueAsSize2(bag, "eyeTracking.displaySize", &size) == TX_RESULT_OK)
            {
                eye->setDisplaySize(size.Width, size.Height);
                g_displaySizeKnown.store(true);
            }
            if (!g_screenBoundsKnown.load()
                && f.txGetStateValueAsSize2(bag, "eyeTracking.screenBounds", &size) == TX_RESULT_OK)
            {
                eye->setScreenBounds(size.Width, size.Height);
                g_screenBoundsKnown.store(true);
            }
            int32 presence = 0;
            if (f.txGetStateValueAsInteger(bag, "userPresence", &presence) == TX_RESULT_OK)
                eye->setUserPresence(presence == 1);
            f.txReleaseObject(&bag);
        }

        // Acts only on the change to connected: it commits the prepared snapshot, which asks for
        // the data events, and requests the screen facts. This repeats on a reconnect, so the
        // snapshot handle is kept as long as the context.
        void __cdecl OnConnectionStateChanged(int32 state, intptr_t)
        {
            CallbackGate gate;
            IZarnetTobiiEyeX* eye = gate ? LiveEyeX() : nullptr;
            if (!eye || state != TX_CONNECTIONSTATE_CONNECTED)
                return;
            const Functions& f = eye->functions();
            const bool committed = f.txCommitSnapshotAsync(g_snapshot.load(), &OnSnapshotCommitted, 0) == TX_RESULT_OK;
            const bool asked = f.txGetStateAsync(eye->context(), "eyeTracking", &OnStateChanged, 0) == TX_RESULT_OK;
            if (!committed || !asked)
                Log(LogLevel::Fail, L"Failed to initialize the data stream.");
        }

        // Unpacks one data event on the library's thread. All three kinds of behaviour are tried,
        // since an event may carry more than one. The setters only store the values under their
        // locks; update() picks them up later.
        void __cdecl OnEvent(TX_HANDLE asyncData, intptr_t)
        {
            CallbackGate gate;
            IZarnetTobiiEyeX* eye = gate ? LiveEyeX() : nullptr;
            if (!eye)
                return;
            const Functions& f = eye->functions();
            TX_HANDLE event = nullptr;
            if (f.txGetAsyncDataContent(asyncData, &event) != TX_RESULT_OK || !event)
                return;
            TX_HANDLE behavior = nullptr;
            if (f.txGetEventBehavior(event, &behavior, TX_BEHAVIORTYPE_EYEPOSITIONDATA) == TX_RESULT_OK)
            {
                EyePositionEventParams params{};
                if (f.txGetEyePositionDataEventParams(behavior, &params) == TX_RESULT_OK)
                    eye->setEyePosition(params);
                f.txReleaseObject(&behavior);
            }
            behavior = nullptr;
            if (f.txGetEventBehavior(event, &behavior, TX_BEHAVIORTYPE_GAZEPOINTDATA) == TX_RESULT_OK)
            {
                GazePointEventParams params{};
                if (f.txGetGazePointDataEventParams(behavior, &params) == TX_RESULT_OK)
                    eye->setGazePoint(params);
                f.txReleaseObject(&behavior);
            }
            behavior = nullptr;
            if (f.txGetEventBehavior(event, &behavior, TX_BEHAVIORTYPE_FIXATIONDATA) == TX_RESULT_OK)
            {
                FixationEventParams params{};
                if (f.txGetFixationDataEventParams(behavior, &params) == TX_RESULT_OK)
                    eye->setFixation(params);
                f.txReleaseObject(&behavior);
            }
            f.txReleaseObject(&event);
        }
    }

    // Raises target to value and never lowers it, though several threads may try at once. A failed
    // exchange reloads seen: with target 10 and value 12, another thread storing 15 makes seen 15
    // and the loop ends; otherwise it tries again.
    void StoreIfGreater(std::atomic<double>& target, double value) noexcept
    {
        double seen = target.load();
        while (value > seen && !target.compare_exchange_weak(seen, value))
        {
        }
    }

    // Takes things down in a fixed order: gate closed, connection disabled, context released,
    // library uninitialised, then unloaded. The library is freed only after its context was shut
    // down, because its threads could otherwise run in code that is gone.
    CTobiiEyeX::~CTobiiEyeX()
    {
        if (!(m_loaded && *m_loaded) || !m_contextCreated)
            return; // a library without a context is left loaded
        CloseCallbackGate();
        const Functions& f = m_functions;
        if (m_connectionEnabled)
            f.txDisableConnection(m_context);
        if (!releaseContext())
            return; // the library stays loaded
        if (f.txUninitializeEyeX() != TX_RESULT_OK)
            Log(LogLevel::Fail, L"failed: txUninitializeEyeX()");
        FreeLibrary(m_library);
    }

    // Tries only once: m_loaded goes from unset to false at the start and to true only at the end,
    // so connect() and isAvailable() do not load again after a failure.
    bool CTobiiEyeX::init()
    {
        m_loaded = false;
        m_library = LoadEngineLibrary(LibraryPath);
        if (!m_library)
            return false; // the tracker is optional: no message
        Log(LogLevel::Info, L"Tobii.EyeX.Client.dll が見つかりました。");
        // The table is filled in the order of FunctionNames and copied over m_functions in one
        // piece, so Functions must hold its 27 pointers in that same order. With one entry missing
        // nothing is copied and the whole library is refused.
        void* entries[27] = {};
        bool all = true;
        for (int i = 0; i < 27; ++i)
        {
            entries[i] = reinterpret_cast<void*>(GetProcAddress(m_library, FunctionNames[i]));
            all = all && entries[i];
        }
        if (!all)
        {
            Log(LogLevel::Fail, L"Tobii.EyeX.Client.dll 関数のロードに失敗しました。");
            return false;
        }
        std::memcpy(&m_functions, entries, sizeof(m_functions));
        Log(LogLevel::Info, L"Tobii.EyeX.Client.dll をロードしました。");
        m_loaded = true;
        const double dpiScale = GetWindow()->getState().dpiScale;
        // update() multiplies tracker positions by this factor: a dpiScale of 2.0 gives 0.5. A
        // scale of zero or less falls back to 1.0, which avoids the division.
        m_scale = dpiScale > 0.0 ? 1.0 / dpiScale : 1.0;
        return true;
    }

    // Builds everything except the enabled connection, which connect() adds. m_contextCreated is
    // set at the very end, and each failure after the library was initialised goes through
    // undoContext(), so that the next connect() can start over.
    bool CTobiiEyeX::createContext()
    {
        const Functions& f = m_functions;
        if (f.txInitializeEyeX(0, nullptr, nullptr, nullptr, nullptr) != TX_RESULT_OK)
        {
            Log(LogLevel::Fail, L"failed: txInitializeEyeX()");
            return false;
        }
        if (f.txCreateContext(&m_context, 0) != TX_RESULT_OK)
        {
            Log(LogLevel::Fail, L"failed: txCreateContext()");
            m_context = nullptr;
            undoContext(false);
            return false;
        }
        // The global interactor snapshot: all four made whatever the others gave.
        TX_HANDLE snapshot = nullptr, interactor = nullptr, behavior = nullptr;
        const GazePointDataParams gazeParams{ TX_GAZEPOINTDATAMODE_LIGHTLYFILTERED };
        const FixationDataParams fixationParams{ TX_FIXATIONDATAMODE_SENSITIVE };
        bool made = f.txCreateGlobalInteractorSnapshot(m_context, "Zarnet-EyeX", &snapshot, &interactor) == TX_RESULT_OK;
        // The call stands left of && made, so it runs even after an earlier one failed; made turns
        // false at the first failure and stays so.
        made = (f.txCreateInteractorBehavior(interactor, &behavior, TX_BEHAVIORTYPE_EYEPOSITIONDATA) == TX_RESULT_OK) && made;
        made = (f.txCreateGazePointDataBehavior(interactor, &gazeParams) == TX_RESULT_OK) && made;
        made = (f.txCreateFixationDataBehavior(interactor, &fixationParams) == TX_RESULT_OK) && made;
        if (interactor)
            f.txReleaseObject(&interactor);
        if (behavior)
            f.txReleaseObject(&behavior);
        // The snapshot is kept because the connection callback commits it. Its handle goes into
        // g_snapshot before made is tested, so that undoContext() can release it after a failure
        // too.
        g_snapshot.store(snapshot);
        if (!made)
        {
            Log(LogLevel::Fail, L"failed: initGlobalInteractorSnapshot()");
            undoContext(true);
            return false;
        }
        // Opened before the handlers are registered, as the library may call one at once and a
        // closed gate would drop that call.
        g_callbacksOpen.store(true);
        if (f.txRegisterConnectionStateChangedHandler(m_context, &m_connectionTicket, &OnConnectionStateChanged, 0)
            != TX_RESULT_OK)
        {
            Log(LogLevel::Fail, L"failed: txRegisterConnectionStateChangedHandler()");
            undoContext(true);
            return false;
        }
        if (f.txRegisterEventHandler(m_context, &m_eventTicket, &OnEvent, 0) != TX_RESULT_OK)
        {
            Log(LogLevel::Fail, L"failed: txRegisterEventHandler()");
            undoContext(true);
            return false;
        }
        if (f.txRegisterStateChangedHandler(m_context, &m_presenceTicket, "userPresence", &OnStateChanged, 0)
            != TX_RESULT_OK)
        {
            Log(LogLevel::Fail, L"failed: txRegisterStateChangedHandler()");
            undoContext(true);
            return false;
        }
        m_contextCreated = true;
        Log(LogLevel::Info, L"Tobii EyeX デバイスを初期化しました。");
        return true;
    }

    void CTobiiEyeX::undoContext(bool contextMade)
    {
        // A creation that failed part-way leaves nothing behind: the callbacks are closed, what
        // was registered and made is released, the library is uninitialised, and a later connect
        // starts again from the beginning.
        CloseCallbackGate();
        const Functions& f = m_functions;
        if (contextMade && !releaseContext())
        {
            // False, not unset: connect() and isAvailable() then refuse at once, where an unset
            // value would run init() again.
            m_loaded = false; // neither uninitialised nor used again
            return;
        }
        if (f.txUninitializeEyeX() != TX_RESULT_OK)
            Log(LogLevel::Fail, L"failed: txUninitializeEyeX()");
    }

    // Needs a closed gate, since the connection callback could otherwise commit the snapshot while
    // it is being released. Copes with a half-built context: invalid tickets and a null snapshot
    // are skipped. On false the context is still held and the library must stay loaded.
    bool CTobiiEyeX::releaseContext()
    {
        const Functions& f = m_functions;
        if (m_connectionTicket != TX_INVALIDTICKET)
            f.txUnregisterConnectionStateChangedHandler(m_context, m_connectionTicket);
        if (m_presenceTicket != TX_INVALIDTICKET)
            f.txUnregisterStateChangedHandler(m_context, m_presenceTicket);
        m_connectionTicket = m_eventTicket = m_presenceTicket = TX_INVALIDTICKET;
        TX_HANDLE snapshot = g_snapshot.exchange(nullptr);
        if (snapshot)
            f.txReleaseObject(&snapshot);
        const TX_RESULT shutdown = f.txShutdownContext(m_context, 500, 0);
        if (shutdown != TX_RESULT_OK)
        {
            // Its threads may still call back: the gate stays closed.
            Log(LogLevel::Fail, Format(L"failed: txShutdownContext() : ", shutdown));
            return false;
        }
        if (f.txReleaseContext(&m_context) != TX_RESULT_OK)
            Log(LogLevel::Fail, L"failed: txReleaseContext()");
        m_context = nullptr;
        return true;
    }

    // Builds what is still missing, in order: library, context, connection. Repeated calls on an
    // enabled connection succeed without doing anything. True means the connection was enabled;
    // the tracker itself reports later through OnConnectionStateChanged().
    bool CTobiiEyeX::connect()
    {
        if (!m_loaded && !init())
            return false;
        if (!*m_loaded)
            return false;
        if (!m_contextCreated && !createContext())
            return false;
        if (m_connectionEnabled)
            return true;
        if (m_functions.txEnableConnection(m_context) != TX_RESULT_OK)
        {
            Log(LogLevel::Fail, L"failed: txEnableConnection()");
            return false;
        }
        m_connectionEnabled = true;
        return true;
    }

    // Keeps the context and its handlers, so a later connect() has only to enable the connection
    // again.
    void CTobiiEyeX::disconnect()
    {
        if (!m_connectionEnabled)
            return;
        m_functions.txDisableConnection(m_context);
        m_connectionEnabled = false;
    }

    // Says whether the client library is loaded and usable, not whether a tracker is attached. The
    // first call may load it.
    bool CTobiiEyeX::isAvailable()
    {
        if (!m_loaded && !init())
            return false;
        return *m_loaded;
    }

    void CTobiiEyeX::setUserPresence(bool present)
    {
        // The value is stored before the mark, and update() takes the mark before the value, so a
        // change seen there comes with a value at least as new.
        m_userPresent.store(present);
        m_presenceChanged.store(true);
    }

    void CTobiiEyeX::setDisplaySize(double width, double height)
    {
        std::lock_guard guard(m_displaySizeLock);
        m_displaySize[0] = width;
        m_displaySize[1] = height;
    }

    void CTobiiEyeX::setScreenBounds(double width, double height)
    {
        std::lock_guard guard(m_screenBoundsLock);
        m_screenBounds[0] = width;
        m_screenBounds[1] = height;
    }

    // The record is stored before its timestamp is raised, so once update() sees the new time, the
    // matching data or newer is already in place. The inner braces drop the lock before the
    // timestamp loop.
    void CTobiiEyeX::setEyePosition(const EyePositionEventParams& params)
    {
        {
            std::lock_guard guard(m_eyePositionLock);
            m_eyePosition = params;
        }
        StoreIfGreater(m_latestTimestamp, params.Timestamp);
    }

    void CTobiiEyeX::setGazePoint(const GazePointEventParams& params)
    {
        {
            std::lock_guard guard(m_gazeLock);
            m_gaze = params;
        }
        StoreIfGreater(m_latestTimestamp, params.Timestamp);
    }

    void CTobiiEyeX::setFixation(const FixationEventParams& params)
    {
        {
            std::lock_guard guard(m_fixationLock);
            m_fixation = params;
        }
        StoreIfGreater(m_latestTimestamp, params.Timestamp);
    }

    // Turns the latest callback data into one EyeXState. The result is true also when there is no
    // connection or nothing new, with the state left unchanged; m_hasNewData is what marks news.
    bool CTobiiEyeX::update()
    {
        if (!m_connectionEnabled)
            return true;
        const bool presenceChanged = m_presenceChanged.exchange(false);
        const double latest = m_latestTimestamp.load();
        if (!(latest > m_lastSeenTimestamp.load()) && !presenceChanged)
            return true; // nothing new
        m_lastSeenTimestamp.store(latest);

        EyePositionEventParams eyes;
        GazePointEventParams gaze;
        FixationEventParams fixation;
        {
            std::lock_guard guard(m_eyePositionLock);
            eyes = m_eyePosition;
        }
        {
            std::lock_guard guard(m_gazeLock);
            gaze = m_gaze;
        }
        {
            std::lock_guard guard(m_fixationLock);
            fixation = m_fixation;
        }
        EyeXState& s = m_state;
        s.leftEye = { eyes.LeftEyeX, eyes.LeftEyeY, eyes.LeftEyeZ };
        s.leftEyeNormalized = { eyes.LeftEyeXNormalized, eyes.LeftEyeYNormalized, eyes.LeftEyeZNormalized };
        s.rightEye = { eyes.RightEyeX, eyes.RightEyeY, eyes.RightEyeZ };
        s.rightEyeNormalized = { eyes.RightEyeXNormalized, eyes.RightEyeYNormalized, eyes.RightEyeZNormalized };
        // Scaled by m_scale and cut towards zero: with a factor of 0.5, a gaze X of 1501 gives
        // 750.5 and so pixel 750. The client positions below are computed from these whole pixels.
        s.gazePixel = { static_cast<int32>(m_scale * gaze.X), static_cast<int32>(m_scale * gaze.Y) };
        s.fixationPixel = { static_cast<int32>(m_scale * fixation.X), static_cast<int32>(m_scale * fixation.Y) };
        const Point gazeClient = GetWindow()->screenToClient(s.gazePixel);
        const Point fixationClient = GetWindow()->screenToClient(s.fixationPixel);
        s.gazeClient = { static_cast<double>(gazeClient.x), static_cast<double>(gazeClient.y) };
        s.fixationClient = { static_cast<double>(fixationClient.x), static_cast<double>(fixationClient.y) };
        {
            std::lock_guard guard(m_displaySizeLock);
            s.displaySize = { m_displaySize[0], m_displaySize[1] };
        }
        {
            std::lock_guard guard(m_screenBoundsLock);
            s.screenWidth = static_cast<int32>(m_screenBounds[0]);
            s.screenHeight = static_cast<int32>(m_screenBounds[1]);
        }
        bool present = m_userPresent.load();
        const double eyeValues[6] = { eyes.LeftEyeX, eyes.LeftEyeY, eyes.LeftEyeZ, eyes.RightEyeX, eyes.RightEyeY, eyes.RightEyeZ };
        // When absence was reported, an eye coordinate other than zero still counts as presence
        // and is written back for the next update. A left eye Z of 600 with the other five at 0 is
        // enough.
        if (!present)
        {
            for (double v : eyeValues)
                present = present || v != 0.0;
            if (present)
                m_userPresent.store(true);
        }
        s.userPresent = present;
        m_hasNewData = true;
        return true;
    }

    // Hands out the record made by the last update() and clears the new-data mark. Without a
    // connection it fails and leaves out untouched, even if older data exists.
    bool CTobiiEyeX::getState(EyeXState& out)
    {
        if (!m_connectionEnabled)
            return false;
        out = m_state;
        m_hasNewData = false;
        return true;
    }
}
