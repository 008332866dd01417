// A test program that dies of an exception nobody handles says where, on standard error: the
// exception, the faulting instruction and its callers as module + offset, and the thread. Under
// Wine, with its debugger switched off, such a process otherwise ends with the low byte of the
// code as its exit status (5 for an access violation) and one line of Wine's, and a test that
// failed so once under load leaves little to go on.
// With ZARNET_HANG_REPORT_SECONDS set, a program still running that many seconds after its start
// says where each of its threads is, the same way, so that a test killed at its time limit shows
// what it waited for; a test may ask for the same report itself (ReportThreads).
// Linked into every test program; installs itself before main.
#include "tests/support/FaultReport.hpp"

#include <windows.h>
#include <tlhelp32.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
    LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;
    LONG g_faultReported = 0;
    CRITICAL_SECTION g_reporting; // one report at a time: they share the module list below

    // The modules of the process, read without the loader's lock (a thread that hangs may hold it).
    struct Module
    {
        std::uintptr_t base;
        std::uintptr_t size;
        char name[64];
    };

    struct Modules
    {
        Module entries[512];
        int count = 0;

        void read()
        {
            count = 0;
            HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
            if (snapshot == INVALID_HANDLE_VALUE)
                return;
            MODULEENTRY32 entry{};
            entry.dwSize = sizeof(entry);
            for (BOOL more = Module32First(snapshot, &entry); more && count < 512; more = Module32Next(snapshot, &entry))
            {
                Module& module = entries[count++];
                module.base = reinterpret_cast<std::uintptr_t>(entry.modBaseAddr);
                module.size = entry.modBaseSize;
                std::size_t i = 0;
                for (; entry.szModule[i] && i < sizeof(module.name) - 1; ++i)
                    module.name[i] = entry.szModule[i];
                module.name[i] = 0;
            }
            CloseHandle(snapshot);
        }

        const Module* find(std::uintptr_t address) const
        {
            for (int i = 0; i < count; ++i)
                if (address - entries[i].base < entries[i].size)
                    return &entries[i];
            return nullptr;
        }
    };

    Modules g_modules; // read by the thread reporting, under g_reporting

    // A line built without the C runtime or the heap: either may be what broke.
    class Line
    {
    public:
        Line& text(const char* s)
        {
            while (*s && m_size < sizeof(m_buffer) - 1)
                m_buffer[m_size++] = *s++;
            return *this;
        }

        Line& hex(std::uint64_t value)
        {
            char digits[17];
            int count = 0;
            do
            {
                digits[count++] = "0123456789abcdef"[value & 0xF];
                value >>= 4;
            } while (value && count < 16);
            text("0x");
            while (count > 0 && m_size < sizeof(m_buffer) - 1)
                m_buffer[m_size++] = digits[--count];
            return *this;
        }

        Line& decimal(std::uint64_t value)
        {
            char digits[21];
            int count = 0;
            do
            {
                digits[count++] = char('0' + value % 10);
                value /= 10;
            } while (value);
            while (count > 0 && m_size < sizeof(m_buffer) - 1)
                m_buffer[m_size++] = digits[--count];
            return *this;
        }

        // The module holding address and the offset into it, or the bare address.
        Line& place(std::uintptr_t address)
        {
            if (const Module* module = g_modules.find(address))
                return text(module->name).text("+").hex(address - module->base);
            return hex(address).text(" (in no module)");
        }

        void write()
        {
            text("\n");
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), m_buffer, static_cast<DWORD>(m_size), &written, nullptr);
            m_size = 0;
        }

    private:
        char m_buffer[512];
        std::size_t m_size = 0;
    };

#if defined(_M_X64) || defined(__x86_64__)
    // The unwind entry of the function holding address, from the module's own table.
    PRUNTIME_FUNCTION FindFunction(const Module& module, std::uintptr_t address)
    {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module.base);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE)
            return nullptr;
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(module.base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
        auto* table = reinterpret_cast<RUNTIME_FUNCTION*>(module.base + directory.VirtualAddress);
        std::size_t low = 0, high = directory.Size / sizeof(RUNTIME_FUNCTION);
        const DWORD rva = static_cast<DWORD>(address - module.base);
        while (low < high)
        {
            const std::size_t middle = (low + high) / 2;
            if (rva < table[middle].BeginAddress)
                high = middle;
            else if (rva >= table[middle].EndAddress)
                low = middle + 1;
            else
                return &table[middle];
        }
        return nullptr;
    }

    // Committed and readable, and not a stack's guard page (touching it would take it from the thread
    // whose stack grows into it).
    bool Readable(DWORD64 address)
    {
        MEMORY_BASIC_INFORMATION region{};
        return VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof(region)) && region.State == MEM_COMMIT
               && (region.Protect & (PAGE_READWRITE | PAGE_READONLY | PAGE_EXECUTE_READWRITE | PAGE_WRITECOPY))
               && !(region.Protect & PAGE_GUARD);
    }

    void ReportCallers(const CONTEXT& start)
    {
        CONTEXT context = start;
        for (int depth = 1; depth <= 32; ++depth)
        {
            // A call through a pointer to freed or foreign memory faults outside every module: its
            // caller's return address is still on top of the stack.
            const Module* module = g_modules.find(context.Rip);
            if ((!module && depth > 1) || !Readable(context.Rsp))
                return;
            if (PRUNTIME_FUNCTION function = module ? FindFunction(*module, context.Rip) : nullptr)
            {
                void* handlerData = nullptr;
                DWORD64 establisher = 0;
                RtlVirtualUnwind(UNW_FLAG_NHANDLER, module->base, context.Rip, function, &context, &handlerData,
                                 &establisher, nullptr);
            }
            else
            {
                // A leaf function: its return address is on top of the stack.
                context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
                context.Rsp += 8;
            }
            if (context.Rip == 0)
                return;
            Line().text("  called from ").place(context.Rip).write();
        }
    }

    std::uintptr_t InstructionOf(const CONTEXT& context) { return context.Rip; }
#else
    void ReportCallers(const CONTEXT&) {}
    std::uintptr_t InstructionOf(const CONTEXT& context) { return context.Eip; }
#endif

    LONG WINAPI ReportUnhandledException(EXCEPTION_POINTERS* info)
    {
        if (InterlockedExchange(&g_faultReported, 1) == 0)
        {
            EnterCriticalSection(&g_reporting);
            g_modules.read();
            const EXCEPTION_RECORD& record = *info->ExceptionRecord;
            Line line;
            line.text("unhandled exception ").hex(record.ExceptionCode).text(" at ")
                .place(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress))
                .text(" on thread ").decimal(GetCurrentThreadId());
            if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
            {
                const ULONG_PTR kind = record.ExceptionInformation[0];
                line.text(kind == 0 ? ", reading " : kind == 8 ? ", executing " : ", writing ")
                    .hex(record.ExceptionInformation[1]);
            }
            line.write();
            ReportCallers(*info->ContextRecord);
            LeaveCriticalSection(&g_reporting);
        }
        return g_previous ? g_previous(info) : EXCEPTION_CONTINUE_SEARCH;
    }

    // Each other thread is stopped only while its registers are read, so that no lock it holds
    // is waited for while it is stopped; its stack is followed afterwards.
    void ReportThreadsLocked()
    {
        g_modules.read();
        static DWORD ids[256];
        int count = 0;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return;
        THREADENTRY32 entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Thread32First(snapshot, &entry); more && count < 256; more = Thread32Next(snapshot, &entry))
            if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId())
                ids[count++] = entry.th32ThreadID;
        CloseHandle(snapshot);
        for (int i = 0; i < count; ++i)
        {
            HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, ids[i]);
            if (!thread)
                continue;
            static CONTEXT context;
            context = CONTEXT{};
            context.ContextFlags = CONTEXT_FULL;
            bool read = false;
            if (SuspendThread(thread) != static_cast<DWORD>(-1))
            {
                read = GetThreadContext(thread, &context) != 0;
                ResumeThread(thread);
            }
            CloseHandle(thread);
            if (!read)
                continue;
            Line().text("thread ").decimal(ids[i]).text(" at ").place(InstructionOf(context)).write();
            ReportCallers(context);
        }
    }

    DWORD WINAPI WatchForAHang(void* parameter)
    {
        const DWORD seconds = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
        Sleep(seconds * 1000);
        EnterCriticalSection(&g_reporting);
        Line().text("still running after ").decimal(seconds).text(" s; where its threads are:").write();
        ReportThreadsLocked();
        LeaveCriticalSection(&g_reporting);
        return 0;
    }

    const bool g_installed = [] {
        InitializeCriticalSection(&g_reporting);
        g_previous = SetUnhandledExceptionFilter(ReportUnhandledException);
        if (const char* text = std::getenv("ZARNET_HANG_REPORT_SECONDS"))
        {
            const long seconds = std::strtol(text, nullptr, 10);
            if (seconds > 0)
                if (HANDLE watch = CreateThread(nullptr, 64 * 1024, WatchForAHang,
                                                reinterpret_cast<void*>(static_cast<std::uintptr_t>(seconds)),
                                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr))
                    CloseHandle(watch);
        }
        return true;
    }();
}

namespace zarn::test
{
    void ReportThreads(const char* why)
    {
        EnterCriticalSection(&g_reporting);
        Line().text(why).text("; where the other threads are:").write();
        ReportThreadsLocked();
        LeaveCriticalSection(&g_reporting);
    }
}
