// The Kinect v1 component against the test double of the runtime 1.x library (beside this
// executable), and without it.
#include "tests/platform/devices/DeviceTestSupport.hpp"
#include "tests/platform/devices/doubles/DoubleControl.hpp"

#include "engine/runtime/devices/IZarnetKinectV1.hpp"

#include <cstring>
#include <vector>

using namespace zarn;
using namespace zarn::test;
using namespace zarn::nui;

namespace
{
    // F is the function type from DoubleControl.hpp that belongs to the export. The name and the
    // type are not checked against each other here, so each pair in SetUp has to match.
    template <class F>
    F Control(const char* name)
    {
        return DoubleExport<F>(L"kinect10.dll", name);
    }

    // SetUp leaves the component initialised but not started; each test picks its streams with
    // start(), queues frames in the double and lets update() fetch them.
    class KinectV1 : public RuntimeTest
    {
    protected:
        void SetUp() override
        {
            RuntimeTest::SetUp();
            // The fixture's own reference keeps the double loaded when the component lets go of
            // it, so record() can still be read after engine.reset().
            m_library = LoadLibraryW(L"kinect10.dll");
            ASSERT_NE(m_library, nullptr) << GetLastError();
            reset = Control<doubles::NuiResetFn>("ZarnetNuiReset");
            readRecord = Control<doubles::NuiRecordFn>("ZarnetNuiRecord");
            queueFrame = Control<doubles::NuiQueueFrameFn>("ZarnetNuiQueueFrame");
            signal = Control<doubles::NuiSignalFn>("ZarnetNuiSignal");
            queueSkeletons = Control<doubles::NuiQueueSkeletonsFn>("ZarnetNuiQueueSkeletons");
            ASSERT_TRUE(reset && readRecord && queueFrame && signal && queueSkeletons) << "not the test double";
            // Clears what an earlier test left in the double, before init() makes its first calls
            // into it.
            reset(1);
            kinect = GetKinectV1();
            ASSERT_TRUE(kinect->init());
        }

        void TearDown() override
        {
            // The component's destructor still calls into the library, so the engine goes before
            // FreeLibrary. A test may have reset it already; a second reset does nothing.
            engine.reset();
            if (m_library)
                FreeLibrary(m_library);
            RuntimeTest::TearDown();
        }

        doubles::NuiRecord record() const
        {
            doubles::NuiRecord r;
            readRecord(&r);
            return r;
        }

        // Stream 0 is colour and 1 is depth. The last three arguments spoil the lock: a false byte
        // count, a failure, or success without a pointer to the bits.
        void queue(int32 stream, const std::vector<uint8>& bytes, int32 lockedSize = -1, int32 lockFails = 0,
                   int32 nullBits = 0)
        {
            // The pointer is handed over for the length of the call: queueDepth's buffer is
            // already gone when update() takes the frame.
            doubles::NuiFrameSetup setup{ bytes.data(), static_cast<uint32>(bytes.size()), lockedSize, lockFails, nullBits };
            queueFrame(0 + stream, &setup);
        }

        // A depth frame of 16-bit values.
        void queueDepth(const std::vector<uint16>& values)
        {
            std::vector<uint8> bytes(values.size() * 2);
            std::memcpy(bytes.data(), values.data(), bytes.size());
            queue(1, bytes);
        }

        IZarnetKinectV1* kinect = nullptr;
        doubles::NuiResetFn reset = nullptr;
        doubles::NuiRecordFn readRecord = nullptr;
        doubles::NuiQueueFrameFn queueFrame = nullptr;
        doubles::NuiSignalFn signal = nullptr;
        doubles::NuiQueueSkeletonsFn queueSkeletons = nullptr;

    private:
        HMODULE m_library = nullptr;
    };

    // A skeleton slot tracked at z metres, every joint at the same point.
    NUI_SKELETON_DATA Skeleton(uint32 id, float x, float y, float z)
    {
        NUI_SKELETON_DATA s{};
        s.eTrackingState = NUI_SKELETON_TRACKED;
        s.dwTrackingID = id;
        s.Position = Vector4{ x, y, z, 1.0f };
        for (int j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j)
        {
            s.SkeletonPositions[j] = s.Position;
            // Joint 3 gets a value outside the runtime's states so that a test can see it turned
            // into 0.
            s.eSkeletonPositionTrackingState[j] = j == 3 ? 7 : 2; // 7 is no state the runtime gives
        }
        return s;
    }
}

TEST_F(KinectV1, StartFlagsChooseStreamsAndResolutions)
{
    // Where several size bits of a stream are set, the larger size wins: 0x7 opens colour at 640
    // and 0x28 opens depth at 640 although it contains 0x8. A resolution of -1 means that the
    // stream was not opened.
    const struct
    {
        uint32 flags;
        int32 colorResolution, depthResolution, depthType;
        uint32 initializeFlags, depthFrameFlags, skeletonFlags;
        int32 colorWidth;
        uint32 depthWidth;
    } cases[] = {
        { 0x3, 1, -1, -1, 0x2, 0, 0, 320, 0 },            // 0x2 wins over 0x1
        { 0x1, 0, -1, -1, 0x2, 0, 0, 80, 0 },
        { 0x7, 2, -1, -1, 0x2, 0, 0, 640, 0 },
        { 0x10, -1, 1, 4, 0x20, 0, 0, 0, 320 },
        { 0x28 | 0x40, -1, 2, 4, 0x1, 0, 0, 0, 640 },     // body index: depth and player index
        { 0x8 | 0x80, -1, 0, 0, 0x8 | 0x20, 0, 0, 0, 80 }, // body: the depth-and-player-index image
        { 0x1 | 0x8 | 0x40 | 0x80 | 0x1000 | 0x2000, 0, 0, 0, 0x2 | 0x8 | 0x1, 0x20000, 0xC, 80, 80 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        // Clears the record between cases; otherwise a case that leaves a stream closed would see
        // the resolution of the one before.
        reset(1);
        ASSERT_TRUE(kinect->start(c.flags));
        const doubles::NuiRecord r = record();
        EXPECT_EQ(r.initializeFlags, c.initializeFlags);
        EXPECT_EQ(r.colorResolution, c.colorResolution);
        EXPECT_EQ(r.depthResolution, c.depthResolution);
        EXPECT_EQ(r.depthImageType, c.depthType);
        EXPECT_EQ(r.depthFrameFlags, c.depthFrameFlags);
        EXPECT_EQ(r.skeletonFlags, c.skeletonFlags);
        EXPECT_EQ(r.skeletonEnables, (c.flags & 0x80) ? 1 : 0);
        Image color;
        // No frame was queued, so true here means that the stream is open: start() already gives
        // the image its size. A closed stream returns false and leaves color empty.
        EXPECT_EQ(kinect->colorToImage(color), c.colorWidth != 0);
        EXPECT_EQ(color.width(), static_cast<uint32>(c.colorWidth));
        EXPECT_EQ(kinect->depthImage().width, c.depthWidth);
        EXPECT_EQ(kinect->bodyIndexImage().width, (c.flags & 0x40) ? c.depthWidth : 0u);
    }
    // Seven starts share one connection, so the message is not repeated.
    EXPECT_EQ(log.count(L"Kinect v1 に接続しました。"), 1);
}

TEST_F(KinectV1, BodiesAndBodyIndexWithoutDepthAreRefusedBeforeTheRuntimeStarts)
{
    // Gives the first refused start something to stop.
    ASSERT_TRUE(kinect->start(0x1));
    for (const uint32 flags : { 0x80u, 0x40u, 0x1u | 0x80u })
    {
        reset(1);
        EXPECT_FALSE(kinect->start(flags)) << flags;
        EXPECT_EQ(record().initializeCalls, 0) << flags;
        // The second and third pass count one shutdown as well, although the refusal before them
        // left nothing running.
        EXPECT_EQ(record().shutdownCalls, 1) << "the running start is stopped first";
    }
    // Two of the three flag values contain 0x80, namely 0x80 and 0x81; one contains 0x40.
    EXPECT_EQ(log.count(L"Body を取得するには Depth を有効にしてください。"), 2);
    EXPECT_EQ(log.count(L"BodyIndex を取得するには Depth を有効にしてください。"), 1);
    EXPECT_EQ(kinect->getElevationAngle(), 0); // stopped
}

TEST_F(KinectV1, AColourFrameArrivesAsRgba)
{
    ASSERT_TRUE(kinect->start(0x1)); // 80 x 60
    EXPECT_FALSE(kinect->hasNewColorFrame());
    std::vector<uint8> bgrx(80 * 60 * 4, 0);
    // Blue comes first in memory, so 10, 20, 30 turn into red 30, green 20, blue 10. The fourth
    // byte is unused by the sensor format, and alpha becomes 255 instead of its 0.
    bgrx[0] = 10, bgrx[1] = 20, bgrx[2] = 30, bgrx[3] = 0;
    queue(0, bgrx);
    kinect->update();
    EXPECT_TRUE(kinect->hasNewColorFrame());
    Image image;
    ASSERT_TRUE(kinect->colorToImage(image));
    // Fetching the image uses up the flag, not the picture.
    EXPECT_FALSE(kinect->hasNewColorFrame());
    EXPECT_EQ(image[0][0], Color(30, 20, 10, 255));
    EXPECT_EQ(record().framesReleased, 1);
}

TEST_F(KinectV1, FramesLargerThanTheOpenedSizeOrUnlockedAreNotCopiedBeyondTheImage)
{
    ASSERT_TRUE(kinect->start(0x1 | 0x8)); // colour and depth at 80 x 60
    // A frame at 640 x 480 into streams opened at 80 x 60.
    std::vector<uint8> big(640 * 480 * 4, 0x7F);
    // 640 * 480 * 4 = 1228800 bytes meet a colour image of 80 * 60 * 4 = 19200 and a depth image
    // of 9600, so the copy has to be limited by the destination.
    queue(0, big);
    queue(1, big);
    kinect->update();
    Image image;
    ASSERT_TRUE(kinect->colorToImage(image));
    EXPECT_EQ(image.size(), (Size{ 80, 60 }));
    EXPECT_EQ(image[59][79], Color(0x7F, 0x7F, 0x7F, 255));
    EXPECT_EQ(kinect->depthImage().data.size(), 80u * 60u);
    EXPECT_EQ(kinect->depthImage().data.back(), 0x7F7F);

    // A byte count beyond the bytes behind it, a failed lock and a lock without bits.
    kinect->colorToImage(image);
    std::vector<uint8> small(80 * 60 * 4, 1);
    // The lock claims 1073741824 bytes where 19200 exist. The frame still counts as new, because
    // the part that fits the image is there.
    queue(0, small, 1 << 30);
    kinect->update();
    EXPECT_TRUE(kinect->hasNewColorFrame());
    // Clears the flag, so that the two bad locks below are judged by themselves.
    kinect->colorToImage(image);
    queue(0, small, -1, 1);
    kinect->update();
    EXPECT_FALSE(kinect->hasNewColorFrame());
    queue(0, small, -1, 0, 1);
    kinect->update();
    EXPECT_FALSE(kinect->hasNewColorFrame());
    // Two large frames and three small ones make 5, including the two that gave no pixels.
    EXPECT_EQ(record().framesReleased, 5) << "every frame taken goes back";
}

TEST_F(KinectV1, AMissingFrameIsReportedOnce)
{
    ASSERT_TRUE(kinect->start(0x1 | 0x8));
    for (int frame = 0; frame < 3; ++frame)
    {
        // The event is set with no frame queued, so update() wakes up for the stream and then
        // fails to get one.
        signal(0);
        signal(1);
        kinect->update();
    }
    EXPECT_EQ(log.count(L"Fail GetNextFrame RGB"), 1);
    EXPECT_EQ(log.count(L"Fail GetNextFrame Depth"), 1);
    EXPECT_FALSE(kinect->hasNewColorFrame());
}

TEST_F(KinectV1, TheBodyIndexIsTheLowBitsOfTheDepth)
{
    ASSERT_TRUE(kinect->start(0x8 | 0x40)); // 80 x 60
    // A depth value holds millimetres above three bits of player index. For pixel 5, (1500 << 3) |
    // 3 is 12003: the low bits give 3 and 12003 >> 3 gives 1500 again.
    std::vector<uint16> depth(80 * 60, static_cast<uint16>(2000 << 3));
    depth[5] = static_cast<uint16>((1500 << 3) | 3);
    depth[80 * 60 - 1] = static_cast<uint16>((900 << 3) | 6);
    queueDepth(depth);
    kinect->update();
    EXPECT_TRUE(kinect->hasNewDepthFrame());
    // One depth frame raises both flags, and each is cleared by its own reader below.
    EXPECT_TRUE(kinect->hasNewBodyIndexFrame());
    EXPECT_EQ(kinect->bodyIndexImage().data[5], 3);
    EXPECT_EQ(kinect->bodyIndexImage().data[0], 0);
    EXPECT_EQ(kinect->bodyIndexImage().data.back(), 6);

    Image image;
    ASSERT_TRUE(kinect->bodyIndexToImage(image, [](uint8 i) { return Color(i * 40, 0, 0, 255); }));
    // Index 3 gives 3 * 40 = 120.
    EXPECT_EQ(image.data()[5], Color(120, 0, 0, 255));
    EXPECT_FALSE(kinect->hasNewBodyIndexFrame());
    ASSERT_TRUE(kinect->depthToImage(image, [](uint16 mm) { return Color(mm / 10, 0, 0, 255); }));
    EXPECT_EQ(image.data()[5], Color(150, 0, 0, 255)); // millimetres: shifted right by 3
    EXPECT_FALSE(kinect->hasNewDepthFrame());

    // Without a function there is nothing to render.
    EXPECT_FALSE(kinect->depthToImage(image, {}));
    EXPECT_FALSE(kinect->bodyIndexToImage(image, {}));
    DynamicTexture texture;
    EXPECT_FALSE(kinect->depthToTexture(texture, {}));
}

TEST_F(KinectV1, TheTwoNearestSkeletonsAreChosen)
{
    ASSERT_TRUE(kinect->start(0x10 | 0x80)); // depth at 320 x 240
    NUI_SKELETON_FRAME frame{};
    frame.SkeletonData[0] = Skeleton(11, 0.0f, 0.0f, 1.0f);
    frame.SkeletonData[1] = Skeleton(22, 0.0f, 0.0f, 2.0f);
    // Its distance is the root of 0.25 + 2.25, about 1.58 m, so it is nearer than skeleton 22 at 2
    // m. The slots left zeroed are not tracked and must not count as being at distance 0.
    frame.SkeletonData[2] = Skeleton(33, 0.5f, 0.0f, 1.5f);
    queueSkeletons(&frame);
    kinect->update();
    // The choice is also passed to the runtime, nearest first, in the same order as getBodies()
    // returns it.
    EXPECT_EQ(record().trackedIds[0], 11u);
    EXPECT_EQ(record().trackedIds[1], 33u);
    Optional<KinectV1Body> bodies[2];
    ASSERT_TRUE(kinect->getBodies(bodies));
    ASSERT_TRUE(bodies[0] && bodies[1]);
    EXPECT_EQ(bodies[0]->trackingId, 11u);
    EXPECT_EQ(bodies[1]->trackingId, 33u);
    EXPECT_EQ(bodies[0]->joints[0].trackingState, 2);
    // Receives the 7 set in Skeleton().
    EXPECT_EQ(bodies[0]->joints[3].trackingState, 0);
    // Mapped into the 320 x 240 depth image the stream was opened at.
    EXPECT_NEAR(bodies[0]->depthPosition.x, 160.0, 1e-3);
    EXPECT_NEAR(bodies[0]->depthPosition.y, 120.0, 1e-3);
    // 0.5 * 285.63 / 1.5 is 95.21, so the joint lands at about x = 255.21. The centre and the
    // factor belong to a 320 wide image.
    EXPECT_NEAR(bodies[1]->joints[0].depthPosition.x, 160.0 + 0.5 * 285.63 / 1.5, 1e-2);
    EXPECT_EQ(bodies[1]->joints[0].position.x, 0.5);

    // One skeleton at 5 m: too far to be chosen.
    NUI_SKELETON_FRAME distant{};
    distant.SkeletonData[4] = Skeleton(44, 0.0f, 0.0f, 5.0f);
    queueSkeletons(&distant);
    kinect->update();
    // Succeeds without anybody in view. The array still holds bodies 11 and 33 from above, so the
    // call has to empty both entries.
    ASSERT_TRUE(kinect->getBodies(bodies));
    EXPECT_FALSE(bodies[0]);
    EXPECT_FALSE(bodies[1]);
}

TEST_F(KinectV1, ElevationIsClampedAndAccelerationRead)
{
    kinect->setElevationAngle(10); // not started: nothing
    EXPECT_EQ(record().elevation, 0);
    ASSERT_TRUE(kinect->start(0x1));
    // The range is -27 to 27 with both ends allowed; values outside are moved to the nearer end,
    // not refused.
    const struct
    {
        int32 asked, sent;
    } cases[] = { { 40, 27 }, { -100, -27 }, { 12, 12 }, { 27, 27 }, { -27, -27 } };
    for (const auto& c : cases)
    {
        kinect->setElevationAngle(c.asked);
        EXPECT_EQ(record().elevation, c.sent) << c.asked;
        EXPECT_EQ(kinect->getElevationAngle(), c.sent);
    }
    EXPECT_EQ(kinect->getAcceleration(), (Vec3{ 0.0, -1.0, 0.0 }));
    kinect->stop();
    // After stop() the runtime is not asked, and the result is a zero vector.
    EXPECT_EQ(kinect->getAcceleration(), Vec3{});
}

TEST_F(KinectV1, TheSensorIsReleasedWithTheComponent)
{
    ASSERT_TRUE(kinect->isSensorConnected());
    ASSERT_TRUE(kinect->start(0x1 | 0x8));
    // Destroys the component while the streams are still open; no stop() comes before it.
    engine.reset();
    EXPECT_EQ(record().liveObjects, 0);
    EXPECT_EQ(record().shutdownCalls, 2); // the start's stop and the destructor's
}

namespace
{
    class KinectV1Textures : public KinectV1
    {
    protected:
        void SetUp() override
        {
            KinectV1::SetUp();
            // A failed ASSERT in the base SetUp returns from that function alone, so it must be
            // noticed here before the graphics device is started.
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(gpu.start());
        }

        TextureDevice gpu;
    };
}

TEST_F(KinectV1Textures, FramesGoOnlyIntoTexturesOfTheirSize)
{
    ASSERT_TRUE(kinect->start(0x1 | 0x8 | 0x40)); // 80 x 60 colour and depth with body index
    std::vector<uint8> bgrx(80 * 60 * 4, 0);
    bgrx[4] = 10, bgrx[5] = 20, bgrx[6] = 30;
    queue(0, bgrx);
    std::vector<uint16> depth(80 * 60, static_cast<uint16>(1000 << 3));
    depth[1] = static_cast<uint16>((700 << 3) | 2);
    queueDepth(depth);
    kinect->update();

    DynamicTexture other(40, 30, TextureFormat::R8G8B8A8_Unorm);
    const auto millimetres = [](uint16 mm) { return Color(uint8(mm / 10), 0, 0, 255); };
    const auto index = [](uint8 i) { return Color(0, uint8(i * 100), 0, 255); };
    EXPECT_FALSE(kinect->colorToTexture(other));
    // A refused texture leaves the flag up, so the frame can still be fetched into one that fits.
    EXPECT_TRUE(kinect->hasNewColorFrame());
    EXPECT_FALSE(kinect->depthToTexture(other, millimetres));
    EXPECT_TRUE(kinect->hasNewDepthFrame());
    EXPECT_FALSE(kinect->bodyIndexToTexture(other, index));
    EXPECT_TRUE(kinect->hasNewBodyIndexFrame());

    DynamicTexture color, depthTexture, indexTexture;
    // An empty texture is not a wrong size: it is created at 80 x 60 by the call.
    ASSERT_TRUE(kinect->colorToTexture(color));
    EXPECT_FALSE(kinect->hasNewColorFrame());
    EXPECT_EQ(gpu.texels(color)[1], Word(30, 20, 10, 255));
    ASSERT_TRUE(kinect->depthToTexture(depthTexture, millimetres));
    EXPECT_FALSE(kinect->hasNewDepthFrame());
    // (700 << 3) | 2 gives 700 mm without the index, and 700 / 10 = 70; its neighbour at 1000 mm
    // gives 100.
    EXPECT_EQ(gpu.texels(depthTexture)[1], Word(70, 0, 0, 255));
    EXPECT_EQ(gpu.texels(depthTexture)[0], Word(100, 0, 0, 255));
    ASSERT_TRUE(kinect->bodyIndexToTexture(indexTexture, index));
    EXPECT_EQ(gpu.texels(indexTexture)[1], Word(0, 200, 0, 255));

    // The next frame goes into the texture made from the first.
    queue(0, std::vector<uint8>(80 * 60 * 4, 0x40));
    kinect->update();
    ASSERT_TRUE(kinect->colorToTexture(color));
    EXPECT_EQ(gpu.texels(color)[1], Word(0x40, 0x40, 0x40, 255));
}

namespace
{
    // Does not derive from KinectV1, whose SetUp requires the library and a successful init().
    class DeviceAbsenceKinect : public RuntimeTest
    {
    };
}

TEST_F(DeviceAbsenceKinect, WithoutTheRuntimeTheSensorIsOff)
{
    IZarnetKinectV1* kinect = GetKinectV1();
    EXPECT_FALSE(kinect->init());
    EXPECT_EQ(log.count(L"Kinect v1 は使用できません。"), 1);
    EXPECT_FALSE(kinect->connect());
    EXPECT_FALSE(kinect->isSensorConnected());
    EXPECT_FALSE(kinect->start(0x1));
    kinect->update();
    Optional<KinectV1Body> bodies[2];
    // True without a sensor as well, so callers have to test the entries and not the return value.
    EXPECT_TRUE(kinect->getBodies(bodies));
    EXPECT_FALSE(bodies[0]);
    EXPECT_FALSE(bodies[1]);
    EXPECT_EQ(kinect->getElevationAngle(), 0);
    Image image;
    EXPECT_FALSE(kinect->colorToImage(image));
}
