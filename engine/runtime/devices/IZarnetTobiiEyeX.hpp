#pragma once
// The eye tracker: gaze points, fixations, eye positions and user presence delivered by the
// EyeX client library on its own threads, turned once per frame into one state record.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/runtime/system/Vec3.hpp"
#include "engine/runtime/devices/EyeXApi.hpp"

namespace zarn
{
    struct EyeXState
    {
        Vec3 leftEye;
        Vec3 leftEyeNormalized;
        Vec3 rightEye;
        Vec3 rightEyeNormalized;
        Point gazePixel;
        Point fixationPixel;
        Vec2 gazeClient;
        Vec2 fixationClient;
        Vec2 displaySize;
        int32 screenWidth = 0;
        int32 screenHeight = 0;
        bool userPresent = false;
    };

    class IZarnetTobiiEyeX
    {
    public:
        virtual ~IZarnetTobiiEyeX() = default;
        // Loads the client library (main thread).
        virtual bool init() = 0;
        virtual bool connect() = 0;
        virtual void disconnect() = 0;
        // Main thread, once per frame; always true.
        virtual bool update() = 0;
        virtual eyex::TX_CONTEXTHANDLE context() const = 0;
        virtual const eyex::Functions& functions() const = 0;
        // The library's threads.
        virtual void setUserPresence(bool present) = 0;
        virtual void setDisplaySize(double width, double height) = 0;
        virtual void setScreenBounds(double width, double height) = 0;
        virtual void setEyePosition(const eyex::EyePositionEventParams& params) = 0;
        virtual void setGazePoint(const eyex::GazePointEventParams& params) = 0;
        virtual void setFixation(const eyex::FixationEventParams& params) = 0;
        // Main thread.
        virtual bool isAvailable() = 0;
        virtual bool hasNewData() const = 0;
        virtual bool getState(EyeXState& out) = 0;
    };
}
