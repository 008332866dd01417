// The program's Windows entry point.
#include <windows.h>

namespace zarn
{
    void Main();
}

// Hybrid-graphics drivers read these exports and then run the program on the high-performance GPU.
extern "C"
{
    __declspec(dllexport) DWORD NvOptimusEnablement = 1;
    __declspec(dllexport) DWORD AmdPowerXpressRequestHighPerformance = 1;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    zarn::Main();
    return 0;
}
