// The yes/no dialog on the engine's frame loop, answered with keys queued into the input
// component: which key answers, that a key held from before does not, the master volume put
// back, and the question on screen.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include <algorithm>
#include <vector>

#include "engine/audio/xaudio2/Sound.hpp"
#include "engine/runtime/input/CInput.hpp"
#include "engine/runtime/system/System.hpp"
#include "engine/runtime/window/Window.hpp"
#include "game/YesNoDialog.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    CInput& Input() { return *static_cast<CInput*>(GetInput()); }

    class YesNoDialogTest : public FrameTest
    {
    };
}

TEST_F(YesNoDialogTest, ZAnswersYesAndXAnswersNoOnTheFrameTheyGoDown)
{
    frames([] {
        struct Case
        {
            const char* what;
            std::vector<std::vector<uint8>> keys; // per frame of the dialog
            bool answer;
            int32 frames;
        };
        const Case cases[] = {
            { "Z", { { 'Z' } }, true, 1 },
            { "X", { { 'X' } }, false, 1 },
            { "Z after two idle frames", { {}, {}, { 'Z' } }, true, 3 },
            { "other keys do not answer", { { 'A' }, { VK_RETURN }, { 'X' } }, false, 3 },
            { "Z and X together: yes", { { 'Z', 'X' } }, true, 1 },
        };
        for (const Case& c : cases)
        {
            ASSERT_TRUE(System::Update()); // every queued key of the case before is up again
            Input().queueKeyFrames(c.keys);
            const int32 before = System::FrameCount();
            EXPECT_EQ(YesNoDialog(L"タイトルに戻りますか？"), c.answer) << c.what;
            EXPECT_EQ(System::FrameCount() - before, c.frames) << c.what;
        }
    });
}

TEST_F(YesNoDialogTest, AKeyHeldBeforeTheDialogDoesNotAnswerIt)
{
    frames([] {
        Input().queueKeyFrames({ { 'Z' }, { 'Z' }, {}, { 'X' } });
        ASSERT_TRUE(System::Update()); // Z goes down before the dialog
        const int32 before = System::FrameCount();
        EXPECT_FALSE(YesNoDialog(L"タイトルに戻りますか？"));
        EXPECT_EQ(System::FrameCount() - before, 3);
    });
}

TEST_F(YesNoDialogTest, TheQuestionStandsAtTheCentreAndTheVolumeIsPutBack)
{
    frames([] {
        Sound::SetMasterVolume(0.8);
        Input().queueKeyFrames({ {}, { 'X' } });
        EXPECT_FALSE(YesNoDialog(L"タイトルに戻りますか？"));
        EXPECT_DOUBLE_EQ(Sound::GetMasterVolume(), 0.8);

        // The dialog's last pass drew its texts; the next frame presents them.
        const Image frame = Frame([] {});
        ASSERT_FALSE(frame.isEmpty());
        const Point c = Window::Center();
        const auto lit = [&](int y0, int y1) {
            int count = 0;
            for (int y = std::max(0, y0); y < std::min<int>(frame.height(), y1); ++y)
                for (uint32 x = 0; x < frame.width(); ++x)
                {
                    const Color& p = frame.at(x, y);
                    count += (p.r > 200 && p.g > 200 && p.b > 200) ? 1 : 0;
                }
            return count;
        };
        const int question = int(c.y * 0.95), answers = int(c.y * 1.05);
        EXPECT_GT(lit(question - 12, question + 12), 30) << "the question";
        EXPECT_GT(lit(answers - 12, answers + 12), 30) << "the keys line";
        EXPECT_EQ(lit(0, c.y / 2), 0) << "nothing else is drawn";
        EXPECT_EQ(lit(c.y * 3 / 2, c.y * 2), 0);
    });
}

TEST_F(YesNoDialogTest, TheEndOfTheApplicationAnswersNo)
{
    frames([] {
        Sound::SetMasterVolume(0.6);
        System::Exit();
        EXPECT_FALSE(YesNoDialog(L"スタッフロールをスキップしますか？"));
        EXPECT_DOUBLE_EQ(Sound::GetMasterVolume(), 0.6);
    });
}
