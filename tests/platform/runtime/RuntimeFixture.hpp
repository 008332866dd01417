#pragma once
// A component registry for one test in a folder of its own (named after the test, under the
// current directory), with the logger started and every log line captured; and the program's
// thread split for tests that need it: a "main thread" runs the test's steps while the test's
// own thread serves requests and window messages, as the UI thread of the program does.

#include <windows.h>
#undef MessageBox

#include "engine/foundation/IZarnetLogger.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/system/IZarnetNotifier.hpp"
#include "engine/runtime/system/IZarnetSystem.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/support/TestFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarn::test
{
    // Every line the log functions write, in order, from any thread.
    class LogCapture
    {
    public:
        static void Observe(void* context, LogLevel, uint32, const String& text)
        {
            auto* self = static_cast<LogCapture*>(context);
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_lines.push_back(text);
        }

        int count(const String& text) const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            int n = 0;
            for (const String& line : m_lines)
                n += line == text ? 1 : 0;
            return n;
        }

        std::vector<String> lines() const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_lines;
        }

        bool containsPart(const String& part) const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const String& line : m_lines)
                if (line.find(part) != String::npos)
                    return true;
            return false;
        }

    private:
        mutable std::mutex m_mutex;
        std::vector<String> m_lines;
    };

    class RuntimeTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_testFolder = std::make_unique<TestFolder>();
            SetLogObserver(&LogCapture::Observe, &log);
            engine = std::make_unique<ZarnetEngine>();
            ASSERT_TRUE(GetLogger()->init());
        }

        void TearDown() override
        {
            engine.reset();
            SetLogObserver(nullptr, nullptr);
            m_testFolder.reset();
        }

        // Up to `limit` waiting messages of this thread; false when WM_QUIT was among them.
        static bool Pump(int limit = 100)
        {
            MSG message;
            for (int i = 0; i < limit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i)
            {
                if (message.message == WM_QUIT)
                    return false;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            return true;
        }

        // Runs `steps` on a second thread while this one serves the request channel and pumps
        // window messages; returns when the steps have ended (the test's time limit guards it).
        void runAsMainThread(const std::function<void()>& steps)
        {
            std::atomic<bool> done{ false };
            std::thread main([&] {
                steps();
                done.store(true);
            });
            uiThreadId = GetCurrentThreadId();
            while (!done.load())
            {
                ServeUIThreadRequest();
                Pump();
                Sleep(1);
            }
            main.join();
        }

        const std::filesystem::path& folder() const { return m_testFolder->path(); }

        std::unique_ptr<ZarnetEngine> engine;
        LogCapture log;
        DWORD uiThreadId = 0;

    private:
        std::unique_ptr<TestFolder> m_testFolder;
    };

    // In place of the system component: records the exit events the window procedure reports.
    class RecordingSystem final : public IZarnetSystem
    {
    public:
        bool init() override { return true; }
        void exit() override {}
        bool update(bool) override { return true; }
        void reportEvent(uint32 bits) override { m_events.fetch_or(bits); }
        void setExitEvent(uint32) override {}
        uint32 previousEvents() override { return m_events.load(); }
        void closeWindow() override {}
        int32 frameCount() override { return 0; }
        void resetFrameCount() override {}

        // The events reported since the last take.
        uint32 take() { return m_events.exchange(0); }

    private:
        std::atomic<uint32> m_events{ 0 };
    };
}
