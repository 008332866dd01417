// The file monitor on drive Y: (see tests/support/ScratchDrive.hpp): refused paths, one watcher
// per volume, changes matched to monitored files, an overflow and a failed request, ids kept across
// spellings of a path, watchers made and destroyed while files change, and an INI file watched
// through its reader.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/CFileMonitor.hpp"
#include "engine/foundation/FileMonitor.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/INIReader.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/support/ScratchDrive.hpp"
#include "tests/support/TestFolder.hpp"

namespace zarn::test
{
    namespace
    {
        struct LoggedLine
        {
            LogLevel level;
            String text;
        };

        class FileMonitorTest : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                m_testFolder = std::make_unique<TestFolder>();
                SetLogObserver(&FileMonitorTest::Observe, this);
                engine = std::make_unique<ZarnetEngine>();
                ASSERT_TRUE(GetFileMonitor()->init());
            }

            void TearDown() override
            {
                engine.reset();
                SetLogObserver(nullptr, nullptr);
                m_testFolder.reset();
            }

            CFileMonitor& monitors() { return dynamic_cast<CFileMonitor&>(*GetFileMonitor()); }

            // Runs the per-frame update until done() holds; false after limitMs (five seconds).
            bool pumpUntil(const std::function<bool()>& done, DWORD limitMs = 5000)
            {
                for (DWORD started = GetTickCount(); GetTickCount() - started < limitMs;)
                {
                    GetFileMonitor()->update();
                    if (done())
                        return true;
                    Sleep(5);
                }
                return false;
            }

            // Starts the volume's watch with a monitor of the scratch folder itself, makes the
            // folder and waits until its creation is reported: from then on the folder is watched.
            void startWatch(FileMonitor& folderMonitor)
            {
                ZARNET_REQUIRE_SCRATCH_DRIVE();
                folderMonitor.monitor(String(scratch.folder().wstring()));
                ASSERT_NE(folderMonitor.id(), 0u);
                scratch.make();
                ASSERT_TRUE(pumpUntil([&] { return folderMonitor.hasChanged(); })) << "folder creation not reported";
                EXPECT_EQ(folderMonitor.retrieveAction(), FileChange::Modified);
            }

            std::vector<LoggedLine> logged;
            std::unique_ptr<ZarnetEngine> engine;
            ScratchDrive scratch;

        private:
            static void Observe(void* context, LogLevel level, uint32, const String& text)
            {
                static_cast<FileMonitorTest*>(context)->logged.push_back({ level, text });
            }

            std::unique_ptr<TestFolder> m_testFolder;
        };
    }

    TEST_F(FileMonitorTest, RefusedPathsAreLoggedAndGiveIdZero)
    {
        struct Case
        {
            const wchar_t* path;
            const wchar_t* message;
        };
        const Case cases[] = {
            { L"", L"CFileMonitor: ファイル名が空文字列です" },
            { L"/1010", L"CFileMonitor: リソースはモニタリングできません" },
            { L"Q:/no/such/volume.txt", L"CFileMonitor: 存在しないボリュームパスです" },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::PrintToString(std::wstring(c.path)));
            logged.clear();
            EXPECT_EQ(GetFileMonitor()->create(String(c.path)), 0u);
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0].level, LogLevel::Fail);
            EXPECT_EQ(logged[0].text, String(c.message));

            // Through the user side: still true, and the monitor holds id 0. (An empty path
            // names what id 0 already watches, so it asks the component nothing.)
            FileMonitor monitor;
            EXPECT_TRUE(monitor.monitor(String(c.path)));
            EXPECT_EQ(monitor.id(), 0u);
            EXPECT_FALSE(monitor.hasChanged());
            EXPECT_EQ(monitor.retrieveAction(), FileChange::None);
        }
        EXPECT_EQ(monitors().watchedVolumes(), 0u);
        EXPECT_EQ(GetFileMonitor()->path(0), String());
        EXPECT_FALSE(GetFileMonitor()->hasChanged(0));
        EXPECT_EQ(GetFileMonitor()->retrieveAction(0), FileChange::None);
        // Ids that were never handed out, and releasing them, change nothing.
        GetFileMonitor()->release(0);
        GetFileMonitor()->release(12345);
        EXPECT_FALSE(GetFileMonitor()->hasChanged(12345));
    }

    TEST_F(FileMonitorTest, OneWatcherPerVolumeLivesWhileItsFilesAreMonitored)
    {
        ZARNET_REQUIRE_SCRATCH_DRIVE();
        FileMonitor a;
        FileMonitor b;
        a.monitor(String(scratch.path(L"a.txt")));
        b.monitor(String(scratch.path(L"b.txt")));
        ASSERT_NE(a.id(), 0u);
        ASSERT_NE(b.id(), 0u);
        EXPECT_NE(a.id(), b.id());
        EXPECT_EQ(monitors().watchedVolumes(), 1u);
        a.release();
        EXPECT_EQ(a.id(), 0u);
        EXPECT_EQ(monitors().watchedVolumes(), 1u);
        b.release();
        EXPECT_EQ(monitors().watchedVolumes(), 0u);
    }

    TEST_F(FileMonitorTest, ChangesReachTheMonitoredFilesAndTheLastOneWins)
    {
        FileMonitor folder;
        startWatch(folder);
        if (HasFatalFailure())
            return;
        FileMonitor a;
        FileMonitor b;
        FileMonitor aAgain;
        a.monitor(String(scratch.path(L"a.txt")));
        b.monitor(String(scratch.path(L"b.txt")));
        aAgain.monitor(String(scratch.path(L"a.txt")));

        // A file monitored before it exists is modified when it appears; another file of the
        // volume changes nothing for it.
        scratch.write(L"other.txt", "x");
        scratch.write(L"a.txt", "1");
        ASSERT_TRUE(pumpUntil([&] { return a.hasChanged(); }));
        EXPECT_FALSE(b.hasChanged());
        // Both monitors of a.txt share one record: retrieving through one clears the other.
        EXPECT_TRUE(aAgain.hasChanged());
        EXPECT_EQ(a.retrieveAction(), FileChange::Modified);
        EXPECT_FALSE(aAgain.hasChanged());
        EXPECT_EQ(aAgain.retrieveAction(), FileChange::None);

        // Written, renamed away and so removed: the record ends at the last action.
        scratch.write(L"b.txt", "2");
        std::filesystem::rename(scratch.folder() / L"b.txt", scratch.folder() / L"c.txt");
        ASSERT_TRUE(pumpUntil([&] { return b.hasChanged() && b.retrieveAction() == FileChange::Removed; }));
        // Renamed back: modified again; deleted: removed.
        std::filesystem::rename(scratch.folder() / L"c.txt", scratch.folder() / L"b.txt");
        ASSERT_TRUE(pumpUntil([&] { return b.hasChanged() && b.retrieveAction() == FileChange::Modified; }));
        std::filesystem::remove(scratch.folder() / L"b.txt");
        ASSERT_TRUE(pumpUntil([&] { return b.hasChanged() && b.retrieveAction() == FileChange::Removed; }));
        EXPECT_FALSE(a.hasChanged());
    }

    TEST_F(FileMonitorTest, AnOverflowKeepsTheWatchAndReportsEveryWatchedFileAgain)
    {
        FileMonitor folder;
        startWatch(folder);
        if (HasFatalFailure())
            return;
        FileMonitor kept;
        FileMonitor gone;
        FileMonitor later;
        kept.monitor(String(scratch.path(L"kept.txt")));
        gone.monitor(String(scratch.path(L"gone.txt")));
        later.monitor(String(scratch.path(L"later.txt")));
        scratch.write(L"kept.txt", "1");
        scratch.write(L"gone.txt", "1");
        ASSERT_TRUE(pumpUntil([&] { return kept.hasChanged() && gone.hasChanged(); }));
        kept.retrieveAction();
        gone.retrieveAction();
        logged.clear();

        // Far more changes than one request's buffer holds, made while no update runs: the
        // system drops them all and completes the request without a record.
        const std::wstring padding(100, L'p');
        for (int i = 0; i < 1500; ++i)
            scratch.write(padding + std::to_wstring(i) + L".txt", "x");
        std::filesystem::remove(scratch.folder() / L"gone.txt");

        // Each watched file reports what it is now; the loss is logged.
        ASSERT_TRUE(pumpUntil([&] { return kept.hasChanged() && gone.hasChanged(); }));
        EXPECT_EQ(kept.retrieveAction(), FileChange::Modified);
        EXPECT_EQ(gone.retrieveAction(), FileChange::Removed);
        EXPECT_EQ(later.retrieveAction(), FileChange::Removed) << "not there (yet)";
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged[0].level, LogLevel::Warning);
        EXPECT_TRUE(logged[0].text.startsWith(L"CFileMonitor: 変更通知を取りこぼしました。")) << logged[0].text.narrow();

        // And the watch goes on.
        scratch.write(L"later.txt", "2");
        ASSERT_TRUE(pumpUntil([&] { return later.hasChanged(); })) << "the watch ended with the overflow";
        EXPECT_EQ(later.retrieveAction(), FileChange::Modified);
    }

    // A request that completes with no bytes: the system's "too many changes" goes on watching and
    // has every watched file looked at again; an error (access denied, a share gone, a handle no
    // longer valid) ends the watch with one line and has every watched file looked at again once.
    // A file monitored after that opens the drive's watch anew, for the earlier files too.
    TEST_F(FileMonitorTest, OnlyAnOverflowKeepsTheWatchAndAnErrorEndsItWithOneLine)
    {
        ZARNET_REQUIRE_SCRATCH_DRIVE();
        struct Case
        {
            const char* name;
            DWORD error;
            bool overflow;
        };
        const Case cases[] = {
            { "overflow", ERROR_NOTIFY_ENUM_DIR, true },
            { "access denied", ERROR_ACCESS_DENIED, false },
            { "share gone", ERROR_NETNAME_DELETED, false },
            { "invalid handle", ERROR_INVALID_HANDLE, false },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A fresh watch of the drive for each case (files in its root: a new watch sees those).
            const std::wstring name = L"completion-" + std::to_wstring(c.error) + L".txt";
            FileMonitor watched;
            watched.monitor(String(scratch.rootPath(name)));
            ASSERT_NE(watched.id(), 0u);
            scratch.writeRoot(name, "1");
            ASSERT_TRUE(pumpUntil([&] { return watched.hasChanged(); })) << "the watch did not start";
            watched.retrieveAction();
            logged.clear();

            ASSERT_TRUE(monitors().completeWatchWith(L"Y:/", c.error));
            for (int frame = 0; frame < 10; ++frame)
            {
                GetFileMonitor()->update();
                Sleep(5);
            }
            std::vector<String> lines;
            for (const LoggedLine& line : logged)
            {
                EXPECT_EQ(line.level, LogLevel::Warning);
                lines.push_back(line.text);
            }
            ASSERT_FALSE(lines.empty());
            if (c.overflow)
            {
                // (Another test's many files on the drive could overflow this watch once more.)
                for (const String& line : lines)
                    EXPECT_TRUE(line.startsWith(L"CFileMonitor: 変更通知を取りこぼしました。")) << line.narrow();
                EXPECT_EQ(watched.retrieveAction(), FileChange::Modified) << "the file is there";
                scratch.writeRoot(name, "2");
                ASSERT_TRUE(pumpUntil([&] { return watched.hasChanged(); })) << "the watch ended";
                EXPECT_EQ(watched.retrieveAction(), FileChange::Modified);
            }
            else
            {
                ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
                EXPECT_EQ(lines[0], Format(L"CFileMonitor: ディレクトリ監視をエラー ", static_cast<uint32>(c.error),
                                           L" で終了しました: y:/"));
                EXPECT_EQ(watched.retrieveAction(), FileChange::Modified) << "the end of the watch had the file looked at again";
                EXPECT_EQ(watched.retrieveAction(), FileChange::None);
                // Nothing is asked again: a later change is not seen, and nothing more is logged.
                scratch.writeRoot(name, "2");
                EXPECT_FALSE(pumpUntil([&] { return watched.hasChanged(); }, 400)) << "the watch went on";
                EXPECT_EQ(logged.size(), 1u);

                // A file monitored now opens the watch anew: it and the earlier file report changes.
                const std::wstring laterName = L"completion-" + std::to_wstring(c.error) + L"-later.txt";
                FileMonitor later;
                later.monitor(String(scratch.rootPath(laterName)));
                ASSERT_NE(later.id(), 0u);
                scratch.writeRoot(laterName, "1");
                EXPECT_TRUE(pumpUntil([&] { return later.hasChanged(); })) << "the new file's change was not seen";
                watched.retrieveAction();
                scratch.writeRoot(name, "3");
                EXPECT_TRUE(pumpUntil([&] { return watched.hasChanged(); })) << "the earlier file's change was not seen";
                EXPECT_EQ(watched.retrieveAction(), FileChange::Modified);
            }
        }
    }

    TEST_F(FileMonitorTest, SpellingsOfOnePathKeepTheIdAndMatchAnyCaseOnDisk)
    {
        FileMonitor folder;
        startWatch(folder);
        if (HasFatalFailure())
            return;
        FileMonitor monitor;
        monitor.monitor(String(scratch.path(L"Settings.Ini")));
        const uint32 id = monitor.id();
        ASSERT_NE(id, 0u);
        std::wstring backslashes = scratch.path(L"settings.ini");
        for (wchar_t& c : backslashes)
            if (c == L'/')
                c = L'\\';
        for (const std::wstring& spelling : { scratch.path(L"SETTINGS.INI"), backslashes, scratch.path(L"settings.ini") })
        {
            SCOPED_TRACE(::testing::PrintToString(spelling));
            EXPECT_TRUE(monitor.monitor(String(spelling)));
            EXPECT_EQ(monitor.id(), id);
        }
        EXPECT_EQ(GetFileMonitor()->path(id), String(scratch.path(L"settings.ini")).lowercased());

        scratch.write(L"sEtTiNgS.iNi", "[a]\n");
        ASSERT_TRUE(pumpUntil([&] { return monitor.hasChanged(); }));
        EXPECT_EQ(monitor.retrieveAction(), FileChange::Modified);
    }

    TEST_F(FileMonitorTest, WatchersMadeAndDestroyedWhileFilesChange)
    {
        ZARNET_REQUIRE_SCRATCH_DRIVE();
        // Each round makes the volume's only watcher, lets changes complete its request (their
        // routine run, or still queued) and destroys it. A watcher freed while its request can
        // still complete would be written to, or would ask again, after it is gone. Files in the
        // drive's root: a new watch sees those at once.
        for (int round = 0; round < 150; ++round)
        {
            FileMonitor monitor;
            monitor.monitor(String(scratch.rootPath(L"busy.txt")));
            ASSERT_NE(monitor.id(), 0u);
            scratch.writeRoot(L"busy.txt", std::string(static_cast<std::size_t>(round + 1), 'x'));
            if (round % 3 == 0)
                GetFileMonitor()->update();
            else if (round % 3 == 1)
                Sleep(2);
            monitor.release();
            EXPECT_EQ(monitors().watchedVolumes(), 0u);
        }
        // Whatever is still queued for this thread runs now.
        for (int i = 0; i < 20; ++i)
            SleepEx(5, TRUE);
        for (const LoggedLine& line : logged)
            ADD_FAILURE() << "logged: " << ::testing::PrintToString(std::wstring(line.text));

        // The volume is watched as before afterwards.
        FileMonitor after;
        after.monitor(String(scratch.rootPath(L"after.txt")));
        scratch.writeRoot(L"after.txt", "done");
        ASSERT_TRUE(pumpUntil([&] { return after.hasChanged(); }));
        EXPECT_EQ(after.retrieveAction(), FileChange::Modified);
    }

    TEST_F(FileMonitorTest, TrackedSettingsFileReportsItsChangeAndReadsTheNewValue)
    {
        FileMonitor folder;
        startWatch(folder);
        if (HasFatalFailure())
            return;
        scratch.write(L"config.ini", "[Game]\nuVolume = 3\n");
        const String path(scratch.path(L"config.ini"));
        INIReader tracked(path, true);
        INIReader untracked(path, false);
        ASSERT_TRUE(tracked.isOpened());
        EXPECT_NE(tracked.monitor().id(), 0u);
        EXPECT_EQ(untracked.monitor().id(), 0u);
        EXPECT_EQ(tracked.getValue(L"Game.uVolume").value(), String(L"3"));

        scratch.write(L"config.ini", "[Game]\nuVolume = 7\n");
        ASSERT_TRUE(pumpUntil([&] { return tracked.monitor().hasChanged(); }));
        ASSERT_EQ(tracked.monitor().retrieveAction(), FileChange::Modified);
        ASSERT_TRUE(tracked.open(path, true));
        EXPECT_EQ(tracked.getValue(L"Game.uVolume").value(), String(L"7"));
        EXPECT_NE(tracked.monitor().id(), 0u);
    }
}
