// Files written whole through a temporary part file, and the clean-up of the part files that
// dead processes left behind.

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileReplacing.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

namespace zarn
{
    namespace
    {
        namespace fs = std::filesystem;
        using test::Bytes;
        using test::LogCapture;
        using test::TempFolder;

        // Every file below folder, as generic relative paths, sorted.
        std::vector<std::wstring> FilesBelow(const String& folder)
        {
            // Folders are left out, so an empty folder does not show in the result. Names relative
            // to the folder and with forward slashes can be compared with literals, and sorting is
            // needed because directory iteration has no defined order.
            std::vector<std::wstring> files;
            for (const auto& entry : fs::recursive_directory_iterator(test::NativePath(folder)))
            {
                if (entry.is_regular_file())
                {
                    files.push_back(fs::relative(entry.path(), test::NativePath(folder)).generic_wstring());
                }
            }
            std::sort(files.begin(), files.end());
            return files;
        }

        // A suspended copy of this test program: a process that runs until it is terminated.
        class ChildProcess
        {
        public:
            ChildProcess()
            {
                wchar_t module[MAX_PATH] = {};
                ::GetModuleFileNameW(nullptr, module, MAX_PATH);
                // The program path is quoted because it may contain blanks. The string has to be
                // writable, since CreateProcessW may change the command line it is given.
                std::wstring commandLine = L"\"" + std::wstring(module) + L"\" --gtest_list_tests";
                STARTUPINFOW startup = {};
                startup.cb = sizeof(startup);
                // The main thread is never resumed, so the child runs none of its code and lives
                // until it is terminated. If the call fails, m_info stays zero and started()
                // returns false.
                if (::CreateProcessW(module, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                     nullptr, &startup, &m_info))
                {
                    ::CloseHandle(m_info.hThread);
                    m_info.hThread = nullptr;
                }
            }

            ~ChildProcess()
            {
                if (m_info.hProcess)
                {
                    end();
                    // Until this handle closes, the id cannot name another process.
                    ::CloseHandle(m_info.hProcess);
                }
            }

            // The object owns the process handle. A copy would terminate the same process and
            // close the handle a second time.
            ChildProcess(const ChildProcess&) = delete;
            ChildProcess& operator=(const ChildProcess&) = delete;

            bool started() const { return m_info.hProcess != nullptr; }
            DWORD id() const { return m_info.dwProcessId; }

            // Termination is only requested by the first call, so the wait makes sure that the
            // process has really ended when this returns; it gives up after ten seconds. The
            // destructor calls it again for a process the test has already ended, which does no
            // harm.
            void end()
            {
                ::TerminateProcess(m_info.hProcess, 0);
                ::WaitForSingleObject(m_info.hProcess, 10000);
            }

        private:
            PROCESS_INFORMATION m_info = {};
        };
    }

    TEST(FileReplacingTest, ReplacesTheFileWholeAndLeavesNoPartFile)
    {
        TempFolder folder;
        const String path = folder.path(L"sub/folder/data.bin");
        const Bytes first = test::ToBytes("first version, longer than the second");
        const Bytes second = test::ToBytes("second");

        // Neither sub nor sub/folder exists in the new temporary folder, so the write has to
        // create the folders on the way.
        ASSERT_TRUE(WriteFileReplacing(path, first.data(), static_cast<int64>(first.size())));
        EXPECT_EQ(test::ReadFileBytes(path), first);
        // The second text is shorter than the first. Written over the old bytes in place, it would
        // leave their tail behind.
        ASSERT_TRUE(WriteFileReplacing(path, second.data(), static_cast<int64>(second.size())));
        EXPECT_EQ(test::ReadFileBytes(path), second);
        // A null pointer is valid when the size is 0 and gives an empty file. With a size above 0
        // it is refused, as the next test checks.
        ASSERT_TRUE(WriteFileReplacing(path, nullptr, 0));
        EXPECT_EQ(test::DiskSize(path), 0);
        EXPECT_EQ(FilesBelow(folder.path()), (std::vector<std::wstring>{L"sub/folder/data.bin"}));
        // The part file is named after the target, the id of the writing process and .part, for
        // example data.bin.1234.part, so two processes writing the same file do not share one.
        EXPECT_TRUE(PartFilePath(path).endsWith(String(L"data.bin." + std::to_wstring(::GetCurrentProcessId()) + L".part")));
    }

    // A write that cannot complete keeps what was at the path and cleans up after itself.
    TEST(FileReplacingTest, AFailedWriteKeepsWhatWasThere)
    {
        TempFolder folder;
        const Bytes bytes = test::ToBytes("new bytes");

        // The target is a folder: the rename over it fails.
        const String occupied = folder.path(L"occupied");
        // The folder inside shows later that the failed rename did not remove or replace what was
        // at the path.
        fs::create_directories(test::NativePath(occupied + L"/inside"));
        {
            LogCapture log;
            EXPECT_FALSE(WriteFileReplacing(occupied, bytes.data(), static_cast<int64>(bytes.size())));
            EXPECT_FALSE(log.entries.empty());
        }
        EXPECT_TRUE(fs::is_directory(test::NativePath(occupied + L"/inside")));

        // A resource, an empty path and a name the platform refuses are not written at all.
        LogCapture log;
        EXPECT_FALSE(WriteFileReplacing(L"/30100", bytes.data(), static_cast<int64>(bytes.size())));
        EXPECT_FALSE(WriteFileReplacing(L"", bytes.data(), static_cast<int64>(bytes.size())));
        EXPECT_FALSE(WriteFileReplacing(folder.path(L"bad?name.bin"), bytes.data(), static_cast<int64>(bytes.size())));
        EXPECT_FALSE(WriteFileReplacing(folder.path(L"null.bin"), nullptr, 4));
        // Each of the four refused writes logs one message. The folders made above do not count in
        // the check below, which lists files only.
        EXPECT_EQ(log.entries.size(), 4u);
        EXPECT_TRUE(FilesBelow(folder.path()).empty());
    }

    // A part file another writer finished replaces the file; when it cannot (no part file, or a
    // folder at the path), the path keeps what it held and no part file stays.
    TEST(FileReplacingTest, AFinishedPartFileReplacesTheFile)
    {
        TempFolder folder;
        const String path = folder.path(L"song.m4a");
        test::WriteFileBytes(path, test::ToBytes("old"));
        // The test plays the other writer here: it puts the finished bytes at the name
        // PartFilePath() gives, which is where ReplaceWithPartFile() looks for them.
        test::WriteFileBytes(PartFilePath(path), test::ToBytes("encoded"));
        ASSERT_TRUE(ReplaceWithPartFile(path));
        EXPECT_EQ(test::ReadFileBytes(path), test::ToBytes("encoded"));
        EXPECT_EQ(FilesBelow(folder.path()), (std::vector<std::wstring>{L"song.m4a"}));

        LogCapture log;
        // The replacement above moved the part file to the target, so this second call finds none.
        // The file already there has to survive it.
        EXPECT_FALSE(ReplaceWithPartFile(path)) << "no part file";
        EXPECT_EQ(test::ReadFileBytes(path), test::ToBytes("encoded"));
        const String occupied = folder.path(L"occupied");
        fs::create_directories(test::NativePath(occupied + L"/inside"));
        test::WriteFileBytes(PartFilePath(occupied), test::ToBytes("encoded"));
        EXPECT_FALSE(ReplaceWithPartFile(occupied));
        EXPECT_TRUE(fs::is_directory(test::NativePath(occupied + L"/inside")));
        EXPECT_EQ(log.entries.size(), 2u);
        // The part file written for the occupied path is gone as well: a failed replacement
        // removes it instead of leaving it for a later clean-up.
        EXPECT_EQ(FilesBelow(folder.path()), (std::vector<std::wstring>{L"song.m4a"}));
    }

    TEST(FileReplacingTest, ByteArraySaveReplacesTheFileWhole)
    {
        TempFolder folder;
        const String path = folder.path(L"array.bin");
        test::WriteFileBytes(path, test::ToBytes("an older and longer file"));
        const ByteArray bytes(std::vector<uint8>{1, 2, 3});
        ASSERT_TRUE(bytes.save(path));
        EXPECT_EQ(test::ReadFileBytes(path), (Bytes{1, 2, 3}));

        // The target is the folder itself, so saving fails, and the list below shows that it
        // leaves no part file behind.
        EXPECT_FALSE(bytes.save(folder.path()));
        EXPECT_EQ(FilesBelow(folder.path()), (std::vector<std::wstring>{L"array.bin"}));
    }

    // Only part files whose process has ended go; a part file of a process still writing stays.
    TEST(FileReplacingTest, StalePartFilesOfDeadProcessesAreRemoved)
    {
        TempFolder folder;
        ChildProcess running;
        ChildProcess ended;
        ASSERT_TRUE(running.started());
        ASSERT_TRUE(ended.started());
        // The process ends, but its object lives on to the end of the test and keeps the handle
        // open. The system therefore cannot give this id to a new process, which would make the
        // dead files look live.
        ended.end();

        const std::wstring own = std::to_wstring(::GetCurrentProcessId());
        const std::wstring live = std::to_wstring(running.id());
        const std::wstring dead = std::to_wstring(ended.id());
        // Each name stays for a reason of its own: no part file at all, the id of this process,
        // the id of a running one, no id, an id that is not a number, no file name before the id,
        // an ending after .part, and a number too large for a 32-bit process id.
        const std::vector<std::wstring> kept = {
            L"facePhoto.xml",
            L"facePhoto.xml." + own + L".part",
            L"fonts/mplus-1p-thin.ttf." + live + L".part",
            L"fonts/plain.part",
            L"fonts/x.12a.part",
            L"fonts/." + dead + L".part",
            L"fonts/y." + dead + L".part.bak",
            L"fonts/z.99999999999.part",
        };
        // One file lies at the top and one two folders down, so the search has to go through all
        // subfolders.
        const std::vector<std::wstring> stale = {
            L"faceAnime.xml." + dead + L".part",
            L"fonts/deep/mplus-1p-bold.ttf." + dead + L".part",
        };
        for (const auto& list : {kept, stale})
        {
            for (const std::wstring& name : list)
            {
                fs::create_directories(test::NativePath(folder.path(name.c_str())).parent_path());
                test::WriteFileBytes(folder.path(name.c_str()), test::ToBytes("part"));
            }
        }

        // The result is the number of files removed, here the two stale ones. The folder emptied
        // by that stays, as the check of fonts/deep shows.
        EXPECT_EQ(RemoveStalePartFiles(folder.path()), 2);
        std::vector<std::wstring> expected = kept;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesBelow(folder.path()), expected);
        EXPECT_TRUE(fs::is_directory(test::NativePath(folder.path(L"fonts/deep"))));

        // Once the writer has ended, its part file is stale too.
        running.end();
        // The last character of the folder's path is cut off, so the call has to work without the
        // closing slash too. The one file removed is the part file of the process that was still
        // running before.
        EXPECT_EQ(RemoveStalePartFiles(folder.path().substr(0, folder.path().size() - 1)), 1);
        // A folder that does not exist and a resource path hold nothing to clean up; both give 0.
        EXPECT_EQ(RemoveStalePartFiles(folder.path(L"missing/")), 0);
        EXPECT_EQ(RemoveStalePartFiles(L"/30100"), 0);
    }
}
