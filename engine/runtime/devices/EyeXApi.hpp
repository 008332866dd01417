/*
 * Mirrors a C library's binary interface so that it can be called through pointers looked up by
 * name at run time. FunctionNames and the Functions table run in parallel, name n belonging to
 * pointer n. In use, a context is created, a snapshot with an interactor and its behaviours is
 * built, handlers are registered, the connection is enabled and the snapshot is committed. Data
 * then comes back through callbacks as handles, from which a behaviour and its parameter record
 * are read. Layouts, numbers and calling conventions must match the library's, since the compiler
 * has nothing to check them against.
 */
#pragma once
// The Tobii EyeX client library's interface as the eye tracker uses it: handles, the event records
// it delivers, the callbacks it runs on its own threads and the 27 entry points, in the order the
// component looks them up. Declared here because the library is not part of the toolchain.

#include "engine/foundation/Types.hpp"

namespace zarn::eyex
{
    using TX_RESULT = int32;
    using TX_CONTEXTHANDLE = struct TX_CONTEXT__*; // pointer-sized on every target
    using TX_HANDLE = struct TX_OBJECT__*;
    using TX_TICKET = intptr_t;

    // Success is 2, not zero, so results must be compared with this constant. A truth test would
    // take 1 for success, and a test against 0 would take success for a failure.
    inline constexpr TX_RESULT TX_RESULT_OK = 2;
    // CTobiiEyeX starts its three tickets at this value, so a ticket still holding it has no
    // registration behind it.
    inline constexpr TX_TICKET TX_INVALIDTICKET = 0;

    inline constexpr int32 TX_CONNECTIONSTATE_CONNECTED = 1;
    // The behaviour numbers serve twice: to request a kind of data on the interactor, and to pick
    // that same kind out of an event with txGetEventBehavior.
    inline constexpr int32 TX_BEHAVIORTYPE_GAZEPOINTDATA = 1;
    inline constexpr int32 TX_BEHAVIORTYPE_EYEPOSITIONDATA = 2;
    inline constexpr int32 TX_BEHAVIORTYPE_FIXATIONDATA = 6;
    inline constexpr int32 TX_GAZEPOINTDATAMODE_LIGHTLYFILTERED = 2;
    inline constexpr int32 TX_FIXATIONDATAMODE_SENSITIVE = 2;

    // The layout has no padding: 8 bytes of timestamp, two 4-byte flags and twelve doubles give 8
    // + 8 + 96 = 112.
    struct EyePositionEventParams
    {
        double Timestamp;
        // The flags are 32-bit integers, one per eye, and say whether that eye's coordinates below
        // mean anything. Two bools would still give 112 bytes through padding and pass the size
        // check, yet the right eye's flag would then be read from byte 9 instead of byte 12.
        int32 HasLeftEyePosition;
        int32 HasRightEyePosition;
        double LeftEyeX, LeftEyeY, LeftEyeZ;
        double LeftEyeXNormalized, LeftEyeYNormalized, LeftEyeZNormalized;
        double RightEyeX, RightEyeY, RightEyeZ;
        double RightEyeXNormalized, RightEyeYNormalized, RightEyeZNormalized;
    };
    static_assert(sizeof(EyePositionEventParams) == 112, "the library's eye-position record");

    struct GazePointEventParams
    {
        // Four bytes of padding follow the mode so that Timestamp is aligned at offset 8: 4 + 4 +
        // 3 * 8 = 32.
        int32 GazePointDataMode;
        double Timestamp;
        double X;
        double Y;
    };
    static_assert(sizeof(GazePointEventParams) == 32, "the library's gaze-point record");

    struct FixationEventParams
    {
        // Here the two integers fill the first eight bytes, so Timestamp lands at offset 8 without
        // padding and the total is again 32.
        int32 FixationDataMode;
        int32 EventType;
        double Timestamp;
        double X;
        double Y;
    };
    static_assert(sizeof(FixationEventParams) == 32, "the library's fixation record");

    // Gaze and fixation behaviours take a parameter record with a mode. Eye positions have none
    // and are requested through txCreateInteractorBehavior by number.
    struct GazePointDataParams
    {
        int32 GazePointDataMode;
    };

    struct FixationDataParams
    {
        int32 FixationDataMode;
    };

    struct Size2
    {
        double Width;
        double Height;
    };

    using ConnectionStateChangedCallback = void(__cdecl*)(int32 state, intptr_t userParam);
    using AsyncDataCallback = void(__cdecl*)(TX_HANDLE asyncData, intptr_t userParam);

    // The entry points, in lookup order.
    struct Functions
    {
        TX_RESULT(__cdecl* txInitializeEyeX)(int32 flags, void* tracing, void* scheduling, void* memory, void* logging);
        TX_RESULT(__cdecl* txCreateContext)(TX_CONTEXTHANDLE* context, int32 troubleshooting);
        // Returns two handles, the snapshot and the interactor inside it, and the caller has to
        // release both.
        TX_RESULT(__cdecl* txCreateGlobalInteractorSnapshot)(TX_CONTEXTHANDLE context, const char* interactorId,
                                                             TX_HANDLE* snapshot, TX_HANDLE* interactor);
        TX_RESULT(__cdecl* txCreateInteractorBehavior)(TX_HANDLE interactor, TX_HANDLE* behavior, int32 type);
        TX_RESULT(__cdecl* txCreateGazePointDataBehavior)(TX_HANDLE interactor, const GazePointDataParams* params);
        TX_RESULT(__cdecl* txCreateFixationDataBehavior)(TX_HANDLE interactor, const FixationDataParams* params);
        // Takes the address of the handle, not the handle itself, so the library can reset the
        // caller's variable.
        TX_RESULT(__cdecl* txReleaseObject)(TX_HANDLE* object);
        TX_RESULT(__cdecl* txRegisterConnectionStateChangedHandler)(TX_CONTEXTHANDLE context, TX_TICKET* ticket,
                                                                    ConnectionStateChangedCallback handler, intptr_t userParam);
        // userParam comes back unchanged in every call of the handler. An object passed as its
        // address must outlive the registration, because the calls arrive on the library's
        // threads.
        TX_RESULT(__cdecl* txRegisterEventHandler)(TX_CONTEXTHANDLE context, TX_TICKET* ticket, AsyncDataCallback handler,
                                                   intptr_t userParam);
        TX_RESULT(__cdecl* txEnableConnection)(TX_CONTEXTHANDLE context);
        TX_RESULT(__cdecl* txGetAsyncDataResultCode)(TX_HANDLE asyncData, TX_RESULT* result);
        // The return value tells only whether the commit was queued. Its outcome reaches the
        // handler, which reads it with txGetAsyncDataResultCode.
        TX_RESULT(__cdecl* txCommitSnapshotAsync)(TX_HANDLE snapshot, AsyncDataCallback handler, intptr_t userParam);
        TX_RESULT(__cdecl* txGetEyePositionDataEventParams)(TX_HANDLE behavior, EyePositionEventParams* params);
        TX_RESULT(__cdecl* txGetGazePointDataEventParams)(TX_HANDLE behavior, GazePointEventParams* params);
        TX_RESULT(__cdecl* txGetFixationDataEventParams)(TX_HANDLE behavior, FixationEventParams* params);
        TX_RESULT(__cdecl* txGetAsyncDataContent)(TX_HANDLE asyncData, TX_HANDLE* content);
        TX_RESULT(__cdecl* txGetEventBehavior)(TX_HANDLE event, TX_HANDLE* behavior, int32 type);
        TX_RESULT(__cdecl* txDisableConnection)(TX_CONTEXTHANDLE context);
        // Goes before txReleaseContext. When it fails, callbacks may still be running, so whatever
        // their userParam points to must stay alive.
        TX_RESULT(__cdecl* txShutdownContext)(TX_CONTEXTHANDLE context, int32 timeoutMs, int32 logLeakingObjects);
        TX_RESULT(__cdecl* txReleaseContext)(TX_CONTEXTHANDLE* context);
        TX_RESULT(__cdecl* txUninitializeEyeX)();
        TX_RESULT(__cdecl* txGetStateAsync)(TX_CONTEXTHANDLE context, const char* path, AsyncDataCallback handler,
                                            intptr_t userParam);
        TX_RESULT(__cdecl* txRegisterStateChangedHandler)(TX_CONTEXTHANDLE context, TX_TICKET* ticket, const char* path,
                                                          AsyncDataCallback handler, intptr_t userParam);
        TX_RESULT(__cdecl* txGetStateValueAsInteger)(TX_HANDLE stateBag, const char* path, int32* value);
        TX_RESULT(__cdecl* txGetStateValueAsSize2)(TX_HANDLE stateBag, const char* path, Size2* value);
        TX_RESULT(__cdecl* txUnregisterConnectionStateChangedHandler)(TX_CONTEXTHANDLE context, TX_TICKET ticket);
        TX_RESULT(__cdecl* txUnregisterStateChangedHandler)(TX_CONTEXTHANDLE context, TX_TICKET ticket);
    };

    // The strings must match the exported names exactly, and a new entry goes at the same position
    // here and in Functions. The bound is fixed at 27, so a dropped name leaves a null last
    // element, not a shorter array.
    inline constexpr const char* FunctionNames[27] = {
        "txInitializeEyeX", "txCreateContext", "txCreateGlobalInteractorSnapshot", "txCreateInteractorBehavior",
        "txCreateGazePointDataBehavior", "txCreateFixationDataBehavior", "txReleaseObject",
        "txRegisterConnectionStateChangedHandler", "txRegisterEventHandler", "txEnableConnection",
        "txGetAsyncDataResultCode", "txCommitSnapshotAsync", "txGetEyePositionDataEventParams",
        "txGetGazePointDataEventParams", "txGetFixationDataEventParams", "txGetAsyncDataContent", "txGetEventBehavior",
        "txDisableConnection", "txShutdownContext", "txReleaseContext", "txUninitializeEyeX", "txGetStateAsync",
        "txRegisterStateChangedHandler", "txGetStateValueAsInteger", "txGetStateValueAsSize2",
        "txUnregisterConnectionStateChangedHandler", "txUnregisterStateChangedHandler",
    };
    // Compares sizes only, 27 pointers on each side (216 bytes on a 64-bit target). Two swapped
    // names would still pass and bind pointers to the wrong functions.
    static_assert(sizeof(Functions) == sizeof(FunctionNames), "one entry point per name");
}
