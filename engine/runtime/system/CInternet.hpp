#pragma once
// The network helpers over WinINet, the shell, Ieframe.dll (loaded when first needed) and
// Winsock. No data is transferred.

#include "engine/runtime/system/IZarnetInternet.hpp"
#include "engine/runtime/input/Stopwatch.hpp"

struct HINSTANCE__;

namespace zarn
{
    class CInternet final : public IZarnetInternet
    {
    public:
        CInternet() = default;
        ~CInternet() override;
        CInternet(const CInternet&) = delete;
        CInternet& operator=(const CInternet&) = delete;

        bool isConnected() override;
        bool allowLaunch() override;
        bool launchIE(const String& url) override;

        // The throttle against a given clock (milliseconds of timeGetTime).
        bool allowLaunch(uint32 nowMs);

    private:
        using LaunchFunction = long(__stdcall*)(const wchar_t*, void*, void*);

        Stopwatch m_launchWatch;
        HINSTANCE__* m_ieframe = nullptr;
        LaunchFunction m_launch = nullptr;
    };

    class CNetwork final : public IZarnetNetwork
    {
    public:
        const Optional<uint32>& hostAddress() override;

    private:
        Optional<uint32> m_hostAddress;
        bool m_failed = false;
        bool m_resolved = false;
    };
}
