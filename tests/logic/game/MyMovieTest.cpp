// Picture-sequence scripts over in-memory archives (no textures are made without a registry):
// how long each entry shows, the stop entries, frame counts read as C reads them, a missing
// script, the folder check, and the three stops of the true ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/MyMovie.hpp"
#include "tests/support/ArchiveBuilder.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // A sequence folder "seq/" with pictures p01 … p03 (not decodable; the script is what counts).
    FileArchive Sequence(const std::string& script)
    {
        // The script is looked up as delay.txt inside the sequence folder, so the member needs
        // exactly this place.
        std::vector<ArchiveMember> members{ { L"seq/delay.txt", Utf8Text(script) } };
        for (const wchar_t* id : { L"01", L"02", L"03" })
            members.push_back({ std::wstring(L"seq/p") + id + L".png", { 1, 2, 3 } });
        return OpenInMemory(BuildArchive(members));
    }

    // The id on screen after each update, while the sequence has not ended (at most limit).
    std::vector<String> Play(MyMovie& movie, int limit = 1000)
    {
        std::vector<String> shown;
        // The limit also ends the run of a sequence that pauses, since nothing here resumes it.
        while (!movie.hasEnded() && static_cast<int>(shown.size()) < limit)
        {
            movie.advance();
            // Recorded after each update, so the size of the result is the number of updates,
            // including the one that ends the sequence.
            shown.push_back(movie.currentId);
        }
        return shown;
    }

    int CountOf(const std::vector<String>& shown, const String& id)
    {
        return static_cast<int>(std::count(shown.begin(), shown.end(), id));
    }

    // The true ending's script: pictures 01-60, stops at 18, 30 and 42 with a duration line each.
    std::string TrueEndingScript()
    {
        // Each pair holds the number of a stop's picture and its frames.
        const int stops[3][2] = { { 18, 60 }, { 30, 70 }, { 42, 60 } };
        std::string script;
        for (int id = 1; id <= 60; ++id)
        {
            char number[8];
            // Ids are compared as text, so they need the leading zero: 1 and 01 would differ.
            std::snprintf(number, sizeof number, "%02d", id);
            int stopFrames = 0;
            for (const auto& stop : stops)
                if (stop[0] == id)
                    stopFrames = stop[1];
            // A stop takes two lines: the id with the stop word, then a line that starts with a
            // blank and holds only the frames. Picture 18 thus gives its id line followed by "
            // 60". Other pictures carry their count on the id line.
            if (stopFrames)
                script += std::string(number) + " 停止\r\n " + std::to_string(stopFrames) + "\r\n";
            else
                script += std::string(number) + " " + std::to_string(id <= 10 ? 30 : id <= 18 ? 22 : 34) + "\r\n";
        }
        return script + "tag:fin\r\n";
    }

    // ids and lengths grow together, so the same index in both means the same stop.
    struct StopReport
    {
        std::vector<String> ids;    // the picture on screen at each stop
        std::vector<int32> lengths; // frames of the stop entry shown before it stopped
        int updates = 0;
    };

    // Plays to the end, resuming every stop at once.
    StopReport PlayResumingStops(MyMovie& movie)
    {
        StopReport report;
        // The bound ends a run that would never finish.
        while (!movie.hasEnded() && report.updates < 20000)
        {
            movie.advance();
            ++report.updates;
            if (movie.paused)
            {
                report.ids.push_back(movie.currentId);
                // The pause comes while the counter, which starts at 0, stands on the entry's last
                // frame: 59 for 60 frames, so one is added.
                report.lengths.push_back(movie.frameCounter + 1);
                // Without this the picture would stay on screen and the loop would run to its
                // bound.
                movie.resume();
            }
        }
        return report;
    }
}

TEST(MyMovieTest, EachEntryShowsItsPictureForItsFrames)
{
    const FileArchive archive = Sequence("01 100\n02 10\ntag:fin\n");
    MyMovie movie(archive, L"seq/", L"p", L"png", Vec2(120, 96));
    EXPECT_FALSE(movie.hasEnded());
    const std::vector<String> shown = Play(movie);
    // 111 updates in all: 100 for the first entry, 10 for the second, and one that meets the end
    // tag while 02 is still the current id.
    EXPECT_EQ(CountOf(shown, L"01"), 100);
    EXPECT_EQ(CountOf(shown, L"02"), 11) << "10 frames, and the update that ends the sequence";
    EXPECT_EQ(shown.size(), 111u);
    EXPECT_TRUE(movie.hasEnded());
    // The end tag does not replace the last entry's line.
    EXPECT_EQ(movie.currentLine, L"02 10");
}

TEST(MyMovieTest, FrameCountsAreReadAsTheCLibraryReadsThem)
{
    struct Case
    {
        const char* count;
        int frames;
    };
    // The prefix chooses the base as in strtol with base 0: 010 is octal 8 and 0x10 is 16. In 08
    // reading stops at the 8, which is no octal digit, and leaves 0. Counts that come out as zero
    // or less, here 08, -5 and abc, last one frame.
    const Case cases[] = {
        { "7", 7 }, { "08", 1 }, { "010", 8 }, { "0x10", 16 }, { "-5", 1 }, { "abc", 1 }, { "  12xyz", 12 },
    };
    for (const Case& c : cases)
    {
        const FileArchive archive = Sequence(std::string("01 ") + c.count + "\n02 1\ntag:fin\n");
        MyMovie movie(archive, L"seq/", L"p", L"png", Vec2());
        // The first update reads the entry, so frameDuration is known only after it. It also uses
        // up the first frame, which is why the run below counts one less.
        movie.advance();
        EXPECT_EQ(movie.frameDuration, c.frames) << c.count;
        EXPECT_EQ(CountOf(Play(movie), L"01"), c.frames - 1) << c.count;
    }
}

TEST(MyMovieTest, LinesWithoutAPictureKeepTheCurrentOne)
{
    // Both middle lines are entries of their own: they take up time but leave currentId alone.
    const FileArchive archive = Sequence("01 2\n 5\nお母さんの声\n02 1\ntag:fin\n");
    MyMovie movie(archive, L"seq/", L"p", L"png", Vec2());
    const std::vector<String> shown = Play(movie);
    EXPECT_EQ(CountOf(shown, L"01"), 2 + 5 + 1) << "2 frames, 5 for the count line, 1 for the text";
}

TEST(MyMovieTest, AStopWithADurationLinePausesOneFrameBeforeItsEnd)
{
    const FileArchive archive = Sequence("01 停止\n   100\n02 5\ntag:fin\n");
    MyMovie movie(archive, L"seq/", L"p", L"png", Vec2());
    int updates = 0;
    while (!movie.paused && updates < 500)
    {
        movie.advance();
        ++updates;
    }
    EXPECT_EQ(updates, 101) << "100 frames of picture 01, then the stop";
    // Counting from 0, 99 is the last of 100 frames. The update that sets the pause does not move
    // the counter.
    EXPECT_EQ(movie.frameCounter, 99);
    EXPECT_EQ(movie.frameDuration, 100);
    for (int i = 0; i < 50; ++i)
        movie.advance();
    EXPECT_EQ(movie.currentId, L"01") << "stays while paused";
    EXPECT_FALSE(movie.hasEnded());
    movie.resume();
    movie.advance();
    EXPECT_EQ(movie.currentId, L"02") << "the next entry on the first update after resume";
    // The flag belongs to the stop entry; if it stayed set, 02 would stop as well.
    EXPECT_FALSE(movie.stopAtEnd);
}

TEST(MyMovieTest, AStopWithoutADurationLinePausesOnTheNextUpdate)
{
    // The line after the stop is text and not a count, so the stop entry lasts one frame and the
    // second update pauses. That line is then played as an entry of its own, where a duration line
    // would have been used up by the stop.
    const FileArchive archive = Sequence("01 停止 お母さん\nお母さんの声\n02 3\ntag:fin\n");
    MyMovie movie(archive, L"seq/", L"p", L"png", Vec2());
    movie.advance();
    EXPECT_EQ(movie.currentId, L"01");
    EXPECT_FALSE(movie.paused);
    movie.advance();
    EXPECT_TRUE(movie.paused);
    movie.resume();
    movie.advance();
    EXPECT_EQ(movie.currentLine, L"お母さんの声");
    EXPECT_EQ(movie.currentId, L"01");
    movie.advance();
    EXPECT_EQ(movie.currentId, L"02");
}

TEST(MyMovieTest, APausedSequenceStillReadsItsFirstEntry)
{
    const FileArchive archive = Sequence("01 3\n02 3\ntag:fin\n");
    MyMovie movie(archive, L"seq/", L"p", L"png", Vec2());
    // Paused before any entry has been read. The first update reads 01 all the same, so there is a
    // picture to show; the ten that follow change nothing, although 01 lasts only 3 frames.
    movie.pause();
    movie.advance();
    EXPECT_EQ(movie.currentId, L"01");
    for (int i = 0; i < 10; ++i)
        movie.advance();
    EXPECT_EQ(movie.currentId, L"01");
    EXPECT_EQ(movie.frameCounter, 0);
}

TEST(MyMovieTest, AMissingScriptEndsAtOnce)
{
    // A delay.txt does exist here, but in another folder, so the script must not be found by its
    // file name alone.
    const FileArchive archive = OpenInMemory(BuildArchive({ { L"other/delay.txt", Utf8Text("01 5\ntag:fin\n") } }));
    MyMovie movie(archive, L"seq/", L"p", L"png", Vec2());
    int updates = 0;
    while (!movie.hasEnded() && updates < 10)
    {
        movie.advance();
        ++updates;
    }
    // A bound and not an exact count: the end may show on the first or the second update.
    EXPECT_LE(updates, 2);
    EXPECT_EQ(movie.currentId, L"");
}

TEST(MyMovieTest, IsMissingLooksForMembersInsideTheFolder)
{
    const FileArchive archive = Sequence("01 1\ntag:fin\n");
    struct Case
    {
        String folder;
        bool missing;
    };
    // Case does not matter, and the closing slash may be left out. With the slash the whole folder
    // name has to match: se/ is missing although seq/ begins with the same letters.
    const Case cases[] = {
        { L"seq/", false }, { L"Seq/", false }, { L"seq", false }, { L"se/", true }, { L"sequence/", true },
        { L"other/", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MyMovie(archive, c.folder, L"p", L"png", Vec2()).isMissing(), c.missing) << c.folder.narrow();
}

TEST(MyMovieTest, TheTrueEndingStopsThreeTimes)
{
    // The member is stored under assets in lower case and asked for as Assets, so finding the
    // script must ignore case too. The archive holds no pictures at all; the script alone drives
    // the sequence.
    const FileArchive archive = OpenInMemory(BuildArchive({ { L"assets/trueend/delay.txt", Utf8Text(TrueEndingScript()) } }));
    MyMovie movie(archive, L"Assets/trueend/", L"trueend", L"png", Vec2());
    const StopReport report = PlayResumingStops(movie);
    EXPECT_TRUE(movie.hasEnded());
    EXPECT_EQ(report.ids, (std::vector<String>{ L"18", L"30", L"42" }));
    EXPECT_EQ(report.lengths, (std::vector<int32>{ 60, 70, 60 }));
    // The last picture stays current after the end tag.
    EXPECT_EQ(movie.currentId, L"60");
}

TEST(MyMovieTest, TheGamesTrueEndingScriptStopsThreeTimes)
{
    const FileArchive archive(L"/1010");
    // This archive is opened by name and not built in memory, so it is checked first; without it
    // the results below would say nothing about the script.
    ASSERT_TRUE(archive.isOpened());
    MyMovie movie(archive, L"Assets/trueend/", L"trueend", L"png", Vec2());
    EXPECT_FALSE(movie.isMissing());
    const StopReport report = PlayResumingStops(movie);
    EXPECT_TRUE(movie.hasEnded());
    EXPECT_EQ(report.ids, (std::vector<String>{ L"18", L"30", L"42" }));
}
