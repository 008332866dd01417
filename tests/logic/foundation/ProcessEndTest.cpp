/*
 * Checks a wait that returns true once the process's threads have stopped ending, and false when
 * that does not happen within a limit. One test closes a private thread pool and compares thread
 * counts before and after; the other uses a single short-lived thread, then a thread that keeps
 * starting new ones.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>

#include "engine/foundation/ProcessEnd.hpp"

using namespace zarn;

namespace
{
    int ThreadCount()
    {
        // The thread snapshot covers the whole system whatever process id is passed, hence the
        // owner check in the loop.
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return -1;
        int count = 0;
        THREADENTRY32 entry = {};
        // Thread32First fails unless the size is filled in first.
        entry.dwSize = sizeof(entry);
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                ++count;
        CloseHandle(snapshot);
        return count;
    }

    void CALLBACK CountRun(PTP_CALLBACK_INSTANCE, void* context, PTP_WORK)
    {
        static_cast<std::atomic<int>*>(context)->fetch_add(1);
        // Keeps a worker busy for a while, so the submitted items overlap.
        Sleep(20);
    }

    // What Media Foundation's shutdown does: a pool with workers of its own is closed, and its
    // workers end after CloseThreadpool has returned.
    TEST(ProcessEnd, TheWorkersOfAClosedPoolAreGoneWhenTheWaitReturns)
    {
        const int before = ThreadCount();
        ASSERT_GT(before, 0);
        PTP_POOL pool = CreateThreadpool(nullptr);
        ASSERT_NE(pool, nullptr);
        SetThreadpoolThreadMaximum(pool, 4);
        // The minimum makes the pool keep four threads, so they still exist when counted after the
        // work is done.
        ASSERT_TRUE(SetThreadpoolThreadMinimum(pool, 4));
        TP_CALLBACK_ENVIRON environment;
        InitializeThreadpoolEnvironment(&environment);
        // Without this the work would run on the process's default pool, and closing the private
        // one would prove nothing.
        SetThreadpoolCallbackPool(&environment, pool);
        std::atomic<int> runs{ 0 };
        PTP_WORK work = CreateThreadpoolWork(CountRun, &runs, &environment);
        ASSERT_NE(work, nullptr);
        for (int i = 0; i < 8; ++i)
            SubmitThreadpoolWork(work);
        // FALSE lets pending callbacks run instead of cancelling them, so all eight are counted.
        WaitForThreadpoolWorkCallbacks(work, FALSE);
        EXPECT_EQ(runs.load(), 8);
        EXPECT_GT(ThreadCount(), before) << "the pool's workers run";
        CloseThreadpoolWork(work);
        DestroyThreadpoolEnvironment(&environment);
        CloseThreadpool(pool);

        EXPECT_TRUE(WaitForEndingThreads(200, 3000));
        EXPECT_EQ(ThreadCount(), before) << "a worker of the closed pool is still there";
    }

    DWORD WINAPI EndSoon(void*)
    {
        Sleep(30);
        return 0;
    }

    DWORD WINAPI KeepStartingThreads(void* stop)
    {
        while (!static_cast<std::atomic<bool>*>(stop)->load())
        {
            if (HANDLE thread = CreateThread(nullptr, 0, EndSoon, nullptr, 0, nullptr))
                CloseHandle(thread);
            Sleep(20);
        }
        return 0;
    }

    // A thread ending within the quiet time is waited for; threads that never stop coming and
    // going end the wait at its limit.
    TEST(ProcessEnd, WaitsForAThreadEndingAndStopsAtTheLimit)
    {
        HANDLE ending = CreateThread(nullptr, 0, EndSoon, nullptr, 0, nullptr);
        ASSERT_NE(ending, nullptr);
        EXPECT_TRUE(WaitForEndingThreads(200, 3000));
        // A zero timeout only polls, so this succeeds only if the thread had already ended.
        EXPECT_EQ(WaitForSingleObject(ending, 0), WAIT_OBJECT_0) << "returned while a thread was ending";
        CloseHandle(ending);

        std::atomic<bool> stop{ false };
        HANDLE churn = CreateThread(nullptr, 0, KeepStartingThreads, &stop, 0, nullptr);
        ASSERT_NE(churn, nullptr);
        const ULONGLONG started = GetTickCount64();
        // A thread starts about every 20 ms and lives about 30 ms, so 200 ms without change never
        // comes and the 500 ms limit decides.
        EXPECT_FALSE(WaitForEndingThreads(200, 500));
        const ULONGLONG took = GetTickCount64() - started;
        EXPECT_GE(took, 500u);
        EXPECT_LT(took, 5000u);
        stop = true;
        // The thread reads the local stop flag, so it must be finished before this function
        // returns.
        WaitForSingleObject(churn, INFINITE);
        CloseHandle(churn);
    }
}
