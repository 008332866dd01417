// The engine's own archive of packed files (as its resources and the game's data carry them):
// the listing, then every member read whole and read again as the game reads its texts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "game/TextDocument.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    zarn::FileArchive archive(std::make_shared<zarn::ByteArray>(data, static_cast<zarn::int64>(size)));
    if (!archive.isOpened())
    {
        return 0;
    }
    for (const zarn::String& name : archive.list())
    {
        zarn::ArchivedFileReader member = archive.load(name);
        if (!member.isOpened())
        {
            continue;
        }
        if (member.size() < 0 || static_cast<std::size_t>(member.size()) > size)
        {
            zarn::fuzz::Fault("a member larger than its archive");
        }
        std::vector<zarn::uint8> bytes(static_cast<std::size_t>(member.size()));
        member.read(bytes.data(), 0, member.size());
        zarn::TextDocument text;
        if (text.load(archive, name))
        {
            for (int i = 0; i < 64; ++i)
            {
                zarn::fuzz::Touch(text.peekLine());
                zarn::fuzz::Touch(text.nextParagraph(1));
            }
        }
    }
    return 0;
}
