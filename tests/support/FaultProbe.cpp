// Writes through a bad pointer on a thread of its own, for the test of the fault report.
#include <windows.h>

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
}

int main()
{
    HANDLE thread = CreateThread(nullptr, 0, Fault, reinterpret_cast<void*>(0x10), 0, nullptr);
    WaitForSingleObject(thread, 30000);
    return 0;
}
