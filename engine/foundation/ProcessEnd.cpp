/*
 * Ends the process after giving threads that are still finishing time to go. It takes snapshots of
 * the process's thread ids until the set has stayed the same for a quiet period or a time limit is
 * reached, then flushes the C streams and terminates. The outcome of the wait does not stop the
 * termination.
 */
#include <windows.h>
#include <tlhelp32.h>

#include "engine/foundation/ProcessEnd.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zarn
{
    namespace
    {
        // The ids of the process's threads, sorted; false when the snapshot cannot be taken.
        bool ThreadIds(std::vector<DWORD>& ids)
        {
            ids.clear();
            HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
            if (snapshot == INVALID_HANDLE_VALUE)
                return false;
            const DWORD process = GetCurrentProcessId();
            THREADENTRY32 entry = {};
            // Thread32First fails unless the structure's size is filled in first.
            entry.dwSize = sizeof(entry);
            // The snapshot covers the threads of the whole system, hence the filter by owner.
            for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
                if (entry.th32OwnerProcessID == process)
                    ids.push_back(entry.th32ThreadID);
            CloseHandle(snapshot);
            // Sorted so that two lists compare equal whatever order the threads were listed in.
            std::sort(ids.begin(), ids.end());
            return true;
        }
    }

    bool WaitForEndingThreads(unsigned quietMilliseconds, unsigned limitMilliseconds)
    {
        std::vector<DWORD> last;
        std::vector<DWORD> now;
        if (!ThreadIds(last))
            return false;
        const ULONGLONG started = GetTickCount64();
        ULONGLONG changed = started;
        for (;;)
        {
            const ULONGLONG time = GetTickCount64();
            // With a quiet time of 100 and a limit of 1000, a last change seen at 40 ms returns
            // true at about 140 ms. Quiet is tested first, so it wins when both times are up.
            if (time - changed >= quietMilliseconds)
                return true;
            if (time - started >= limitMilliseconds)
                return false;
            Sleep(10);
            if (!ThreadIds(now))
                return false;
            if (now != last)
            {
                last.swap(now);
                changed = GetTickCount64();
            }
        }
    }

    void EndProcess(int exitCode)
    {
        WaitForEndingThreads();
        // TerminateProcess does not flush stdio buffers, so this comes before it, and after the
        // wait to include what ending threads wrote.
        std::fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
        // Not reached; should the call fail, the ordinary way out.
        ExitProcess(static_cast<UINT>(exitCode));
    }
}
