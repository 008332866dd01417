// ZIP archives: the engine's directory reader and member inflate, from memory as an archive in
// a resource or a member is read and in place as a file is read, every member inflated (the memory held for
// one bounded by its size); then,
// for small archives, everything extracted into the work folder, where no name may land outside.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/zip/ZIPReader.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

namespace
{
    void ReadMembers(zarn::ZIPReader& archive, std::size_t archiveBytes)
    {
        if (archive.names().size() != archive.size())
        {
            zarn::fuzz::Fault("a name count other than the member count");
        }
        for (zarn::uint32 i = 0; i < archive.size(); ++i)
        {
            zarn::fuzz::StartCounting();
            const zarn::ByteArray member = archive.extractToMemory(i);
            zarn::fuzz::CheckPeak(zarn::fuzz::OtherBound, archiveBytes, member.isOpened() ? static_cast<std::size_t>(member.size()) : 0);
            if (member.isOpened() && static_cast<zarn::uint64>(member.size()) != archive.uncompressedSize(i))
            {
                zarn::fuzz::Fault("a member inflated to another size than its directory entry's");
            }
            zarn::fuzz::Touch(archive.names()[i]);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    {
        zarn::ZIPReader archive;
        if (archive.open(std::make_shared<zarn::ByteArray>(data, static_cast<zarn::int64>(size))))
        {
            ReadMembers(archive, size);
        }
    }
    zarn::ZIPReader archive;
    if (archive.openInPlace(std::make_shared<zarn::ByteArray>(data, static_cast<zarn::int64>(size))))
    {
        ReadMembers(archive, size);
        if (size <= 4096 && archive.size() <= 16)
        {
            archive.extractAll(zarn::fuzz::EnginePath("out"));
            if (zarn::fuzz::HasEntriesBeside("out"))
            {
                zarn::fuzz::Fault("a member extracted outside its target folder");
            }
            zarn::fuzz::EmptyWorkFolder();
        }
    }
    return 0;
}
