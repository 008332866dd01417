// The logger: the page's exact header and framing, the level filter, once-keys,
// the catalogue, catalogue formatting, a log file that cannot be created, and
// writers on several threads. Each test reads back the page it wrote.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/CLogger.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/LicencePage.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/system/IZarnetConfig.hpp"
#include "tests/logic/foundation/EngineFixture.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // The page up to the first log line, as the log's file begins (after its byte-order mark).
    const std::string ExpectedHeader =
        "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\" />\n<title>zarnet_logic_tests Log</title>\n"
        "<style>\n"
        "body\t\t{ background-color: #18202A; font-family: 'Segoe UI','メイリオ','Meiryo','ヒラギノ角ゴ Pro W3',"
        "'Hiragino Kaku Gothic Pro','Osaka','ＭＳ Ｐゴシック','MS PGothic','Arial',sans-serif; }\n"
        "h2\t\t\t{ color: #FFEEDD; text-align: center; }\n"
        "p\t\t\t{ margin: 0px 12% 0px; padding: 5px 20px 5px; font-size: 14px; }\n"
        "p.error\t\t{ background: #F03000; color: #000011; }\n"
        "p.fail\t\t{ background: #E08000; color: #001122; }\n"
        "p.warning\t{ background: #D0D020; color: #001133; }\n"
        "p.script\t{ background: #106060; color: #FFEEFF; }\n"
        "p.app\t\t{ background: #202A2A; color: #FFEEDD; }\n"
        "p.info\t\t{ background: #000A0A; color: #FFEEDD; }\n"
        "p.debug\t\t{ background: #001F2F; color: #FFEEDD; }\n"
        "p.c0\t{ color: #FFEEDD; text-align: center; font-size: 20px; }\n"
        "p.c1\t{ color: #FFEEDD; text-align: center; font-size: 12px; }\n"
        "p.c2\t{ color: #AA9988; text-align: center; font-size: 9px; }\n"
        "</style>\n</head>\n<body>\n<h2>zarnet_logic_tests Log</h2>\n";

    const std::string Bom = "\xEF\xBB\xBF";

    // Indexed by the numeric value of LogLevel, so the order must match the enumeration: 0 is
    // error and 6 is debug.
    const char* const LevelClasses[] = {"error", "fail", "warning", "script", "app", "info", "debug"};

    // What lies between the header and the licence page; fails the test when the framing is off.
    std::string Body(const std::string& page)
    {
        // The licence page is taken from the engine and not spelled out, because its text depends
        // on the build. Only the header is compared with a fixed string.
        const std::string licence = U8(LicencePage());
        const std::string start = Bom + ExpectedHeader;
        // These checks are non-fatal because gtest's fatal ones can only be used in functions
        // returning void.
        EXPECT_EQ(page.substr(0, start.size()), start);
        EXPECT_GE(page.size(), start.size() + licence.size());
        // Taking the smaller size keeps the start position from wrapping below zero when the page
        // is shorter than the licence text.
        EXPECT_EQ(page.substr(page.size() - std::min(page.size(), licence.size())), licence);
        // The sizes are unsigned, so on a short page the length computed below would wrap to a
        // huge number. The failure is already recorded, and an empty body lets the caller go on.
        if (page.size() < start.size() + licence.size())
        {
            return std::string();
        }
        return WithoutShutdownLines(page.substr(start.size(), page.size() - start.size() - licence.size()));
    }
}

// Unlike the reader's fixture, this one leaves starting the logger to each test. Some need to act
// first, such as looking at the catalogue before init or blocking the log's file name.
class Logger : public EngineTest
{
};

TEST_F(Logger, PageIsHeaderLinesAndLicencePage)
{
    ASSERT_TRUE(startLogger());
    Log(LogLevel::Info, L"a<b&c\"d'e>");
    Log(LogLevel::Error, String(L"メインスレッド"));
    // A raw line gets neither escaping nor a paragraph, and it ends in CR LF where paragraphs end
    // in a bare LF.
    LogRaw(L"<hr width=\"76%\">");
    // The licence page is the end of the log, so the page can be compared as a whole only after
    // the engine has finished.
    finishEngine();

    const std::string page = readLog();
    EXPECT_EQ(Body(page), "<p class=\"info\">a&lt;b&amp;c&quot;d&apos;e&gt;</p>\n"
                          "<p class=\"error\">メインスレッド</p>\n"
                          "<hr width=\"76%\">\r\n");

    const std::string licence = U8(LicencePage());
    EXPECT_EQ(licence.substr(0, 6), "\n<br>\n");
    EXPECT_TRUE(page.ends_with("<br>\n</body>\n</html>"));
    // The text stops at "(x" because what follows the x may differ between builds.
    EXPECT_TRUE(Contains(licence, "<p class=\"c0\">Zarnet Engine version August 2016 v2 (x"));
    EXPECT_TRUE(Contains(licence, "<p class=\"c0\">Bramblekit</p>"));
    // fmt is linked into every build; its heading carries a version and its licence text follows.
    EXPECT_TRUE(Contains(licence, "<p class=\"c0\">fmt "));
    EXPECT_TRUE(Contains(licence, "Permission is hereby granted"));
}

TEST_F(Logger, OutputLevelDecidesWhichLevelsAreWritten)
{
    // outputLevel → highest level written: 0 script, 1 info, 2 debug.
    const int highestWritten[] = {3, 5, 6};
    ASSERT_TRUE(startLogger());
    for (int outputLevel = 0; outputLevel <= 2; ++outputLevel)
    {
        // The setting takes effect on the next line logged, with no restart of the logger. That
        // lets one page hold the results for all three values.
        ASSERT_TRUE(GetConfig()->setInt(L"Logger.OutputLevel", outputLevel));
        for (int level = 0; level <= 6; ++level)
        {
            Log(static_cast<LogLevel>(level), Format(L"out", outputLevel, L"-level", level));
        }
    }
    finishEngine();

    const std::string body = Body(readLog());
    for (int outputLevel = 0; outputLevel <= 2; ++outputLevel)
    {
        for (int level = 0; level <= 6; ++level)
        {
            // The output level is part of the text, so a line written under one setting cannot be
            // mistaken for the same level under another.
            const std::string line =
                Paragraph(LevelClasses[level], "out" + std::to_string(outputLevel) + "-level" + std::to_string(level));
            // Comparing two booleans checks presence and absence alike. With outputLevel 0, levels
            // 0 to 3 must be in the page and 4 to 6 must not.
            EXPECT_EQ(Contains(body, line), level <= highestWritten[outputLevel])
                << "outputLevel " << outputLevel << ", level " << level;
        }
    }
}

TEST_F(Logger, DefaultOutputLevelDropsDebugOnly)
{
    ASSERT_TRUE(startLogger());
    // The configuration hands back its values as text, hence the comparison with a string.
    EXPECT_EQ(GetConfig()->get(L"Logger.OutputLevel"), L"1");
    Log(LogLevel::Info, L"info line");
    Log(LogLevel::Debug, L"debug line");
    finishEngine();
    EXPECT_EQ(Body(readLog()), Paragraph("info", "info line"));
}

TEST_F(Logger, OnceKeysWriteOnceEvenWhenTheFirstUseWasFiltered)
{
    ASSERT_TRUE(startLogger());
    LogOnce(LogLevel::Info, 7, L"first");
    LogOnce(LogLevel::Info, 7, L"second");
    LogOnce(LogLevel::Debug, 8, L"filtered");   // outputLevel 1: not written, key used up
    LogOnce(LogLevel::Info, 8, L"too late");
    // The sign is part of the key, so -8 is still free after 8 has been used up.
    LogOnce(LogLevel::Info, -8, L"other key");
    // Using other keys in between does not free key 7 again.
    LogOnce(LogLevel::Info, 7, L"third");
    finishEngine();
    EXPECT_EQ(Body(readLog()), Paragraph("info", "first") + Paragraph("info", "other key"));
}

TEST_F(Logger, CatalogueLinesByNumber)
{
    EXPECT_STREQ(GetLogMessage(153), L"") << "before init the catalogue is empty";
    ASSERT_TRUE(startLogger());

    struct Case
    {
        uint32 index;
        const wchar_t* text;
    };
    // Entry 0 doubles as the answer for numbers past the end. The last real message is 153, so
    // 154, 1000 and the largest uint32 all give the same text as 0.
    const Case cases[] = {
        {0, L"TEST{2}_{1}_{0}"},
        {1, L"-Engine"},
        {2, L"メインスレッドを開始しました。"},
        {44, L"INIReader \"{}\"({}): error: unmatched '['"},
        {81, L"{} これ以上のデータを確保できません。"},
        {152, L"ダウンロードを中断します。"},
        {153, L"ダウンロードスレッドを中断しました。"},
        {154, L"TEST{2}_{1}_{0}"},
        {1000, L"TEST{2}_{1}_{0}"},
        {0xFFFFFFFFu, L"TEST{2}_{1}_{0}"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(GetLogMessage(c.index), c.text) << "index " << c.index;
    }
}

TEST_F(Logger, CatalogueMessagesAreFormattedOrWrittenAsTheyStand)
{
    ASSERT_TRUE(startLogger());
    // Arguments are put in before the text is escaped, so the angle brackets of the path reach the
    // page as entities, like the quotes of the message itself.
    LogByIndex(LogLevel::Fail, 8, L"C:/a<b>");
    LogByIndex(LogLevel::Info, 10, L"data.bin", L"42");
    LogByIndex(LogLevel::Info, 5, L"");                        // surplus argument ignored
    // One placeholder without an argument leaves the whole message unformatted: {0} and {1} stay
    // as well, although x and y were given for them.
    LogByIndex(LogLevel::Info, 0, L"x", L"y");                 // "{2}" cannot be filled
    LogByIndex(LogLevel::Info, 6);                             // "{}" without an argument
    LogByIndex(LogLevel::Info, 44, L"C:/config.ini", L"3");
    finishEngine();

    EXPECT_EQ(Body(readLog()),
              Paragraph("fail", "FileSystem::CreateDirectories(): ディレクトリ &quot;C:/a&lt;b&gt;&quot; の作成に失敗しました。"
                                "ディレクトリ名に不正な文字が使われています。") +
                  Paragraph("info", "ByteArray &quot;data.bin&quot; をロードしました。サイズ: 42") +
                  Paragraph("info", "FileSystem::CreateDirectories(): ディレクトリ名が空の文字列です。") +
                  Paragraph("info", "TEST{2}_{1}_{0}") +
                  Paragraph("info", "FileSystem::CreateDirectories(): ディレクトリ &quot;{}&quot; を作成しました。") +
                  Paragraph("info", "INIReader &quot;C:/config.ini&quot;(3): error: unmatched &apos;[&apos;"));
}

TEST_F(Logger, InitSucceedsWithoutAFileWhenTheLogFileCannotBeCreated)
{
    // A folder of the log's name leaves no room for the file: the program runs without a log.
    std::filesystem::create_directory(folder() / LogFileName);
    EXPECT_TRUE(startLogger()) << "the catalogue loads, so start-up goes on";
    // With no file open, logging calls must still be harmless, and catalogue lookups must keep
    // working.
    Log(LogLevel::Error, L"goes nowhere");
    LogByIndex(LogLevel::Error, 2);
    EXPECT_STREQ(GetLogMessage(1), L"-Engine");
    finishEngine();
    // The folder in the way must be neither replaced nor filled.
    EXPECT_TRUE(std::filesystem::is_directory(folder() / LogFileName));
    EXPECT_TRUE(std::filesystem::is_empty(folder() / LogFileName));
}

TEST_F(Logger, LinesFromSeveralThreadsStayWhole)
{
    ASSERT_TRUE(startLogger());
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        // The number t is captured by value, since the loop changes its variable while earlier
        // threads are still running.
        threads.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i)
            {
                Log(LogLevel::Info, Format(L"thread ", t, L" line ", i, L" <&>"));
                // All four threads compete for the same 300 keys. Which of them wins a key is
                // open, but only one line per key may be written.
                LogOnce(LogLevel::Info, 1000 + i, Format(L"once ", i));
            }
        });
    }
    // The threads have to end before the engine does, as they log through it. Destroying a
    // std::thread that has not been joined would also terminate the program.
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    finishEngine();

    // The body is nothing but whole paragraphs: each thread's lines in its own order, each once-key once.
    std::string body = Body(readLog());
    int onceLines = 0;
    // The line number expected next from each thread. Lines of different threads may interleave
    // freely, but within one thread they must count up without gaps.
    int next[threadCount] = {};
    std::size_t pos = 0;
    while (pos < body.size())
    {
        const std::size_t end = body.find("</p>\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = body.substr(pos, end - pos);
        // 5 is the length of "</p>\n", so pos lands on the next paragraph's first character.
        pos = end + 5;
        ASSERT_TRUE(line.starts_with("<p class=\"info\">")) << line;
        // 16 is the length of the opening tag checked just above.
        const std::string text = line.substr(16);
        if (text.starts_with("once "))
        {
            ++onceLines;
            continue;
        }
        int t = -1, i = -1;
        // Both numbers must be read for the result to be 2. They start at -1, which the range
        // check below would reject as a thread number.
        ASSERT_EQ(std::sscanf(text.c_str(), "thread %d line %d &lt;&amp;&gt;", &t, &i), 2) << text;
        ASSERT_TRUE(0 <= t && t < threadCount);
        EXPECT_EQ(i, next[t]++);
    }
    // Each key was tried four times, so 1200 attempts must leave 300 lines.
    EXPECT_EQ(onceLines, linesPerThread);
    for (int t = 0; t < threadCount; ++t)
    {
        EXPECT_EQ(next[t], linesPerThread);
    }
}

// The log's file name taken by a device or a pipe: the build makes "full-device/" and "fifo-log/"
// beside the tests' own folders, the log's file name in them a link to /dev/full and a FIFO nobody
// reads. Neither takes the log (writes into the pipe would block once its buffer is full, and the
// device swallows or refuses them): the program runs without a file log, as when the file cannot
// be opened, and ends.
TEST(LoggerOnADeviceOrAPipe, RunsWithoutAFileLogAndEnds)
{
    for (const char* place : {"full-device", "fifo-log"})
    {
        SCOPED_TRACE(place);
        // Restores the working directory on every way out of the loop body, including a failed
        // ASSERT, which returns early. It is declared before the engine, so it is destroyed after
        // it, and the engine runs and ends inside the chosen folder.
        struct CurrentDirectory
        {
            std::filesystem::path previous = std::filesystem::current_path();
            ~CurrentDirectory() { std::filesystem::current_path(previous); }
        } directory;
        // (Wine shows neither as an existing file: the links are not checked here.)
        std::filesystem::current_path(directory.previous / place);

        // The capture lives outside the inner block so that it also receives what the engine logs
        // while it is destroyed.
        LogCapture capture;
        {
            ZarnetEngine engine;
            ASSERT_TRUE(GetLogger()->init()) << "the catalogue loads, so start-up goes on";
            // Far more than the writer's 64 KiB buffer and a pipe's, so that writes would reach it.
            for (int i = 0; i < 4000; ++i)
            {
                // A paragraph here is at most 58 bytes and the raw line below adds a few, so 4000
                // rounds come to roughly 250 KB, nearly four times the 64 KiB buffer.
                Log(LogLevel::Info, Format(L"line ", i, L" of a log that no disk takes"));
                // i % 8 yields eight keys, so this writes eight lines in all and afterwards only
                // exercises the check for used keys.
                LogOnce(LogLevel::Info, 5000 + i % 8, L"once");
                LogRaw(L"<hr>");
            }
            // A PNG of noise: its paragraph is larger than the buffer and would be written at once.
            ASSERT_TRUE(GetConfig()->setInt(L"Logger.ImageQuality", 100));
            Image noise(256, 256);
            // A fixed seed gives the same noise on every run. Noise hardly compresses, so the PNG
            // stays near 256 × 256 × 3 = 196,608 bytes, and Base64 adds another third.
            uint32 seed = 12345;
            for (uint32 y = 0; y < noise.height(); ++y)
                for (uint32 x = 0; x < noise.width(); ++x)
                {
                    // A linear congruential step that relies on uint32 wrapping around. The lowest
                    // bits of such a generator repeat after a few steps, so the colours are taken
                    // from the upper three bytes.
                    seed = seed * 1664525u + 1013904223u;
                    noise[y][x] = Color(uint8(seed >> 24), uint8(seed >> 16), uint8(seed >> 8), 255);
                }
            GetLogger()->writeImage(LogLevel::Info, noise, L"noise");
            Log(LogLevel::Info, L"after the image");
        }

        // This searches for part of the text, because the failure message carries more than this
        // phrase. If it appeared, the logger would have taken the device or pipe as its file.
        const bool failedWrite = std::any_of(capture.entries.begin(), capture.entries.end(), [](const LogCapture::Entry& entry) {
            return entry.text.find(L"への書き込みに失敗しました。") != String::npos;
        });
        EXPECT_FALSE(failedWrite) << "the log was written into " << LogFileName << " in " << place;
        // The end line is logged during teardown, so finding it shows that closing the engine did
        // not hang or stop halfway.
        const bool ended = std::any_of(capture.entries.begin(), capture.entries.end(),
                                       [](const LogCapture::Entry& entry) { return entry.text == L"エンジンを終了しました。"; });
        EXPECT_TRUE(ended) << "the registry's teardown ran to the system component's end line";
    }
}

TEST(LoggerWithoutRegistry, LinesReachOnlyTheObserver)
{
    // The test depends on no engine being alive, so every earlier test must have destroyed its
    // own.
    ASSERT_EQ(g_engine, nullptr);
    struct Seen
    {
        int count = 0;
        uint32 index = 0;
        String text;
    } seen;
    // The observer is a plain function pointer, which a lambda can become only without captures.
    // Its state therefore travels through the context pointer.
    SetLogObserver(
        [](void* context, LogLevel, uint32 index, const String& text) {
            auto& s = *static_cast<Seen*>(context);
            ++s.count;
            s.index = index;
            s.text = text;
        },
        &seen);
    Log(LogLevel::Error, L"nowhere");
    LogOnce(LogLevel::Error, 1, L"nowhere once");
    LogRaw(L"<p>raw</p>");
    LogByIndex(LogLevel::Fail, 27, L"C:/x.txt");
    EXPECT_STREQ(GetLogMessage(27), L"");
    // The observer holds a pointer to the local variable seen, so it must be removed before the
    // test returns.
    SetLogObserver(nullptr, nullptr);

    // Exactly three of the four calls above reach the observer. Each notice overwrites index and
    // text, so what remains comes from the last one, LogByIndex.
    EXPECT_EQ(seen.count, 3);
    EXPECT_EQ(seen.index, 27u);
    // With no catalogue loaded there is no text to format, so the message number and the argument
    // stand in its place.
    EXPECT_EQ(seen.text, L"#27: C:/x.txt");
}

TEST(LoggerImagePieces, AsciiRampRunsFromDarkToBright)
{
    EXPECT_EQ(AsciiArtCharacter(0, 0, 0), L'#');
    // The weights add up to 1001, so white gives 255255 / 19000 = 13, the highest index a colour
    // can reach, and black gives 0.
    EXPECT_EQ(AsciiArtCharacter(255, 255, 255), L' ');
    // Luminance (299 R + 587 G + 115 B) / 19000 picks the ramp entry.
    EXPECT_EQ(AsciiArtCharacter(128, 128, 128), L'V');   // 128128 / 19000 = 6
    EXPECT_EQ(AsciiArtCharacter(255, 0, 0), L'0');       // 76245 / 19000 = 4
}

TEST(LoggerImagePieces, ImageParagraphCarriesTheDataUrlAndSize)
{
    // The flag selects the PNG type here and JPEG below. Only the caption is escaped. The Base64
    // data goes in unchanged.
    EXPECT_EQ(ImageParagraph(LogLevel::Warning, true, L"iVBORw0=", 256, 85, L"a<b"),
              L"<p class=\"warning\"><img src=\"data:image/png;base64,iVBORw0=\" width=\"256\" height=\"85\">a&lt;b</p>\n");
    EXPECT_EQ(ImageParagraph(LogLevel::Debug, false, L"/9j/", 1, 2, L""),
              L"<p class=\"debug\"><img src=\"data:image/jpeg;base64,/9j/\" width=\"1\" height=\"2\"></p>\n");
}

namespace
{
    // Each character adds six bits, and a byte is taken off as soon as eight are waiting. For "TW"
    // the values are 19 and 22, so bits is 1238 with count 12; four bits are kept back and 1238 >>
    // 4 = 77, the letter M. Bits already used drop out at the top or are cut off by the cast, and
    // an incomplete rest at the end is discarded.
    std::vector<uint8> DecodeBase64(const std::string& text)
    {
        static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::vector<uint8> bytes;
        uint32 bits = 0;
        int count = 0;
        for (const char c : text)
        {
            const auto at = alphabet.find(c);
            if (at == std::string::npos)
                break;   // '=' padding
            bits = (bits << 6) | static_cast<uint32>(at);
            count += 6;
            if (count >= 8)
            {
                count -= 8;
                bytes.push_back(static_cast<uint8>(bits >> count));
            }
        }
        return bytes;
    }

    // The width and height come from the tag's attributes and the image from the decoded data, so
    // a test can check that both agree.
    struct EmbeddedImage
    {
        std::string kind;
        int width = 0, height = 0;
        Image image;
    };

    // The images of the page's image paragraphs, decoded from their data URLs.
    std::vector<EmbeddedImage> EmbeddedImages(const std::string& body)
    {
        std::vector<EmbeddedImage> images;
        const std::string start = "<img src=\"data:image/";
        // Searching from at + 1 moves past the current match, without which the loop would find
        // the same image forever.
        for (size_t at = body.find(start); at != std::string::npos; at = body.find(start, at + 1))
        {
            EmbeddedImage found;
            const size_t kindEnd = body.find(';', at);
            // The text between "image/" and the semicolon, for example "jpeg" from
            // "data:image/jpeg;base64,".
            found.kind = body.substr(at + start.size(), kindEnd - at - start.size());
            const size_t dataStart = body.find(',', kindEnd) + 1;
            const size_t dataEnd = body.find('"', dataStart);
            // The scan starts at the quote that closes the src attribute, which is why the format
            // begins with a quote.
            std::sscanf(body.c_str() + dataEnd, "\" width=\"%d\" height=\"%d\"", &found.width, &found.height);
            std::vector<uint8> bytes = DecodeBase64(body.substr(dataStart, dataEnd - dataStart));
            ByteArray reader(std::move(bytes));
            found.image = Image(reader);
            images.push_back(std::move(found));
        }
        return images;
    }
}

TEST_F(Logger, ImagesAreEmbeddedFittedAndEncodedAsSet)
{
    ASSERT_TRUE(startLogger());
    // Wider than the 256-pixel limit, so both sides shrink by 256 / 300: the height becomes 100 ×
    // 256 / 300 = 85.3, written as 85.
    Image wide(300, 100);
    for (uint32 y = 0; y < wide.height(); ++y)
        for (uint32 x = 0; x < wide.width(); ++x)
            wide[y][x] = Color(200, 30, 40, 255);
    // Quality 75 (the default): JPEG, fitted inside 256 × 256.
    GetLogger()->writeImage(LogLevel::Info, wide, L"wide <one>");
    // Quality 100: PNG, every pixel kept.
    ASSERT_TRUE(GetConfig()->setInt(L"Logger.ImageQuality", 100));
    Image small(3, 2);
    // The pixels with alpha 128 and 6 show that the PNG path keeps colour values exactly, even
    // where a pixel is nearly transparent.
    const Color pixels[6] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}, {9, 8, 7, 6}, {255, 255, 255, 255}};
    for (int i = 0; i < 6; ++i)
        small[i / 3][i % 3] = pixels[i];
    GetLogger()->writeImage(LogLevel::Warning, small, L"small");
    // Nothing without pixels, nothing filtered out.
    GetLogger()->writeImage(LogLevel::Info, Image(), L"empty");
    // Filtered by the default output level 1, which stops at info. The captions let the checks
    // below tell a skipped image from a written one.
    GetLogger()->writeImage(LogLevel::Debug, small, L"debug");
    finishEngine();

    const std::string body = Body(readLog());
    EXPECT_FALSE(Contains(body, "empty"));
    EXPECT_FALSE(Contains(body, "debug"));
    EXPECT_TRUE(Contains(body, "height=\"85\">wide &lt;one&gt;</p>\n"));
    const std::vector<EmbeddedImage> images = EmbeddedImages(body);
    // Fatal, because the checks below index both images.
    ASSERT_EQ(images.size(), 2u);

    EXPECT_EQ(images[0].kind, "jpeg");
    EXPECT_EQ(images[0].width, 256);
    EXPECT_EQ(images[0].height, 85);
    ASSERT_EQ(images[0].image.size(), (Size{256, 85}));
    // The centre of the 256 × 85 picture, row first and then column. JPEG is lossy, so each
    // channel may be off by up to 6.
    const Color middle = images[0].image[42][128];
    EXPECT_NEAR(middle.r, 200, 6);
    EXPECT_NEAR(middle.g, 30, 6);
    EXPECT_NEAR(middle.b, 40, 6);

    EXPECT_EQ(images[1].kind, "png");
    ASSERT_EQ(images[1].image.size(), (Size{3, 2}));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(images[1].image[i / 3][i % 3], pixels[i]) << i;
}

TEST(LoggerImagePieces, AsciiArtIsOneRowPerTwoPixelRowsAndAtMost160Wide)
{
    Image half(4, 4);
    // The left two columns are black and the right two white, which gives '#' and a blank for each
    // pair of columns in the expected row.
    for (uint32 y = 0; y < 4; ++y)
        for (uint32 x = 0; x < 4; ++x)
            half[y][x] = x < 2 ? Color(0, 0, 0, 255) : Color(255, 255, 255, 0);
    EXPECT_EQ(AsciiArt(half), L"\n##  \n");

    // 640 × 100: scale 160 / 640, 11 rows of 160 characters.
    const String art = AsciiArt(Image(640, 100));
    // One opening line break, then 11 rows of 160 characters, each with its own line break: 1 + 11
    // × 161 = 1772.
    ASSERT_EQ(art.size(), 1u + 11u * 161u);
    // The row starts at index 1, after the opening line break. Pixels that were never set come out
    // as '#', the darkest character.
    EXPECT_EQ(art.substr(1, 161), String(160, L'#') + L'\n');
}
