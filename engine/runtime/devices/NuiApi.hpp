/*
 * Describes a COM library by hand, so that code holding the addresses of the two entry points can
 * drive a sensor. Virtual calls are resolved by slot position and records by byte offset, so the
 * compiler cannot notice a mismatch with the runtime. A sensor is created by index, initialised
 * with the wanted data flags, and then asked for streams and skeleton frames. An image frame is
 * read by locking its texture and goes back to the stream it came from. The inline conversions at
 * the end are pure arithmetic and need no sensor.
 */
#pragma once
// The Kinect for Windows runtime 1.x as the Kinect v1 component uses it: the sensor and frame
// texture interfaces in their published method order, the frame and skeleton records and the two
// entry points. Declared here because the runtime is not part of the toolchain; methods the
// component does not call keep their places with the runtime's signatures reduced to opaque ones.

#include "engine/foundation/Types.hpp"

// Declared by tag at global scope so that they are the Windows SDK's own types and its headers are
// not needed here. Inside the namespace they would become different types.
struct _GUID;
struct tagRECT;

namespace zarn::nui
{
    using HRESULT = long;
    using HANDLE = void*;

    // These are bits to be or-ed together for NuiInitialize: colour with skeleton is 0x2 | 0x8 =
    // 0xA.
    inline constexpr uint32 NUI_INITIALIZE_FLAG_USES_DEPTH_AND_PLAYER_INDEX = 0x1;
    inline constexpr uint32 NUI_INITIALIZE_FLAG_USES_COLOR = 0x2;
    inline constexpr uint32 NUI_INITIALIZE_FLAG_USES_SKELETON = 0x8;
    inline constexpr uint32 NUI_INITIALIZE_FLAG_USES_DEPTH = 0x20;

    // Single values for the imageType argument, not bits, so they cannot be combined.
    inline constexpr int32 NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX = 0;
    inline constexpr int32 NUI_IMAGE_TYPE_COLOR = 1;
    inline constexpr int32 NUI_IMAGE_TYPE_DEPTH = 4;

    inline constexpr int32 NUI_IMAGE_RESOLUTION_80x60 = 0;
    inline constexpr int32 NUI_IMAGE_RESOLUTION_320x240 = 1;
    inline constexpr int32 NUI_IMAGE_RESOLUTION_640x480 = 2;
    inline constexpr int32 NUI_IMAGE_RESOLUTION_1280x960 = 3;

    // The first flag belongs to an image stream and the other two to NuiSkeletonTrackingEnable;
    // the two sets are separate and must not be mixed in one argument.
    inline constexpr uint32 NUI_IMAGE_STREAM_FLAG_ENABLE_NEAR_MODE = 0x20000;
    inline constexpr uint32 NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT = 0x4;
    inline constexpr uint32 NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE = 0x8;

    // Both counts size arrays inside the records below, so changing one moves every later field
    // away from where the runtime writes it.
    inline constexpr int32 NUI_SKELETON_COUNT = 6;
    inline constexpr int32 NUI_SKELETON_POSITION_COUNT = 20;
    inline constexpr int32 NUI_SKELETON_POSITION_ONLY = 1;
    inline constexpr int32 NUI_SKELETON_TRACKED = 2;

    struct Vector4
    {
        float x, y, z, w;
    };

    // Filled by LockRect. Rows start Pitch bytes apart, which need not equal the visible row
    // width, and pBits may be used only until UnlockRect.
    struct NUI_LOCKED_RECT
    {
        int32 Pitch;
        int32 size;
        uint8* pBits;
    };

    struct NUI_IMAGE_VIEW_AREA
    {
        int32 eDigitalZoom;
        int32 lCenterX;
        int32 lCenterY;
    };

    // There is no virtual destructor because it would take up a vtable slot and shift the methods
    // after it. Lifetime goes through AddRef and Release, never through delete.
    struct INuiFrameTexture
    {
        virtual HRESULT __stdcall QueryInterface(const _GUID& iid, void** object) = 0;
        virtual uint32 __stdcall AddRef() = 0;
        virtual uint32 __stdcall Release() = 0;
        virtual int32 __stdcall BufferLen() = 0;
        virtual int32 __stdcall Pitch() = 0;
        virtual HRESULT __stdcall LockRect(uint32 level, NUI_LOCKED_RECT* lockedRect, tagRECT* rect, uint32 flags) = 0;
        virtual HRESULT __stdcall GetLevelDesc(uint32 level, void* desc) = 0;
        virtual HRESULT __stdcall UnlockRect(uint32 level) = 0;
    };

    // Filled by NuiImageStreamGetNextFrame and passed back to NuiImageStreamReleaseFrame. The
    // pointer makes the layout depend on the build: pFrameTexture sits at offset 20 in a 32-bit
    // build and at 24, after padding, in a 64-bit one.
    struct NUI_IMAGE_FRAME
    {
        int64 liTimeStamp;
        uint32 dwFrameNumber;
        int32 eImageType;
        int32 eResolution;
        INuiFrameTexture* pFrameTexture;
        uint32 dwFrameFlags;
        NUI_IMAGE_VIEW_AREA ViewArea;
    };

    // One skeleton slot, 436 bytes: 16 of header, 16 for Position, 320 for the joints, 80 for
    // their states and 4 of flags.
    struct NUI_SKELETON_DATA
    {
        int32 eTrackingState;
        uint32 dwTrackingID;
        uint32 dwEnrollmentIndex;
        uint32 dwUserIndex;
        Vector4 Position;
        Vector4 SkeletonPositions[NUI_SKELETON_POSITION_COUNT];
        // Runs parallel to SkeletonPositions: entry i tells how well joint i is tracked.
        int32 eSkeletonPositionTrackingState[NUI_SKELETON_POSITION_COUNT];
        uint32 dwQualityFlags;
    };

    // The skeleton array starts at offset 48, and the whole record is 48 + 6 * 436 = 2664 bytes.
    struct NUI_SKELETON_FRAME
    {
        int64 liTimeStamp;
        uint32 dwFrameNumber;
        uint32 dwFlags;
        Vector4 vFloorClipPlane;
        Vector4 vNormalToGravity;
        NUI_SKELETON_DATA SkeletonData[NUI_SKELETON_COUNT];
    };

    struct NUI_TRANSFORM_SMOOTH_PARAMETERS
    {
        float fSmoothing;
        float fCorrection;
        float fPrediction;
        float fJitterRadius;
        float fMaxDeviationRadius;
    };

    // The order of these methods is the binary contract, so none may be removed, inserted or
    // moved, even when nothing calls it.
    struct INuiSensor
    {
        virtual HRESULT __stdcall QueryInterface(const _GUID& iid, void** object) = 0;
        virtual uint32 __stdcall AddRef() = 0;
        virtual uint32 __stdcall Release() = 0;
        virtual HRESULT __stdcall NuiInitialize(uint32 flags) = 0;
        virtual void __stdcall NuiShutdown() = 0;
        virtual HRESULT __stdcall NuiSetFrameEndEvent(HANDLE event, uint32 frameEventFlag) = 0;
        virtual HRESULT __stdcall NuiImageStreamOpen(int32 imageType, int32 resolution, uint32 imageFrameFlags,
                                                     uint32 frameLimit, HANDLE nextFrameEvent, HANDLE* stream) = 0;
        virtual HRESULT __stdcall NuiImageStreamSetImageFrameFlags(HANDLE stream, uint32 imageFrameFlags) = 0;
        virtual HRESULT __stdcall NuiImageStreamGetImageFrameFlags(HANDLE stream, uint32* imageFrameFlags) = 0;
        // Waits up to the given number of milliseconds; with 0 it returns at once. Each frame
        // obtained must be released on the same stream, or the stream runs out of buffers.
        virtual HRESULT __stdcall NuiImageStreamGetNextFrame(HANDLE stream, uint32 milliseconds, NUI_IMAGE_FRAME* frame) = 0;
        virtual HRESULT __stdcall NuiImageStreamReleaseFrame(HANDLE stream, NUI_IMAGE_FRAME* frame) = 0;
        virtual HRESULT __stdcall NuiImageGetColorPixelCoordinatesFromDepthPixel(int32, const NUI_IMAGE_VIEW_AREA*, int32,
                                                                                int32, uint16, int32*, int32*) = 0;
        virtual HRESULT __stdcall NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution(
            int32, int32, const NUI_IMAGE_VIEW_AREA*, int32, int32, uint16, int32*, int32*) = 0;
        virtual HRESULT __stdcall NuiImageGetColorPixelCoordinateFrameFromDepthPixelFrameAtResolution(
            int32, int32, uint32, uint16*, uint32, int32*) = 0;
        virtual HRESULT __stdcall NuiCameraElevationSetAngle(int32 angleDegrees) = 0;
        virtual HRESULT __stdcall NuiCameraElevationGetAngle(int32* angleDegrees) = 0;
        virtual HRESULT __stdcall NuiSkeletonTrackingEnable(HANDLE nextFrameEvent, uint32 flags) = 0;
        virtual HRESULT __stdcall NuiSkeletonTrackingDisable() = 0;
        virtual HRESULT __stdcall NuiSkeletonSetTrackedSkeletons(uint32* trackingIds) = 0;
        virtual HRESULT __stdcall NuiSkeletonGetNextFrame(uint32 milliseconds, NUI_SKELETON_FRAME* frame) = 0;
        // Smooths the frame in place, so the unfiltered positions are gone afterwards unless they
        // were copied.
        virtual HRESULT __stdcall NuiTransformSmooth(NUI_SKELETON_FRAME* frame,
                                                     const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) = 0;
        virtual HRESULT __stdcall NuiGetAudioSource(void** audioBeam) = 0;
        virtual int32 __stdcall NuiInstanceIndex() = 0;
        virtual wchar_t* __stdcall NuiDeviceConnectionId() = 0;
        virtual wchar_t* __stdcall NuiUniqueId() = 0;
        virtual wchar_t* __stdcall NuiAudioArrayId() = 0;
        virtual HRESULT __stdcall NuiStatus() = 0;
        virtual uint32 __stdcall NuiInitializationFlags() = 0;
        virtual HRESULT __stdcall NuiGetCoordinateMapper(void** mapping) = 0;
        virtual HRESULT __stdcall NuiImageFrameGetDepthImagePixelFrameTexture(HANDLE stream, NUI_IMAGE_FRAME* frame,
                                                                              int32* nearMode,
                                                                              INuiFrameTexture** texture) = 0;
        virtual HRESULT __stdcall NuiGetColorCameraSettings(void** settings) = 0;
        virtual int32 __stdcall NuiGetForceInfraredEmitterOff() = 0;
        virtual HRESULT __stdcall NuiSetForceInfraredEmitterOff(int32 off) = 0;
        virtual HRESULT __stdcall NuiAccelerometerGetCurrentReading(Vector4* acceleration) = 0;
    };

    using NuiGetSensorCountFn = HRESULT(__stdcall*)(int32* count);
    using NuiCreateSensorByIndexFn = HRESULT(__stdcall*)(int32 index, INuiSensor** sensor);

    // The runtime's documented header conversions.

    // 0 -> 80 x 60, 1 -> 320 x 240, 2 -> 640 x 480, 3 -> 1280 x 960, else 0 x 0.
    inline void ResolutionToSize(int32 resolution, uint32& width, uint32& height)
    {
        // Every path writes both outputs, so an unknown resolution leaves a zero size rather than
        // uninitialised values.
        switch (resolution)
        {
        case NUI_IMAGE_RESOLUTION_80x60: width = 80, height = 60; return;
        case NUI_IMAGE_RESOLUTION_320x240: width = 320, height = 240; return;
        case NUI_IMAGE_RESOLUTION_640x480: width = 640, height = 480; return;
        case NUI_IMAGE_RESOLUTION_1280x960: width = 1280, height = 960; return;
        default: width = 0, height = 0; return;
        }
    }

    // A skeleton-space point to its pixel in a depth image of width x height, in single precision.
    inline void SkeletonToDepthImage(const Vector4& p, uint32 width, uint32 height, float& x, float& y)
    {
        constexpr float Epsilon = 1.1920929e-7f;
        // Keeps the divisions below away from zero and sends points behind the sensor, and NaN, to
        // the other branch.
        if (p.z > Epsilon)
        {
            const float w = float(width), h = float(height);
            // The focal length 285.63 is in pixels of a 320 x 240 image and is scaled to the
            // requested size. At 320 x 240 the point (1, 0.5, 2) gives x = 160 + 142.8 = 302.8 and
            // y = 120 - 71.4 = 48.6. The y term is subtracted because skeleton space points up and
            // image rows run down. Nothing is clamped, so a result can lie outside the image.
            x = w / 2 + p.x * (w / 320.0f) * 285.63f / p.z;
            y = h / 2 - p.y * (h / 240.0f) * 285.63f / p.z;
        }
        else
        {
            // The result is also a valid pixel, so a caller that must tell the cases apart has to
            // test p.z itself.
            x = 0.0f;
            y = 0.0f;
        }
    }

    // The packed depth of a skeleton-space point: millimetres shifted left by 3, kept to 16 bits.
    inline uint16 SkeletonToPackedDepth(const Vector4& p)
    {
        constexpr float Epsilon = 1.1920929e-7f;
        // Written as a negated comparison so that NaN is turned away too, before the conversion to
        // an integer.
        if (!(p.z > Epsilon))
            return 0;
        // The fraction of a millimetre is dropped, and the low 3 bits, where packed depth carries
        // the player index, stay 0. A depth of 2.0 gives 2000 << 3 = 16000. The largest depth that
        // fits is 8191 mm; 8.5 gives 68000, which is kept as 2464.
        return static_cast<uint16>(static_cast<uint32>(static_cast<int32>(p.z * 1000)) << 3);
    }
}
