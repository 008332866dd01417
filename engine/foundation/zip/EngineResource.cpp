/*
 * Turns numbered resources and ZIP members into files in a cache folder, or into bytes in memory.
 * A lookup by number first checks the constant table, then opens the resource through a path built
 * from that number, and the ZIP reader takes over where the entry is packed. The file-based routes
 * share one cache folder, worked out on first use, and skip extraction when a member's file
 * already has the expected size. Failures come back as an empty string, an empty array or false,
 * so callers test the result.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "engine/foundation/zip/EngineResource.hpp"

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/FileReplacing.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/zip/ZIPReader.hpp"

namespace zarn
{
    namespace
    {
        // The engine's build number, which names its cache folder.
        constexpr uint32 EngineBuildNumber = 20160812;

        std::array<EngineResourceEntry, EngineResourceCount> MakeTable()
        {
            // Slots not assigned here keep an empty fileName, which the lookups below treat as no
            // entry. The index is the offset from EngineResourceBase: slot 40 describes resource
            // 64040.
            std::array<EngineResourceEntry, EngineResourceCount> table{};
            table[40] = {true, L"facePhoto.xml"};
            table[41] = {true, L"faceAnime.xml"};
            return table;
        }

        const std::array<EngineResourceEntry, EngineResourceCount> Table = MakeTable();

        String ResourcePath(uint32 number)
        {
            return L"/" + std::to_wstring(number);
        }

        String LocalAppDataLow()
        {
            // The shell allocates this string and the caller must release it with CoTaskMemFree,
            // which accepts null, so the release runs on success and failure alike.
            PWSTR folder = nullptr;
            String result;
            if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppDataLow, 0, nullptr, &folder)) && folder)
            {
                result = folder;
            }
            ::CoTaskMemFree(folder);
            return result;
        }
    }

    const std::array<EngineResourceEntry, EngineResourceCount>& EngineResourceTable()
    {
        return Table;
    }

    const String& GetEngineCachePath()
    {
        // A function-local static is initialised once even when threads race here, so the stale
        // part files are removed before any caller gets the path.
        static const String path = [] {
            const String base = LocalAppDataLow();
            const String folder =
                base.empty() ? String(L"_TEMP/") : base + L"/Zarnet/" + std::to_wstring(EngineBuildNumber) + L"/x86/";
            // Once per start: what dead runs were extracting is of no use to anyone.
            RemoveStalePartFiles(folder);
            return folder;
        }();
        return path;
    }

    String GetEngineResourcePath(uint32 n)
    {
        // The range test must come first, since it guards the index into Table.
        if (n >= EngineResourceCount || Table[n].fileName.empty())
        {
            return String();
        }
        const EngineResourceEntry& entry = Table[n];
        const String path = GetEngineCachePath() + entry.fileName;
        if (entry.zipped)
        {
            // The archive's member is named like the entry; its size tells a complete file.
            ZIPReader archive(ResourcePath(EngineResourceBase + n));
            if (archive.isOpened())
            {
                for (uint32 i = 0; i < archive.size(); ++i)
                {
                    if (archive.names()[i] == entry.fileName)
                    {
                        const bool complete = FileSystem::IsFile(path) &&
                                              static_cast<uint64>(FileSystem::FileSize(path)) == archive.uncompressedSize(i);
                        // The condition groups as (complete || extract) ? path : empty, so a
                        // complete file is returned without inflating anything.
                        return complete || archive.extract(i, GetEngineCachePath()) ? path : String();
                    }
                }
            }
        }
        // Unzipped entries come straight here, as do zipped ones whose archive did not open or
        // lacks the member. With no member size to compare, presence alone decides.
        if (FileSystem::IsFile(path))
        {
            return path;
        }
        // Extraction of a zipped resource unpacks whatever members it holds, so the second test
        // confirms that this entry's file is among them.
        return ExtractEngineResource(n, entry.zipped) && FileSystem::IsFile(path) ? path : String();
    }

    ByteArray ReadEngineResource(uint32 n)
    {
        if (n >= EngineResourceCount || Table[n].fileName.empty())
        {
            return ByteArray();
        }
        const EngineResourceEntry& entry = Table[n];
        if (!entry.zipped)
        {
            BinaryReader reader(ResourcePath(EngineResourceBase + n));
            return reader.isOpened() ? reader.readAll() : ByteArray();
        }
        const ZIPReader archive(ResourcePath(EngineResourceBase + n));
        for (uint32 i = 0; archive.isOpened() && i < archive.size(); ++i)
        {
            if (archive.names()[i] == entry.fileName)
            {
                return archive.extractToMemory(i);
            }
        }
        return ByteArray();
    }

    bool ExtractEngineResource(uint32 n, bool zipped)
    {
        if (n >= EngineResourceCount)
        {
            return false;
        }
        auto reader = std::make_shared<BinaryReader>(ResourcePath(EngineResourceBase + n));
        if (!reader->isOpened())
        {
            return false;
        }
        if (zipped)
        {
            ZIPReader archive;
            // The result is false if any member fails, though the others may already have been
            // written.
            return archive.open(reader) && archive.extractAll(GetEngineCachePath());
        }
        const String& name = Table[n].fileName;
        if (name.empty() || !IsSafeZIPMemberName(name))
        {
            return false;
        }
        const ByteArray bytes = reader->readAll();
        return bytes.isOpened() && WriteFileReplacing(GetEngineCachePath() + name, bytes.data(), bytes.size());
    }

    String CacheZIPMember(const String& archivePath, uint32 index, const String& folder, bool* extracted)
    {
        if (extracted)
        {
            *extracted = false;
        }
        auto reader = std::make_shared<BinaryReader>(archivePath);
        return reader->isOpened() ? CacheZIPMember(reader, index, folder, extracted) : String();
    }

    String CacheZIPMember(const std::shared_ptr<IReader>& archiveReader, uint32 index, const String& folder, bool* extracted)
    {
        if (extracted)
        {
            *extracted = false;
        }
        // Only the central directory is read here; the member is inflated only when its file
        // is missing or of another size.
        ZIPReader archive;
        if (!archive.openInPlace(archiveReader) || index >= archive.size())
        {
            return String();
        }
        const String& name = archive.names()[index];
        // Checked before the name is joined to the folder, so a name such as "../a" is never even
        // looked up on disk.
        if (!IsSafeZIPMemberName(name))
        {
            return String();
        }
        String base = folder;
        // An empty folder stays empty, giving a relative path. Otherwise "fonts" and "a.ttf"
        // become "fonts/a.ttf", the same target that extract builds from base.
        if (!base.empty() && base.back() != L'/' && base.back() != L'\\')
        {
            base.push_back(L'/');
        }
        const String path = base + name;
        if (FileSystem::IsFile(path) && static_cast<uint64>(FileSystem::FileSize(path)) == archive.uncompressedSize(index))
        {
            return path;
        }
        if (!archive.extract(index, base))
        {
            return String();
        }
        if (extracted)
        {
            *extracted = true;
        }
        return path;
    }
}
