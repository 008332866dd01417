// Text files: the engine's text reader (encoding found from the bytes: UTF-8, UTF-16 either way,
// the ANSI code page), line by line and whole.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/TextReader.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    {
        zarn::TextReader reader;
        if (reader.open(std::make_shared<zarn::ByteArray>(data, static_cast<zarn::int64>(size))))
        {
            zarn::String line;
            while (reader.readLine(line))
            {
                zarn::fuzz::Touch(line);
            }
        }
    }
    zarn::TextReader reader;
    if (reader.open(std::make_shared<zarn::ByteArray>(data, static_cast<zarn::int64>(size))))
    {
        zarn::String all;
        reader.readAll(all);
        zarn::fuzz::Touch(all);
    }
    return 0;
}
