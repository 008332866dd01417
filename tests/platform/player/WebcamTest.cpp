// The camera consent prompt on the engine's frame, answered with clicks typed through the X
// server: the marker file answers without a window, one window for two requests, deny and ask
// again, allow writes the marker that a later run finds. The temporary folder is the test's own.
#include "tests/platform/runtime/XInputTest.hpp"

#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/webcam/CWebcam.hpp"
#include "engine/foundation/BinaryWriter.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/gui/GUIWidgets.hpp"
#include "engine/graphics/gui/IWidget.hpp"
#include "engine/graphics/gui/IZarnetGUI.hpp"

using namespace zarn;
using namespace zarn::test;
namespace fs = std::filesystem;

namespace
{
    // TMP (which GetTempPath reads first) names the folder while this lives.
    class TempDirectoryOverride
    {
    public:
        explicit TempDirectoryOverride(const String& folder)
        {
            // GetEnvironmentVariableW returns 0 when TMP is not set, so m_hadOld tells an absent
            // variable apart from one whose value must be put back.
            wchar_t old[MAX_PATH + 1] = {};
            m_hadOld = GetEnvironmentVariableW(L"TMP", old, MAX_PATH + 1) > 0;
            m_old = old;
            SetEnvironmentVariableW(L"TMP", folder.c_str());
        }
        // A null value deletes the variable, so a TMP that was absent before becomes absent again
        // rather than empty.
        ~TempDirectoryOverride() { SetEnvironmentVariableW(L"TMP", m_hadOld ? m_old.c_str() : nullptr); }
        // A copy would restore TMP a second time when it is destroyed, so copying is ruled out.
        TempDirectoryOverride(const TempDirectoryOverride&) = delete;
        TempDirectoryOverride& operator=(const TempDirectoryOverride&) = delete;

    private:
        std::wstring m_old;
        bool m_hadOld = false;
    };

    class WebcamTest : public XInputTest
    {
    protected:
        void SetUp() override
        {
            XInputTest::SetUp();
            // A skip or fatal failure in the base SetUp only returns from that function, so it is
            // checked here before folder() is used. TearDown still runs after this early return,
            // with temp left null.
            if (IsSkipped() || HasFatalFailure())
                return;
            fs::create_directories(folder() / L"temp");
            temp = std::make_unique<TempDirectoryOverride>(String((folder() / L"temp").wstring()));
        }

        void TearDown() override
        {
            // TMP is put back before the base cleans up. Resetting a null pointer does nothing,
            // which covers a SetUp that stopped early.
            temp.reset();
            XInputTest::TearDown();
        }

        // The cast is unchecked: the object behind GetWebcam() has to be a CWebcam.
        CWebcam& webcam() { return *static_cast<CWebcam*>(GetWebcam()); }

        static bool MarkerExists() { return fs::exists(fs::path(CWebcam::permissionFilePath().c_str())); }

        // Main thread: the centre of the open prompt's named button, in client coordinates. The
        // text fills the first row; "allow" and "deny" stand side by side on the last one.
        Point buttonCentre(const String& name)
        {
            // The prompt must be open, since the widgets found by name are dereferenced directly.
            // Padding index 3 is used as the left inset and 2 as the bottom one. With a region at
            // (100, 50) of height 120, padding 10, allow 60x20 and deny 40 wide, left is 110 and y
            // is 50 + 120 - 10 - 10 = 150, giving allow (140, 150) and deny (190, 150). Any name
            // other than "allow" yields the deny button.
            const GUI& prompt = webcam().prompt();
            IZarnetGUI& gui = *GetGUI();
            const Rect region = gui.region(prompt.id());
            const GUIStyle& style = gui.style(prompt.id());
            const Point allow = gui.getWidget(prompt.id(), L"Button", L"allow")->getSize();
            const Point deny = gui.getWidget(prompt.id(), L"Button", L"deny")->getSize();
            const int32 left = region.x + style.padding[3];
            const int32 y = region.y + region.h - style.padding[2] - allow.y / 2;
            return name == L"allow" ? Point{ left + allow.x / 2, y } : Point{ left + allow.x + deny.x / 2, y };
        }

        // Main thread: clicks the prompt's button with the X server's pointer and runs frames
        // until the component has an answer; false when none came.
        bool click(const String& name)
        {
            const Point target = buttonCentre(name);
            // Xdotool moves the pointer in screen coordinates, so the client point is converted
            // first.
            POINT screen{ target.x, target.y };
            ClientToScreen(window, &screen);
            if (Xdotool(L"mousemove " + std::to_wstring(screen.x) + L" " + std::to_wstring(screen.y)) != 0)
                return false;
            // Input arrives through the X server asynchronously, so several frames with short
            // sleeps let the move be handled before the press.
            for (int i = 0; i < 3; ++i)
            {
                Sleep(30);
                System::Update();
            }
            if (Xdotool(L"mousedown 1") != 0)
                return false;
            // The button stays down over a few frames, so press and release are not handled in the
            // same update.
            for (int i = 0; i < 3; ++i)
            {
                Sleep(30);
                System::Update();
            }
            if (Xdotool(L"mouseup 1") != 0)
                return false;
            // Waits at most 20 frames, about 600 ms, and stops as soon as the prompt is gone. The
            // result says only that it closed; callers check which answer was given.
            for (int i = 0; i < 20 && !webcam().prompt().isEmpty(); ++i)
            {
                Sleep(30);
                System::Update();
            }
            return webcam().prompt().isEmpty();
        }

        std::unique_ptr<TempDirectoryOverride> temp;
    };
}

TEST_F(WebcamTest, AMarkerAnswersWithoutAWindow)
{
    runAsMainThread([&] {
        ASSERT_TRUE(System::Update());
        // This tests that the Optional is empty, not that it holds false: no request has been made
        // yet.
        EXPECT_FALSE(webcam().getPermission());
        ASSERT_FALSE(MarkerExists());
        // Closing the writer without writing leaves an empty file, whose presence alone is the
        // answer.
        BinaryWriter(CWebcam::permissionFilePath()).close();
        webcam().requestPermission();
        const Optional<bool> answer = webcam().getPermission();
        ASSERT_TRUE(answer);
        EXPECT_TRUE(*answer);
        EXPECT_TRUE(webcam().prompt().isEmpty()) << "no prompt";
        webcam().requestPermission();
        EXPECT_TRUE(webcam().prompt().isEmpty()) << "an allowed camera is not asked again";
    });
}

TEST_F(WebcamTest, DenyAskAgainThenAllowIsRemembered)
{
    runAsMainThread([&] {
        ASSERT_TRUE(showFocused(L"Zarnet camera prompt"));
        webcam().requestPermission();
        const uint32 first = webcam().prompt().id();
        ASSERT_NE(first, 0u) << "a prompt opened";
        webcam().requestPermission();
        EXPECT_EQ(webcam().prompt().id(), first) << "one window for two requests";
        EXPECT_EQ(GetGUI()->title(first), L"カメラの使用");
        // The largest int32, so no other zIndex can rank above the prompt.
        EXPECT_EQ(GetGUI()->style(first).zIndex, 2147483647);
        EXPECT_FALSE(webcam().getPermission()) << "no answer while asking";
        // click() measures the buttons before it runs any frame, so frames are run here first.
        ASSERT_TRUE(System::Update());
        ASSERT_TRUE(System::Update());

        ASSERT_TRUE(click(L"deny"));
        Optional<bool> answer = webcam().getPermission();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer);
        EXPECT_FALSE(MarkerExists()) << "deny writes nothing";

        webcam().requestPermission();
        ASSERT_FALSE(webcam().prompt().isEmpty()) << "asked again after deny";
        answer = webcam().getPermission();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer) << "the earlier deny stays while asking";
        ASSERT_TRUE(System::Update());
        ASSERT_TRUE(System::Update());

        ASSERT_TRUE(click(L"allow"));
        answer = webcam().getPermission();
        ASSERT_TRUE(answer);
        EXPECT_TRUE(*answer);
        // Fatal on purpose, because file_size throws when the file does not exist.
        ASSERT_TRUE(MarkerExists());
        EXPECT_EQ(fs::file_size(fs::path(CWebcam::permissionFilePath().c_str())), 0u) << "an empty marker";

        // A second object in the same process plays the later run. It is asked without a frame or
        // a click in between, so its answer has to be there as soon as the request returns.
        CWebcam nextRun;
        nextRun.requestPermission();
        ASSERT_TRUE(nextRun.getPermission());
        EXPECT_TRUE(*nextRun.getPermission()) << "a later run with the same identity finds the marker";
        EXPECT_TRUE(nextRun.prompt().isEmpty());
    });
}
