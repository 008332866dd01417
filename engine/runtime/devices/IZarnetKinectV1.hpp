/*
 * Gives the program a polled view of the sensor, free of any runtime library type. A caller goes
 * through init, connect and start with a set of flags, then calls update and asks the hasNew
 * queries which streams have something to fetch. Image streams can be copied to a texture or an
 * image, with depth and body index passing through a caller's colour function. Bodies come as
 * plain records.
 */
#pragma once
// The first-generation Kinect sensor: colour, depth with player index, two tracked skeletons,
// the tilt motor and the accelerometer, through the runtime library loaded at start-up.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/runtime/devices/Array2D.hpp"
#include "engine/runtime/system/Vec3.hpp"

#include <functional>

namespace zarn
{
    struct KinectV1Joint
    {
        Vec3 position;      // skeleton space, as delivered
        Vec2 depthPosition; // pixel in the depth image
        int32 trackingState = 0; // 1 or 2 as delivered, otherwise 0
    };

    // Holds its joints by value, so a copy stays valid whatever the sensor does next.
    struct KinectV1Body
    {
        KinectV1Joint joints[20];
        Vec3 position;
        Vec2 depthPosition;
        uint32 trackingId = 0;
    };

    // Start flags.
    namespace KinectV1Flag
    {
        // Each image stream has one bit per resolution, and the bits combine by OR: Color640x480 |
        // Depth320x240 | Body is 0x4 | 0x10 | 0x80 = 0x94.
        inline constexpr uint32 Color80x60 = 0x1;
        inline constexpr uint32 Color320x240 = 0x2;
        inline constexpr uint32 Color640x480 = 0x4;
        inline constexpr uint32 Depth80x60 = 0x8;
        inline constexpr uint32 Depth320x240 = 0x10;
        inline constexpr uint32 Depth640x480 = 0x20;
        inline constexpr uint32 BodyIndex = 0x40;
        inline constexpr uint32 Body = 0x80;
        inline constexpr uint32 NearMode = 0x1000;
        inline constexpr uint32 SeatedMode = 0x2000;
    }

    class IZarnetKinectV1
    {
    public:
        virtual ~IZarnetKinectV1() = default;
        virtual bool init() = 0;
        virtual bool connect() = 0;
        virtual bool isSensorConnected() = 0;
        virtual bool start(uint32 flags) = 0;
        virtual void stop() = 0;
        virtual void update() = 0;
        virtual bool hasNewColorFrame() const = 0;
        virtual bool colorToTexture(DynamicTexture& texture) = 0;
        virtual bool colorToImage(Image& image) = 0;
        virtual bool hasNewDepthFrame() const = 0;
        virtual const Array2D<uint16>& depthImage() const = 0;
        // f turns one raw 16-bit depth value into a colour, so the caller decides on range and
        // palette.
        virtual bool depthToTexture(DynamicTexture& texture, const std::function<Color(uint16)>& f) = 0;
        virtual bool depthToImage(Image& image, const std::function<Color(uint16)>& f) = 0;
        virtual bool hasNewBodyIndexFrame() const = 0;
        virtual const Array2D<uint8>& bodyIndexImage() const = 0;
        virtual bool bodyIndexToTexture(DynamicTexture& texture, const std::function<Color(uint8)>& f) = 0;
        virtual bool bodyIndexToImage(Image& image, const std::function<Color(uint8)>& f) = 0;
        virtual bool hasNewBodyFrame() const = 0;
        // The array's length is part of the parameter type, so passing any size but two fails to
        // compile. Each slot may be empty and must be checked before use.
        virtual bool getBodies(Optional<KinectV1Body> (&bodies)[2]) = 0;
        virtual int32 getElevationAngle() = 0;
        virtual void setElevationAngle(int32 degrees) = 0;
        virtual Vec3 getAcceleration() = 0;
    };
}
