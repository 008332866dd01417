// For the tests of the fault report: writes through a bad pointer on a thread of its own; with
// "call", calls code that was freed; with "hang", waits on that thread for an event nobody sets,
// and ends after 12 s.
#include <windows.h>

#include <cstring>

namespace
{
    __attribute__((noinline)) void WriteThroughABadPointer(volatile int* target)
    {
        *target = 1;
    }

    DWORD WINAPI Fault(void* target)
    {
        WriteThroughABadPointer(static_cast<volatile int*>(target));
        return 0;
    }

    volatile int g_afterTheCall = 0;

    DWORD WINAPI CallFreedCode(void*)
    {
        void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
        VirtualFree(page, 0, MEM_RELEASE);
        reinterpret_cast<void (*)()>(page)();
        return static_cast<DWORD>(g_afterTheCall++);
    }

    DWORD WINAPI WaitForever(void* event)
    {
        WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
        return 0;
    }
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "hang") == 0)
    {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        CreateThread(nullptr, 0, WaitForever, event, 0, nullptr);
        Sleep(12000);
        return 0;
    }
    const bool call = argc > 1 && std::strcmp(argv[1], "call") == 0;
    HANDLE thread = CreateThread(nullptr, 0, call ? CallFreedCode : Fault, reinterpret_cast<void*>(0x10), 0, nullptr);
    WaitForSingleObject(thread, 30000);
    return 0;
}
