// The engine's configuration: "Engine/config.ini" below the current folder read at start-up, and
// its numbers read as the components read their settings.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/runtime/system/CConfig.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string folder = zarn::fuzz::HostPath("Engine");
    mkdir(folder.c_str(), 0755);
    if (chdir(zarn::fuzz::WorkFolder().c_str()) != 0)
    {
        zarn::fuzz::Fault("cannot enter the work folder");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    zarn::fuzz::WriteFile("Engine/config.ini", data, size);
    zarn::CConfig config;
    config.init();
    for (const wchar_t* name : {L"D3D11.eDriverType", L"Window.width", L"Sound.volume", L"a"})
    {
        if (const zarn::Optional<zarn::String> value = config.ini().getValue(name))
        {
            zarn::ParseSettingInteger(*value);
        }
    }
    return 0;
}
