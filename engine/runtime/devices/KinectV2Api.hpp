/*
 * Describes COM interfaces as C++ structs whose virtual methods stand in the runtime's vtable
 * order, so a call through them lands in the right slot. Everything starts at the sensor: it hands
 * out sources, a source opens a reader, a reader yields the latest frame, and a frame copies out
 * or exposes its data. Bodies and audio add a level, with body objects refreshed from a frame and
 * beam lists holding frames with sub-frames. Each interface pointer obtained this way is a counted
 * reference that the caller must release. Adding, removing or moving a virtual method shifts all
 * the slots after it.
 */
#pragma once
// The Kinect for Windows runtime 2.0 as the Kinect v2 component uses it: the sensor, the frame
// sources, readers and frames, the body, the coordinate mapper and the audio beam interfaces in
// their published method order, their records and the entry point. Declared here because the
// runtime is not part of the toolchain; methods the component does not call keep their places with
// their signatures reduced to opaque ones.

#include "engine/foundation/Types.hpp"

// Declared at global scope so that it names the same type as the Windows headers. Inside the
// namespace it would be a different, unrelated type.
struct _GUID;

namespace zarn::k4w
{
    using HRESULT = long;
    using BOOLEAN = uint8;
    using TIMESPAN = int64;
    using WAITABLE_HANDLE = intptr_t;

    // Passed to CopyConvertedFrameDataToArray to get four bytes per pixel, so a 1920 x 1080 frame
    // needs 1920 * 1080 * 4 = 8,294,400 bytes.
    inline constexpr int32 ColorImageFormat_Rgba = 1;
    // The capacity to pass to GetAndRefreshBodyData, and so the length of the array of body
    // pointers.
    inline constexpr uint32 BODY_COUNT = 6;
    inline constexpr uint32 JointType_Count = 25;
    inline constexpr int32 TrackingConfidence_High = 1;

    // Metres, with the sensor at the origin. The mapper takes this 12-byte struct by value, so its
    // size is part of the calling convention.
    struct CameraSpacePoint
    {
        float X, Y, Z;
    };

    // Same layout as DepthSpacePoint but a separate type, so the compiler rejects a mix-up of the
    // two images' pixels. The mapper gives minus infinity for a point it cannot place, so test the
    // values before converting them to integers.
    struct ColorSpacePoint
    {
        float X, Y;
    };

    struct DepthSpacePoint
    {
        float X, Y;
    };

    struct PointF
    {
        float X, Y;
    };

    // 4 + 12 + 4 = 20 bytes without padding. GetJoints fills a plain array of these, 25 * 20 = 500
    // bytes for one body, so an added field would misplace every joint after the first.
    struct Joint
    {
        int32 JointType;
        CameraSpacePoint Position;
        // 0 is not tracked, 1 inferred and 2 tracked; the position of an untracked joint is not
        // usable.
        int32 TrackingState;
    };

    // Takes vtable slots 0 to 2, so the first method of each derived interface is slot 3. It has
    // no virtual destructor on purpose of layout: one would take up a slot and shift the rest.
    struct IUnknownLike
    {
        virtual HRESULT __stdcall QueryInterface(const _GUID& iid, void** object) = 0;
        virtual uint32 __stdcall AddRef() = 0;
        // The way to give up a pointer. The runtime owns the memory, so delete must not be used on
        // any of these interfaces.
        virtual uint32 __stdcall Release() = 0;
    };

    // Gives the dimensions of a frame, from which buffer sizes are worked out. It is a counted
    // object itself and is released separately from the frame or source it came from.
    struct IFrameDescription : IUnknownLike
    {
        virtual HRESULT __stdcall get_Width(int32* width) = 0;
        virtual HRESULT __stdcall get_Height(int32* height) = 0;
        virtual HRESULT __stdcall get_HorizontalFieldOfView(float* degrees) = 0;
        virtual HRESULT __stdcall get_VerticalFieldOfView(float* degrees) = 0;
        virtual HRESULT __stdcall get_DiagonalFieldOfView(float* degrees) = 0;
        // Counts pixels, not bytes; multiply by get_BytesPerPixel for a byte size.
        virtual HRESULT __stdcall get_LengthInPixels(uint32* length) = 0;
        virtual HRESULT __stdcall get_BytesPerPixel(uint32* bytes) = 0;
    };

    struct IColorFrame : IUnknownLike
    {
        virtual HRESULT __stdcall get_RawColorImageFormat(int32* format) = 0;
        virtual HRESULT __stdcall get_FrameDescription(IFrameDescription** description) = 0;
        // Copies in the camera's own format, which get_RawColorImageFormat reports. Use the
        // converting copy below when a fixed pixel layout is needed.
        virtual HRESULT __stdcall CopyRawFrameDataToArray(uint32 capacity, uint8* data) = 0;
        // Returns a pointer into the frame's memory, which must not be used once the frame has
        // been released.
        virtual HRESULT __stdcall AccessRawUnderlyingBuffer(uint32* capacity, uint8** buffer) = 0;
        // Capacity is in bytes and must cover the frame in the requested format, not in the raw
        // one.
        virtual HRESULT __stdcall CopyConvertedFrameDataToArray(uint32 capacity, uint8* data, int32 format) = 0;
        virtual HRESULT __stdcall CreateFrameDescription(int32 format, IFrameDescription** description) = 0;
        virtual HRESULT __stdcall get_ColorCameraSettings(void** settings) = 0;
        virtual HRESULT __stdcall get_RelativeTime(TIMESPAN* time) = 0;
        virtual HRESULT __stdcall get_ColorFrameSource(void** source) = 0;
    };

    struct IDepthFrame : IUnknownLike
    {
        // Capacity counts 16-bit elements, not bytes: a 512 x 424 depth frame needs 217,088,
        // although it takes 434,176 bytes.
        virtual HRESULT __stdcall CopyFrameDataToArray(uint32 capacity, uint16* data) = 0;
        virtual HRESULT __stdcall AccessUnderlyingBuffer(uint32* capacity, uint16** buffer) = 0;
        virtual HRESULT __stdcall get_FrameDescription(IFrameDescription** description) = 0;
        virtual HRESULT __stdcall get_RelativeTime(TIMESPAN* time) = 0;
        virtual HRESULT __stdcall get_DepthFrameSource(void** source) = 0;
        // Depth values are in millimetres, as are these limits; a depth of 0 means no reading.
        virtual HRESULT __stdcall get_DepthMinReliableDistance(uint16* millimetres) = 0;
        virtual HRESULT __stdcall get_DepthMaxReliableDistance(uint16* millimetres) = 0;
    };

    struct IBodyIndexFrame : IUnknownLike
    {
        // One byte per depth pixel, so for this frame elements and bytes are the same number.
        virtual HRESULT __stdcall CopyFrameDataToArray(uint32 capacity, uint8* data) = 0;
        virtual HRESULT __stdcall AccessUnderlyingBuffer(uint32* capacity, uint8** buffer) = 0;
        virtual HRESULT __stdcall get_FrameDescription(IFrameDescription** description) = 0;
        virtual HRESULT __stdcall get_RelativeTime(TIMESPAN* time) = 0;
        virtual HRESULT __stdcall get_BodyIndexFrameSource(void** source) = 0;
    };

    struct IInfraredFrame : IUnknownLike
    {
        // Has the same element type and capacity rule as depth, but the values are intensities,
        // not distances.
        virtual HRESULT __stdcall CopyFrameDataToArray(uint32 capacity, uint16* data) = 0;
        virtual HRESULT __stdcall AccessUnderlyingBuffer(uint32* capacity, uint16** buffer) = 0;
        virtual HRESULT __stdcall get_FrameDescription(IFrameDescription** description) = 0;
        virtual HRESULT __stdcall get_RelativeTime(TIMESPAN* time) = 0;
        virtual HRESULT __stdcall get_InfraredFrameSource(void** source) = 0;
    };

    // A body object lives longer than the frame that filled it: it keeps its last data until the
    // next refresh. Unused methods still hold their slots, with void* in place of record types
    // that are not declared here.
    struct IBody : IUnknownLike
    {
        // The capacity has to be JointType_Count. The joints arrive in joint-number order, and
        // each also carries its number in JointType.
        virtual HRESULT __stdcall GetJoints(uint32 capacity, Joint* joints) = 0;
        virtual HRESULT __stdcall GetJointOrientations(uint32 capacity, void* orientations) = 0;
        virtual HRESULT __stdcall get_Engaged(int32* result) = 0;
        virtual HRESULT __stdcall GetExpressionDetectionResults(uint32 capacity, int32* results) = 0;
        virtual HRESULT __stdcall GetActivityDetectionResults(uint32 capacity, int32* results) = 0;
        virtual HRESULT __stdcall GetAppearanceDetectionResults(uint32 capacity, int32* results) = 0;
        virtual HRESULT __stdcall get_HandLeftState(int32* state) = 0;
        // Compare with TrackingConfidence_High; 0 is low confidence.
        virtual HRESULT __stdcall get_HandLeftConfidence(int32* confidence) = 0;
        virtual HRESULT __stdcall get_HandRightState(int32* state) = 0;
        virtual HRESULT __stdcall get_HandRightConfidence(int32* confidence) = 0;
        virtual HRESULT __stdcall get_ClippedEdges(uint32* edges) = 0;
        virtual HRESULT __stdcall get_TrackingId(uint64* id) = 0;
        // Ask this first. All six body objects exist whether or not anyone is in view, and the
        // other values mean nothing for an untracked one.
        virtual HRESULT __stdcall get_IsTracked(BOOLEAN* tracked) = 0;
        virtual HRESULT __stdcall get_IsRestricted(BOOLEAN* restricted) = 0;
        virtual HRESULT __stdcall get_Lean(PointF* lean) = 0;
        virtual HRESULT __stdcall get_LeanTrackingState(int32* state) = 0;
    };

    struct IBodyFrame : IUnknownLike
    {
        // Creates a body object for each null entry and refreshes those already there. The array
        // must therefore start as nulls, can be kept from frame to frame, and has each non-null
        // entry released at the end.
        virtual HRESULT __stdcall GetAndRefreshBodyData(uint32 capacity, IBody** bodies) = 0;
        virtual HRESULT __stdcall get_FloorClipPlane(void* plane) = 0;
        virtual HRESULT __stdcall get_RelativeTime(TIMESPAN* time) = 0;
        virtual HRESULT __stdcall get_BodyFrameSource(void** source) = 0;
    };

    // The level at which the beam's angle can be read; a beam frame has only times, counts and
    // sub-frames.
    struct IAudioBeamSubFrame : IUnknownLike
    {
        virtual HRESULT __stdcall get_FrameLengthInBytes(uint32* length) = 0;
        virtual HRESULT __stdcall get_Duration(TIMESPAN* duration) = 0;
        // In radians, with 0 straight ahead of the sensor.
        virtual HRESULT __stdcall get_BeamAngle(float* angle) = 0;
        // Ranges from 0 to 1, unlike the hand confidences, which are an enumeration.
        virtual HRESULT __stdcall get_BeamAngleConfidence(float* confidence) = 0;
        virtual HRESULT __stdcall get_AudioBeamMode(int32* mode) = 0;
        virtual HRESULT __stdcall get_AudioBodyCorrelationCount(uint32* count) = 0;
        virtual HRESULT __stdcall GetAudioBodyCorrelation(uint32 index, void** correlation) = 0;
        virtual HRESULT __stdcall CopyFrameDataToArray(uint32 capacity, uint8* data) = 0;
        virtual HRESULT __stdcall AccessUnderlyingBuffer(uint32* capacity, uint8** buffer) = 0;
        virtual HRESULT __stdcall get_RelativeTime(TIMESPAN* time) = 0;
    };

    struct IAudioBeamFrame : IUnknownLike
    {
        virtual HRESULT __stdcall get_AudioSource(void** source) = 0;
        virtual HRESULT __stdcall get_Duration(TIMESPAN* duration) = 0;
        virtual HRESULT __stdcall get_AudioBeam(void** beam) = 0;
        virtual HRESULT __stdcall get_SubFrameCount(uint32* count) = 0;
        // Valid indices run from 0 to get_SubFrameCount minus 1, and each sub-frame obtained needs
        // its own release.
        virtual HRESULT __stdcall GetSubFrame(uint32 index, IAudioBeamSubFrame** subFrame) = 0;
        virtual HRESULT __stdcall get_RelativeTimeStart(TIMESPAN* time) = 0;
    };

    // The audio reader returns this list in place of a single frame. The path to an angle is list,
    // beam frame, sub-frame, with three references to release.
    struct IAudioBeamFrameList : IUnknownLike
    {
        virtual HRESULT __stdcall get_BeamCount(uint32* count) = 0;
        virtual HRESULT __stdcall OpenAudioBeamFrame(uint32 index, IAudioBeamFrame** frame) = 0;
    };

    // A frame reader: the frame-arrived events, the latest frame, and pausing.
    template <class Frame>
    struct IFrameReader : IUnknownLike
    {
        // This and the next two methods form the event route: subscribe for a handle, wait on it,
        // fetch the event data, unsubscribe. A component that polls once per frame can leave them
        // alone and call AcquireLatestFrame.
        virtual HRESULT __stdcall SubscribeFrameArrived(WAITABLE_HANDLE* handle) = 0;
        virtual HRESULT __stdcall UnsubscribeFrameArrived(WAITABLE_HANDLE handle) = 0;
        virtual HRESULT __stdcall GetFrameArrivedEventData(WAITABLE_HANDLE handle, void** data) = 0;
        // Fails when no new frame has come since the last call, which is normal when polling
        // faster than the sensor delivers. Release the frame promptly: while one is held, the
        // reader does not hand out newer ones.
        virtual HRESULT __stdcall AcquireLatestFrame(Frame** frame) = 0;
        virtual HRESULT __stdcall get_IsPaused(BOOLEAN* paused) = 0;
        // A paused reader delivers no frames but stays open, so a stream can be turned off and on
        // without opening a new reader.
        virtual HRESULT __stdcall put_IsPaused(BOOLEAN paused) = 0;
        virtual HRESULT __stdcall get_FrameSource(void** source) = 0;
    };

    using IColorFrameReader = IFrameReader<IColorFrame>;
    using IDepthFrameReader = IFrameReader<IDepthFrame>;
    using IBodyIndexFrameReader = IFrameReader<IBodyIndexFrame>;
    using IBodyFrameReader = IFrameReader<IBodyFrame>;
    using IInfraredFrameReader = IFrameReader<IInfraredFrame>;

    // Has the same slots as IFrameReader, but the acquiring method yields a list of beam frames
    // and the last one leads back to the audio source.
    struct IAudioBeamFrameReader : IUnknownLike
    {
        virtual HRESULT __stdcall SubscribeFrameArrived(WAITABLE_HANDLE* handle) = 0;
        virtual HRESULT __stdcall UnsubscribeFrameArrived(WAITABLE_HANDLE handle) = 0;
        virtual HRESULT __stdcall GetFrameArrivedEventData(WAITABLE_HANDLE handle, void** data) = 0;
        virtual HRESULT __stdcall AcquireLatestBeamFrames(IAudioBeamFrameList** frames) = 0;
        virtual HRESULT __stdcall get_IsPaused(BOOLEAN* paused) = 0;
        virtual HRESULT __stdcall put_IsPaused(BOOLEAN paused) = 0;
        virtual HRESULT __stdcall get_AudioSource(void** source) = 0;
    };

    // Declared separately because CreateFrameDescription stands between OpenReader and
    // get_FrameDescription, where IImageFrameSource has nothing.
    struct IColorFrameSource : IUnknownLike
    {
        virtual HRESULT __stdcall SubscribeFrameCaptured(WAITABLE_HANDLE* handle) = 0;
        virtual HRESULT __stdcall UnsubscribeFrameCaptured(WAITABLE_HANDLE handle) = 0;
        virtual HRESULT __stdcall GetFrameCapturedEventData(WAITABLE_HANDLE handle, void** data) = 0;
        virtual HRESULT __stdcall get_IsActive(BOOLEAN* active) = 0;
        virtual HRESULT __stdcall OpenReader(IColorFrameReader** reader) = 0;
        // Describes a frame as it would be in the given format, so a buffer for converted pixels
        // can be sized before the first frame arrives.
        virtual HRESULT __stdcall CreateFrameDescription(int32 format, IFrameDescription** description) = 0;
        virtual HRESULT __stdcall get_FrameDescription(IFrameDescription** description) = 0;
        virtual HRESULT __stdcall get_KinectSensor(void** sensor) = 0;
    };

    // The two distance methods after OpenReader push get_FrameDescription down by two slots
    // compared with IImageFrameSource, so the template cannot stand in for it.
    struct IDepthFrameSource : IUnknownLike
    {
        virtual HRESULT __stdcall SubscribeFrameCaptured(WAITABLE_HANDLE* handle) = 0;
        virtual HRESULT __stdcall UnsubscribeFrameCaptured(WAITABLE_HANDLE handle) = 0;
        virtual HRESULT __stdcall GetFrameCapturedEventData(WAITABLE_HANDLE handle, void** data) = 0;
        virtual HRESULT __stdcall get_IsActive(BOOLEAN* active) = 0;
        virtual HRESULT __stdcall OpenReader(IDepthFrameReader** reader) = 0;
        virtual HRESULT __stdcall get_DepthMinReliableDistance(uint16* millimetres) = 0;
        virtual HRESULT __stdcall get_DepthMaxReliableDistance(uint16* millimetres) = 0;
        virtual HRESULT __stdcall get_FrameDescription(IFrameDescription** description) = 0;
        virtual HRESULT __stdcall get_KinectSensor(void** sensor) = 0;
    };

    // get_BodyCount comes before OpenReader here, which puts OpenReader in slot 8; in the image
    // sources it is slot 7. It has no frame description, since a body frame is not an image.
    struct IBodyFrameSource : IUnknownLike
    {
        virtual HRESULT __stdcall SubscribeFrameCaptured(WAITABLE_HANDLE* handle) = 0;
        virtual HRESULT __stdcall UnsubscribeFrameCaptured(WAITABLE_HANDLE handle) = 0;
        virtual HRESULT __stdcall GetFrameCapturedEventData(WAITABLE_HANDLE handle, void** data) = 0;
        virtual HRESULT __stdcall get_IsActive(BOOLEAN* active) = 0;
        virtual HRESULT __stdcall get_BodyCount(int32* count) = 0;
        virtual HRESULT __stdcall OpenReader(IBodyFrameReader** reader) = 0;
        virtual HRESULT __stdcall get_KinectSensor(void** sensor) = 0;
        virtual HRESULT __stdcall OverrideHandTracking(uint64 trackingId) = 0;
        virtual HRESULT __stdcall OverrideAndReplaceHandTracking(uint64 oldId, uint64 newId) = 0;
    };

    // The body index and the infrared sources share their shape.
    template <class Reader>
    struct IImageFrameSource : IUnknownLike
    {
        // The type parameter changes only what OpenReader returns. The slot order is the same for
        // both uses, so one declaration fits both vtables.
        virtual HRESULT __stdcall SubscribeFrameCaptured(WAITABLE_HANDLE* handle) = 0;
        virtual HRESULT __stdcall UnsubscribeFrameCaptured(WAITABLE_HANDLE handle) = 0;
        virtual HRESULT __stdcall GetFrameCapturedEventData(WAITABLE_HANDLE handle, void** data) = 0;
        virtual HRESULT __stdcall get_IsActive(BOOLEAN* active) = 0;
        virtual HRESULT __stdcall OpenReader(Reader** reader) = 0;
        virtual HRESULT __stdcall get_FrameDescription(IFrameDescription** description) = 0;
        virtual HRESULT __stdcall get_KinectSensor(void** sensor) = 0;
    };

    using IBodyIndexFrameSource = IImageFrameSource<IBodyIndexFrameReader>;
    using IInfraredFrameSource = IImageFrameSource<IInfraredFrameReader>;

    // The order differs from the other sources: get_KinectSensor comes before get_IsActive, and
    // three sub-frame queries before OpenReader put that in slot 11.
    struct IAudioSource : IUnknownLike
    {
        virtual HRESULT __stdcall SubscribeFrameCaptured(WAITABLE_HANDLE* handle) = 0;
        virtual HRESULT __stdcall UnsubscribeFrameCaptured(WAITABLE_HANDLE handle) = 0;
        virtual HRESULT __stdcall GetFrameCapturedEventData(WAITABLE_HANDLE handle, void** data) = 0;
        virtual HRESULT __stdcall get_KinectSensor(void** sensor) = 0;
        virtual HRESULT __stdcall get_IsActive(BOOLEAN* active) = 0;
        virtual HRESULT __stdcall get_SubFrameLengthInBytes(uint32* length) = 0;
        virtual HRESULT __stdcall get_SubFrameDuration(TIMESPAN* duration) = 0;
        virtual HRESULT __stdcall get_MaxSubFrameCount(uint32* count) = 0;
        virtual HRESULT __stdcall OpenReader(IAudioBeamFrameReader** reader) = 0;
        virtual HRESULT __stdcall get_AudioBeams(void** beams) = 0;
        virtual HRESULT __stdcall get_AudioCalibrationState(int32* state) = 0;
    };

    // Converts between camera space and the two images, which have different viewpoints and
    // resolutions. Scaling pixel coordinates from one image to the other would not line up, so
    // joints are mapped separately for each.
    struct ICoordinateMapper : IUnknownLike
    {
        virtual HRESULT __stdcall SubscribeCoordinateMappingChanged(WAITABLE_HANDLE* handle) = 0;
        virtual HRESULT __stdcall UnsubscribeCoordinateMappingChanged(WAITABLE_HANDLE handle) = 0;
        virtual HRESULT __stdcall GetCoordinateMappingChangedEventData(WAITABLE_HANDLE handle, void** data) = 0;
        // Takes one point by value and writes one result, which suits a body's 25 joints; the
        // array forms below suit whole sets of points.
        virtual HRESULT __stdcall MapCameraPointToDepthSpace(CameraSpacePoint point, DepthSpacePoint* depth) = 0;
        virtual HRESULT __stdcall MapCameraPointToColorSpace(CameraSpacePoint point, ColorSpacePoint* color) = 0;
        // A depth pixel alone defines just a ray, so the depth at that pixel has to be passed as
        // well.
        virtual HRESULT __stdcall MapDepthPointToCameraSpace(DepthSpacePoint point, uint16 depth, CameraSpacePoint* camera) = 0;
        virtual HRESULT __stdcall MapDepthPointToColorSpace(DepthSpacePoint point, uint16 depth, ColorSpacePoint* color) = 0;
        virtual HRESULT __stdcall MapCameraPointsToDepthSpace(uint32, const CameraSpacePoint*, uint32, DepthSpacePoint*) = 0;
        virtual HRESULT __stdcall MapCameraPointsToColorSpace(uint32, const CameraSpacePoint*, uint32, ColorSpacePoint*) = 0;
        // Each array is preceded by its element count. The three counts must agree, as each point
        // is paired with one depth and one result.
        virtual HRESULT __stdcall MapDepthPointsToCameraSpace(uint32, const DepthSpacePoint*, uint32, const uint16*, uint32,
                                                              CameraSpacePoint*) = 0;
        virtual HRESULT __stdcall MapDepthPointsToColorSpace(uint32, const DepthSpacePoint*, uint32, const uint16*, uint32,
                                                             ColorSpacePoint*) = 0;
        virtual HRESULT __stdcall MapDepthFrameToCameraSpace(uint32, const uint16*, uint32, CameraSpacePoint*) = 0;
        virtual HRESULT __stdcall MapDepthFrameToColorSpace(uint32, const uint16*, uint32, ColorSpacePoint*) = 0;
        // The input is a depth frame but the output has one entry per colour pixel: 217,088 depths
        // in, 1920 * 1080 = 2,073,600 points out. Sizing the result by the depth frame would be
        // far too small.
        virtual HRESULT __stdcall MapColorFrameToDepthSpace(uint32, const uint16*, uint32, DepthSpacePoint*) = 0;
        virtual HRESULT __stdcall MapColorFrameToCameraSpace(uint32, const uint16*, uint32, CameraSpacePoint*) = 0;
        virtual HRESULT __stdcall GetDepthFrameToCameraSpaceTable(uint32*, PointF**) = 0;
        virtual HRESULT __stdcall GetDepthCameraIntrinsics(void* intrinsics) = 0;
    };

    // The root object, returned by the function that GetDefaultKinectSensorFn describes. Getting
    // it succeeds without a device attached, so get_IsAvailable is what tells whether one is
    // there.
    struct IKinectSensor : IUnknownLike
    {
        virtual HRESULT __stdcall SubscribeIsAvailableChanged(WAITABLE_HANDLE* handle) = 0;
        virtual HRESULT __stdcall UnsubscribeIsAvailableChanged(WAITABLE_HANDLE handle) = 0;
        virtual HRESULT __stdcall GetIsAvailableChangedEventData(WAITABLE_HANDLE handle, void** data) = 0;
        // Returns before the device is delivering, so get_IsAvailable can still be false just
        // afterwards and should be asked again later.
        virtual HRESULT __stdcall Open() = 0;
        // Stops the sensor but does not drop the reference; Release is still needed after it.
        virtual HRESULT __stdcall Close() = 0;
        virtual HRESULT __stdcall get_IsOpen(BOOLEAN* open) = 0;
        virtual HRESULT __stdcall get_IsAvailable(BOOLEAN* available) = 0;
        // Each source getter adds a reference. Once a reader has been opened from the source, the
        // source pointer can be released.
        virtual HRESULT __stdcall get_ColorFrameSource(IColorFrameSource** source) = 0;
        virtual HRESULT __stdcall get_DepthFrameSource(IDepthFrameSource** source) = 0;
        virtual HRESULT __stdcall get_BodyFrameSource(IBodyFrameSource** source) = 0;
        virtual HRESULT __stdcall get_BodyIndexFrameSource(IBodyIndexFrameSource** source) = 0;
        virtual HRESULT __stdcall get_InfraredFrameSource(IInfraredFrameSource** source) = 0;
        // Not called, but its slot must stay: without it, get_AudioSource and everything after it
        // would call the method one place too early.
        virtual HRESULT __stdcall get_LongExposureInfraredFrameSource(void** source) = 0;
        virtual HRESULT __stdcall get_AudioSource(IAudioSource** source) = 0;
        virtual HRESULT __stdcall OpenMultiSourceFrameReader(uint32 types, void** reader) = 0;
        virtual HRESULT __stdcall get_CoordinateMapper(ICoordinateMapper** mapper) = 0;
        virtual HRESULT __stdcall get_UniqueKinectId(uint32 capacity, wchar_t* id) = 0;
        virtual HRESULT __stdcall get_KinectCapabilities(uint32* capabilities) = 0;
    };

    using GetDefaultKinectSensorFn = HRESULT(__stdcall*)(IKinectSensor** sensor);
}
