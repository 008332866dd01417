#pragma once
// The engine started as the program starts it (the system component's whole start-up), for tests
// whose steps run on a main thread (RuntimeTest::runAsMainThread) while the test's thread serves.

#include "RuntimeFixture.hpp"

#include "engine/runtime/window/CDialog.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/window/PlatformMessageBox.hpp"
#include "engine/runtime/system/System.hpp"

namespace zarn::test
{
    class StartedEngineTest : public RuntimeTest
    {
    protected:
        void SetUp() override
        {
            RuntimeTest::SetUp();
            if (HasFatalFailure())
                return;
            beforeStart();
            SetEnvironmentVariableW(L"ZARNET_AUTO_ANSWER_DIALOGS", L"1");
            ASSERT_TRUE(GetSystem()->init());
            window = GetWindow()->getHandle();
        }

        void TearDown() override
        {
            SetMessageBoxResponder(nullptr);
            SetDialogsAnsweredAutomatically(false);
            if (GetSystem())
            {
                GetSystem()->closeWindow();
                for (int i = 0; i < 16 && Pump(); ++i) {}
            }
            RuntimeTest::TearDown();
        }

        // Runs on the new registry before the system component starts it.
        virtual void beforeStart() {}

        // Frames until the update ends the application; false when it did not within `frames`.
        static bool RunUntilExit(int frames = 400)
        {
            for (int i = 0; i < frames; ++i)
            {
                if (!System::Update())
                    return true;
                Sleep(5);
            }
            return false;
        }

        HWND window = nullptr;
    };
}
