// An EyeX client library for tests: a context whose result codes the test sets, objects it counts
// until released, and one thread of its own on which every callback runs, as the library's do.
#include <windows.h>

#include "tests/platform/devices/doubles/DoubleControl.hpp"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zarn;
using namespace zarn::eyex;
using namespace zarn::doubles;

namespace
{
    // Objects of different kinds travel behind the same opaque handle type. The tag lets an export
    // answer 1 for a handle of the wrong kind instead of reading fields that mean nothing for it.
    enum class Kind
    {
        Snapshot,
        Interactor,
        Behavior,
        AsyncData,
        Event,
        StateBag,
    };

    // One struct serves the different kinds, and a behavior taken from an event also uses the
    // three data fields. Code that deletes an Object must lower record.liveObjects in the same
    // locked step, or the count of unreleased objects goes wrong.
    struct Object
    {
        Kind kind;
        int32 behaviorType = 0;  // Behavior
        TX_RESULT result = TX_RESULT_OK; // AsyncData
        // Deleting the async data leaves the content alive. It is null for a commit, and
        // txGetAsyncDataContent then returns 1.
        Object* content = nullptr;       // AsyncData: the event or state bag
        EyePositionEventParams eyes{};
        GazePointEventParams gaze{};
        FixationEventParams fixation{};
        bool hasEyes = false, hasGaze = false, hasFixation = false; // Event
        bool hasPresence = true, hasSizes = true;                   // StateBag
        int32 presence = 0;
    };

    // Guards setup, record, the handlers and the tickets. It is not recursive, so it must be let
    // go before a handler is called: handlers call exports that take it, such as
    // txGetAsyncDataContent, and would deadlock.
    std::mutex lock;
    EyeXSetup setup;
    EyeXRecord record;
    // Registering again replaces the handler in its slot. Unregistering is only counted and leaves
    // the slot filled.
    ConnectionStateChangedCallback connectionHandler = nullptr;
    AsyncDataCallback eventHandler = nullptr;
    AsyncDataCallback stateHandler = nullptr;
    // Shared by the three kinds of registration, so their tickets differ: connection, event and
    // state handlers registered in that order on a fresh library get 1, 2 and 3.
    TX_TICKET nextTicket = 1;
    bool contextExists = false;
    bool shuttingDown = false;
    // A handle that needs all 64 bits on x86_64: the engine must keep it pointer-sized.
    TX_CONTEXTHANDLE theContext =
        reinterpret_cast<TX_CONTEXTHANDLE>(static_cast<uintptr_t>(sizeof(void*) == 8 ? 0x7A5E00000ull : 0x7A5E0000ull));

    // The caller owns the result. The count rises here and falls at the matching delete, so
    // liveObjects at 0 means that no object is left unreleased.
    Object* Make(Kind kind)
    {
        ++record.liveObjects; // caller holds the lock
        return new Object{ kind };
    }

    // The handle is the object's address with no table behind it, so it is valid only until the
    // object is deleted.
    TX_HANDLE Handle(Object* o) { return reinterpret_cast<TX_HANDLE>(o); }
    Object* Obj(TX_HANDLE h) { return reinterpret_cast<Object*>(h); }

    // The library's thread: runs the queued deliveries in order, from the first delivery until
    // a successful shutdown of the context, which joins it (the library is unloaded after that).
    class Worker
    {
    public:
        // Starts the thread for the first task, and again for the first task after a stop, because
        // stop leaves m_thread empty and so not joinable.
        void post(std::function<void()> task)
        {
            std::lock_guard guard(m_mutex);
            if (!m_thread.joinable())
            {
                // Without this, a thread started after a stop would run its first task and end on
                // the empty queue, while m_thread still looked joinable and later tasks waited
                // forever.
                m_stopping = false;
                m_thread = std::thread([this] { run(); });
            }
            m_tasks.push_back(std::move(task));
            ++m_posted;
            m_wake.notify_all();
        }

        // Counts posted tasks against finished ones, so it also waits for the task that is
        // running: with two posted and one finished it compares 1 with 2 and sleeps on. A task on
        // the worker's own thread must not call it, as it would wait for itself.
        void waitIdle()
        {
            std::unique_lock guard(m_mutex);
            m_idle.wait(guard, [&] { return m_done == m_posted; });
        }

        // Runs what is queued, then ends the thread.
        void stop()
        {
            // The thread is moved out under the mutex but joined outside it, because run needs
            // m_mutex to take and count its remaining tasks. Joining with the mutex held would
            // deadlock.
            std::thread thread;
            {
                std::lock_guard guard(m_mutex);
                m_stopping = true;
                m_wake.notify_all();
                thread = std::move(m_thread);
            }
            if (thread.joinable())
                thread.join();
        }

    private:
        void run()
        {
            for (;;)
            {
                std::function<void()> task;
                {
                    std::unique_lock guard(m_mutex);
                    // Stopping alone does not end the loop: the return below also needs an empty
                    // queue, so tasks posted before the stop still run.
                    m_wake.wait(guard, [&] { return !m_tasks.empty() || m_stopping; });
                    if (m_tasks.empty())
                        return;
                    task = std::move(m_tasks.front());
                    m_tasks.pop_front();
                }
                // Runs without m_mutex, so that a handler may itself cause another post, for
                // example through txGetStateAsync.
                task();
                std::lock_guard guard(m_mutex);
                // Counted after the task has returned, so when waitIdle wakes the handler has
                // finished and its async data is gone.
                ++m_done;
                m_idle.notify_all();
            }
        }

        std::thread m_thread;
        bool m_stopping = false;
        std::mutex m_mutex;
        std::condition_variable m_wake, m_idle;
        std::deque<std::function<void()>> m_tasks;
        uint64_t m_posted = 0, m_done = 0;
    };

    Worker& TheWorker()
    {
        static Worker* worker = new Worker(); // never destroyed: its thread may outlive everything
        return *worker;
    }

    // Hands async data around content to handler on the library thread.
    void DeliverAsync(AsyncDataCallback handler, Object* content, TX_RESULT result = TX_RESULT_OK)
    {
        // The async data is made on the caller's thread and counts as live while its task is
        // queued. The caller must not hold lock, which is taken here.
        Object* data;
        {
            std::lock_guard guard(lock);
            data = Make(Kind::AsyncData);
            data->result = result;
            data->content = content;
        }
        // The handler is fixed at posting, so a registration made while the task waits does not
        // redirect it. With a null handler the delivery is still counted and the async data still
        // freed.
        TheWorker().post([handler, data] {
            if (handler)
                handler(Handle(data), 0);
            std::lock_guard guard(lock);
            ++record.delivered;
            // The async data goes with the callback; its content is the engine's to release.
            delete data;
            --record.liveObjects;
        });
    }

    // Copies the handler under lock and lets go before DeliverAsync, which takes the same mutex.
    // The handler becomes responsible for releasing the event.
    void DeliverEvent(Object* event)
    {
        AsyncDataCallback handler;
        {
            std::lock_guard guard(lock);
            handler = eventHandler;
        }
        DeliverAsync(handler, event);
    }

    Object* StateBag()
    {
        std::lock_guard guard(lock);
        Object* bag = Make(Kind::StateBag);
        bag->presence = setup.userPresence;
        return bag;
    }
}

#define EYEX_EXPORT extern "C" __declspec(dllexport)

EYEX_EXPORT TX_RESULT __cdecl txInitializeEyeX(int32, void*, void*, void*, void*)
{
    std::lock_guard guard(lock);
    if (setup.initializeResult == TX_RESULT_OK)
        ++record.initializes;
    return setup.initializeResult;
}

// Each success hands out the same fixed value, which later exports compare with. A refused
// creation leaves *context and the record untouched.
EYEX_EXPORT TX_RESULT __cdecl txCreateContext(TX_CONTEXTHANDLE* context, int32)
{
    std::lock_guard guard(lock);
    if (setup.createContextResult != TX_RESULT_OK)
        return setup.createContextResult;
    contextExists = true;
    shuttingDown = false;
    ++record.createContexts;
    *context = theContext;
    // Lets a test compare the value with what the engine kept. On x86_64 it is 0x7A5E00000, so a
    // copy cut to 32 bits would read 0xA5E00000.
    record.contextValue = reinterpret_cast<intptr_t>(theContext);
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txCreateGlobalInteractorSnapshot(TX_CONTEXTHANDLE context, const char* id, TX_HANDLE* snapshot,
                                                               TX_HANDLE* interactor)
{
    std::lock_guard guard(lock);
    // A wrong context gives 1 only when the setup has no error code of its own; otherwise the code
    // from the setup is returned. Nothing is made in either case.
    if (context != theContext || setup.snapshotResult != TX_RESULT_OK)
        return setup.snapshotResult == TX_RESULT_OK ? 1 : setup.snapshotResult;
    // For a shorter id strncpy fills the rest with zeros, so no tail of an earlier id remains. The
    // last byte of the field is not written.
    strncpy(record.interactorId, id, sizeof(record.interactorId) - 1);
    *snapshot = Handle(Make(Kind::Snapshot));
    *interactor = Handle(Make(Kind::Interactor));
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txCreateInteractorBehavior(TX_HANDLE interactor, TX_HANDLE* behavior, int32 type)
{
    std::lock_guard guard(lock);
    if (!interactor || Obj(interactor)->kind != Kind::Interactor)
        return 1;
    record.behaviorType = type;
    Object* b = Make(Kind::Behavior);
    b->behaviorType = type;
    *behavior = Handle(b);
    return TX_RESULT_OK;
}

// Only notes the mode asked for. No object is made, so there is nothing to release, unlike
// txCreateInteractorBehavior. params must not be null.
EYEX_EXPORT TX_RESULT __cdecl txCreateGazePointDataBehavior(TX_HANDLE interactor, const GazePointDataParams* params)
{
    std::lock_guard guard(lock);
    if (!interactor)
        return 1;
    record.gazeMode = params->GazePointDataMode;
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txCreateFixationDataBehavior(TX_HANDLE interactor, const FixationDataParams* params)
{
    std::lock_guard guard(lock);
    if (!interactor)
        return 1;
    record.fixationMode = params->FixationDataMode;
    return TX_RESULT_OK;
}

// Clears the caller's handle, so a second release through the same variable returns 1 and does not
// lower the count twice. Async data must not be passed here, because its delivery deletes it after
// the callback.
EYEX_EXPORT TX_RESULT __cdecl txReleaseObject(TX_HANDLE* object)
{
    std::lock_guard guard(lock);
    if (!object || !*object)
        return 1;
    Object* o = Obj(*object);
    if (o->kind == Kind::Event)
    {
        // An event owns nothing further; its behaviours are released by the engine.
    }
    delete o;
    --record.liveObjects;
    *object = nullptr;
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txRegisterConnectionStateChangedHandler(TX_CONTEXTHANDLE context, TX_TICKET* ticket,
                                                                      ConnectionStateChangedCallback handler, intptr_t)
{
    std::lock_guard guard(lock);
    if (context != theContext)
        return 1;
    if (setup.connectionHandlerResult != TX_RESULT_OK)
        return setup.connectionHandlerResult;
    connectionHandler = handler;
    *ticket = nextTicket++;
    ++record.registeredHandlers;
    return TX_RESULT_OK;
}

// The handler can be entered from several threads at once: the worker calls it, and so do the
// stress threads through DeliverNow.
EYEX_EXPORT TX_RESULT __cdecl txRegisterEventHandler(TX_CONTEXTHANDLE context, TX_TICKET* ticket, AsyncDataCallback handler,
                                                     intptr_t)
{
    std::lock_guard guard(lock);
    if (context != theContext)
        return 1;
    if (setup.eventHandlerResult != TX_RESULT_OK)
        return setup.eventHandlerResult;
    eventHandler = handler;
    *ticket = nextTicket++;
    ++record.registeredHandlers;
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txRegisterStateChangedHandler(TX_CONTEXTHANDLE context, TX_TICKET* ticket, const char* path,
                                                            AsyncDataCallback handler, intptr_t)
{
    std::lock_guard guard(lock);
    if (context != theContext || std::string(path) != "userPresence")
        return 1;
    if (setup.stateHandlerResult != TX_RESULT_OK)
        return setup.stateHandlerResult;
    stateHandler = handler;
    *ticket = nextTicket++;
    ++record.registeredHandlers;
    return TX_RESULT_OK;
}

// Any ticket but the invalid one is accepted; it is not matched with those handed out. Both
// unregister exports add to the same counter.
EYEX_EXPORT TX_RESULT __cdecl txUnregisterConnectionStateChangedHandler(TX_CONTEXTHANDLE context, TX_TICKET ticket)
{
    std::lock_guard guard(lock);
    if (context != theContext || ticket == TX_INVALIDTICKET)
        return 1;
    ++record.unregisteredHandlers;
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txUnregisterStateChangedHandler(TX_CONTEXTHANDLE context, TX_TICKET ticket)
{
    std::lock_guard guard(lock);
    if (context != theContext || ticket == TX_INVALIDTICKET)
        return 1;
    ++record.unregisteredHandlers;
    return TX_RESULT_OK;
}

// The handler is read here, so it must be registered before this call. It runs on the worker,
// possibly after the call has returned, so an OK result does not yet mean connected.
EYEX_EXPORT TX_RESULT __cdecl txEnableConnection(TX_CONTEXTHANDLE context)
{
    ConnectionStateChangedCallback handler;
    {
        std::lock_guard guard(lock);
        if (context != theContext || setup.enableResult != TX_RESULT_OK)
            return setup.enableResult == TX_RESULT_OK ? 1 : setup.enableResult;
        ++record.enables;
        handler = connectionHandler;
    }
    TheWorker().post([handler] {
        if (handler)
            handler(TX_CONNECTIONSTATE_CONNECTED, 0);
        std::lock_guard guard(lock);
        ++record.delivered;
    });
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txDisableConnection(TX_CONTEXTHANDLE context)
{
    std::lock_guard guard(lock);
    if (context != theContext)
        return 1;
    ++record.disables;
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txGetAsyncDataResultCode(TX_HANDLE asyncData, TX_RESULT* result)
{
    if (!asyncData || Obj(asyncData)->kind != Kind::AsyncData)
        return 1;
    *result = Obj(asyncData)->result;
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txGetAsyncDataContent(TX_HANDLE asyncData, TX_HANDLE* content)
{
    {
        std::lock_guard guard(lock);
        if (shuttingDown)
            ++record.callsWhileShuttingDown;
        // Counted before the handle is checked, so a call that ends with 1 is counted too.
        ++record.contentReads;
    }
    if (!asyncData || Obj(asyncData)->kind != Kind::AsyncData || !Obj(asyncData)->content)
        return 1;
    *content = Handle(Obj(asyncData)->content);
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txCommitSnapshotAsync(TX_HANDLE snapshot, AsyncDataCallback handler, intptr_t)
{
    if (!snapshot || Obj(snapshot)->kind != Kind::Snapshot)
        return 1;
    DeliverAsync(handler, nullptr);
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txGetStateAsync(TX_CONTEXTHANDLE context, const char* path, AsyncDataCallback handler, intptr_t)
{
    if (context != theContext || std::string(path) != "eyeTracking")
        return 1;
    DeliverAsync(handler, StateBag());
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txGetStateValueAsInteger(TX_HANDLE bag, const char* path, int32* value)
{
    if (!bag || Obj(bag)->kind != Kind::StateBag || std::string(path) != "userPresence" || !Obj(bag)->hasPresence)
        return 1;
    *value = Obj(bag)->presence;
    return TX_RESULT_OK;
}

// The sizes are not stored in the bag but read from setup at the time of the query, which is why
// lock is needed. The presence, in contrast, is fixed in the bag before delivery.
EYEX_EXPORT TX_RESULT __cdecl txGetStateValueAsSize2(TX_HANDLE bag, const char* path, Size2* value)
{
    if (!bag || Obj(bag)->kind != Kind::StateBag || !Obj(bag)->hasSizes)
        return 1;
    std::lock_guard guard(lock);
    if (std::string(path) == "eyeTracking.displaySize")
        *value = setup.displaySize;
    else if (std::string(path) == "eyeTracking.screenBounds")
        *value = setup.screenBounds;
    else
        return 1;
    return TX_RESULT_OK;
}

// Makes a new behavior with copies of the event's data, so it stays readable after the event is
// released and needs a release of its own. Asking a gaze event for fixation data gives 1 and makes
// nothing.
EYEX_EXPORT TX_RESULT __cdecl txGetEventBehavior(TX_HANDLE event, TX_HANDLE* behavior, int32 type)
{
    if (!event || Obj(event)->kind != Kind::Event)
        return 1;
    Object* e = Obj(event);
    const bool has = (type == TX_BEHAVIORTYPE_EYEPOSITIONDATA && e->hasEyes) || (type == TX_BEHAVIORTYPE_GAZEPOINTDATA && e->hasGaze)
                     || (type == TX_BEHAVIORTYPE_FIXATIONDATA && e->hasFixation);
    if (!has)
        return 1;
    std::lock_guard guard(lock);
    Object* b = Make(Kind::Behavior);
    b->behaviorType = type;
    b->eyes = e->eyes;
    b->gaze = e->gaze;
    b->fixation = e->fixation;
    *behavior = Handle(b);
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txGetEyePositionDataEventParams(TX_HANDLE behavior, EyePositionEventParams* params)
{
    if (!behavior || Obj(behavior)->behaviorType != TX_BEHAVIORTYPE_EYEPOSITIONDATA)
        return 1;
    *params = Obj(behavior)->eyes;
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txGetGazePointDataEventParams(TX_HANDLE behavior, GazePointEventParams* params)
{
    if (!behavior || Obj(behavior)->behaviorType != TX_BEHAVIORTYPE_GAZEPOINTDATA)
        return 1;
    *params = Obj(behavior)->gaze;
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txGetFixationDataEventParams(TX_HANDLE behavior, FixationEventParams* params)
{
    if (!behavior || Obj(behavior)->behaviorType != TX_BEHAVIORTYPE_FIXATIONDATA)
        return 1;
    *params = Obj(behavior)->fixation;
    return TX_RESULT_OK;
}

// Must not be called from a callback on the worker, since the wait and the join would then wait
// for their own caller. If shutdownResult is a failure the thread keeps running and callbacks can
// still arrive.
EYEX_EXPORT TX_RESULT __cdecl txShutdownContext(TX_CONTEXTHANDLE context, int32, int32)
{
    TX_RESULT result;
    {
        std::lock_guard guard(lock);
        if (context != theContext)
            return 1;
        ++record.shutdowns;
        result = setup.shutdownResult;
        // Set before the event below is posted, so that a content read in its callback counts as a
        // call during shutdown. The next txCreateContext clears it.
        shuttingDown = true;
    }
    if (setup.eventDuringShutdown)
    {
        // One event still in flight when the shutdown begins, delivered before it returns.
        Object* e;
        {
            std::lock_guard guard(lock);
            e = Make(Kind::Event);
        }
        e->hasGaze = true;
        e->gaze = GazePointEventParams{ TX_GAZEPOINTDATAMODE_LIGHTLYFILTERED, 1e9, 1.0, 1.0 };
        DeliverEvent(e);
        // Needed for a failing shutdown, which skips stop and could otherwise return with the
        // event still queued.
        TheWorker().waitIdle();
    }
    // A context shut down has no threads left that could call back.
    if (result == TX_RESULT_OK)
        TheWorker().stop();
    return result;
}

EYEX_EXPORT TX_RESULT __cdecl txReleaseContext(TX_CONTEXTHANDLE* context)
{
    std::lock_guard guard(lock);
    if (!context || *context != theContext)
        return 1;
    ++record.releaseContexts;
    contextExists = false;
    *context = nullptr;
    return TX_RESULT_OK;
}

EYEX_EXPORT TX_RESULT __cdecl txUninitializeEyeX()
{
    std::lock_guard guard(lock);
    ++record.uninitializes;
    return TX_RESULT_OK;
}

// Control exports.

EYEX_EXPORT void ZarnetEyeXConfigure(const EyeXSetup* newSetup)
{
    std::lock_guard guard(lock);
    setup = *newSetup;
}

EYEX_EXPORT void ZarnetEyeXRecord(EyeXRecord* out)
{
    std::lock_guard guard(lock);
    *out = record;
}


// Returns after the handler has finished, so a test can check the outcome on its next line without
// sleeping.
EYEX_EXPORT void ZarnetEyeXSendGaze(double timestamp, double x, double y)
{
    Object* e;
    {
        std::lock_guard guard(lock);
        e = Make(Kind::Event);
    }
    e->hasGaze = true;
    e->gaze = GazePointEventParams{ TX_GAZEPOINTDATAMODE_LIGHTLYFILTERED, timestamp, x, y };
    DeliverEvent(e);
    TheWorker().waitIdle();
}

EYEX_EXPORT void ZarnetEyeXSendFixation(double timestamp, double x, double y)
{
    Object* e;
    {
        std::lock_guard guard(lock);
        e = Make(Kind::Event);
    }
    e->hasFixation = true;
    e->fixation = FixationEventParams{ TX_FIXATIONDATAMODE_SENSITIVE, 0, timestamp, x, y };
    DeliverEvent(e);
    TheWorker().waitIdle();
}

EYEX_EXPORT void ZarnetEyeXSendEyePosition(const EyePositionEventParams* params)
{
    Object* e;
    {
        std::lock_guard guard(lock);
        e = Make(Kind::Event);
    }
    e->hasEyes = true;
    e->eyes = *params;
    DeliverEvent(e);
    TheWorker().waitIdle();
}

EYEX_EXPORT void ZarnetEyeXSendPresence(int32 present)
{
    Object* bag = StateBag();
    // Overrides the presence for this bag alone. setup is unchanged, so a later txGetStateAsync
    // still reports the configured value.
    bag->presence = present;
    bag->hasSizes = false;
    AsyncDataCallback handler;
    {
        std::lock_guard guard(lock);
        handler = stateHandler;
    }
    DeliverAsync(handler, bag);
    TheWorker().waitIdle();
}

namespace
{
    std::vector<std::thread> stressThreads;
    // Separate from lock because ZarnetEyeXWait holds it while joining threads that need lock to
    // finish.
    std::mutex stressMutex;

    // One event delivered on the calling thread, as a second library thread would.
    void DeliverNow(double timestamp)
    {
        AsyncDataCallback handler;
        Object* data;
        {
            std::lock_guard guard(lock);
            handler = eventHandler;
            Object* e = Make(Kind::Event);
            e->hasGaze = true;
            e->gaze = GazePointEventParams{ TX_GAZEPOINTDATAMODE_LIGHTLYFILTERED, timestamp, timestamp, timestamp };
            data = Make(Kind::AsyncData);
            data->content = e;
        }
        // Called outside lock on the stress thread, so it can overlap with other deliveries. It is
        // not counted in m_posted, so waitIdle alone does not cover it.
        if (handler)
            handler(Handle(data), 0);
        std::lock_guard guard(lock);
        ++record.delivered;
        delete data;
        --record.liveObjects;
    }
}

// Splits the timestamps 1 to count between two threads by parity: with count 5 one delivers 1, 3
// and 5 and the other 2 and 4. It returns without waiting, so ZarnetEyeXWait must follow to join
// them.
EYEX_EXPORT void ZarnetEyeXStress(int32 count)
{
    std::lock_guard guard(stressMutex);
    for (int32 t = 0; t < 2; ++t)
    {
        stressThreads.emplace_back([t, count] {
            for (int32 i = 1 + t; i <= count; i += 2)
                DeliverNow(double(i));
        });
    }
}

EYEX_EXPORT void ZarnetEyeXWait()
{
    {
        std::lock_guard guard(stressMutex);
        for (std::thread& thread : stressThreads)
            thread.join();
        stressThreads.clear();
    }
    // Comes after the joins, so that work which handlers on the stress threads posted to the
    // worker is covered too.
    TheWorker().waitIdle();
}
