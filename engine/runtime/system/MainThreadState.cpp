// The UI thread's view of the main thread's life.
#include <windows.h>

#include "engine/runtime/system/EntryPoint.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        constexpr int32 UnansweredThreadOnceKey = 0x21010001;
    }

    bool MainThreadMayRun(void* thread, const std::atomic<bool>& mainReturned)
    {
        DWORD code = 0;
        if (GetExitCodeThread(thread, &code))
            return code == STILL_ACTIVE;
        const DWORD wait = WaitForSingleObject(thread, 0);
        if (wait != WAIT_FAILED)
            return wait == WAIT_TIMEOUT;
        // Teardown must never start under a game that may still run.
        LogOnce(LogLevel::Fail, UnansweredThreadOnceKey,
                Format(L"WaitForSingleObject(): メインスレッドの状態を取得できません。エラーコード ",
                       static_cast<uint32>(GetLastError())));
        return !mainReturned.load();
    }
}
