// The save file: which stored values unlock a tip, the write that never loses the old file, and
// the tips each route of the week unlocks.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/IdList.hpp"
#include "game/SaveFile.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/Log.hpp"
#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/TestFolder.hpp"

using namespace zarn;
using namespace zarn::game;

namespace
{
    std::vector<uint8> Bytes(const char* path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8>(std::istreambuf_iterator<char>(file), {});
    }

    void Put(const char* path, const std::vector<uint8>& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    std::vector<int32> Flags(const IdList& list) { return std::vector<int32>(list.ids.begin(), list.ids.begin() + 10); }

    // A week's choices: entry d is the object of day d.
    IdList Week(std::initializer_list<int32> objects)
    {
        IdList list(40);
        int32 d = 0;
        for (int32 id : objects)
            list.ids[d++] = id;
        list.entryCount = d;
        return list;
    }
}

TEST(SaveFileTest, OnlyWholeValuesOfExactlyOneUnlock)
{
    test::TestFolder folder;
    struct Case
    {
        const char* what;
        std::vector<uint8> bytes;
        std::vector<int32> flags;
    };
    const std::vector<int32> none(10, 0);
    const Case cases[] = {
        { "no file", {}, none },
        { "ones and zeros", { 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 }, { 1, 0, 1, 0, 0, 0, 0, 0, 0, 0 } },
        { "a 2 is locked", { 2, 0, 0, 0, 1, 0, 0, 0 }, { 0, 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "1 in a higher byte is locked", { 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0 }, { 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 } },
        { "minus one is locked", { 0xFF, 0xFF, 0xFF, 0xFF }, none },
        { "a cut-off value is locked", { 1, 0, 0, 0, 1, 0 }, { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "a cut-off 1 is locked", { 1 }, none },
        { "all ten", std::vector<uint8>{ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                         1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 },
          std::vector<int32>(10, 1) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("Save");
        if (!c.bytes.empty() || std::string(c.what) != "no file")
            Put("Save/savedata.bin", c.bytes);
        IdList flags(40);
        flags.ids.assign(40, 7); // whatever was there before is overwritten
        ReadTipFlags(SaveFilePath, flags);
        EXPECT_EQ(Flags(flags), c.flags);
    }
}

TEST(SaveFileTest, WritesTheTenFlagsAndLeavesTheOldFileWhenTheWriteFails)
{
    test::TestFolder folder;
    IdList flags(40);
    flags.ids[0] = 1;
    flags.ids[9] = 1;
    ASSERT_TRUE(WriteTipFlags(SaveFilePath, flags)) << "the folder Save is made when missing";
    std::vector<uint8> expected(40, 0);
    expected[0] = 1;
    expected[36] = 1;
    EXPECT_EQ(Bytes("Save/savedata.bin"), expected);

    // The write of the new flags fails half-way (its temporary file cannot be made here): the
    // file on disk still holds the old ones, byte for byte, and nothing else is left behind.
    const std::string part = "Save/savedata.bin." + std::to_string(GetCurrentProcessId()) + ".part";
    std::filesystem::create_directory(part);
    flags.ids[4] = 1;
    EXPECT_FALSE(WriteTipFlags(SaveFilePath, flags));
    EXPECT_EQ(Bytes("Save/savedata.bin"), expected);
    std::filesystem::remove(part);
    EXPECT_TRUE(WriteTipFlags(SaveFilePath, flags));
    expected[16] = 1;
    EXPECT_EQ(Bytes("Save/savedata.bin"), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("Save"), {}), 1) << "no temporary file stays";
}

TEST(SaveFileTest, TheSaveAfterAnEndingKeepsEveryTipTheFileHasUnlocked)
{
    // Another copy of the game, or a read at start-up that failed: the file holds unlocks that
    // the flags in memory do not.
    test::TestFolder folder;
    struct Case
    {
        const char* what;
        std::vector<uint8> file; // empty: no file
        std::vector<int32> memory;
        std::vector<int32> saved;
    };
    const std::vector<uint8> tenOnes = [] {
        std::vector<uint8> bytes(40, 0);
        for (int i = 0; i < 10; ++i)
            bytes[4 * i] = 1;
        return bytes;
    }();
    const Case cases[] = {
        { "no file yet", {}, { 0, 1, 1, 0, 0, 0, 0, 0, 0, 0 }, { 0, 1, 1, 0, 0, 0, 0, 0, 0, 0 } },
        { "tips 0, 3 and 9 in the file", { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 },
          { 0, 1, 1, 0, 0, 0, 0, 0, 0, 0 }, { 1, 1, 1, 1, 0, 0, 0, 0, 0, 1 } },
        { "all ten in the file", tenOnes, { 0, 1, 1, 0, 0, 0, 0, 0, 0, 0 }, std::vector<int32>(10, 1) },
        { "a short file", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 }, { 0, 1, 1, 0, 0, 0, 0, 0, 0, 0 },
          { 0, 1, 1, 1, 0, 0, 0, 0, 0, 0 } },
        { "a 2 in the file stays locked", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0 },
          { 0, 1, 1, 0, 0, 0, 0, 0, 0, 0 }, { 0, 1, 1, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("Save");
        if (!c.file.empty())
            Put("Save/savedata.bin", c.file);
        IdList flags(40);
        for (int32 i = 0; i < 10; ++i)
            flags.ids[i] = c.memory[i];
        ASSERT_TRUE(SaveTipFlags(SaveFilePath, flags));
        EXPECT_EQ(Flags(flags), c.saved) << "the flags in memory";
        IdList read(40);
        EXPECT_EQ(ReadTipFlags(SaveFilePath, read), SaveRead::Read);
        EXPECT_EQ(Flags(read), c.saved) << "the file";
    }
}

namespace
{
    // The failure lines logged while the observer is set.
    std::vector<std::wstring> g_failures;

    void KeepFailure(void*, LogLevel level, uint32, const String& text)
    {
        if (level == LogLevel::Fail)
            g_failures.emplace_back(text.begin(), text.end());
    }
}

TEST(SaveFileTest, ASaveThatCannotBeReadIsNeverReplaced)
{
    test::TestFolder folder;
    std::vector<uint8> tenOnes(40, 0);
    for (int i = 0; i < 10; ++i)
        tenOnes[4 * i] = 1;
    Put("Save/savedata.bin", tenOnes);

    // Another program holds the file open without sharing it, as a backup tool may.
    const HANDLE held = CreateFileW(L"Save\\savedata.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    IdList flags(40);
    EXPECT_EQ(ReadTipFlags(SaveFilePath, flags), SaveRead::Unreadable);
    EXPECT_EQ(Flags(flags), std::vector<int32>(10, 0)) << "read as locked, as at start-up";

    // The ending unlocks tips 1 and 2; the held file is kept and the refusal logged.
    flags.ids[1] = 1;
    flags.ids[2] = 1;
    g_failures.clear();
    SetLogObserver(KeepFailure, nullptr);
    EXPECT_FALSE(SaveTipFlags(SaveFilePath, flags));
    SetLogObserver(nullptr, nullptr);
    CloseHandle(held);
    EXPECT_EQ(Bytes("Save/savedata.bin"), tenOnes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("Save"), {}), 1) << "no temporary file stays";
    EXPECT_TRUE(std::any_of(g_failures.begin(), g_failures.end(), [](const std::wstring& line) {
        return line.find(L"Save/savedata.bin") != std::wstring::npos;
    })) << "no failure line names the save file";

    // Released, the next save keeps all ten.
    EXPECT_TRUE(SaveTipFlags(SaveFilePath, flags));
    EXPECT_EQ(Flags(flags), std::vector<int32>(10, 1));
    EXPECT_EQ(Bytes("Save/savedata.bin"), tenOnes);
}

TEST(SaveFileTest, EachEndingUnlocksTheLowestTwoDueTips)
{
    using Objects = std::initializer_list<int32>;
    struct Case
    {
        const char* what;
        Objects week;
        std::vector<int32> before;
        std::vector<int32> firstTwo; // the tips the two passes unlock, -1 for none
    };
    const std::vector<int32> none(10, 0);
    const Case cases[] = {
        { "the true route", { 4, 9, 7, 8, 3, 1, 2 }, none, { 0, 1 } },
        { "a fifth day without the shelf", { 5, 6, 7, 4, 1 }, none, { 1, 2 } },
        { "a sixth day without the radio", { 5, 6, 7, 4, 3, 9 }, none, { 1, 2 } },
        { "the true route again", { 4, 9, 7, 8, 3, 1, 2 }, { 1, 1, 0, 0, 0, 0, 0, 0, 0, 0 }, { 3, 5 } },
        { "every tip due already open", { 5, 6, 7, 4, 1 }, { 0, 1, 1, 1, 1, 1, 0, 0, 1, 0 }, { -1, -1 } },
        { "then the CD case and the shelf", { 4, 9, 7, 8, 3, 1, 2 },
          { 1, 1, 0, 1, 0, 1, 0, 0, 0, 0 }, { 6, 7 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IdList flags(40);
        for (int32 i = 0; i < 10; ++i)
            flags.ids[i] = c.before[i];
        const IdList week = Week(c.week);
        std::vector<int32> unlocked;
        for (int pass = 0; pass < 2; ++pass)
        {
            const int32 tip = NextDueTip(flags, week);
            unlocked.push_back(tip);
            if (tip >= 0)
                flags.ids[tip] = 1;
        }
        EXPECT_EQ(unlocked, c.firstTwo);
    }
}

TEST(SaveFileTest, TipSettingsNeedPositiveValues)
{
    struct Case
    {
        const char* what;
        const char* text; // nullptr: no settings file
        bool loads;
        int32 characters;
        int32 size;
    };
    const Case cases[] = {
        { "the shipped file", "chars\n25\nsize\n13\ntag:fin\n", true, 25, 13 },
        { "no file", nullptr, false, 0, 0 },
        { "a wrap of 0", "chars\n0\nsize\n13\ntag:fin\n", false, 0, 13 },
        { "a negative size", "chars\n25\nsize\n-4\ntag:fin\n", false, 25, -4 },
        { "no number", "chars\nmany\nsize\n13\ntag:fin\n", false, 0, 13 },
        { "cut short", "chars\n25\ntag:fin\n", false, 25, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<test::ArchiveMember> members{ { L"assets/tips/0.txt", test::Utf8Text("tip") } };
        if (c.text)
            members.push_back({ L"assets/tips/config.txt", test::Utf8Text(c.text) });
        const FileArchive archive = test::OpenInMemory(test::BuildArchive(members));
        int32 characters = 0, size = 0;
        EXPECT_EQ(ReadTipSettings(archive, characters, size), c.loads);
        if (c.text)
        {
            EXPECT_EQ(characters, c.characters);
            EXPECT_EQ(size, c.size);
        }
    }
}

// Only a save that is not there is "missing" (and written without a merge); one the system will not
// look at is unreadable, and is never replaced.
TEST(SaveFileTest, OnlyASaveThatIsNotThereIsMissing)
{
    test::TestFolder folder;
    Put("Save/savedata.bin", std::vector<uint8>(40, 0));
    struct Case
    {
        const wchar_t* path;
        SaveRead read;
    };
    const Case cases[] = {
        { L"Save/savedata.bin", SaveRead::Read },
        { L"Save/other.bin", SaveRead::Missing },
        { L"Gone/savedata.bin", SaveRead::Missing },  // a folder on the way is not there
        { L"Save/save<data.bin", SaveRead::Unreadable }, // a name the system refuses to look up
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(String(c.path).narrow()));
        IdList flags(40);
        EXPECT_EQ(ReadTipFlags(c.path, flags), c.read);
        if (c.read == SaveRead::Unreadable)
        {
            flags.ids[1] = 1;
            EXPECT_FALSE(SaveTipFlags(c.path, flags)) << "written without a merge";
        }
    }
}

// A write killed half-way leaves its "savedata.bin.<process id>.part": the next save removes it.
TEST(SaveFileTest, TheSaveRemovesThePartFilesOfAWriteThatWasCutOff)
{
    test::TestFolder folder;
    // A process that has ended: a suspended copy of this program, ended at once. Its handle stays
    // open, so that its id names no other process meanwhile.
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(module) + L"\" --gtest_list_tests";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION ended = {};
    ASSERT_TRUE(CreateProcessW(module, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                               &startup, &ended));
    TerminateProcess(ended.hProcess, 0);
    WaitForSingleObject(ended.hProcess, 10000);
    CloseHandle(ended.hThread);

    const std::string stale = "Save/savedata.bin." + std::to_string(ended.dwProcessId) + ".part";
    Put(stale.c_str(), std::vector<uint8>(12, 0));
    IdList flags(40);
    flags.ids[3] = 1;
    EXPECT_TRUE(SaveTipFlags(SaveFilePath, flags));
    CloseHandle(ended.hProcess);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("Save"), {}), 1);
    IdList read(40);
    EXPECT_EQ(ReadTipFlags(SaveFilePath, read), SaveRead::Read);
    EXPECT_EQ(read.ids[3], 1);
}

// Only the save's own part files go: "savedata.bin.<process id>.part" of a process that has ended,
// in the save's folder. The build makes "linked-save/" beside the tests' own folders: its "Save/"
// holds "elsewhere", a link to the folder "outside/", and "SaveLink" is a link to "Save/" itself.
// Files of other names, of running processes, in subfolders and behind the link all stay, whether
// the save is reached through its folder or through the link.
TEST(SaveFileTest, TheSaveRemovesOnlyItsOwnPartFilesBesideIt)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::current_path() / "linked-save";
    ASSERT_TRUE(fs::is_directory(base / "Save" / "elsewhere")) << "the build's link Save/elsewhere -> outside";
    ASSERT_TRUE(fs::is_directory(base / "SaveLink")) << "the build's link SaveLink -> Save";

    // An ended process (its handle kept, so that its id names no other process) and a running one.
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(module) + L"\" --gtest_list_tests";
    PROCESS_INFORMATION processes[2] = {};
    for (PROCESS_INFORMATION& process : processes)
    {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        ASSERT_TRUE(CreateProcessW(module, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &process));
        CloseHandle(process.hThread);
    }
    TerminateProcess(processes[0].hProcess, 0);
    WaitForSingleObject(processes[0].hProcess, 10000);
    struct Ending
    {
        PROCESS_INFORMATION* processes;
        ~Ending()
        {
            TerminateProcess(processes[1].hProcess, 0);
            WaitForSingleObject(processes[1].hProcess, 10000);
            CloseHandle(processes[0].hProcess);
            CloseHandle(processes[1].hProcess);
        }
    } ending{processes};
    const std::string dead = std::to_string(processes[0].dwProcessId);
    const std::string live = std::to_string(processes[1].dwProcessId);

    const std::string own = "Save/savedata.bin." + dead + ".part";
    const std::vector<std::string> foreign = {
        "Save/notes.2023.part",
        "Save/savedata.bin.part",
        "Save/savedata.bin." + dead + ".part.bak",
        "Save/other.bin." + dead + ".part",
        "Save/xsavedata.bin." + dead + ".part",
        "Save/savedata.bin.0" + dead + ".part",
        "Save/savedata.bin." + live + ".part",
        "Save/sub/savedata.bin." + dead + ".part",
        "Save/sub/other.77777.part",
        "outside/savedata.bin." + dead + ".part",
        "outside/report.1999.part",
        "outside/deep/holiday.2023.part",
    };
    for (const char* folder : {"Save", "SaveLink"})
    {
        SCOPED_TRACE(folder);
        // A clean start: the files of earlier runs go (never the link).
        for (const char* dir : {"Save", "outside"})
        {
            for (const fs::directory_entry& entry : fs::directory_iterator(base / dir))
            {
                if (entry.is_regular_file())
                    fs::remove(entry.path());
            }
        }
        fs::remove_all(base / "Save" / "sub");
        fs::remove_all(base / "outside" / "deep");
        Put((base / own).string().c_str(), std::vector<uint8>(12, 0));
        for (const std::string& name : foreign)
            Put((base / name).string().c_str(), std::vector<uint8>(5, 7));

        IdList flags(40);
        flags.ids[2] = 1;
        EXPECT_TRUE(SaveTipFlags((base / folder / "savedata.bin").wstring(), flags));
        EXPECT_FALSE(fs::exists(base / own)) << "the ended write's part file stays";
        for (const std::string& name : foreign)
            EXPECT_TRUE(fs::exists(base / name)) << name << " was deleted";
        IdList read(40);
        EXPECT_EQ(ReadTipFlags((base / "Save" / "savedata.bin").wstring(), read), SaveRead::Read);
        EXPECT_EQ(read.ids[2], 1);
    }
}
