// The Kinect v2 sensor through the runtime 2.0 library "kinect20.dll".
#include <windows.h>

#include "engine/runtime/devices/CKinectV2.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/devices/KinectViews.hpp"

namespace zarn
{
    using namespace k4w;

    namespace
    {
        // LogOnce keys, one for each stream, so a bad frame size reported for one stream is kept
        // apart from the same trouble on another.
        enum : int32
        {
            ColorSizeKey = 0x21170001,
            DepthSizeKey = 0x21170002,
            BodyIndexSizeKey = 0x21170003,
            InfraredSizeKey = 0x21170004,
        };

        // A negative HRESULT is a failure; success codes other than S_OK, such as S_FALSE (1),
        // pass. Callers that receive an object therefore test the pointer as well.
        bool Failed(HRESULT hr) { return hr < 0; }

        // Holds an object the runtime handed out for one step and releases it when the step ends.
        template <class T>
        class Held
        {
        public:
            Held() = default;
            ~Held()
            {
                if (m_object)
                    m_object->Release();
            }
            Held(const Held&) = delete;
            Held& operator=(const Held&) = delete;

            // Gives the runtime the slot to write its object into. An object already held is not
            // released first, so fill each Held only once.
            T** put() { return &m_object; }
            T* get() const { return m_object; }
            T* operator->() const { return m_object; }
            explicit operator bool() const { return m_object != nullptr; }

        private:
            T* m_object = nullptr;
        };

        // Takes the pointer by reference and clears it, so a second call on the same member does
        // nothing.
        template <class T>
        void ReleaseMember(T*& object)
        {
            if (object)
                object->Release();
            object = nullptr;
        }

        // A frame's size from its description. The runtime's width and height are signed: a side
        // that is not positive or beyond what an image holds gives no buffer to copy into.
        bool FrameSize(IFrameDescription* description, int32 sizeKey, const wchar_t* stream, uint32& width,
                       uint32& height)
        {
            int32 w = 0, h = 0;
            if (!description || Failed(description->get_Width(&w)) || Failed(description->get_Height(&h)))
                return false;
            // The sign is tested before the casts: as uint32 a width of -1 would read 4294967295.
            // A zero side would leave an empty buffer.
            if (w <= 0 || h <= 0 || static_cast<uint32>(w) > MaxImageSize || static_cast<uint32>(h) > MaxImageSize)
            {
                LogOnce(LogLevel::Fail, sizeKey, Format(L"Kinect v2 ", stream, L": フレームの大きさ ", w, L"x", h,
                                                        L" は扱えません。"));
                return false;
            }
            width = static_cast<uint32>(w);
            height = static_cast<uint32>(h);
            return true;
        }

        // The latest frame of a single-image reader (depth, body index, infrared) into values,
        // resized from the frame's description; false when there was none or a call failed.
        template <class Frame, class T, class Extra>
        bool TakeValues(IFrameReader<Frame>* reader, Array2D<T>& values, int32 sizeKey, const wchar_t* stream,
                        const Extra& extra)
        {
            // Must be given back soon: the runtime delivers no newer frame through this reader
            // while one is held. Each return below releases it.
            Held<Frame> frame;
            if (Failed(reader->AcquireLatestFrame(frame.put())) || !frame)
                return false;
            TIMESPAN time = 0;
            Held<IFrameDescription> description;
            if (Failed(frame->get_RelativeTime(&time)) || Failed(frame->get_FrameDescription(description.put()))
                || !extra(frame.get()))
                return false;
            uint32 w = 0, h = 0;
            if (!FrameSize(description.get(), sizeKey, stream, w, h))
                return false;
            // The array is sized first because its element count is the capacity given to the
            // runtime: 512 x 424 makes 217088 elements, not bytes.
            values.resize(w, h, T{});
            // When the copy fails the array already has its new size, but the false result keeps
            // the caller from marking a new frame.
            return !Failed(frame->CopyFrameDataToArray(static_cast<uint32>(values.data.size()), values.data.data()));
        }

        bool NoExtra(const void*) { return true; }

        Vec3 ToVec3(const CameraSpacePoint& p) { return { double(p.X), double(p.Y), double(p.Z) }; }

        // Opens a stream's reader through its source, released once the reader is open;
        // a reader already there is kept.
        template <class Source, class Reader, class GetSource>
        bool OpenReaderOnce(Reader*& reader, const GetSource& getSource)
        {
            if (reader)
                return true;
            Held<Source> source;
            return !Failed(getSource(source.put())) && source && !Failed(source->OpenReader(&reader)) && reader;
        }

        // Pauses or resumes a reader; the flag follows only when the runtime agreed.
        template <class Reader>
        bool SetEnabled(Reader* reader, bool on, bool& enabled)
        {
            if (!reader)
                return false;
            if (on != enabled)
            {
                // The runtime's switch is the inverse of this one: on = true writes IsPaused 0.
                if (Failed(reader->put_IsPaused(on ? 0 : 1)))
                    return false;
                enabled = on;
            }
            return true;
        }

        // A stream of the start flags: running when asked for, else its reader paused.
        template <class Reader>
        void StartStream(Reader* reader, bool asked, bool& enabled)
        {
            // A newly opened reader already delivers frames, so an asked stream needs only its
            // flag. For the others the reader is paused and the flag left alone.
            if (asked)
                enabled = true;
            else
                reader->put_IsPaused(1);
        }
    }

    // Closes the sensor first, then gives back the readers, bodies and mapper obtained through it,
    // and the sensor object itself last. Also works after an open() that stopped part-way, since
    // ReleaseMember skips null members.
    CKinectV2::~CKinectV2()
    {
        if (m_sensor)
            m_sensor->Close();
        ReleaseMember(m_audioBeamReader);
        ReleaseMember(m_infraredReader);
        for (IBody*& body : m_bodyObjects)
            ReleaseMember(body);
        ReleaseMember(m_bodyReader);
        ReleaseMember(m_coordinateMapper);
        ReleaseMember(m_bodyIndexReader);
        ReleaseMember(m_depthReader);
        ReleaseMember(m_colorReader);
        ReleaseMember(m_sensor);
    }

    // Only loads the runtime and looks up its entry point; no sensor is touched.
    // m_getDefaultSensor stays null when either step fails, and isAvailable() and open() both
    // refuse on that.
    bool CKinectV2::init()
    {
        m_library = LoadDeviceLibrary(L"kinect20.dll");
        if (!m_library)
        {
            Log(LogLevel::Info, L"Kinect v2 は使用できません。");
            return false;
        }
        m_getDefaultSensor = reinterpret_cast<GetDefaultKinectSensorFn>(
            reinterpret_cast<void*>(GetProcAddress(m_library, "GetDefaultKinectSensor")));
        if (!m_getDefaultSensor)
        {
            Log(LogLevel::Fail, L"Kinect v2: GetDefaultKinectSensor のロードに失敗しました。");
            Log(LogLevel::Info, L"Kinect v2 は使用できません。");
            return false;
        }
        Log(LogLevel::Info, L"Kinect v2 を使用できます。");
        return true;
    }

    // Answers two different questions. Before the sensor is opened, true means the runtime gave
    // out a sensor object, which is then kept for open(); it does not prove that a device is
    // plugged in. Afterwards it is the runtime's own live answer.
    bool CKinectV2::isAvailable()
    {
        if (!m_getDefaultSensor)
            return false;
        if (!m_opened)
        {
            if (m_sensor)
                return true;
            IKinectSensor* sensor = nullptr;
            if (Failed(m_getDefaultSensor(&sensor)) || !sensor)
                return false;
            m_sensor = sensor;
            return true;
        }
        BOOLEAN available = 0;
        return !Failed(m_sensor->get_IsAvailable(&available)) && available;
    }

    // Opens the sensor and then the readers in turn, stopping at the first failure with what was
    // made left in the members. A later call opens the sensor again, passes over the readers
    // already there and carries on. m_opened is set only when everything exists.
    bool CKinectV2::open()
    {
        if (m_opened)
            return true;
        if (!m_getDefaultSensor)
            return false;
        if (!m_sensor)
        {
            IKinectSensor* sensor = nullptr;
            if (Failed(m_getDefaultSensor(&sensor)) || !sensor)
            {
                Log(LogLevel::Info, L"Kinect v2 センサーを使用できません。");
                return false;
            }
            m_sensor = sensor;
        }
        Log(LogLevel::Info, L"Kinect v2 センサーを使用できます。");
        if (Failed(m_sensor->Open()))
        {
            Log(LogLevel::Fail, L"IKinectSensor::Open() に失敗しました。");
            return false;
        }
        // A reader kept from an earlier attempt that failed part-way is used again, not leaked.
        IKinectSensor* sensor = m_sensor;
        if (!OpenReaderOnce<IColorFrameSource>(m_colorReader, [&](auto** s) { return sensor->get_ColorFrameSource(s); })
            || !OpenReaderOnce<IDepthFrameSource>(m_depthReader, [&](auto** s) { return sensor->get_DepthFrameSource(s); })
            || !OpenReaderOnce<IBodyIndexFrameSource>(m_bodyIndexReader,
                                                      [&](auto** s) { return sensor->get_BodyIndexFrameSource(s); }))
            return false;
        // updateBodies() calls the mapper without a null check, so a missing one must keep
        // m_opened false.
        if (!m_coordinateMapper && (Failed(sensor->get_CoordinateMapper(&m_coordinateMapper)) || !m_coordinateMapper))
            return false;
        if (!OpenReaderOnce<IBodyFrameSource>(m_bodyReader, [&](auto** s) { return sensor->get_BodyFrameSource(s); })
            || !OpenReaderOnce<IInfraredFrameSource>(m_infraredReader,
                                                     [&](auto** s) { return sensor->get_InfraredFrameSource(s); })
            || !OpenReaderOnce<IAudioSource>(m_audioBeamReader, [&](auto** s) { return sensor->get_AudioSource(s); }))
            return false;
        m_opened = true;
        return true;
    }

    // The first successful call opens the sensor and pauses what was not asked for; later calls
    // only switch streams. With Depth | Body, for example, the depth and body readers run and the
    // other four are paused. True means the sensor is open, not that every stream switched: the
    // results of the single switches are dropped.
    bool CKinectV2::start(uint32 flags)
    {
        if (m_opened)
        {
            setColorEnabled(flags & KinectV2Flag::Color);
            setDepthEnabled(flags & KinectV2Flag::Depth);
            setBodyIndexEnabled(flags & KinectV2Flag::BodyIndex);
            setBodyEnabled(flags & KinectV2Flag::Body);
            setInfraredEnabled(flags & KinectV2Flag::Infrared);
            setAudioEnabled(flags & KinectV2Flag::Audio);
            return true;
        }
        if (!open())
            return false;
        StartStream(m_colorReader, flags & KinectV2Flag::Color, m_colorEnabled);
        StartStream(m_depthReader, flags & KinectV2Flag::Depth, m_depthEnabled);
        StartStream(m_bodyIndexReader, flags & KinectV2Flag::BodyIndex, m_bodyIndexEnabled);
        StartStream(m_bodyReader, flags & KinectV2Flag::Body, m_bodyEnabled);
        StartStream(m_infraredReader, flags & KinectV2Flag::Infrared, m_infraredEnabled);
        StartStream(m_audioBeamReader, flags & KinectV2Flag::Audio, m_audioEnabled);
        return true;
    }

    // These setters fail while their reader does not exist yet, and the request is not remembered.
    // Switching a stream off keeps its last data and new mark.
    bool CKinectV2::setColorEnabled(bool on) { return SetEnabled(m_colorReader, on, m_colorEnabled); }
    bool CKinectV2::setDepthEnabled(bool on) { return SetEnabled(m_depthReader, on, m_depthEnabled); }
    bool CKinectV2::setBodyIndexEnabled(bool on) { return SetEnabled(m_bodyIndexReader, on, m_bodyIndexEnabled); }
    bool CKinectV2::setBodyEnabled(bool on) { return SetEnabled(m_bodyReader, on, m_bodyEnabled); }
    bool CKinectV2::setInfraredEnabled(bool on) { return SetEnabled(m_infraredReader, on, m_infraredEnabled); }
    bool CKinectV2::setAudioEnabled(bool on) { return SetEnabled(m_audioBeamReader, on, m_audioEnabled); }

    void CKinectV2::update()
    {
        // With the device gone, the last data and marks stay as they were. m_opened is tested
        // first so that isAvailable() asks the runtime and does not fetch a sensor.
        if (!m_opened || !isAvailable())
            return;
        if (m_colorEnabled)
            updateColor();
        if (m_depthEnabled)
            updateDepth();
        if (m_bodyIndexEnabled)
            updateBodyIndex();
        if (m_bodyEnabled)
            updateBodies();
        if (m_infraredEnabled)
            updateInfrared();
        if (m_audioEnabled)
            updateAudio();
    }

    // Kept apart from TakeValues because the colour frame goes into an Image and is converted on
    // the way, whatever raw format the sensor delivered.
    void CKinectV2::updateColor()
    {
        Held<IColorFrame> frame;
        if (Failed(m_colorReader->AcquireLatestFrame(frame.put())) || !frame)
            return;
        TIMESPAN time = 0;
        Held<IFrameDescription> description;
        int32 format = 0;
        if (Failed(frame->get_RelativeTime(&time)) || Failed(frame->get_FrameDescription(description.put()))
            || Failed(frame->get_RawColorImageFormat(&format)))
            return;
        uint32 w = 0, h = 0;
        if (!FrameSize(description.get(), ColorSizeKey, L"Color", w, h))
            return;
        m_colorImage.resize(static_cast<int32>(w), static_cast<int32>(h));
        // The capacity is what the image really holds.
        const uint32 capacity = static_cast<uint32>(m_colorImage.num_pixels() * sizeof(Color));
        // This capacity counts bytes, unlike the element count in TakeValues: 1920 x 1080 at four
        // bytes a pixel is 8294400.
        if (Failed(frame->CopyConvertedFrameDataToArray(capacity, reinterpret_cast<uint8*>(m_colorImage.data()),
                                                        ColorImageFormat_Rgba)))
            return;
        m_newColor = true;
    }

    void CKinectV2::updateDepth()
    {
        // Lets a depth frame through only when both of its reliable distances can be read; the
        // distances themselves are not kept.
        const auto reliableRange = [](IDepthFrame* frame) {
            uint16 nearest = 0, farthest = 0;
            return !Failed(frame->get_DepthMinReliableDistance(&nearest))
                   && !Failed(frame->get_DepthMaxReliableDistance(&farthest));
        };
        // Not assigned straight from the result: an update without a frame would then clear the
        // mark of one that nobody has fetched yet.
        if (TakeValues(m_depthReader, m_depth, DepthSizeKey, L"Depth", reliableRange))
            m_newDepth = true;
    }

    void CKinectV2::updateBodyIndex()
    {
        if (TakeValues(m_bodyIndexReader, m_bodyIndex, BodyIndexSizeKey, L"BodyIndex", NoExtra))
            m_newBodyIndex = true;
    }

    void CKinectV2::updateInfrared()
    {
        if (TakeValues(m_infraredReader, m_infrared, InfraredSizeKey, L"Infrared", NoExtra))
            m_newInfrared = true;
    }

    void CKinectV2::updateBodies()
    {
        Held<IBodyFrame> frame;
        if (Failed(m_bodyReader->AcquireLatestFrame(frame.put())) || !frame)
            return;
        // The runtime creates the body objects on the first call and refills the same ones later,
        // so they live in the member array and are released only in the destructor.
        if (Failed(frame->GetAndRefreshBodyData(BODY_COUNT, m_bodyObjects)))
            return;
        // Cleared only after the refresh succeeded, so a failed frame keeps the previous bodies,
        // while a person who left does not linger.
        for (Optional<KinectV2Body>& body : m_bodies)
            body.reset();
        for (uint32 i = 0; i < BODY_COUNT; ++i)
        {
            IBody* object = m_bodyObjects[i];
            BOOLEAN tracked = 0;
            Joint joints[JointType_Count] = {};
            if (!object || Failed(object->get_IsTracked(&tracked)) || !tracked
                || Failed(object->GetJoints(JointType_Count, joints)))
                continue;
            // The slot number is the runtime's, so gaps are normal: with only slot 2 tracked,
            // m_bodies[2] is filled and the other five are empty.
            KinectV2Body& body = m_bodies[i].emplace();
            for (uint32 j = 0; j < JointType_Count; ++j)
            {
                KinectV2Joint& joint = body.joints[j];
                joint.position = ToVec3(joints[j].Position);
                ColorSpacePoint color{};
                // A joint that cannot be mapped gets (0, 0) in that image; its camera position is
                // kept all the same.
                if (Failed(m_coordinateMapper->MapCameraPointToColorSpace(joints[j].Position, &color)))
                    color = ColorSpacePoint{};
                DepthSpacePoint depth{};
                if (Failed(m_coordinateMapper->MapCameraPointToDepthSpace(joints[j].Position, &depth)))
                    depth = DepthSpacePoint{};
                joint.colorPosition = Vec2(color.X, color.Y);
                joint.depthPosition = Vec2(depth.X, depth.Y);
                joint.trackingState = joints[j].TrackingState;
            }
            int32 state = 0, confidence = 0;
            body.handLeftState = Failed(object->get_HandLeftState(&state)) ? 0 : state;
            body.handLeftConfident = !Failed(object->get_HandLeftConfidence(&confidence))
                                     && confidence == TrackingConfidence_High;
            state = confidence = 0;
            body.handRightState = Failed(object->get_HandRightState(&state)) ? 0 : state;
            body.handRightConfident = !Failed(object->get_HandRightConfidence(&confidence))
                                      && confidence == TrackingConfidence_High;
            PointF lean{};
            if (Failed(object->get_Lean(&lean)))
                lean = PointF{};
            body.lean = Vec2(lean.X, lean.Y);
        }
        // Set even when nobody is tracked: six empty slots are news too.
        m_newBodies = true;
    }

    // Walks from the beam list to its first beam and that beam's first sub-frame; others in the
    // same delivery are not read. The holders are declared outermost first, so they are released
    // in the opposite order: sub-frame, frame, list.
    void CKinectV2::updateAudio()
    {
        Held<IAudioBeamFrameList> frames;
        Held<IAudioBeamFrame> frame;
        Held<IAudioBeamSubFrame> subFrame;
        if (Failed(m_audioBeamReader->AcquireLatestBeamFrames(frames.put())) || !frames
            || Failed(frames->OpenAudioBeamFrame(0, frame.put())) || !frame || Failed(frame->GetSubFrame(0, subFrame.put()))
            || !subFrame)
            return;
        float angle = 0.0f, confidence = 0.0f;
        if (Failed(subFrame->get_BeamAngle(&angle)) || Failed(subFrame->get_BeamAngleConfidence(&confidence)))
            return;
        m_audioBeam = KinectV2AudioBeam{ double(angle), double(confidence) };
        m_newAudio = true;
    }

    bool CKinectV2::colorToTexture(DynamicTexture& texture)
    {
        return KinectColorToTexture(m_colorImage, texture, m_newColor);
    }

    bool CKinectV2::colorToImage(Image& image) { return KinectColorToImage(m_colorImage, image, m_newColor); }

    bool CKinectV2::depthToTexture(DynamicTexture& texture, const std::function<Color(uint16)>& f)
    {
        return KinectValuesToTexture(m_depth, m_depthView, texture, f, m_newDepth);
    }

    bool CKinectV2::depthToImage(Image& image, const std::function<Color(uint16)>& f)
    {
        return KinectValuesToImage(m_depth, image, f, m_newDepth);
    }

    bool CKinectV2::bodyIndexToTexture(DynamicTexture& texture, const std::function<Color(uint8)>& f)
    {
        return KinectValuesToTexture(m_bodyIndex, m_bodyIndexView, texture, f, m_newBodyIndex);
    }

    bool CKinectV2::bodyIndexToImage(Image& image, const std::function<Color(uint8)>& f)
    {
        return KinectValuesToImage(m_bodyIndex, image, f, m_newBodyIndex);
    }

    bool CKinectV2::infraredToTexture(DynamicTexture& texture, const std::function<Color(uint16)>& f)
    {
        return KinectValuesToTexture(m_infrared, m_infraredView, texture, f, m_newInfrared);
    }

    bool CKinectV2::infraredToImage(Image& image, const std::function<Color(uint16)>& f)
    {
        return KinectValuesToImage(m_infrared, image, f, m_newInfrared);
    }

    // Copies all six slots and clears the new mark. The result is true even before the first body
    // frame, when every slot is empty, so ask hasNewBodyFrame() beforehand to tell fresh data.
    bool CKinectV2::getBodies(Optional<KinectV2Body> (&bodies)[6])
    {
        for (int i = 0; i < 6; ++i)
            bodies[i] = m_bodies[i];
        m_newBodies = false;
        return true;
    }

    // Works like getBodies(): the result is true in any case, with the initial value until the
    // first audio frame arrives.
    bool CKinectV2::getAudioBeam(KinectV2AudioBeam& beam)
    {
        beam = m_audioBeam;
        m_newAudio = false;
        return true;
    }
}
