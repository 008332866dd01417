// The network helpers: online state, the launch throttle, URL launches and the host address.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
#include <wininet.h>

#include "engine/runtime/system/CInternet.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // IELAUNCHURLINFO: its size, creation flags and launch options.
        struct LaunchInfo
        {
            DWORD size = 12;
            DWORD creationFlags = 0;
            DWORD launchOptions = 0;
        };
        // The struct is passed to IELaunchURL as an untyped pointer, so its size must agree with
        // the 12 it reports in its first field.
        static_assert(sizeof(LaunchInfo) == 12);

        constexpr int32 LaunchIntervalMs = 1000;
    }

    CInternet::~CInternet()
    {
        if (m_ieframe)
            ::FreeLibrary(m_ieframe);
    }

    bool CInternet::isConnected()
    {
        DWORD flags = 0;
        return ::InternetGetConnectedState(&flags, 0) != FALSE;
    }

    bool CInternet::allowLaunch() { return allowLaunch(Stopwatch::Now()); }

    // Lets a launch through when none came before or the last allowed one is at least 1000 ms old.
    // After a launch at 5000, a call at 5999 is refused and one at 6000 passes. A refused call
    // leaves the watch alone, so repeated attempts don't lengthen the wait.
    bool CInternet::allowLaunch(uint32 nowMs)
    {
        if (m_launchWatch.started && m_launchWatch.elapsed(nowMs) < LaunchIntervalMs)
            return false;
        m_launchWatch.reset();
        m_launchWatch.start(nowMs);
        return true;
    }

    bool CInternet::launchIE(const String& url)
    {
        // The module is loaded once and held until the destructor, because m_launch points into
        // it. A failed load is tried again on the next call.
        if (!m_ieframe)
        {
            m_ieframe = LoadSystemLibrary(L"Ieframe.dll");
            if (m_ieframe)
                m_launch = reinterpret_cast<LaunchFunction>(
                    reinterpret_cast<void*>(::GetProcAddress(m_ieframe, "IELaunchURL")));
        }
        // Also reached when the library loaded but lacks the export; later calls then end here
        // too.
        if (!m_launch)
            return false;
        PROCESS_INFORMATION process{};
        LaunchInfo info;
        // The result is an HRESULT, where negative values mean failure.
        if (m_launch(url.c_str(), &process, &info) < 0)
            return false;
        // The handles in process belong to this caller. The wait gives the new process up to two
        // seconds to become ready for input.
        if (process.hProcess)
        {
            ::WaitForInputIdle(process.hProcess, 2000);
            ::CloseHandle(process.hProcess);
        }
        if (process.hThread)
            ::CloseHandle(process.hThread);
        return true;
    }

    // The lookup runs once: success and failure are both remembered, and later calls return the
    // stored result without asking Winsock again.
    const Optional<uint32>& CNetwork::hostAddress()
    {
        if (m_resolved || m_failed)
            return m_hostAddress;
        WSADATA data{};
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        {
            m_failed = true;
            return m_hostAddress;
        }
        char name[255] = {};
        if (::gethostname(name, sizeof(name)) == 0)
        {
            if (const hostent* host = ::gethostbyname(name))
            {
                // A host entry without a usable address still counts as resolved, and the optional
                // stays empty.
                if (host->h_addr_list && host->h_addr_list[0] && host->h_length >= 4)
                {
                    uint32 address = 0;
                    memcpy(&address, host->h_addr_list[0], sizeof(address));
                    m_hostAddress = address;
                }
                ::WSACleanup();
                m_resolved = true;
                return m_hostAddress;
            }
        }
        m_failed = true;
        ::WSACleanup();
        return m_hostAddress;
    }

    namespace Internet
    {
        bool IsLaunchableURL(const String& url)
        {
            if (!url.startsWith(L"http://") && !url.startsWith(L"https://"))
                return false;
            // The shell splits its command line at quotes and blanks: either would let the URL
            // pass further arguments to the browser.
            for (const wchar_t c : url)
            {
                if (c < 0x21 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == L'"' || c == 0x00A0 ||
                    c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
                    c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF)
                    return false;
            }
            return true;
        }

        bool OpenURL(const String& url)
        {
            if (!IsLaunchableURL(url))
                return false;
            // Asked after the URL check, so a rejected URL doesn't use up the launch interval.
            if (!g_engine || !g_engine->internet || !g_engine->internet->allowLaunch())
                return false;
            const HINSTANCE result =
                ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            // ShellExecuteW reports success as a value above 32, not as a real instance handle.
            return reinterpret_cast<INT_PTR>(result) > 32;
        }
    }
}
