#pragma once
// How a program of the engine's ends once its work is done. Under Wine, a process that ends
// through ExitProcess can die on its way out after every result was written: the signal with
// which Wine ends the process's other threads reaches threads that are ending by themselves or
// still at work (a thread pool's workers, which Media Foundation's shutdown ends; the
// rendering threads of a device), and their C library teardown then runs beside the ending
// thread's own, whose exit handlers free what they free (a host "double free or corruption"
// abort, or SIGSEGV; or the server's SIGKILL when the ending takes too long). So a program waits
// for the threads that are ending and then ends at once, with every thread, and without running
// teardown code on the way out.

namespace zarn
{
    // Waits until the process's set of threads has stood unchanged for quietMilliseconds, for at
    // most limitMilliseconds. Whether it stood still in time.
    bool WaitForEndingThreads(unsigned quietMilliseconds = 30, unsigned limitMilliseconds = 3000);

    // Ends the process with the exit code once the threads that are ending have gone (at most 3
    // s) and the C runtime's output is flushed. For the end of a program's entry point, once
    // everything it made is released and every file it wrote is closed.
    [[noreturn]] void EndProcess(int exitCode);
}
