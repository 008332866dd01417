// INI files: the engine's reader of sections and keys, then every name it reports looked up.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/INIReader.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const zarn::String path = zarn::fuzz::WriteFile("settings.ini", data, size);
    zarn::INIReader ini;
    if (ini.open(path))
    {
        for (const wchar_t* name : {L"a", L"a.b", L"Window.width", L"D3D11.eDriverType", L""})
        {
            if (const zarn::Optional<zarn::String> value = ini.getValue(name))
            {
                zarn::fuzz::Touch(*value);
            }
            ini.getOpt(name);
        }
    }
    return 0;
}
