// The UI thread's view of the main thread: ended only when its handle says so, or, for a handle
// that cannot be asked, once Main has returned.
#include <windows.h>
#include <process.h>

#include <atomic>

#include "engine/runtime/system/EntryPoint.hpp"
#include "tests/logic/foundation/EngineFixture.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    unsigned __stdcall WaitForEvent(void* event)
    {
        WaitForSingleObject(static_cast<HANDLE>(event), 30000);
        return 0;
    }

    int UnansweredLines(const LogCapture& capture)
    {
        int count = 0;
        for (const LogCapture::Entry& entry : capture.entries)
            count += entry.text.find(L"メインスレッドの状態を取得できません。") != String::npos ? 1 : 0;
        return count;
    }
}

class MainThreadState : public EngineTest
{
};

TEST_F(MainThreadState, AHandleThatCannotBeAskedCountsAsRunningUntilMainReturned)
{
    ASSERT_TRUE(startLogger());
    LogCapture capture;
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(stop, nullptr);
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitForEvent, stop, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    // The same thread through a handle without any access right: neither its exit code nor a
    // wait on it can be had.
    HANDLE blind = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &blind, 0, FALSE, 0));

    std::atomic<bool> mainReturned{ false };
    EXPECT_TRUE(MainThreadMayRun(thread, mainReturned));
    EXPECT_EQ(UnansweredLines(capture), 0);
    EXPECT_TRUE(MainThreadMayRun(blind, mainReturned)) << "a failed wait is no end";
    EXPECT_TRUE(MainThreadMayRun(blind, mainReturned));
    EXPECT_TRUE(MainThreadMayRun(nullptr, mainReturned));
    EXPECT_EQ(UnansweredLines(capture), 1) << "logged once";

    mainReturned.store(true);
    EXPECT_FALSE(MainThreadMayRun(blind, mainReturned)) << "Main has returned";
    EXPECT_TRUE(MainThreadMayRun(thread, mainReturned)) << "a handle that answers is believed";

    SetEvent(stop);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    mainReturned.store(false);
    EXPECT_FALSE(MainThreadMayRun(thread, mainReturned)) << "the thread has ended";

    CloseHandle(blind);
    CloseHandle(thread);
    CloseHandle(stop);
}
