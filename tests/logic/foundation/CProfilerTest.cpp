// The profiler: the asset-churn guard fires in the 30th frame of churn and not
// before, draw calls roll into the last frame's statistics, and the frame rate
// counts one-second windows of its clock.

#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/CProfiler.hpp"
#include "engine/runtime/system/IZarnetConfig.hpp"
#include "engine/runtime/window/PlatformMessageBox.hpp"
#include "tests/logic/foundation/EngineFixture.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // Both the box and the log entry are compared with this text as a whole, so it has to match
    // what the engine writes character for character, and a change of the wording there needs the
    // same change here.
    const wchar_t WarningText[] =
        L"アセットの生成と破棄を大量に繰り返しています。コードが間違っている可能性があります。この動作が意図的であり、"
        L"アプリを終了させたくない場合は Profiler::EnableWarning() に false を設定してください。";

    // A profiler on a clock of the test's and with the warning box recorded instead of shown.
    class TestProfiler final : public CProfiler
    {
    public:
        // The time in milliseconds that currentTime() hands out. It moves only when a test sets
        // it, so no test waits for real time.
        uint32 now = 0;
        std::vector<String> boxes;

        // One frame: the assets it creates and releases, then the update's check.
        bool frame(int created, int released)
        {
            // Creations are reported first, releases second and the check last, so one call stands
            // for one complete frame. The result is false when the guard fires.
            for (int i = 0; i < created; ++i)
            {
                reportAssetCreation();
            }
            for (int i = 0; i < released; ++i)
            {
                reportAssetRelease();
            }
            return checkAssetChurn();
        }

    protected:
        uint32 currentTime() const override { return now; }
        void showWarningBox(const String& text) override { boxes.push_back(text); }
    };
}

// The profiler member is constructed before SetUp creates the registry, so its init() waits until
// the registry and the logger are up. A logger that fails to start is a fatal failure in SetUp,
// which makes gtest skip the test body.
class Profiler : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(startLogger());
        profiler.init();
    }

    TestProfiler profiler;
};

TEST_F(Profiler, ChurnGuardFiresInTheThirtiethFrame)
{
    LogCapture capture;
    for (int frame = 1; frame <= 29; ++frame)
    {
        ASSERT_TRUE(profiler.frame(1, 1)) << "frame " << frame;
    }
    EXPECT_TRUE(profiler.boxes.empty());
    // The thirtieth churning frame in a row. The two counts differ on purpose: a frame counts once
    // it has at least one creation and one release.
    EXPECT_FALSE(profiler.frame(2, 1));
    ASSERT_EQ(profiler.boxes.size(), 1u);
    EXPECT_EQ(profiler.boxes[0], WarningText);
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].level, LogLevel::Error);
    EXPECT_EQ(capture.entries[0].text, WarningText);

    // The rings were not shifted: the next check fires again.
    EXPECT_FALSE(profiler.checkAssetChurn());
    // The log page is complete only after the registry is destroyed, so this has to come before
    // readLog(). The text has no character that HTML escapes, so it can be searched for unchanged.
    finishEngine();
    EXPECT_TRUE(Contains(readLog(), Paragraph("error", U8(WarningText))));
}

TEST_F(Profiler, AFrameWithoutChurnStartsTheCountAgain)
{
    for (int frame = 1; frame <= 29; ++frame)
    {
        ASSERT_TRUE(profiler.frame(1, 1));
    }
    // This would be the thirtieth frame of the run, but without a release it breaks it. The 29
    // frames that follow therefore pass, and the one after them is the thirtieth of the new run.
    ASSERT_TRUE(profiler.frame(1, 0)) << "created but nothing released";
    for (int frame = 1; frame <= 29; ++frame)
    {
        ASSERT_TRUE(profiler.frame(1, 3)) << "frame " << frame << " of the new run";
    }
    EXPECT_FALSE(profiler.frame(1, 1));
    EXPECT_EQ(profiler.boxes.size(), 1u);
}

TEST_F(Profiler, CreationWithoutReleaseIsNoChurn)
{
    for (int frame = 1; frame <= 100; ++frame)
    {
        ASSERT_TRUE(profiler.frame(5, 0));
    }
    // Around the change from the first loop to this one, the last 30 frames hold both creations
    // and releases, yet no single frame holds both, so the guard stays quiet.
    for (int frame = 1; frame <= 100; ++frame)
    {
        ASSERT_TRUE(profiler.frame(0, 5));
    }
    EXPECT_TRUE(profiler.boxes.empty());
}

TEST_F(Profiler, WarningSettingSwitchesTheGuard)
{
    ASSERT_TRUE(GetConfig()->setBool(L"Profiler.bWarning", false));
    EXPECT_EQ(GetConfig()->get(L"Profiler.bWarning"), L"false");
    for (int frame = 1; frame <= 100; ++frame)
    {
        ASSERT_TRUE(profiler.frame(1, 1));
    }
    // Text that is not a boolean is refused with false, and the value set before stays in force.
    EXPECT_FALSE(GetConfig()->setString(L"Profiler.bWarning", L"no"));
    EXPECT_TRUE(profiler.frame(1, 1)) << "a refused text leaves the guard off";

    // The rings kept counting while the guard was off.
    ASSERT_TRUE(GetConfig()->setString(L"Profiler.bWarning", L" True "));
    // Case and surrounding blanks in the text are ignored. The guard fires in the very first frame
    // after it is switched on, because the 101 churning frames before it are already in the rings.
    EXPECT_FALSE(profiler.frame(1, 1));
    EXPECT_EQ(profiler.boxes.size(), 1u);
}

TEST_F(Profiler, DrawCallsRollIntoTheLastFrame)
{
    // The return value is the number just added, not the running total: 3 and then 2, while the
    // sum of 5 shows up in slot 2 after endFrame().
    EXPECT_EQ(profiler.add2DDrawCalls(3), 3);
    EXPECT_EQ(profiler.add2DDrawCalls(2), 2);
    EXPECT_EQ(profiler.addDeferredDrawCalls(7), 7);
    EXPECT_EQ(profiler.addFullScreenDrawCalls(1), 1);
    EXPECT_EQ(profiler.drawCallStats()[2], 0) << "not before the frame ends";
    profiler.endFrame();
    // The reference is kept over the second endFrame() and shows that frame's numbers without
    // being fetched again.
    const DrawCallCounts& stats = profiler.drawCallStats();
    EXPECT_EQ(stats[0], 7);
    EXPECT_EQ(stats[1], 0);
    EXPECT_EQ(stats[2], 5);
    EXPECT_EQ(stats[3], 1);
    EXPECT_EQ(profiler.addForwardDrawCalls(4), 4);
    profiler.endFrame();
    // Each frame counts from zero: the 7 and the 5 of the frame before are gone, and only the 4
    // forward calls remain.
    EXPECT_EQ(stats[0], 0);
    EXPECT_EQ(stats[1], 4);
    EXPECT_EQ(stats[2], 0);
}

TEST_F(Profiler, FramesPerSecondOverOneSecondWindows)
{
    profiler.now = 5000;
    profiler.updateFPS();
    EXPECT_EQ(profiler.fps(), 1) << "the first update closes a window at once";

    // 60 updates spread over the next second.
    for (int k = 1; k <= 59; ++k)
    {
        // Integer division gives 5016 for k = 1 and 5983 for k = 59. All these times lie before
        // 6000, so the window stays open and the old rate of 1 is still reported.
        profiler.now = 5000 + (1000 * k) / 60;
        profiler.updateFPS();
        EXPECT_EQ(profiler.fps(), 1);
    }
    // Exactly 1000 ms after the window began, which is enough to close it. The closing update
    // counts as well: 59 + 1 = 60.
    profiler.now = 6000;
    profiler.updateFPS();
    EXPECT_EQ(profiler.fps(), 60);

    // The millisecond clock wraps: differences are taken modulo 2^32.
    profiler.now = 0xFFFFFF00u;
    profiler.updateFPS();
    EXPECT_EQ(profiler.fps(), 1);
    profiler.now = 0x100u;   // 512 ms later
    profiler.updateFPS();
    // 256 ms lie before the wrap and 0x2E8 is 744, together 1000. The updates at 0x100 and here
    // make the rate 2.
    profiler.now = 0x2E8u;   // 1000 ms after the window began
    profiler.updateFPS();
    EXPECT_EQ(profiler.fps(), 2);
}

namespace
{
    struct AnsweredBox
    {
        String text;
        String caption;
        // Starts at a value other than the expected 0, so a style that was not filled in cannot
        // pass for a correct one.
        uint32 style = 0xFFFFFFFFu;
    };
    // Kept outside the test because the responder is installed as a plain function address, which
    // carries no state of its own. The test clears it before use.
    std::vector<AnsweredBox> answeredBoxes;

    // Records the request and answers at once, so nothing is shown and nothing waits.
    int32 AnswerBox(const String& text, const String& caption, uint32 style)
    {
        answeredBoxes.push_back({text, caption, style});
        return 1;
    }
}

TEST_F(Profiler, TheWarningBoxIsTheOneAResponderAnswers)
{
    answeredBoxes.clear();
    SetMessageBoxResponder(&AnswerBox);
    // The profiler as the engine has it, with its own warning box.
    CProfiler withBox;
    withBox.init();
    bool ended = false;
    // The loop ends at the first false, so the guard fires once and one box is recorded. A guard
    // that has not fired after ChurnFrames frames leaves ended false.
    for (int frame = 1; frame <= CProfiler::ChurnFrames && !ended; ++frame)
    {
        withBox.reportAssetCreation();
        withBox.reportAssetRelease();
        ended = !withBox.checkAssetChurn();
    }
    // Removed before the checks, since a failing ASSERT leaves the test at once and would keep the
    // responder installed for later tests.
    SetMessageBoxResponder(nullptr);
    EXPECT_TRUE(ended);
    ASSERT_EQ(answeredBoxes.size(), 1u) << "no box of the platform's own: it would wait for a user";
    EXPECT_EQ(answeredBoxes[0].text, WarningText);
    EXPECT_EQ(answeredBoxes[0].caption, L"Zarnet アセットエラー");
    EXPECT_EQ(answeredBoxes[0].style, 0u) << "MB_OK";
}
