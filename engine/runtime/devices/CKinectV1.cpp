// The Kinect v1 sensor through the runtime 1.x library "kinect10.dll".
#include <windows.h>

#include "engine/runtime/devices/CKinectV1.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/devices/KinectViews.hpp"

#include <algorithm>
#include <cstring>

namespace zarn
{
    using namespace nui;

    namespace
    {
        // Drives one Kinect v1 sensor by polling. init() finds the runtime's entry points,
        // connect() creates the sensor, and start() opens the streams chosen by its flags, each
        // with an event that the runtime signals. Once per frame, update() copies any waiting
        // colour and depth frames into buffers owned by the component and rebuilds the two nearest
        // bodies; the getters and converters read only those copies. stop() returns everything but
        // the sensor to the idle state, and start() runs it first, so a restart begins with empty
        // buffers.
        enum : int32
        {
            ColorFrameKey = 0x21160001,
            DepthFrameKey = 0x21160002,
            ReleaseFrameKey = 0x21160003,
            LockFrameKey = 0x21160004,
        };

        // These masks cover the resolution bits of a stream: any bit of a mask turns that stream
        // on, and the functions below pick the resolution.
        constexpr uint32 ColorBits = 0x7;
        constexpr uint32 DepthBits = 0x38;

        bool Failed(HRESULT hr) { return hr < 0; }

        // Tests the larger sizes first, so when several resolution bits are set the largest wins.
        // 80x60 is the fallback; start() calls this only when some colour bit is set.
        int32 ColorResolution(uint32 flags)
        {
            if (flags & KinectV1Flag::Color640x480)
                return NUI_IMAGE_RESOLUTION_640x480;
            if (flags & KinectV1Flag::Color320x240)
                return NUI_IMAGE_RESOLUTION_320x240;
            return NUI_IMAGE_RESOLUTION_80x60;
        }

        int32 DepthResolution(uint32 flags)
        {
            if (flags & KinectV1Flag::Depth640x480)
                return NUI_IMAGE_RESOLUTION_640x480;
            if (flags & KinectV1Flag::Depth320x240)
                return NUI_IMAGE_RESOLUTION_320x240;
            return NUI_IMAGE_RESOLUTION_80x60;
        }

        // The zero timeout makes this a poll that never blocks the main thread. The events are
        // manual-reset, so looking at one does not use up its signal.
        bool Signalled(void* event) { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

        // Takes the handle by reference to null it, so a second stop() finds nothing to close.
        void CloseEvent(void*& event)
        {
            if (event && event != INVALID_HANDLE_VALUE)
                CloseHandle(event);
            event = nullptr;
        }

        // Drops w.
        Vec3 ToVec3(const Vector4& v) { return { double(v.x), double(v.y), double(v.z) }; }
    }

    CKinectV1::~CKinectV1()
    {
        // Must come before the release below, because stop() still calls the sensor to shut it
        // down.
        stop();
        if (m_sensor)
            m_sensor->Release();
        m_sensor = nullptr;
    }

    bool CKinectV1::init()
    {
        m_library = LoadDeviceLibrary(L"kinect10.dll");
        if (!m_library)
        {
            Log(LogLevel::Info, L"Kinect v1 は使用できません。");
            return false;
        }
        m_getSensorCount = reinterpret_cast<NuiGetSensorCountFn>(
            reinterpret_cast<void*>(GetProcAddress(m_library, "NuiGetSensorCount")));
        m_createSensorByIndex = reinterpret_cast<NuiCreateSensorByIndexFn>(
            reinterpret_cast<void*>(GetProcAddress(m_library, "NuiCreateSensorByIndex")));
        // Both functions or neither: clearing both pointers makes connect() and
        // isSensorConnected() return false without further checks of the library.
        if (!m_getSensorCount || !m_createSensorByIndex)
        {
            m_getSensorCount = nullptr;
            m_createSensorByIndex = nullptr;
            Log(LogLevel::Fail, L"Kinect v1: NuiGetSensorCount と NuiCreateSensorByIndex のロードに失敗しました。");
            Log(LogLevel::Info, L"Kinect v1 は使用できません。");
            return false;
        }
        Log(LogLevel::Info, L"Kinect v1 を使用できます。");
        return true;
    }

    // Creates the sensor at index 0 and keeps that reference until the destructor, so later calls,
    // and each start(), reuse it.
    bool CKinectV1::connect()
    {
        if (m_sensor)
            return true;
        if (!m_getSensorCount || !m_createSensorByIndex)
            return false;
        INuiSensor* sensor = nullptr;
        if (Failed(m_createSensorByIndex(0, &sensor)) || !sensor)
            return false;
        m_sensor = sensor;
        Log(LogLevel::Info, L"Kinect v1 に接続しました。");
        return true;
    }

    bool CKinectV1::isSensorConnected()
    {
        if (!m_getSensorCount)
            return false;
        // Stays 0 if the call below fails to write it, which then counts as no sensor.
        int32 count = 0;
        m_getSensorCount(&count);
        return count != 0;
    }

    bool CKinectV1::start(uint32 flags)
    {
        if (!connect())
            return false;
        // Runs before the flags are checked, so a call with refused flags also ends a session that
        // was running.
        stop();
        const bool color = flags & ColorBits;
        const bool depth = flags & DepthBits;
        const bool bodyIndex = flags & KinectV1Flag::BodyIndex;
        const bool body = flags & KinectV1Flag::Body;
        const bool nearMode = flags & KinectV1Flag::NearMode;
        const bool seated = flags & KinectV1Flag::SeatedMode;
        // Joints are mapped into the depth image, whose size is known only when a depth stream is
        // opened.
        if (body && !depth)
        {
            Log(LogLevel::Fail, L"Body を取得するには Depth を有効にしてください。");
            return false;
        }
        if (bodyIndex && !depth)
        {
            Log(LogLevel::Fail, L"BodyIndex を取得するには Depth を有効にしてください。");
            return false;
        }
        uint32 initFlags = 0;
        if (color)
            initFlags |= NUI_INITIALIZE_FLAG_USES_COLOR;
        if (body)
            initFlags |= NUI_INITIALIZE_FLAG_USES_SKELETON;
        if (depth)
            initFlags |= bodyIndex ? NUI_INITIALIZE_FLAG_USES_DEPTH_AND_PLAYER_INDEX : NUI_INITIALIZE_FLAG_USES_DEPTH;
        if (Failed(m_sensor->NuiInitialize(initFlags)))
        {
            Log(LogLevel::Fail, L"Kinect v1 の初期化に失敗しました。");
            return false;
        }
        // Manual-reset and initially not signalled. They are created before the streams are opened
        // because the open calls take the handles the runtime will signal.
        m_colorEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_depthEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_skeletonEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);

        if (color)
        {
            const int32 resolution = ColorResolution(flags);
            // The 2 is the number of frames the runtime buffers for this stream, which is why
            // takeFrame() has to give each one back.
            if (Failed(m_sensor->NuiImageStreamOpen(NUI_IMAGE_TYPE_COLOR, resolution, 0, 2, m_colorEvent, &m_colorStream)))
            {
                Log(LogLevel::Fail, L"Kinect v1 Color の初期化に失敗");
                return false;
            }
            uint32 w = 0, h = 0;
            ResolutionToSize(resolution, w, h);
            // The buffer must have the size of the opened stream: update() skips colour while the
            // image is empty, and takeFrame() copies no more than it holds.
            m_colorImage.resizeAndFill(static_cast<int32>(w), static_cast<int32>(h), Color(0, 0, 0, 255));
        }
        if (depth)
        {
            const int32 resolution = DepthResolution(flags);
            const int32 type = body ? NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX : NUI_IMAGE_TYPE_DEPTH;
            if (Failed(m_sensor->NuiImageStreamOpen(type, resolution, 0, 2, m_depthEvent, &m_depthStream)))
            {
                Log(LogLevel::Fail, L"Kinect v1 Depth の初期化に失敗");
                return false;
            }
            // Needs the handle of the opened depth stream, so it cannot move above the open call.
            // The result is ignored: without near mode the stream still runs.
            if (nearMode)
                m_sensor->NuiImageStreamSetImageFrameFlags(m_depthStream, NUI_IMAGE_STREAM_FLAG_ENABLE_NEAR_MODE);
            ResolutionToSize(resolution, m_depthWidth, m_depthHeight);
            // stop() has set the size to 0 x 0, so this refills the grid with zeros even when the
            // resolution is the same as before; resize() would otherwise keep the old values.
            m_depth.resize(m_depthWidth, m_depthHeight, 0);
            if (bodyIndex)
                m_bodyIndex.resize(m_depthWidth, m_depthHeight, 0);
        }
        if (body)
        {
            // Adding works like a bitwise or here, since each flag is a separate bit and is added
            // at most once.
            const uint32 trackingFlags = (nearMode ? NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE : 0)
                                         + (seated ? NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT : 0);
            if (Failed(m_sensor->NuiSkeletonTrackingEnable(m_skeletonEvent, trackingFlags)))
            {
                Log(LogLevel::Fail, L"fail: NuiSkeletonTrackingEnable");
                return false;
            }
        }
        Log(LogLevel::Info, L"Kinect を初期化しました。");
        // Set only after every requested stream has opened. A start that fails earlier leaves
        // update() doing nothing, and the next stop() or start() closes the events it created.
        m_started = true;
        m_flags = flags;
        return true;
    }

    void CKinectV1::stop()
    {
        for (void* event : { m_colorEvent, m_depthEvent, m_skeletonEvent })
            if (event && event != INVALID_HANDLE_VALUE)
                ResetEvent(event);
        // The runtime is shut down before the events are closed, so it cannot signal a handle that
        // no longer exists.
        if (m_sensor)
            m_sensor->NuiShutdown();
        CloseEvent(m_colorEvent);
        CloseEvent(m_depthEvent);
        CloseEvent(m_skeletonEvent);
        m_colorStream = m_depthStream = nullptr;
        // Emptied images and grids also make update() skip their streams.
        m_colorImage.clear();
        m_depthView.clear();
        m_bodyIndexView.clear();
        m_depth.resize(0, 0, 0);
        m_bodyIndex.resize(0, 0, 0);
        m_bodies[0].reset();
        m_bodies[1].reset();
        m_depthWidth = m_depthHeight = 0;
        m_flags = 0;
        m_started = false;
    }

    bool CKinectV1::takeFrame(void* stream, void* event, void* target, size_t capacity, int32 onceKey,
                              const wchar_t* failText)
    {
        if (!Signalled(event))
            return false;
        NUI_IMAGE_FRAME frame{};
        // The 0 is the wait in milliseconds: the event has already said that a frame is ready.
        if (Failed(m_sensor->NuiImageStreamGetNextFrame(stream, 0, &frame)))
        {
            LogOnce(LogLevel::Fail, onceKey, failText);
            return false;
        }
        bool copied = false;
        NUI_LOCKED_RECT locked{};
        if (frame.pFrameTexture && !Failed(frame.pFrameTexture->LockRect(0, &locked, nullptr, 0)) && locked.pBits
            && locked.size > 0)
        {
            // The runtime's byte count may differ from the size the stream was opened at.
            std::memcpy(target, locked.pBits, std::min(capacity, static_cast<size_t>(locked.size)));
            copied = true;
        }
        else
        {
            LogOnce(LogLevel::Fail, LockFrameKey, L"Kinect v1: LockRect に失敗しました。");
        }
        // Reached whether or not the lock worked. A frame that is not released keeps one of the
        // stream's 2 buffers, and soon no new frame could arrive.
        if (Failed(m_sensor->NuiImageStreamReleaseFrame(stream, &frame)))
        {
            LogOnce(LogLevel::Fail, ReleaseFrameKey, L"Fail NuiImageStreamReleaseFrame");
            return false;
        }
        return copied;
    }

    void CKinectV1::update()
    {
        if (!m_started)
            return;
        const bool body = m_flags & KinectV1Flag::Body;
        if ((m_flags & ColorBits) && !m_colorImage.isEmpty()
            && takeFrame(m_colorStream, m_colorEvent, m_colorImage.data(), m_colorImage.num_pixels() * sizeof(Color),
                         ColorFrameKey, L"Fail GetNextFrame RGB"))
        {
            // Blue, green, red and an unused byte: to RGBA.
            for (Color& pixel : m_colorImage)
            {
                std::swap(pixel.r, pixel.b);
                pixel.a = 255;
            }
            m_newColor = true;
        }
        if ((m_flags & DepthBits) && !m_depth.isEmpty()
            && takeFrame(m_depthStream, m_depthEvent, m_depth.data.data(), m_depth.data.size() * sizeof(uint16),
                         DepthFrameKey, L"Fail GetNextFrame Depth"))
        {
            m_newDepth = true;
            if (m_flags & KinectV1Flag::BodyIndex)
            {
                // The grids have the same size, both set in start(), so one index serves both.
                // Example: 16002 is 2000 * 8 + 2, a point 2000 mm away with player index 2, and
                // the mask keeps the 2.
                for (size_t i = 0; i < m_depth.data.size(); ++i)
                    m_bodyIndex.data[i] = static_cast<uint8>(m_depth.data[i] & 0x7);
                m_newBodyIndex = true;
            }
            if (body)
                m_newBodies = true;
        }
        // Bodies do not outlive an update: when updateBodies() returns early, both stay empty.
        m_bodies[0].reset();
        m_bodies[1].reset();
        if (body)
            updateBodies();
    }

    void CKinectV1::updateBodies()
    {
        if (Failed(m_sensor->NuiSkeletonGetNextFrame(0, &m_skeletonFrame)))
            return;
        const NUI_SKELETON_DATA* skeletons = m_skeletonFrame.SkeletonData;
        bool anyTracked = false;
        // Position-only skeletons count too. With none at all, the smoothing and the selection are
        // skipped.
        for (int i = 0; i < NUI_SKELETON_COUNT; ++i)
            anyTracked = anyTracked || skeletons[i].eTrackingState == NUI_SKELETON_POSITION_ONLY
                         || skeletons[i].eTrackingState == NUI_SKELETON_TRACKED;
        if (!anyTracked)
            return;
        if (Failed(m_sensor->NuiTransformSmooth(&m_skeletonFrame, nullptr)))
            return;

        // The two nearest skeletons; centres beyond about 4 m are never chosen.
        m_trackedIds[0] = m_trackedIds[1] = 0;
        // The limits are in packed form, the distance in millimetres times 8 plus 3 low bits:
        // 32007 >> 3 is 4000. A centre must be strictly below the limit to be chosen.
        uint32 nearest = 32007, second = 32007;
        for (int i = 0; i < NUI_SKELETON_COUNT; ++i)
        {
            if (skeletons[i].eTrackingState == 0)
                continue;
            const uint32 d = SkeletonToPackedDepth(skeletons[i].Position);
            // A new nearest moves the old one to second place. With ids 5, 9 and 3 at 16000, 12000
            // and 20000, the pair goes from (5, 0) to (9, 5), and id 3 is left out because 20000
            // is not below 16000.
            if (d < nearest)
            {
                m_trackedIds[1] = m_trackedIds[0];
                m_trackedIds[0] = skeletons[i].dwTrackingID;
                second = nearest;
                nearest = d;
            }
            else if (d < second)
            {
                m_trackedIds[1] = skeletons[i].dwTrackingID;
                second = d;
            }
        }
        m_sensor->NuiSkeletonSetTrackedSkeletons(m_trackedIds);

        for (int i = 0; i < NUI_SKELETON_COUNT; ++i)
        {
            const NUI_SKELETON_DATA& s = skeletons[i];
            if (s.eTrackingState == 0 || (s.dwTrackingID != m_trackedIds[0] && s.dwTrackingID != m_trackedIds[1]))
                continue;
            // Slot 0 gets the nearest skeleton and slot 1 the second; with one person in range,
            // slot 1 stays empty.
            KinectV1Body& b = m_bodies[s.dwTrackingID == m_trackedIds[1] ? 1 : 0].emplace();
            for (int j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j)
            {
                KinectV1Joint& joint = b.joints[j];
                joint.position = ToVec3(s.SkeletonPositions[j]);
                float x = 0, y = 0;
                SkeletonToDepthImage(s.SkeletonPositions[j], m_depthWidth, m_depthHeight, x, y);
                joint.depthPosition = Vec2(x, y);
                const int32 state = s.eSkeletonPositionTrackingState[j];
                // Only 1 and 2 pass through; other values the runtime might report become 0, so
                // readers meet just three states.
                joint.trackingState = (state == 1 || state == 2) ? state : 0;
            }
            b.position = ToVec3(s.Position);
            float x = 0, y = 0;
            SkeletonToDepthImage(s.Position, m_depthWidth, m_depthHeight, x, y);
            b.depthPosition = Vec2(x, y);
            b.trackingId = s.dwTrackingID;
        }
    }

    bool CKinectV1::colorToTexture(DynamicTexture& texture)
    {
        return KinectColorToTexture(m_colorImage, texture, m_newColor);
    }

    bool CKinectV1::colorToImage(Image& image) { return KinectColorToImage(m_colorImage, image, m_newColor); }

    namespace
    {
        // The depth frame's values carry the player index in their low 3 bits: f gets millimetres.
        std::function<Color(uint16)> FromMillimetres(const std::function<Color(uint16)>& f)
        {
            if (!f)
                return {};
            // Captures f by reference, so the wrapper must not outlive it. Both callers below pass
            // their own parameter and use the wrapper as a temporary within one call. An empty f
            // gives an empty result above, so that the helper sees that no function was given.
            // Example: 16002 reaches f as 2000.
            return [&f](uint16 v) { return f(static_cast<uint16>(v >> 3)); };
        }
    }

    bool CKinectV1::depthToTexture(DynamicTexture& texture, const std::function<Color(uint16)>& f)
    {
        return KinectValuesToTexture(m_depth, m_depthView, texture, FromMillimetres(f), m_newDepth);
    }

    bool CKinectV1::depthToImage(Image& image, const std::function<Color(uint16)>& f)
    {
        // The grid is passed with its low 3 bits still in place, so only values that go through f
        // are in millimetres.
        return KinectValuesToImage(m_depth, image, FromMillimetres(f), m_newDepth);
    }

    bool CKinectV1::bodyIndexToTexture(DynamicTexture& texture, const std::function<Color(uint8)>& f)
    {
        return KinectValuesToTexture(m_bodyIndex, m_bodyIndexView, texture, f, m_newBodyIndex);
    }

    bool CKinectV1::bodyIndexToImage(Image& image, const std::function<Color(uint8)>& f)
    {
        return KinectValuesToImage(m_bodyIndex, image, f, m_newBodyIndex);
    }

    // Copies both slots, empty ones included, and lowers the new-body flag. The result is true
    // even when nobody is seen, so callers must test each Optional.
    bool CKinectV1::getBodies(Optional<KinectV1Body> (&bodies)[2])
    {
        bodies[0] = m_bodies[0];
        bodies[1] = m_bodies[1];
        m_newBodies = false;
        return true;
    }

    int32 CKinectV1::getElevationAngle()
    {
        // m_started implies a created sensor, so this test also guards the pointer used below.
        if (!m_started)
            return 0;
        int32 angle = 0;
        m_sensor->NuiCameraElevationGetAngle(&angle);
        return angle;
    }

    void CKinectV1::setElevationAngle(int32 degrees)
    {
        if (!m_started)
            return;
        // The clamp keeps the request within the tilt range of the motor: 40 becomes 27 and -90
        // becomes -27.
        m_sensor->NuiCameraElevationSetAngle(std::clamp(degrees, -27, 27));
    }

    Vec3 CKinectV1::getAcceleration()
    {
        Vector4 reading{};
        // The started test comes first, so the sensor is not touched while stopped; a stopped
        // sensor and a failed reading both give a default Vec3.
        if (!m_started || Failed(m_sensor->NuiAccelerometerGetCurrentReading(&reading)))
            return {};
        return ToVec3(reading);
    }
}
