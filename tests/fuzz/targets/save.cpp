// The game's save file: the tips' flags read back from the file as the game reads it at start.
#include <cstddef>
#include <cstdint>

#include "game/IdList.hpp"
#include "game/SaveFile.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const zarn::String path = zarn::fuzz::WriteFile("savedata.bin", data, size);
    zarn::IdList flags;
    zarn::game::ReadTipFlags(path, flags);
    return 0;
}
