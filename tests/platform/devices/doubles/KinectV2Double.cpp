// A Kinect for Windows 2.0 runtime for tests: a sensor with its sources, readers and frames, bodies
// refreshed in place, a linear coordinate mapper and the audio beam. A reader hands out the frame
// the test queued for its stream, or E_PENDING when it is paused or nothing is new; every object
// handed out is counted until its last release.
#include <windows.h>

#include "tests/platform/devices/doubles/DoubleControl.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

using namespace zarn;
using namespace zarn::k4w;
using namespace zarn::doubles;

namespace
{
    // The value of E_PENDING. The cast is needed because the literal is too large for a signed
    // 32-bit HRESULT.
    constexpr HRESULT Pending = static_cast<HRESULT>(0x8000000A);

    // Recursive because locking nests on one thread: Acquire holds it while a frame is built, and
    // the constructor of Object takes it again. A plain mutex would deadlock there.
    std::recursive_mutex lock;
    // failingStep is compared with a number per opening step: 0 colour, 1 depth, 2 body index, 3
    // coordinate mapper, 4 body, 5 infrared and 6 audio. Any other value lets them all succeed.
    K4wSetup setup;
    K4wRecord record;
    // One slot per stream and not a queue: a frame queued before the last one was taken replaces
    // it, so a reader hands out only the latest. Bodies and the beam have slots of their own.
    std::optional<K4wFrameSetup> pendingFrames[K4wStreamCount];
    std::optional<K4wBodySetup> pendingBodies[BODY_COUNT];
    // Marks the bodies as new. pendingBodies keeps its values after a frame has taken them, so the
    // values alone could not tell whether something new was queued.
    bool bodiesPending = false;
    struct Beam
    {
        float angle, confidence;
        // Makes only the confidence fail; the angle can still be read.
        bool confidenceFails;
    };
    std::optional<Beam> pendingBeam;

    using Guard = std::lock_guard<std::recursive_mutex>;

    // The reference count and the live-object count of every object of the double.
    template <class Interface>
    class Object : public Interface
    {
    public:
        // Counting in the base covers each class derived from it, so a new frame or reader class
        // needs no counting code of its own.
        Object()
        {
            Guard guard(lock);
            ++record.liveObjects;
        }
        // Virtual because Release deletes through this base, and members of the derived class,
        // such as FrameData, must be destroyed too.
        virtual ~Object()
        {
            Guard guard(lock);
            --record.liveObjects;
        }
        HRESULT __stdcall QueryInterface(const _GUID&, void**) override { return E_NOINTERFACE; }
        uint32 __stdcall AddRef() override { return ++m_references; }
        uint32 __stdcall Release() override
        {
            // Kept in a local because the member is gone after the delete, while the result must
            // still be returned.
            const uint32 left = --m_references;
            if (left == 0)
                delete this;
            return left;
        }

    private:
        // The pointer handed out carries this first reference, so the code that makes an object
        // does not call AddRef, and the receiver owes one Release.
        uint32 m_references = 1;
    };

    class Description final : public Object<IFrameDescription>
    {
    public:
        Description(int32 width, int32 height) : m_width(width), m_height(height) {}
        // The comma expression stores the value and then yields S_OK as the return value. Other
        // short getters here use the same form; none of them accepts a null pointer.
        HRESULT __stdcall get_Width(int32* width) override { return *width = m_width, S_OK; }
        HRESULT __stdcall get_Height(int32* height) override { return *height = m_height, S_OK; }
        HRESULT __stdcall get_HorizontalFieldOfView(float*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_VerticalFieldOfView(float*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_DiagonalFieldOfView(float*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_LengthInPixels(uint32*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_BytesPerPixel(uint32*) override { return E_NOTIMPL; }

    private:
        int32 m_width, m_height;
    };

    // What the image frames share: their description and the values behind it.
    class FrameData
    {
    public:
        // Keeps a copy of the setup, because TakeImage empties the slot right after the frame is
        // made.
        FrameData(int32 stream, const K4wFrameSetup& frame) : m_stream(stream), m_frame(frame) {}

        // Reports the declared width and height and ignores dataWidth and dataHeight, so the
        // description can disagree with the data. Each call makes a new object that the caller
        // must release.
        HRESULT description(IFrameDescription** out) const
        {
            *out = new Description(m_frame.width, m_frame.height);
            return S_OK;
        }

        // The number of elements the data really has. Each data size falls back to the declared
        // one on its own when it is 0: a width of 4, a height of 3 and a dataHeight of 5 give 4 *
        // 5 = 20. A size of zero or less gives 0, and the casts keep large products from
        // overflowing int32.
        size_t count() const
        {
            const int32 w = m_frame.dataWidth ? m_frame.dataWidth : m_frame.width;
            const int32 h = m_frame.dataHeight ? m_frame.dataHeight : m_frame.height;
            return w > 0 && h > 0 ? size_t(w) * size_t(h) : 0;
        }

        // Writes the whole frame when the capacity (in elements) holds it, as the runtime does.
        template <class T, class F>
        HRESULT copy(uint32 capacity, T* out, const F& value) const
        {
            {
                // Noted before the check, so a test also sees a capacity that was refused.
                Guard guard(lock);
                record.lastCapacity[m_stream] = capacity;
            }
            // A larger capacity is accepted and the rest of the buffer is left as it was. A frame
            // with a count of 0 accepts any non-null buffer and writes nothing.
            if (!out || capacity < count())
                return E_INVALIDARG;
            for (size_t i = 0; i < count(); ++i)
                out[i] = value(i);
            return S_OK;
        }

        uint32 seed() const { return m_frame.seed; }

    private:
        int32 m_stream;
        K4wFrameSetup m_frame;
    };

    class ColorFrame final : public Object<IColorFrame>
    {
    public:
        explicit ColorFrame(const K4wFrameSetup& frame) : m_data(K4wColor, frame) {}
        HRESULT __stdcall get_RawColorImageFormat(int32* format) override { return *format = 5, S_OK; }
        HRESULT __stdcall get_FrameDescription(IFrameDescription** d) override { return m_data.description(d); }
        HRESULT __stdcall CopyRawFrameDataToArray(uint32, uint8*) override { return E_NOTIMPL; }
        HRESULT __stdcall AccessRawUnderlyingBuffer(uint32*, uint8**) override { return E_NOTIMPL; }
        HRESULT __stdcall CopyConvertedFrameDataToArray(uint32 capacity, uint8* data, int32 format) override
        {
            // The capacity comes in bytes, and four of them make a pixel. It is divided before
            // copy, so lastCapacity for colour holds pixels: a buffer of 64 bytes is recorded as
            // 16.
            if (format != ColorImageFormat_Rgba || capacity % 4 != 0)
                return E_INVALIDARG;
            const uint32 seed = m_data.seed();
            return m_data.copy(capacity / 4, reinterpret_cast<uint32*>(data), [seed](size_t i) {
                // Encodes the position in red and green, the seed in blue, and full alpha. Pixel
                // 258 with seed 7 is 0xFF070102, stored as the bytes 02 01 07 FF, so a shifted
                // row, swapped channels or a stale frame show up as wrong values.
                return uint32(i & 0xFF) | uint32((i >> 8) & 0xFF) << 8 | (seed & 0xFF) << 16 | 0xFFu << 24;
            });
        }
        HRESULT __stdcall CreateFrameDescription(int32, IFrameDescription**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_ColorCameraSettings(void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_RelativeTime(TIMESPAN* time) override { return *time = 1, S_OK; }
        HRESULT __stdcall get_ColorFrameSource(void**) override { return E_NOTIMPL; }

    private:
        FrameData m_data;
    };

    class DepthFrame final : public Object<IDepthFrame>
    {
    public:
        explicit DepthFrame(const K4wFrameSetup& frame) : m_data(K4wDepth, frame) {}
        HRESULT __stdcall CopyFrameDataToArray(uint32 capacity, uint16* data) override
        {
            const uint32 seed = m_data.seed();
            // Each element differs from its neighbour by one, which reveals a wrong offset, and
            // the seed tells frames apart. The sum is cut to 16 bits: seed 65535 gives 65535, 0,
            // 1.
            return m_data.copy(capacity, data, [seed](size_t i) { return uint16(seed + i); });
        }
        HRESULT __stdcall AccessUnderlyingBuffer(uint32*, uint16**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_FrameDescription(IFrameDescription** d) override { return m_data.description(d); }
        HRESULT __stdcall get_RelativeTime(TIMESPAN* time) override { return *time = 1, S_OK; }
        HRESULT __stdcall get_DepthFrameSource(void**) override { return E_NOTIMPL; }
        // These limits are fixed and do not depend on the seed, so a frame can hold depths outside
        // them.
        HRESULT __stdcall get_DepthMinReliableDistance(uint16* mm) override { return *mm = 500, S_OK; }
        HRESULT __stdcall get_DepthMaxReliableDistance(uint16* mm) override { return *mm = 4500, S_OK; }

    private:
        FrameData m_data;
    };

    class BodyIndexFrame final : public Object<IBodyIndexFrame>
    {
    public:
        explicit BodyIndexFrame(const K4wFrameSetup& frame) : m_data(K4wBodyIndex, frame) {}
        HRESULT __stdcall CopyFrameDataToArray(uint32 capacity, uint8* data) override
        {
            const uint32 seed = m_data.seed();
            // The sum is cut to 8 bits: with seed 250 the elements run from 250 to 255 and go on
            // with 0 at index 6.
            return m_data.copy(capacity, data, [seed](size_t i) { return uint8(seed + i); });
        }
        HRESULT __stdcall AccessUnderlyingBuffer(uint32*, uint8**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_FrameDescription(IFrameDescription** d) override { return m_data.description(d); }
        HRESULT __stdcall get_RelativeTime(TIMESPAN* time) override { return *time = 1, S_OK; }
        HRESULT __stdcall get_BodyIndexFrameSource(void**) override { return E_NOTIMPL; }

    private:
        FrameData m_data;
    };

    class InfraredFrame final : public Object<IInfraredFrame>
    {
    public:
        explicit InfraredFrame(const K4wFrameSetup& frame) : m_data(K4wInfrared, frame) {}
        HRESULT __stdcall CopyFrameDataToArray(uint32 capacity, uint16* data) override
        {
            const uint32 seed = m_data.seed();
            // The same pattern as depth, so equal seeds give equal data in both streams. A test
            // that must tell the two apart needs different seeds.
            return m_data.copy(capacity, data, [seed](size_t i) { return uint16(seed + i); });
        }
        HRESULT __stdcall AccessUnderlyingBuffer(uint32*, uint16**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_FrameDescription(IFrameDescription** d) override { return m_data.description(d); }
        HRESULT __stdcall get_RelativeTime(TIMESPAN* time) override { return *time = 1, S_OK; }
        HRESULT __stdcall get_InfraredFrameSource(void**) override { return E_NOTIMPL; }

    private:
        FrameData m_data;
    };

    // Outlives the frame that filled it: the engine keeps its bodies and passes them in again, and
    // BodyFrame overwrites their state. What a getter returns is therefore from the latest
    // refresh.
    class Body final : public Object<IBody>
    {
    public:
        Body()
        {
            Guard guard(lock);
            // Counts creations and not refreshes, so a test can see whether the engine reuses its
            // bodies: refreshing one full array many times adds nothing here.
            ++record.bodiesMade;
        }
        // Public because BodyFrame writes it directly.
        K4wBodySetup state;

        HRESULT __stdcall GetJoints(uint32 capacity, Joint* joints) override
        {
            // The capacity must match exactly; a larger array is refused too. On failure no joint
            // is written.
            if (capacity != JointType_Count || state.jointsFail)
                return E_INVALIDARG;
            // Gives each joint its own place and a state that cycles through 0, 1 and 2: with
            // state.x at 1.0, joint 4 gets an x of 1.04 and the state 1. Joints mixed up by the
            // engine can then be told apart.
            for (uint32 j = 0; j < JointType_Count; ++j)
                joints[j] = Joint{ int32(j), { state.x + float(j) / 100.0f, state.y, state.z }, int32(j % 3) };
            return S_OK;
        }
        HRESULT __stdcall GetJointOrientations(uint32, void*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_Engaged(int32*) override { return E_NOTIMPL; }
        HRESULT __stdcall GetExpressionDetectionResults(uint32, int32*) override { return E_NOTIMPL; }
        HRESULT __stdcall GetActivityDetectionResults(uint32, int32*) override { return E_NOTIMPL; }
        HRESULT __stdcall GetAppearanceDetectionResults(uint32, int32*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_HandLeftState(int32* s) override { return *s = state.handLeftState, S_OK; }
        HRESULT __stdcall get_HandLeftConfidence(int32* c) override { return *c = state.handLeftConfidence, S_OK; }
        HRESULT __stdcall get_HandRightState(int32* s) override { return *s = state.handRightState, S_OK; }
        HRESULT __stdcall get_HandRightConfidence(int32* c) override { return *c = state.handRightConfidence, S_OK; }
        HRESULT __stdcall get_ClippedEdges(uint32*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_TrackingId(uint64*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_IsTracked(BOOLEAN* tracked) override { return *tracked = state.tracked ? 1 : 0, S_OK; }
        HRESULT __stdcall get_IsRestricted(BOOLEAN*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_Lean(PointF* lean) override { return *lean = PointF{ state.leanX, state.leanY }, S_OK; }
        HRESULT __stdcall get_LeanTrackingState(int32*) override { return E_NOTIMPL; }
    };

    // Takes its own copy of the bodies when it is made, so bodies queued later belong to the next
    // frame and do not change this one.
    class BodyFrame final : public Object<IBodyFrame>
    {
    public:
        explicit BodyFrame(const std::optional<K4wBodySetup> (&bodies)[BODY_COUNT])
        {
            std::copy(std::begin(bodies), std::end(bodies), std::begin(m_bodies));
        }
        // Empty slots get a body object of the runtime's; every slot takes the frame's state.
        HRESULT __stdcall GetAndRefreshBodyData(uint32 capacity, IBody** bodies) override
        {
            // Only an array of exactly BODY_COUNT entries is accepted, the number that
            // get_BodyCount reports.
            if (capacity != BODY_COUNT || !bodies)
                return E_INVALIDARG;
            for (uint32 i = 0; i < BODY_COUNT; ++i)
            {
                // An entry must be null or a body made here, since the static_cast below relies on
                // it unchecked. The caller owns the new bodies and releases them, not the frame.
                if (!bodies[i])
                    bodies[i] = new Body();
                // A slot without a value takes a default setup, so a reused body does not keep the
                // state of an earlier frame.
                static_cast<Body*>(bodies[i])->state = m_bodies[i].value_or(K4wBodySetup{});
            }
            return S_OK;
        }
        HRESULT __stdcall get_FloorClipPlane(void*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_RelativeTime(TIMESPAN* time) override { return *time = 1, S_OK; }
        HRESULT __stdcall get_BodyFrameSource(void**) override { return E_NOTIMPL; }

    private:
        std::optional<K4wBodySetup> m_bodies[BODY_COUNT];
    };

    class BeamSubFrame final : public Object<IAudioBeamSubFrame>
    {
    public:
        explicit BeamSubFrame(const Beam& beam) : m_beam(beam) {}
        HRESULT __stdcall get_FrameLengthInBytes(uint32*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_Duration(TIMESPAN*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_BeamAngle(float* angle) override { return *angle = m_beam.angle, S_OK; }
        // On failure the output is not written, so the caller's variable keeps the value it had.
        HRESULT __stdcall get_BeamAngleConfidence(float* confidence) override
        {
            if (m_beam.confidenceFails)
                return E_FAIL;
            *confidence = m_beam.confidence;
            return S_OK;
        }
        HRESULT __stdcall get_AudioBeamMode(int32*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_AudioBodyCorrelationCount(uint32*) override { return E_NOTIMPL; }
        HRESULT __stdcall GetAudioBodyCorrelation(uint32, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall CopyFrameDataToArray(uint32, uint8*) override { return E_NOTIMPL; }
        HRESULT __stdcall AccessUnderlyingBuffer(uint32*, uint8**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_RelativeTime(TIMESPAN*) override { return E_NOTIMPL; }

    private:
        Beam m_beam;
    };

    class BeamFrame final : public Object<IAudioBeamFrame>
    {
    public:
        explicit BeamFrame(const Beam& beam) : m_beam(beam) {}
        HRESULT __stdcall get_AudioSource(void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_Duration(TIMESPAN*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_AudioBeam(void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_SubFrameCount(uint32* count) override { return *count = 1, S_OK; }
        // Index 0 is the only one, in line with the count of 1 above.
        HRESULT __stdcall GetSubFrame(uint32 index, IAudioBeamSubFrame** sub) override
        {
            if (index != 0)
                return E_INVALIDARG;
            *sub = new BeamSubFrame(m_beam);
            return S_OK;
        }
        HRESULT __stdcall get_RelativeTimeStart(TIMESPAN*) override { return E_NOTIMPL; }

    private:
        Beam m_beam;
    };

    // The beam is reached in three steps: list, frame and sub frame. Each step makes a new object
    // with its own copy of the values, so a sub frame stays readable after the list and the frame
    // are released, and each of them needs its own Release.
    class BeamFrameList final : public Object<IAudioBeamFrameList>
    {
    public:
        explicit BeamFrameList(const Beam& beam) : m_beam(beam) {}
        HRESULT __stdcall get_BeamCount(uint32* count) override { return *count = 1, S_OK; }
        HRESULT __stdcall OpenAudioBeamFrame(uint32 index, IAudioBeamFrame** frame) override
        {
            if (index != 0)
                return E_INVALIDARG;
            *frame = new BeamFrame(m_beam);
            return S_OK;
        }

    private:
        Beam m_beam;
    };

    // Pausing as the readers share it.
    HRESULT Pause(int32 stream, BOOLEAN paused)
    {
        Guard guard(lock);
        // Counted before the failure is decided, so failed attempts show in the record. A failed
        // call leaves the pause state as it was.
        ++record.pauseCalls[stream];
        if (setup.pauseFails)
            return E_FAIL;
        // Turns any non-zero value into 1, so the record can be compared with exactly 0 or 1.
        record.paused[stream] = paused ? 1 : 0;
        return S_OK;
    }

    // The frame a reader hands out: E_PENDING when paused or nothing is new.
    template <class Frame, class Make>
    HRESULT Acquire(int32 stream, Frame** frame, const Make& make)
    {
        // Held until the frame is handed out, so that testing the slot and emptying it are one
        // step, and a reset or a newly queued frame cannot come in between.
        Guard guard(lock);
        *frame = nullptr;
        // Tested before make is called, because make empties the slot. A frame queued during a
        // pause therefore stays and is handed out after the reader is resumed.
        if (record.paused[stream])
            return Pending;
        Frame* made = make();
        if (!made)
            return Pending;
        // Counts only frames really handed out; polls that end in Pending add nothing.
        ++record.frames[stream];
        *frame = made;
        return S_OK;
    }

    // The caller must hold lock, as Acquire does. The slot is emptied once the frame has its copy,
    // so the next call returns null until the test queues another.
    template <class Frame>
    Frame* TakeImage(int32 stream)
    {
        if (!pendingFrames[stream])
            return nullptr;
        Frame* frame = new Frame(*pendingFrames[stream]);
        pendingFrames[stream].reset();
        return frame;
    }

    // Made: the double's frame class of the stream.
    template <class Frame, class Made, int32 Stream>
    class ImageReader final : public Object<IFrameReader<Frame>>
    {
    public:
        ImageReader()
        {
            Guard guard(lock);
            ++record.readersOpened;
            // The pause state belongs to the stream and not to the reader object, so a new reader
            // has to clear what an earlier one left.
            record.paused[Stream] = 0;
        }
        HRESULT __stdcall SubscribeFrameArrived(WAITABLE_HANDLE*) override { return E_NOTIMPL; }
        HRESULT __stdcall UnsubscribeFrameArrived(WAITABLE_HANDLE) override { return E_NOTIMPL; }
        HRESULT __stdcall GetFrameArrivedEventData(WAITABLE_HANDLE, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall AcquireLatestFrame(Frame** frame) override
        {
            return Acquire(Stream, frame, [] { return make(); });
        }
        HRESULT __stdcall get_IsPaused(BOOLEAN* paused) override { return *paused = record.paused[Stream], S_OK; }
        HRESULT __stdcall put_IsPaused(BOOLEAN paused) override { return Pause(Stream, paused); }
        HRESULT __stdcall get_FrameSource(void**) override { return E_NOTIMPL; }

    private:
        // The body stream draws on pendingBodies, the others on pendingFrames. if constexpr is
        // needed here: an image frame cannot be built from the body array, nor a BodyFrame from a
        // K4wFrameSetup, so the branch not chosen must not be compiled.
        static Frame* make()
        {
            if constexpr (Stream == K4wBody)
            {
                if (!bodiesPending)
                    return nullptr;
                bodiesPending = false;
                return new Made(pendingBodies);
            }
            else
            {
                return TakeImage<Made>(Stream);
            }
        }
    };

    class BeamReader final : public Object<IAudioBeamFrameReader>
    {
    public:
        BeamReader()
        {
            Guard guard(lock);
            ++record.readersOpened;
            record.paused[K4wAudio] = 0;
        }
        HRESULT __stdcall SubscribeFrameArrived(WAITABLE_HANDLE*) override { return E_NOTIMPL; }
        HRESULT __stdcall UnsubscribeFrameArrived(WAITABLE_HANDLE) override { return E_NOTIMPL; }
        HRESULT __stdcall GetFrameArrivedEventData(WAITABLE_HANDLE, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall AcquireLatestBeamFrames(IAudioBeamFrameList** frames) override
        {
            // The return type is written out because the two returns, nullptr and BeamFrameList*,
            // would not deduce to one type.
            return Acquire(K4wAudio, frames, []() -> IAudioBeamFrameList* {
                if (!pendingBeam)
                    return nullptr;
                auto* list = new BeamFrameList(*pendingBeam);
                // The list already holds its own copy of the beam, so emptying the slot does not
                // affect it. The next poll is pending until another beam is queued.
                pendingBeam.reset();
                return list;
            });
        }
        HRESULT __stdcall get_IsPaused(BOOLEAN* paused) override { return *paused = record.paused[K4wAudio], S_OK; }
        HRESULT __stdcall put_IsPaused(BOOLEAN paused) override { return Pause(K4wAudio, paused); }
        HRESULT __stdcall get_AudioSource(void**) override { return E_NOTIMPL; }
    };

    using ColorReader = ImageReader<IColorFrame, ColorFrame, K4wColor>;
    using DepthReader = ImageReader<IDepthFrame, DepthFrame, K4wDepth>;
    using BodyIndexReader = ImageReader<IBodyIndexFrame, BodyIndexFrame, K4wBodyIndex>;
    using BodyReader = ImageReader<IBodyFrame, BodyFrame, K4wBody>;
    using InfraredReader = ImageReader<IInfraredFrame, InfraredFrame, K4wInfrared>;

    // A source opens its reader; opening fails at the step the setup names.
    template <class Made>
    HRESULT OpenAt(int32 step, auto** out)
    {
        {
            Guard guard(lock);
            // On failure the reader pointer is not written and no reader is counted, so
            // readersOpened shows how many streams the engine opened before it met the failing
            // step.
            if (setup.failingStep == step)
                return E_FAIL;
        }
        *out = new Made();
        return S_OK;
    }

    class ColorSource final : public Object<IColorFrameSource>
    {
    public:
        HRESULT __stdcall SubscribeFrameCaptured(WAITABLE_HANDLE*) override { return E_NOTIMPL; }
        HRESULT __stdcall UnsubscribeFrameCaptured(WAITABLE_HANDLE) override { return E_NOTIMPL; }
        HRESULT __stdcall GetFrameCapturedEventData(WAITABLE_HANDLE, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_IsActive(BOOLEAN*) override { return E_NOTIMPL; }
        HRESULT __stdcall OpenReader(IColorFrameReader** reader) override { return OpenAt<ColorReader>(0, reader); }
        HRESULT __stdcall CreateFrameDescription(int32, IFrameDescription**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_FrameDescription(IFrameDescription**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_KinectSensor(void**) override { return E_NOTIMPL; }
    };

    class DepthSource final : public Object<IDepthFrameSource>
    {
    public:
        HRESULT __stdcall SubscribeFrameCaptured(WAITABLE_HANDLE*) override { return E_NOTIMPL; }
        HRESULT __stdcall UnsubscribeFrameCaptured(WAITABLE_HANDLE) override { return E_NOTIMPL; }
        HRESULT __stdcall GetFrameCapturedEventData(WAITABLE_HANDLE, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_IsActive(BOOLEAN*) override { return E_NOTIMPL; }
        HRESULT __stdcall OpenReader(IDepthFrameReader** reader) override { return OpenAt<DepthReader>(1, reader); }
        HRESULT __stdcall get_DepthMinReliableDistance(uint16*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_DepthMaxReliableDistance(uint16*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_FrameDescription(IFrameDescription**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_KinectSensor(void**) override { return E_NOTIMPL; }
    };

    class BodySource final : public Object<IBodyFrameSource>
    {
    public:
        HRESULT __stdcall SubscribeFrameCaptured(WAITABLE_HANDLE*) override { return E_NOTIMPL; }
        HRESULT __stdcall UnsubscribeFrameCaptured(WAITABLE_HANDLE) override { return E_NOTIMPL; }
        HRESULT __stdcall GetFrameCapturedEventData(WAITABLE_HANDLE, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_IsActive(BOOLEAN*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_BodyCount(int32* count) override { return *count = BODY_COUNT, S_OK; }
        HRESULT __stdcall OpenReader(IBodyFrameReader** reader) override { return OpenAt<BodyReader>(4, reader); }
        HRESULT __stdcall get_KinectSensor(void**) override { return E_NOTIMPL; }
        HRESULT __stdcall OverrideHandTracking(uint64) override { return E_NOTIMPL; }
        HRESULT __stdcall OverrideAndReplaceHandTracking(uint64, uint64) override { return E_NOTIMPL; }
    };

    // Serves the sources whose interface is the plain IImageFrameSource: body index with step 2
    // and infrared with step 5. Reader is the interface the caller sees, and Made is the class
    // that is really created.
    template <class Reader, class Made, int32 Step>
    class ImageSource final : public Object<IImageFrameSource<Reader>>
    {
    public:
        HRESULT __stdcall SubscribeFrameCaptured(WAITABLE_HANDLE*) override { return E_NOTIMPL; }
        HRESULT __stdcall UnsubscribeFrameCaptured(WAITABLE_HANDLE) override { return E_NOTIMPL; }
        HRESULT __stdcall GetFrameCapturedEventData(WAITABLE_HANDLE, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_IsActive(BOOLEAN*) override { return E_NOTIMPL; }
        HRESULT __stdcall OpenReader(Reader** reader) override { return OpenAt<Made>(Step, reader); }
        HRESULT __stdcall get_FrameDescription(IFrameDescription**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_KinectSensor(void**) override { return E_NOTIMPL; }
    };

    class AudioSource final : public Object<IAudioSource>
    {
    public:
        HRESULT __stdcall SubscribeFrameCaptured(WAITABLE_HANDLE*) override { return E_NOTIMPL; }
        HRESULT __stdcall UnsubscribeFrameCaptured(WAITABLE_HANDLE) override { return E_NOTIMPL; }
        HRESULT __stdcall GetFrameCapturedEventData(WAITABLE_HANDLE, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_KinectSensor(void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_IsActive(BOOLEAN*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_SubFrameLengthInBytes(uint32*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_SubFrameDuration(TIMESPAN*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_MaxSubFrameCount(uint32*) override { return E_NOTIMPL; }
        HRESULT __stdcall OpenReader(IAudioBeamFrameReader** reader) override { return OpenAt<BeamReader>(6, reader); }
        HRESULT __stdcall get_AudioBeams(void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_AudioCalibrationState(int32*) override { return E_NOTIMPL; }
    };

    // Maps single camera points to depth and colour space. The array, frame and reverse mappings
    // answer E_NOTIMPL and write nothing, so an engine that starts to use one of them needs it
    // added here first.
    class Mapper final : public Object<ICoordinateMapper>
    {
    public:
        HRESULT __stdcall SubscribeCoordinateMappingChanged(WAITABLE_HANDLE*) override { return E_NOTIMPL; }
        HRESULT __stdcall UnsubscribeCoordinateMappingChanged(WAITABLE_HANDLE) override { return E_NOTIMPL; }
        HRESULT __stdcall GetCoordinateMappingChangedEventData(WAITABLE_HANDLE, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall MapCameraPointToDepthSpace(CameraSpacePoint p, DepthSpacePoint* out) override
        {
            return *out = K4wToDepth(p), S_OK;
        }
        HRESULT __stdcall MapCameraPointToColorSpace(CameraSpacePoint p, ColorSpacePoint* out) override
        {
            return *out = K4wToColor(p), S_OK;
        }
        HRESULT __stdcall MapDepthPointToCameraSpace(DepthSpacePoint, uint16, CameraSpacePoint*) override { return E_NOTIMPL; }
        HRESULT __stdcall MapDepthPointToColorSpace(DepthSpacePoint, uint16, ColorSpacePoint*) override { return E_NOTIMPL; }
        HRESULT __stdcall MapCameraPointsToDepthSpace(uint32, const CameraSpacePoint*, uint32, DepthSpacePoint*) override
        {
            return E_NOTIMPL;
        }
        HRESULT __stdcall MapCameraPointsToColorSpace(uint32, const CameraSpacePoint*, uint32, ColorSpacePoint*) override
        {
            return E_NOTIMPL;
        }
        HRESULT __stdcall MapDepthPointsToCameraSpace(uint32, const DepthSpacePoint*, uint32, const uint16*, uint32,
                                                      CameraSpacePoint*) override
        {
            return E_NOTIMPL;
        }
        HRESULT __stdcall MapDepthPointsToColorSpace(uint32, const DepthSpacePoint*, uint32, const uint16*, uint32,
                                                     ColorSpacePoint*) override
        {
            return E_NOTIMPL;
        }
        HRESULT __stdcall MapDepthFrameToCameraSpace(uint32, const uint16*, uint32, CameraSpacePoint*) override { return E_NOTIMPL; }
        HRESULT __stdcall MapDepthFrameToColorSpace(uint32, const uint16*, uint32, ColorSpacePoint*) override { return E_NOTIMPL; }
        HRESULT __stdcall MapColorFrameToDepthSpace(uint32, const uint16*, uint32, DepthSpacePoint*) override { return E_NOTIMPL; }
        HRESULT __stdcall MapColorFrameToCameraSpace(uint32, const uint16*, uint32, CameraSpacePoint*) override { return E_NOTIMPL; }
        HRESULT __stdcall GetDepthFrameToCameraSpaceTable(uint32*, PointF**) override { return E_NOTIMPL; }
        HRESULT __stdcall GetDepthCameraIntrinsics(void*) override { return E_NOTIMPL; }
    };

    // A new source; of a failing step only the reader fails.
    template <class Source>
    HRESULT Give(auto** out)
    {
        *out = new Source();
        return S_OK;
    }

    // Keeps no list of what it hands out: each request makes a new source, which the caller
    // releases. The order of calls is not enforced either, so sources can be had before Open, and
    // a test must check the order through the record.
    class Sensor final : public Object<IKinectSensor>
    {
    public:
        Sensor()
        {
            Guard guard(lock);
            ++record.sensorsMade;
        }
        HRESULT __stdcall SubscribeIsAvailableChanged(WAITABLE_HANDLE*) override { return E_NOTIMPL; }
        HRESULT __stdcall UnsubscribeIsAvailableChanged(WAITABLE_HANDLE) override { return E_NOTIMPL; }
        HRESULT __stdcall GetIsAvailableChangedEventData(WAITABLE_HANDLE, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall Open() override
        {
            Guard guard(lock);
            // Counted before the result is chosen, so a failed open is counted as well.
            ++record.opens;
            return setup.openFails ? E_FAIL : S_OK;
        }
        // Only counts. Readers and frames already handed out go on working, and their release is
        // still the engine's task.
        HRESULT __stdcall Close() override
        {
            Guard guard(lock);
            ++record.closes;
            return S_OK;
        }
        HRESULT __stdcall get_IsOpen(BOOLEAN*) override { return E_NOTIMPL; }
        // Read from setup at each call, so a reset with another setup changes the answer of a
        // sensor that already exists.
        HRESULT __stdcall get_IsAvailable(BOOLEAN* available) override
        {
            Guard guard(lock);
            *available = setup.available ? 1 : 0;
            return S_OK;
        }
        HRESULT __stdcall get_ColorFrameSource(IColorFrameSource** s) override { return Give<ColorSource>(s); }
        HRESULT __stdcall get_DepthFrameSource(IDepthFrameSource** s) override { return Give<DepthSource>(s); }
        HRESULT __stdcall get_BodyFrameSource(IBodyFrameSource** s) override { return Give<BodySource>(s); }
        HRESULT __stdcall get_BodyIndexFrameSource(IBodyIndexFrameSource** s) override
        {
            return Give<ImageSource<IBodyIndexFrameReader, BodyIndexReader, 2>>(s);
        }
        HRESULT __stdcall get_InfraredFrameSource(IInfraredFrameSource** s) override
        {
            return Give<ImageSource<IInfraredFrameReader, InfraredReader, 5>>(s);
        }
        HRESULT __stdcall get_LongExposureInfraredFrameSource(void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_AudioSource(IAudioSource** s) override { return Give<AudioSource>(s); }
        HRESULT __stdcall OpenMultiSourceFrameReader(uint32, void**) override { return E_NOTIMPL; }
        HRESULT __stdcall get_CoordinateMapper(ICoordinateMapper** mapper) override
        {
            Guard guard(lock);
            // The mapper has no reader to open, so its step fails here in the getter, while the
            // other steps fail in OpenReader.
            if (setup.failingStep == 3)
                return E_FAIL;
            *mapper = new Mapper();
            return S_OK;
        }
        HRESULT __stdcall get_UniqueKinectId(uint32, wchar_t*) override { return E_NOTIMPL; }
        HRESULT __stdcall get_KinectCapabilities(uint32*) override { return E_NOTIMPL; }
    };
}

extern "C"
{
    __declspec(dllexport) HRESULT WINAPI GetDefaultKinectSensor(IKinectSensor** sensor)
    {
        Guard guard(lock);
        if (!sensor)
            return E_INVALIDARG;
        *sensor = nullptr;
        // Comes after the pointer has been set to null, so a caller that ignores the result finds
        // no stale sensor. Each success makes a new sensor with one reference for the caller.
        if (setup.defaultSensorFails)
            return E_FAIL;
        *sensor = new Sensor();
        return S_OK;
    }

    // Control exports.

    __declspec(dllexport) void ZarnetK4wReset(const K4wSetup* newSetup)
    {
        Guard guard(lock);
        setup = *newSetup;
        // Objects from before the reset still exist and lower the count when they go, so it is
        // carried over. From 0 it would fall below zero.
        const int32 live = record.liveObjects;
        // The pause flags live in the record too, so they go back to their starting values along
        // with the counters.
        record = K4wRecord{};
        record.liveObjects = live;
        // Only what waits is dropped. Frames already handed out hold their own copies and stay
        // readable.
        for (auto& frame : pendingFrames)
            frame.reset();
        for (auto& body : pendingBodies)
            body.reset();
        bodiesPending = false;
        pendingBeam.reset();
    }

    __declspec(dllexport) void ZarnetK4wRecord(K4wRecord* out)
    {
        Guard guard(lock);
        *out = record;
    }

    __declspec(dllexport) void ZarnetK4wQueueFrame(int32 stream, const K4wFrameSetup* frame)
    {
        Guard guard(lock);
        // Other stream numbers are ignored without a sign. Bodies and the beam are among them, as
        // their data has another form and comes through the two exports below.
        if (stream == K4wColor || stream == K4wDepth || stream == K4wBodyIndex || stream == K4wInfrared)
            pendingFrames[stream] = *frame;
    }

    // bodies must point to BODY_COUNT entries. They are copied, and they replace a set that no
    // reader has taken yet.
    __declspec(dllexport) void ZarnetK4wQueueBodies(const K4wBodySetup* bodies)
    {
        Guard guard(lock);
        for (uint32 i = 0; i < BODY_COUNT; ++i)
            pendingBodies[i] = bodies[i];
        bodiesPending = true;
    }

    __declspec(dllexport) void ZarnetK4wQueueBeam(float angle, float confidence, int32 confidenceFails)
    {
        Guard guard(lock);
        // Replaces a beam not yet taken, so after two calls in a row a reader sees only the
        // second.
        pendingBeam = Beam{ angle, confidence, confidenceFails != 0 };
    }
}
