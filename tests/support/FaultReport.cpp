// A test program that dies of an exception nobody handles says where, on standard error: the
// exception, the faulting instruction and its callers as module + offset, and the thread. Under
// Wine, with its debugger switched off, such a process otherwise ends with the low byte of the
// code as its exit status (5 for an access violation) and not a word, and a test that failed so
// once under load leaves nothing to go on. Linked into every test program; installs itself
// before main.
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace
{
    LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;
    LONG g_reported = 0;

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
        Line& place(std::uint64_t address)
        {
            HMODULE module = nullptr;
            char path[MAX_PATH];
            if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(address)), &module)
                && GetModuleFileNameA(module, path, MAX_PATH) > 0)
            {
                const char* name = path;
                for (const char* p = path; *p; ++p)
                    if (*p == '\\' || *p == '/')
                        name = p + 1;
                return text(name).text("+").hex(address - reinterpret_cast<std::uintptr_t>(module));
            }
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

    void ReportCallers(const CONTEXT& faulting)
    {
#if defined(_M_X64) || defined(__x86_64__)
        CONTEXT context = faulting;
        for (int depth = 1; depth <= 32; ++depth)
        {
            DWORD64 imageBase = 0;
            PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
            if (function)
            {
                void* handlerData = nullptr;
                DWORD64 establisher = 0;
                RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                                 &establisher, nullptr);
            }
            else
            {
                // A leaf function: its return address is on top of the stack.
                MEMORY_BASIC_INFORMATION stack{};
                if (!VirtualQuery(reinterpret_cast<void*>(context.Rsp), &stack, sizeof(stack)) || stack.State != MEM_COMMIT)
                    return;
                context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
                context.Rsp += 8;
            }
            if (context.Rip == 0)
                return;
            Line().text("  called from ").place(context.Rip).write();
        }
#else
        (void)faulting;
#endif
    }

    LONG WINAPI ReportUnhandledException(EXCEPTION_POINTERS* info)
    {
        if (InterlockedExchange(&g_reported, 1) == 0)
        {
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
        }
        return g_previous ? g_previous(info) : EXCEPTION_CONTINUE_SEARCH;
    }

    const bool g_installed = [] {
        g_previous = SetUnhandledExceptionFilter(ReportUnhandledException);
        return true;
    }();
}
