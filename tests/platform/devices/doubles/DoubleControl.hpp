#pragma once
// The control exports of the test-double runtimes: tests reach them with GetModuleHandleW and
// GetProcAddress on the loaded double, and set what the runtime reports next.

#include "engine/runtime/input/InputDevices.hpp"
#include "engine/runtime/devices/WintabApi.hpp"

namespace zarn::doubles
{
    // What the Wintab double answers.
    struct WintabSetup
    {
        int32 hasDefaultContext = 1; // WTInfoW(WTI_DEFSYSCTX) succeeds
        int32 openSucceeds = 1;      // WTOpenW gives a context
        int32 hasPressure = 1;       // WTInfoW(WTI_DEVICES, DVC_NPRESSURE) succeeds
        int32 maxPressure = 1023;
        int32 hasOrientation = 1;    // WTInfoW(WTI_DEVICES, DVC_ORIENTATION) succeeds
        int32 maxAzimuth = 3600;
        int32 maxAltitude = 900;
        int32 queueSizeSucceeds = 1; // WTQueueSizeSet
    };

    // What the Wintab double saw.
    struct WintabRecord
    {
        wintab::LOGCONTEXTW lastOpened{}; // the context passed to the last WTOpenW
        void* lastWindow = nullptr;
        int32 lastEnable = 0;
        int32 opens = 0;
        int32 closes = 0;
        int32 openContexts = 0; // opened and not closed
        int32 closedUnknown = 0; // WTClose of a context it never gave or had closed
    };

    using WintabConfigureFn = void (*)(const WintabSetup* setup);
    using WintabQueuePacketFn = void (*)(const wintab::Packet* packet);
    using WintabRecordFn = void (*)(WintabRecord* record);

    // What one XInput user reports.
    struct XInputUser
    {
        int32 connected = 0;
        XInputPad state{};
    };

    struct XInputRecord
    {
        uint16 leftMotor = 0;
        uint16 rightMotor = 0;
        int32 vibrations = 0; // XInputSetState calls
        int32 polls = 0;      // XInputGetState calls
    };

    using XInputSetUserFn = void (*)(uint32 user, const XInputUser* setup);
    using XInputRecordFn = void (*)(uint32 user, XInputRecord* record);
    using XInputResetFn = void (*)();
}

#include "engine/runtime/devices/EyeXApi.hpp"

namespace zarn::doubles
{
    // What the EyeX double answers: the result codes of the calls the engine makes, and the values
    // of its state bag.
    struct EyeXSetup
    {
        int32 initializeResult = eyex::TX_RESULT_OK;
        int32 createContextResult = eyex::TX_RESULT_OK;
        int32 snapshotResult = eyex::TX_RESULT_OK;
        int32 connectionHandlerResult = eyex::TX_RESULT_OK; // the three handler registrations
        int32 eventHandlerResult = eyex::TX_RESULT_OK;
        int32 stateHandlerResult = eyex::TX_RESULT_OK;
        int32 enableResult = eyex::TX_RESULT_OK;
        int32 shutdownResult = eyex::TX_RESULT_OK;
        eyex::Size2 displaySize{ 520.0, 290.0 };
        eyex::Size2 screenBounds{ 3840.0, 2160.0 };
        int32 userPresence = 1; // the "userPresence" value of the bag
        int32 eventDuringShutdown = 0; // txShutdownContext delivers one more event and waits for it
    };

    // What the EyeX double saw.
    struct EyeXRecord
    {
        int32 liveObjects = 0; // handed out and not released
        int32 enables = 0;
        int32 disables = 0;
        int32 shutdowns = 0;
        int32 releaseContexts = 0;
        int32 initializes = 0;     // txInitializeEyeX calls that succeeded
        int32 createContexts = 0;  // contexts handed out
        int32 uninitializes = 0;
        int32 registeredHandlers = 0; // connection, event and state handlers registered
        int32 unregisteredHandlers = 0;
        int32 gazeMode = 0;     // the gaze behaviour's parameters
        int32 fixationMode = 0;
        int32 behaviorType = 0; // the interactor behaviour's type
        char interactorId[32] = {};
        int32 delivered = 0;    // callbacks run on the library thread
        intptr_t contextValue = 0; // the context handle it handed out
        int32 callsWhileShuttingDown = 0; // event data read by a callback once shutdown began
        int32 contentReads = 0; // event data read by a callback at all
    };

    using EyeXConfigureFn = void (*)(const EyeXSetup* setup);
    using EyeXRecordFn = void (*)(EyeXRecord* record);
    // Delivered on the double's thread; returns once the engine's callback returned.
    using EyeXSendGazeFn = void (*)(double timestamp, double x, double y);
    using EyeXSendFixationFn = void (*)(double timestamp, double x, double y);
    using EyeXSendEyePositionFn = void (*)(const eyex::EyePositionEventParams* params);
    using EyeXSendPresenceFn = void (*)(int32 present);
    // Starts two threads of the library that deliver gaze events with timestamps 1 to count
    // between them (x = y = timestamp) without waiting; the wait returns once all are delivered.
    using EyeXStressFn = void (*)(int32 count);
    using EyeXWaitFn = void (*)();
}

#include "engine/runtime/devices/NuiApi.hpp"

namespace zarn::doubles
{
    // What the Kinect v1 double saw.
    struct NuiRecord
    {
        int32 sensorsCreated = 0;
        int32 liveObjects = 0; // sensors and frame textures not yet released
        int32 initializeCalls = 0;
        uint32 initializeFlags = 0;
        int32 shutdownCalls = 0;
        int32 colorOpens = 0, depthOpens = 0;
        int32 colorResolution = -1, depthResolution = -1;
        int32 depthImageType = -1;
        uint32 depthFrameFlags = 0; // set with NuiImageStreamSetImageFrameFlags
        int32 skeletonEnables = 0;
        uint32 skeletonFlags = 0;
        uint32 trackedIds[2] = {};
        int32 trackedCalls = 0;
        int32 elevation = 0; // the last angle set
        int32 framesReleased = 0;
    };

    // One colour or depth frame the double hands out next: bytes, and the byte count its
    // LockRect reports (the bytes' own count when negative); lockFails makes LockRect fail.
    struct NuiFrameSetup
    {
        const void* bytes = nullptr;
        uint32 byteCount = 0;
        int32 lockedSize = -1;
        int32 lockFails = 0;
        int32 nullBits = 0;
    };

    using NuiResetFn = void (*)(int32 sensorCount);
    using NuiRecordFn = void (*)(NuiRecord* record);
    // stream 0 colour, 1 depth: queues the frame and signals the stream's event.
    using NuiQueueFrameFn = void (*)(int32 stream, const NuiFrameSetup* frame);
    // Signals a stream's event (2: skeleton) without queuing anything.
    using NuiSignalFn = void (*)(int32 stream);
    using NuiQueueSkeletonsFn = void (*)(const nui::NUI_SKELETON_FRAME* frame);
}

#include "engine/runtime/devices/KinectV2Api.hpp"

namespace zarn::doubles
{
    // The Kinect v2 double's streams, in the engine's order.
    enum K4wStream : int32
    {
        K4wColor = 0,
        K4wDepth,
        K4wBodyIndex,
        K4wBody,
        K4wInfrared,
        K4wAudio,
        K4wStreamCount
    };

    // What the Kinect v2 double answers.
    struct K4wSetup
    {
        int32 defaultSensorFails = 0;
        int32 available = 1;  // get_IsAvailable
        int32 openFails = 0;
        int32 failingStep = -1; // opening: 0-2 colour, depth, body index source, 3 the mapper, 4-6 body, infrared, audio source
        int32 pauseFails = 0;
    };

    // An image frame queued for a stream: the size its description reports, and the size of the data
    // behind it (the described size when 0). Values: colour pixel i is (i, i >> 8, seed, 255) in bytes;
    // depth and infrared value i is seed + i; body index value i is (seed + i) & 0xFF.
    struct K4wFrameSetup
    {
        int32 width = 0, height = 0;
        int32 dataWidth = 0, dataHeight = 0;
        uint32 seed = 0;
    };

    // One body slot of a queued body frame: joint j sits at (x + j / 100, y, z) with state j % 3.
    struct K4wBodySetup
    {
        int32 tracked = 0;
        int32 jointsFail = 0;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        int32 handLeftState = 0, handLeftConfidence = 0;
        int32 handRightState = 0, handRightConfidence = 0;
        float leanX = 0.0f, leanY = 0.0f;
    };

    // The double's linear coordinate mapper.
    inline k4w::ColorSpacePoint K4wToColor(const k4w::CameraSpacePoint& p) { return { p.X * 1000.0f + 960.0f, 540.0f - p.Y * 1000.0f }; }
    inline k4w::DepthSpacePoint K4wToDepth(const k4w::CameraSpacePoint& p) { return { p.X * 100.0f + 256.0f, 212.0f - p.Y * 100.0f }; }

    // What the Kinect v2 double saw.
    struct K4wRecord
    {
        int32 liveObjects = 0; // handed out and not released
        int32 sensorsMade = 0;
        int32 opens = 0;
        int32 closes = 0;
        int32 readersOpened = 0;
        int32 pauseCalls[K4wStreamCount] = {};
        int32 paused[K4wStreamCount] = {};
        int32 frames[K4wStreamCount] = {}; // frames handed out
        uint32 lastCapacity[K4wStreamCount] = {}; // the capacity of the last copy
        int32 bodiesMade = 0;
    };

    using K4wResetFn = void (*)(const K4wSetup* setup);
    using K4wRecordFn = void (*)(K4wRecord* record);
    // colour, depth, body index or infrared
    using K4wQueueFrameFn = void (*)(int32 stream, const K4wFrameSetup* frame);
    using K4wQueueBodiesFn = void (*)(const K4wBodySetup* bodies /* six */);
    using K4wQueueBeamFn = void (*)(float angle, float confidence, int32 confidenceFails);
}
