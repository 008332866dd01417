/*
 * Offers each stream of the sensor in the same pattern: a switch, a query for the switch, a query
 * for new data and one or more ways to fetch it. A caller runs init, then start with the wanted
 * flags, then update before polling. Streams can also be switched one by one through their
 * setters. Results are the program's own records and arrays, so callers do not handle the
 * runtime's reference-counted objects.
 */
#pragma once
// The second-generation Kinect sensor: colour, depth, body index, infrared, six tracked bodies and
// the audio beam, through the runtime library loaded at start-up.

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
    // Carries the same joint in three spaces, so a caller can draw it over the colour or the depth
    // image without having access to the coordinate mapper.
    struct KinectV2Joint
    {
        Vec3 position;      // camera space, as delivered
        Vec2 colorPosition; // the point in the colour image
        Vec2 depthPosition; // the point in the depth image
        int32 trackingState = 0;
    };

    struct KinectV2Body
    {
        // The length equals JointType_Count in KinectV2Api.hpp, and the two must stay equal.
        KinectV2Joint joints[25];
        Vec2 lean;
        int32 handLeftState = 0;
        int32 handRightState = 0;
        // Kept apart from the hand state, so a caller can ignore a state that was reported with
        // low confidence.
        bool handLeftConfident = false;
        bool handRightConfident = false;
    };

    struct KinectV2AudioBeam
    {
        double angle = 0.0;
        double confidence = 0.0;
    };

    // Start flags.
    namespace KinectV2Flag
    {
        // One bit per stream, without a choice of resolution: Color | Depth | Body is 0x1 | 0x2 |
        // 0x8 = 0xB.
        inline constexpr uint32 Color = 0x1;
        inline constexpr uint32 Depth = 0x2;
        inline constexpr uint32 BodyIndex = 0x4;
        inline constexpr uint32 Body = 0x8;
        inline constexpr uint32 Infrared = 0x10;
        inline constexpr uint32 Audio = 0x20;
    }

    class IZarnetKinectV2
    {
    public:
        virtual ~IZarnetKinectV2() = default;
        virtual bool init() = 0;
        virtual bool isAvailable() = 0;
        virtual bool start(uint32 flags) = 0;
        virtual void update() = 0;
        // Returns a result because switching a stream can fail; isColorEnabled gives the state to
        // rely on afterwards.
        virtual bool setColorEnabled(bool on) = 0;
        virtual bool isColorEnabled() const = 0;
        virtual bool hasNewColorFrame() const = 0;
        virtual bool colorToTexture(DynamicTexture& texture) = 0;
        virtual bool colorToImage(Image& image) = 0;
        virtual bool setDepthEnabled(bool on) = 0;
        virtual bool isDepthEnabled() const = 0;
        virtual bool hasNewDepthFrame() const = 0;
        virtual const Array2D<uint16>& depthImage() const = 0;
        virtual bool depthToTexture(DynamicTexture& texture, const std::function<Color(uint16)>& f) = 0;
        virtual bool depthToImage(Image& image, const std::function<Color(uint16)>& f) = 0;
        virtual bool setBodyIndexEnabled(bool on) = 0;
        virtual bool isBodyIndexEnabled() const = 0;
        virtual bool hasNewBodyIndexFrame() const = 0;
        virtual const Array2D<uint8>& bodyIndexImage() const = 0;
        // f receives the raw index of a pixel, which the runtime sets to 0 to 5 for a body and 255
        // for none, so it needs a case for 255.
        virtual bool bodyIndexToTexture(DynamicTexture& texture, const std::function<Color(uint8)>& f) = 0;
        virtual bool bodyIndexToImage(Image& image, const std::function<Color(uint8)>& f) = 0;
        virtual bool setBodyEnabled(bool on) = 0;
        virtual bool isBodyEnabled() const = 0;
        virtual bool hasNewBodyFrame() const = 0;
        // Six slots, as many as BODY_COUNT in KinectV2Api.hpp. A body may sit in any slot, so look
        // at all of them and not just up to the first empty one.
        virtual bool getBodies(Optional<KinectV2Body> (&bodies)[6]) = 0;
        virtual bool setInfraredEnabled(bool on) = 0;
        virtual bool isInfraredEnabled() const = 0;
        virtual bool hasNewInfraredFrame() const = 0;
        virtual const Array2D<uint16>& infraredImage() const = 0;
        virtual bool infraredToTexture(DynamicTexture& texture, const std::function<Color(uint16)>& f) = 0;
        virtual bool infraredToImage(Image& image, const std::function<Color(uint16)>& f) = 0;
        virtual bool setAudioEnabled(bool on) = 0;
        virtual bool isAudioEnabled() const = 0;
        virtual bool hasNewAudioBeam() const = 0;
        // The beam is written through the reference, so its contents count only when the call
        // returns true.
        virtual bool getAudioBeam(KinectV2AudioBeam& beam) = 0;
    };
}
