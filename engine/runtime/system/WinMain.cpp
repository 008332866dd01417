// The Windows entry point of the game's executable.
#include <windows.h>

#include "engine/foundation/ProcessEnd.hpp"
#include "engine/runtime/system/EntryPoint.hpp"

// Hybrid-graphics drivers read these exports and then run the program on the high-performance GPU.
extern "C"
{
    __declspec(dllexport) DWORD NvOptimusEnablement = 1;
    __declspec(dllexport) DWORD AmdPowerXpressRequestHighPerformance = 1;
}

// The arguments are not used: the command line is taken from the process. The engine has shut
// down and closed its files when RunEngine returns; the process then ends at once.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    zarn::EndProcess(zarn::RunEngine());
}
