// The Kinect v2 component against the test double of the runtime 2.0 library (beside this
// executable), and without it.
#include "tests/platform/devices/DeviceTestSupport.hpp"
#include "tests/platform/devices/doubles/DoubleControl.hpp"

#include "engine/runtime/devices/IZarnetKinectV2.hpp"

using namespace zarn;
using namespace zarn::test;
using namespace zarn::doubles;

namespace
{
    // Runs the Kinect v2 component against a scripted runtime. A test sets how the runtime answers
    // with reset(), starts streams by bit mask, queues frames, bodies or a beam, and calls
    // update() to let the component fetch them. It then checks the component's flags and data, and
    // through record() what the runtime saw. Queued data shows up in the component only after
    // update(), and reading a frame out clears its "new" flag. Tests that count live objects
    // destroy the engine first and read the record afterwards.
    class KinectV2 : public RuntimeTest
    {
    protected:
        void SetUp() override
        {
            RuntimeTest::SetUp();
            m_library = LoadLibraryW(L"kinect20.dll");
            ASSERT_NE(m_library, nullptr) << GetLastError();
            m_reset = DoubleExport<K4wResetFn>(L"kinect20.dll", "ZarnetK4wReset");
            m_record = DoubleExport<K4wRecordFn>(L"kinect20.dll", "ZarnetK4wRecord");
            m_queueFrame = DoubleExport<K4wQueueFrameFn>(L"kinect20.dll", "ZarnetK4wQueueFrame");
            m_queueBodies = DoubleExport<K4wQueueBodiesFn>(L"kinect20.dll", "ZarnetK4wQueueBodies");
            queueBeam = DoubleExport<K4wQueueBeamFn>(L"kinect20.dll", "ZarnetK4wQueueBeam");
            // A kinect20.dll without these exports stops the test here, before reset() would call
            // through a null pointer.
            ASSERT_TRUE(m_reset && m_record && m_queueFrame && m_queueBodies && queueBeam) << "not the test double";
            reset();
            kinect = GetKinectV2();
            ASSERT_TRUE(kinect->init());
        }

        // Runs even when an assertion ended SetUp early, hence the null check on the library
        // handle. The engine goes first: the runtime objects it still holds are released by code
        // inside the library, which must therefore still be loaded.
        void TearDown() override
        {
            engine.reset();
            if (m_library)
                FreeLibrary(m_library);
            RuntimeTest::TearDown();
        }

        // Without an argument the double gets the default answers: sensor present and available,
        // no step failing. It also starts the counts of calls over, so a later record() covers
        // only what followed.
        void reset(const K4wSetup& setup = K4wSetup{}) { m_reset(&setup); }

        // Returns a snapshot. Calls made on the double afterwards do not show in it, so tests take
        // a new one after each step they check.
        K4wRecord record() const
        {
            K4wRecord r;
            m_record(&r);
            return r;
        }

        // The seed comes before the data size here but last in K4wFrameSetup. Data sizes left at 0
        // mean that the data is as large as the frame's description says.
        void queue(int32 stream, int32 width, int32 height, uint32 seed = 0, int32 dataWidth = 0, int32 dataHeight = 0)
        {
            const K4wFrameSetup frame{ width, height, dataWidth, dataHeight, seed };
            m_queueFrame(stream, &frame);
        }

        // The export takes a bare pointer and expects six slots; the array reference makes the
        // compiler reject any other count.
        void queueBodies(const K4wBodySetup (&bodies)[6]) { m_queueBodies(bodies); }

        // Belongs to the engine, so it must be fetched again whenever a test replaces the engine.
        IZarnetKinectV2* kinect = nullptr;
        K4wQueueBeamFn queueBeam = nullptr;

    private:
        // The fixture's own reference to the library keeps the control exports callable after a
        // test has destroyed the engine.
        HMODULE m_library = nullptr;
        K4wResetFn m_reset = nullptr;
        K4wRecordFn m_record = nullptr;
        K4wQueueFrameFn m_queueFrame = nullptr;
        K4wQueueBodiesFn m_queueBodies = nullptr;
    };

    // Puts the high byte in red and the low byte in green, so a converted pixel shows both halves
    // of its 16-bit value: 1003 is 3 * 256 + 235 and becomes (3, 235, 0, 255).
    Color Split(uint16 v) { return Color(uint8(v >> 8), uint8(v & 0xFF), 0, 255); }

    // Single-precision values computed on both sides of the library may round apart on x87.
    void ExpectNear(const Vec2& a, double x, double y)
    {
        EXPECT_NEAR(a.x, x, 1e-4);
        EXPECT_NEAR(a.y, y, 1e-4);
    }
}

// Bit n of the mask stands for stream n of K4wStream: 0x9 is bits 0 and 3, colour and body, so the
// expected arrays hold 0 at those two indexes and 1 elsewhere.
TEST_F(KinectV2, StartRunsTheStreamsAskedForAndPausesTheRest)
{
    EXPECT_EQ(log.count(L"Kinect v2 を使用できます。"), 1);
    ASSERT_TRUE(kinect->isAvailable());
    ASSERT_TRUE(kinect->start(0x9)); // colour and body
    EXPECT_EQ(log.count(L"Kinect v2 センサーを使用できます。"), 1);
    K4wRecord r = record();
    EXPECT_EQ(r.opens, 1);
    // All six readers are opened although two streams were asked for; the others are paused rather
    // than left out.
    EXPECT_EQ(r.readersOpened, 6);
    const int32 pausedAfterOpen[K4wStreamCount] = { 0, 1, 1, 0, 1, 1 };
    for (int32 s = 0; s < K4wStreamCount; ++s)
    {
        EXPECT_EQ(r.paused[s], pausedAfterOpen[s]) << s;
        EXPECT_EQ(r.pauseCalls[s], pausedAfterOpen[s]) << "running readers are left alone: " << s;
    }
    EXPECT_TRUE(kinect->isColorEnabled());
    EXPECT_TRUE(kinect->isBodyEnabled());
    EXPECT_FALSE(kinect->isDepthEnabled());
    EXPECT_FALSE(kinect->isAudioEnabled());

    // On the opened sensor a start switches each stream to its bit.
    ASSERT_TRUE(kinect->start(0x2));
    r = record();
    EXPECT_EQ(r.opens, 1);
    const int32 pausedAfterDepth[K4wStreamCount] = { 1, 0, 1, 1, 1, 1 };
    for (int32 s = 0; s < K4wStreamCount; ++s)
        EXPECT_EQ(r.paused[s], pausedAfterDepth[s]) << s;
    EXPECT_EQ(r.pauseCalls[K4wBodyIndex], 1) << "already paused: not asked again";
    EXPECT_FALSE(kinect->isColorEnabled());
    EXPECT_TRUE(kinect->isDepthEnabled());

    // The same state again calls nothing.
    ASSERT_TRUE(kinect->setDepthEnabled(true));
    EXPECT_EQ(record().pauseCalls[K4wDepth], r.pauseCalls[K4wDepth]);

    // A reader that refuses keeps its stream as it was.
    K4wSetup refusing;
    refusing.pauseFails = 1;
    reset(refusing);
    // Colour was paused by the start with 0x2, so enabling it needs a call to the reader, which
    // now fails.
    EXPECT_FALSE(kinect->setColorEnabled(true));
    EXPECT_FALSE(kinect->isColorEnabled());
    EXPECT_FALSE(kinect->hasNewColorFrame());
}

TEST_F(KinectV2, OpeningFailuresAreReported)
{
    // The setups are positional: the first value is defaultSensorFails, the third openFails, and
    // -1 leaves failingStep unused.
    const struct
    {
        const char* name;
        K4wSetup setup;
        const wchar_t* message;
    } cases[] = {
        { "no sensor", { 1, 1, 0, -1, 0 }, L"Kinect v2 センサーを使用できません。" },
        { "open refused", { 0, 1, 1, -1, 0 }, L"IKinectSensor::Open() に失敗しました。" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Destroys the old engine before the new one is built; the assignment alone would
        // construct the second while the first still lives.
        engine.reset();
        engine = std::make_unique<ZarnetEngine>();
        ASSERT_TRUE(GetLogger()->init());
        reset(c.setup);
        kinect = GetKinectV2();
        ASSERT_TRUE(kinect->init());
        // The log may already hold the message, so the check is for one more entry rather than a
        // total.
        const int before = log.count(c.message);
        EXPECT_FALSE(kinect->start(0x3F));
        EXPECT_EQ(log.count(c.message), before + 1);
        EXPECT_FALSE(kinect->setColorEnabled(true)) << "no reader";
        kinect->update();
        EXPECT_FALSE(kinect->hasNewColorFrame());
    }
    engine.reset();
    EXPECT_EQ(record().liveObjects, 0);
}

// Opening goes through numbered steps: 0 to 2 open the colour, depth and body index readers, 3
// gets the mapper, 4 to 6 open the body, infrared and audio readers. A failure at step 4 thus
// fails the start, although only colour was asked for, with three readers already open.
TEST_F(KinectV2, AStartThatFailedPartWayKeepsItsReadersForTheNext)
{
    K4wSetup failing;
    failing.failingStep = 4; // the body reader
    reset(failing);
    EXPECT_FALSE(kinect->start(0x1));
    EXPECT_EQ(record().readersOpened, 3);

    reset();
    ASSERT_TRUE(kinect->start(0x1));
    // The count began again at reset(), so 3 means body, infrared and audio; reopening everything
    // would give 6.
    EXPECT_EQ(record().readersOpened, 3) << "only the three missing readers";
    // Colour was opened by the failed attempt, so its frame arriving shows that the kept reader
    // still works.
    queue(K4wColor, 2, 2, 9);
    kinect->update();
    EXPECT_TRUE(kinect->hasNewColorFrame());
    engine.reset();
    EXPECT_EQ(record().liveObjects, 0) << "no reader of the first attempt left behind";
}

TEST_F(KinectV2, EachImageStreamDeliversItsFrame)
{
    // Body and audio are left out of the mask, which is why no body frame may be announced below.
    ASSERT_TRUE(kinect->start(0x1 | 0x2 | 0x4 | 0x10));
    queue(K4wColor, 4, 3, 7);
    queue(K4wDepth, 5, 2, 1000);
    queue(K4wBodyIndex, 5, 2, 250);
    queue(K4wInfrared, 6, 1, 40000);
    kinect->update();
    EXPECT_TRUE(kinect->hasNewColorFrame());
    EXPECT_TRUE(kinect->hasNewDepthFrame());
    EXPECT_TRUE(kinect->hasNewBodyIndexFrame());
    EXPECT_TRUE(kinect->hasNewInfraredFrame());
    EXPECT_FALSE(kinect->hasNewBodyFrame());
    const K4wRecord r = record();
    // The capacity is recorded in pixels: 4 * 3 = 12 for colour, 5 * 2 = 10 for depth.
    EXPECT_EQ(r.lastCapacity[K4wColor], 12u);
    EXPECT_EQ(r.lastCapacity[K4wDepth], 10u);

    Image image;
    ASSERT_TRUE(kinect->colorToImage(image));
    EXPECT_EQ(image.size(), (Size{ 4, 3 }));
    // Row 0, column 1 is pixel 1, giving (1, 1 >> 8, seed 7, 255). Row 2, column 3 below is pixel
    // 2 * 4 + 3 = 11, so a mix-up of rows and columns would show.
    EXPECT_EQ(image[0][1], Color(1, 0, 7, 255));
    EXPECT_EQ(image[2][3], Color(11, 0, 7, 255));
    EXPECT_FALSE(kinect->hasNewColorFrame());

    EXPECT_EQ(kinect->depthImage().width, 5u);
    EXPECT_EQ(kinect->depthImage().data[3], 1003);
    ASSERT_TRUE(kinect->depthToImage(image, Split));
    EXPECT_EQ(image.data()[3], Split(1003)) << "depth passes as delivered";
    EXPECT_FALSE(kinect->hasNewDepthFrame());

    // The seed 250 makes the byte wrap between these two: 250 + 5 = 255, and 250 + 6 = 256 becomes
    // 0.
    EXPECT_EQ(kinect->bodyIndexImage().data[5], 255);
    EXPECT_EQ(kinect->bodyIndexImage().data[6], 0);
    ASSERT_TRUE(kinect->bodyIndexToImage(image, [](uint8 i) { return Color(i, i, i, 255); }));
    EXPECT_EQ(image.data()[5], Color(255, 255, 255, 255));
    EXPECT_FALSE(kinect->hasNewBodyIndexFrame());

    // The last of six values is 40000 + 5. It lies above 32767, so handling it as a signed 16-bit
    // number would show.
    EXPECT_EQ(kinect->infraredImage().data.back(), 40005);
    ASSERT_TRUE(kinect->infraredToImage(image, Split));
    EXPECT_EQ(image.size(), (Size{ 6, 1 }));
    EXPECT_EQ(image.data()[5], Split(40005));
    EXPECT_FALSE(kinect->hasNewInfraredFrame());
    // The frame is still held and could be converted again, so the refusal comes from the empty
    // converter.
    EXPECT_FALSE(kinect->infraredToImage(image, {}));

    // Nothing new: the readers answer E_PENDING and nothing is announced.
    kinect->update();
    EXPECT_FALSE(kinect->hasNewColorFrame());
    EXPECT_FALSE(kinect->hasNewDepthFrame());
    // An update without a new frame leaves the last depth data in place.
    EXPECT_EQ(kinect->depthImage().data[3], 1003);

    // A paused stream does not take the frame waiting for it.
    ASSERT_TRUE(kinect->setColorEnabled(false));
    queue(K4wColor, 4, 3, 8);
    kinect->update();
    EXPECT_FALSE(kinect->hasNewColorFrame());
    // Still the one frame from the first update: the second was queued but never handed out.
    EXPECT_EQ(record().frames[K4wColor], 1);
}

TEST_F(KinectV2, FramesWithoutAUsableSizeAreNotCopied)
{
    ASSERT_TRUE(kinect->start(0x1 | 0x2 | 0x4 | 0x10));
    for (const int32 stream : { K4wColor, K4wDepth, K4wBodyIndex, K4wInfrared })
        queue(stream, 8, 4, 1);
    kinect->update();
    Image image;
    kinect->colorToImage(image);
    // Reading a frame is what clears its flag. With all four cleared, a flag set later can only
    // come from one of the bad frames.
    const auto clearFlags = [&] {
        kinect->colorToImage(image);
        kinect->depthToImage(image, Split);
        kinect->bodyIndexToImage(image, [](uint8) { return Color(); });
        kinect->infraredToImage(image, Split);
    };
    clearFlags();

    // Where the described size is negative or zero, the data size is given separately, so real
    // data stands behind the frame and only its description is unusable.
    const struct
    {
        const char* name;
        int32 width, height, dataWidth, dataHeight;
    } cases[] = {
        { "a side beyond an image", 9000, 10, 0, 0 },
        { "a negative width", -640, 480, 640, 480 },
        { "no height", 640, 0, 640, 480 },
        { "a negative height", 64, -48, 64, 48 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const int32 stream : { K4wColor, K4wDepth, K4wBodyIndex, K4wInfrared })
            queue(stream, c.width, c.height, 2, c.dataWidth, c.dataHeight);
        kinect->update();
        EXPECT_FALSE(kinect->hasNewColorFrame());
        EXPECT_FALSE(kinect->hasNewDepthFrame());
        EXPECT_FALSE(kinect->hasNewBodyIndexFrame());
        EXPECT_FALSE(kinect->hasNewInfraredFrame());
        ASSERT_TRUE(kinect->colorToImage(image));
        EXPECT_EQ(image.size(), (Size{ 8, 4 })) << "the last frame stays";
        // 8 * 4 = 32 values, the size of the good frame.
        EXPECT_EQ(kinect->depthImage().data.size(), 32u);
    }
    for (const wchar_t* stream : { L"Color", L"Depth", L"BodyIndex", L"Infrared" })
        EXPECT_EQ(log.count(String(L"Kinect v2 ") + stream + L": フレームの大きさ 9000x10 は扱えません。"), 1) << String(stream).narrow();

    // More data than its description: the copy gets the buffer's own size and the runtime refuses.
    for (const int32 stream : { K4wColor, K4wDepth, K4wBodyIndex, K4wInfrared })
        queue(stream, 8, 4, 3, 640, 480);
    kinect->update();
    EXPECT_FALSE(kinect->hasNewColorFrame());
    EXPECT_FALSE(kinect->hasNewInfraredFrame());
    const K4wRecord r = record();
    // The capacity stays 32, the described 8 * 4, although 640 * 480 = 307200 values wait behind
    // it; passing the data's size would overrun the buffer.
    for (const int32 stream : { K4wColor, K4wDepth, K4wBodyIndex, K4wInfrared })
        EXPECT_EQ(r.lastCapacity[stream], 32u) << stream;
}

TEST_F(KinectV2, ABodyFrameWithNobodyTrackedIsStillNew)
{
    ASSERT_TRUE(kinect->start(0x8));
    const K4wBodySetup nobody[6] = {};
    queueBodies(nobody);
    kinect->update();
    EXPECT_TRUE(kinect->hasNewBodyFrame());
    Optional<KinectV2Body> bodies[6];
    // Filled beforehand to show that getBodies() empties the slots of untracked bodies instead of
    // skipping them.
    bodies[2].emplace();
    ASSERT_TRUE(kinect->getBodies(bodies));
    for (const auto& body : bodies)
        EXPECT_FALSE(body);
    EXPECT_FALSE(kinect->hasNewBodyFrame());
    EXPECT_EQ(record().bodiesMade, 6);
}

TEST_F(KinectV2, ATrackedBodyKeepsItsSlot)
{
    ASSERT_TRUE(kinect->start(0x8));
    K4wBodySetup slots[6] = {};
    slots[5].tracked = 1;
    slots[5].x = 0.25f, slots[5].y = -0.5f, slots[5].z = 2.0f;
    slots[5].handLeftState = 3, slots[5].handLeftConfidence = 1;
    slots[5].handRightState = 2, slots[5].handRightConfidence = 0;
    slots[5].leanX = 0.5f, slots[5].leanY = -0.25f;
    slots[1].tracked = 1;
    slots[1].jointsFail = 1; // its joints cannot be read: left out
    queueBodies(slots);
    kinect->update();
    Optional<KinectV2Body> bodies[6];
    ASSERT_TRUE(kinect->getBodies(bodies));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(bodies[i]) << i;
    ASSERT_TRUE(bodies[5]);
    const KinectV2Body& body = *bodies[5];
    // The first joint, one in between and the last; the double shifts each by j / 100 in x, so a
    // mixed-up joint order would show.
    for (const int j : { 0, 7, 24 })
    {
        SCOPED_TRACE(j);
        const k4w::CameraSpacePoint p{ 0.25f + float(j) / 100.0f, -0.5f, 2.0f };
        EXPECT_NEAR(body.joints[j].position.x, p.X, 1e-6);
        EXPECT_NEAR(body.joints[j].position.y, p.Y, 1e-6);
        EXPECT_NEAR(body.joints[j].position.z, p.Z, 1e-6);
        // For joint 24 the point is (0.49, -0.5, 2), which the mapper puts at (1450, 1040) in
        // colour and (305, 262) in depth.
        ExpectNear(body.joints[j].colorPosition, K4wToColor(p).X, K4wToColor(p).Y);
        ExpectNear(body.joints[j].depthPosition, K4wToDepth(p).X, K4wToDepth(p).Y);
        EXPECT_EQ(body.joints[j].trackingState, j % 3);
    }
    EXPECT_EQ(body.handLeftState, 3);
    EXPECT_TRUE(body.handLeftConfident);
    EXPECT_EQ(body.handRightState, 2);
    EXPECT_FALSE(body.handRightConfident);
    // Both values are exact in binary, so the step from float to double loses nothing and equality
    // can be tested.
    EXPECT_EQ(body.lean, Vec2(0.5, -0.25));

    // The runtime refreshes the same six objects: the next frame makes no new ones.
    slots[5].tracked = 0;
    slots[4].tracked = 1;
    queueBodies(slots);
    kinect->update();
    ASSERT_TRUE(kinect->getBodies(bodies));
    EXPECT_TRUE(bodies[4]);
    EXPECT_FALSE(bodies[5]);
    EXPECT_EQ(record().bodiesMade, 6);
}

TEST_F(KinectV2, TheAudioBeamNeedsBothValues)
{
    ASSERT_TRUE(kinect->start(0x20));
    queueBeam(0.5f, 0.75f, 0);
    kinect->update();
    EXPECT_TRUE(kinect->hasNewAudioBeam());
    KinectV2AudioBeam beam;
    ASSERT_TRUE(kinect->getAudioBeam(beam));
    EXPECT_EQ(beam.angle, 0.5);
    EXPECT_EQ(beam.confidence, 0.75);
    EXPECT_FALSE(kinect->hasNewAudioBeam());

    // The last argument makes reading the confidence fail while the angle is still delivered. The
    // component must drop the pair as a whole and keep the earlier beam, rather than combine a new
    // angle with an old confidence.
    queueBeam(-0.25f, 1.0f, 1);
    kinect->update();
    EXPECT_FALSE(kinect->hasNewAudioBeam());
    ASSERT_TRUE(kinect->getAudioBeam(beam));
    EXPECT_EQ(beam.angle, 0.5);
}

TEST_F(KinectV2, AnUnavailableSensorIsNotRead)
{
    ASSERT_TRUE(kinect->start(0x1));
    K4wSetup unplugged;
    unplugged.available = 0;
    // The sensor goes away after a successful start, so the readers are open and only the
    // availability check keeps update() from taking the frame.
    reset(unplugged);
    EXPECT_FALSE(kinect->isAvailable());
    queue(K4wColor, 2, 2);
    kinect->update();
    EXPECT_FALSE(kinect->hasNewColorFrame());
    EXPECT_EQ(record().frames[K4wColor], 0);
}

TEST_F(KinectV2, EveryObjectObtainedIsReleased)
{
    ASSERT_TRUE(kinect->start(0x3F));
    for (int frame = 0; frame < 3; ++frame)
    {
        for (const int32 stream : { K4wColor, K4wDepth, K4wBodyIndex, K4wInfrared })
            queue(stream, 4, 4, uint32(frame));
        K4wBodySetup slots[6] = {};
        // Another slot is tracked in each round, so the count of live objects also covers bodies
        // that come and go.
        slots[frame].tracked = 1;
        queueBodies(slots);
        queueBeam(0.1f, 0.2f, 0);
        kinect->update();
    }
    EXPECT_TRUE(kinect->hasNewColorFrame() && kinect->hasNewBodyFrame() && kinect->hasNewAudioBeam());
    // Kept: the sensor, six readers, the mapper and six bodies; every frame, description, source
    // and beam object went back at the end of its step.
    EXPECT_EQ(record().liveObjects, 1 + 6 + 1 + 6);
    engine.reset();
    // Destroying the engine must close the sensor once, besides releasing the 14 objects counted
    // above.
    EXPECT_EQ(record().closes, 1);
    EXPECT_EQ(record().liveObjects, 0);
}

namespace
{
    class KinectV2Textures : public KinectV2
    {
    protected:
        void SetUp() override
        {
            KinectV2::SetUp();
            // An ASSERT in the base SetUp() leaves only that function, so its failure has to be
            // checked before going on.
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(gpu.start());
        }

        TextureDevice gpu;
    };
}

TEST_F(KinectV2Textures, FramesGoIntoTexturesOfTheirSize)
{
    ASSERT_TRUE(kinect->start(0x1 | 0x2));
    queue(K4wColor, 4, 2, 9);
    queue(K4wDepth, 4, 2, 0x0102);
    kinect->update();

    // One column narrower than the 4x2 frames. The refusal must leave the flags set, so the same
    // frames can still go into a fitting texture below.
    DynamicTexture other(3, 2, TextureFormat::R8G8B8A8_Unorm);
    EXPECT_FALSE(kinect->colorToTexture(other));
    EXPECT_TRUE(kinect->hasNewColorFrame());
    EXPECT_FALSE(kinect->depthToTexture(other, Split));
    EXPECT_TRUE(kinect->hasNewDepthFrame());

    // An empty texture is created at the frame's size, hence the 4 * 2 = 8 texels.
    DynamicTexture color;
    ASSERT_TRUE(kinect->colorToTexture(color));
    EXPECT_FALSE(kinect->hasNewColorFrame());
    std::vector<uint32_t> texels = gpu.texels(color);
    ASSERT_EQ(texels.size(), 8u);
    EXPECT_EQ(texels[5], Word(5, 0, 9, 255));

    DynamicTexture depth;
    ASSERT_TRUE(kinect->depthToTexture(depth, Split));
    EXPECT_FALSE(kinect->hasNewDepthFrame());
    texels = gpu.texels(depth);
    ASSERT_EQ(texels.size(), 8u);
    // Value 7 is 0x0102 + 7 = 0x0109, which Split turns into red 1 and green 9.
    EXPECT_EQ(texels[7], Word(1, 9, 0, 255));
}

namespace
{
    // Adds nothing to RuntimeTest. It does not derive from KinectV2, whose SetUp() would load the
    // double and fail without it.
    class DeviceAbsenceKinectV2 : public RuntimeTest
    {
    };
}

TEST_F(DeviceAbsenceKinectV2, WithoutTheRuntimeTheSensorIsOff)
{
    IZarnetKinectV2* kinect = GetKinectV2();
    EXPECT_FALSE(kinect->init());
    EXPECT_EQ(log.count(L"Kinect v2 は使用できません。"), 1);
    EXPECT_FALSE(kinect->isAvailable());
    EXPECT_FALSE(kinect->start(0x3F));
    EXPECT_FALSE(kinect->setColorEnabled(true));
    kinect->update();
    EXPECT_FALSE(kinect->hasNewColorFrame());
    Optional<KinectV2Body> bodies[6];
    // Succeeds even without a runtime and reports six empty slots, whereas colorToImage() below
    // fails because there has never been a frame.
    EXPECT_TRUE(kinect->getBodies(bodies));
    for (const auto& body : bodies)
        EXPECT_FALSE(body);
    Image image;
    EXPECT_FALSE(kinect->colorToImage(image));
    EXPECT_TRUE(kinect->depthImage().isEmpty());
}
