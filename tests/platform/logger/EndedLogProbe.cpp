// Logs a few lines as a running program does, then ends itself with TerminateProcess, as a crash
// or a kill from outside ends a program: the logger never closes, and the log holds only what
// reached its file. Exit code 7; 2 when the log could not be started.
#include <windows.h>

#include <thread>

#include "engine/foundation/IZarnetLogger.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

int main()
{
    using namespace zarn;
    ZarnetEngine engine;
    if (!GetLogger()->init())
        return 2;
    Log(LogLevel::Info, L"probe line 1 <&>");
    Log(LogLevel::Warning, L"probe line 2 ログ");
    std::thread([] { Log(LogLevel::Error, L"probe line 3 from another thread"); }).join();
    Log(LogLevel::Info, L"probe line 4, the last before the end");
    TerminateProcess(GetCurrentProcess(), 7);
    return 0;
}
