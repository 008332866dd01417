/*
 * Checks how image bytes are recognised, decoded and written back, from the pure detection
 * functions up to Image itself. Detection is tested first with small byte tables, since loading
 * without a stated format depends on it. The load tests then feed one picture through paths,
 * resources, archive members and memory, and the save tests write into a TempFolder and read the
 * result back. Failures show up as an empty Image or a false return, so a LogCapture declared
 * before the calls tells which failures were also logged and which were silent.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageFormat.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // text's bytes, then zeros up to size.
        Bytes Head(const std::string& text, std::size_t size = 16)
        {
            // Copies by length, so zero bytes inside text survive. The caller has to keep them
            // too: a plain literal turned into std::string stops at its first zero, which is why
            // the cases with embedded zeros use the s suffix.
            Bytes bytes(text.begin(), text.end());
            // The larger of the two sizes wins, so text longer than size is kept whole and is not
            // cut.
            bytes.resize(std::max(size, bytes.size()), 0);
            return bytes;
        }

        // Runs the detection over bytes held in memory, with path serving as the name hint alone;
        // no file of that name has to exist. The reader is const, so the caller's position cannot
        // be the way a result is passed back.
        ImageFormat DetectBytes(const Bytes& bytes, const wchar_t* path)
        {
            const ByteArray reader(bytes.data(), static_cast<int64>(bytes.size()));
            return DetectImageFormat(reader, path);
        }

        // A device that refuses every write with "disk full": Wine maps it from the host.
        const wchar_t* const FullDevice = L"Z:/dev/full";

        // Probes for the device by opening it for writing, so that a test can skip where the path
        // does not exist.
        bool HaveFullDevice()
        {
            // OPEN_EXISTING makes the probe fail when there is no such device; a creating mode
            // could leave an ordinary file there, and writes to that would succeed.
            const HANDLE file = ::CreateFileW(FullDevice, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null, so a null
            // check would miss it.
            if (file == INVALID_HANDLE_VALUE)
            {
                return false;
            }
            ::CloseHandle(file);
            return true;
        }
    }

    // Pins the order of evidence: a known signature beats the path, and the path counts just for
    // content that is ambiguous. So PNG bytes named picture.jpg are PNG and "BM" named x.ppm is
    // BMP, while P6 needs a .ppm path and TGA a .tga path, in either letter case.
    TEST(ImageFormat, DetectionByContent)
    {
        using namespace std::string_literals;
        // Near misses sit beside the hits. A JPEG needs the marker and the header name to agree:
        // E0 with JFIF or E1 with Exif pass, E0 with Exif does not. TIFF needs the byte order to
        // match its mark, so MM 00 2A passes and MM 2A 00 fails. The literal is split before
        // "Exif" because E is a hex digit and would otherwise become part of the \x10 escape.
        const struct
        {
            Bytes bytes;
            const wchar_t* path;
            ImageFormat format;
        } cases[] = {
            {Head("DDS "), L"", ImageFormat::DDS},
            {Head("\x89PNG\r\n\x1A\n"), L"", ImageFormat::PNG},
            {Head("\x89PNG\r\n\x1A\n"), L"picture.jpg", ImageFormat::PNG},
            {Head("\xFF\xD8\xFF\xE0\x00\x10JFIF"s), L"", ImageFormat::JPEG},
            {Head("\xFF\xD8\xFF\xE1\x00\x10" "Exif"s), L"", ImageFormat::JPEG},
            {Head("\xFF\xD8\xFF\xE0\x00\x10" "Exif"s), L"", ImageFormat::Unknown},
            {Head("\xFF\xD8\xFF\xDB\x00\x43"s), L"x.jpg", ImageFormat::Unknown},
            {Head("\x00\x00\x00\x0CjP  \r\n\x87\n"s), L"", ImageFormat::JPEG2000},
            {Head("\xFF\x4F\xFF\x51"), L"x.jp2", ImageFormat::Unknown},
            {Head("BM"), L"x.ppm", ImageFormat::BMP},
            {Head("RIFF\x10\x00\x00\x00WEBPVP8 "s), L"", ImageFormat::WebP},
            {Head("RIFF\x10\x00\x00\x00WEBPVP8L"s), L"", ImageFormat::WebP},
            {Head("RIFF\x10\x00\x00\x00WAVEfmt "s), L"", ImageFormat::Unknown},
            {Head("GIF89a"), L"", ImageFormat::GIF},
            {Head("II\x2A\x00"s), L"", ImageFormat::TIFF},
            {Head("MM\x00\x2A"s), L"", ImageFormat::TIFF},
            {Head("MM\x2A\x00"s), L"", ImageFormat::Unknown},
            {Head("II\x2B\x00\x08\x00\x00\x00"s), L"", ImageFormat::TIFF},
            {Head("MM\x00\x2B\x00\x08\x00\x00"s), L"", ImageFormat::TIFF},
            {Head("MM\x2B\x00"s), L"", ImageFormat::Unknown},
            {Head("P3\n2 2\n255\n"), L"", ImageFormat::PPM},
            {Head("P6\n2 2\n255\n"), L"", ImageFormat::Unknown},
            {Head("P6\n2 2\n255\n"), L"pictures/A.PPM", ImageFormat::PPM},
            {Head("\x00\x00\x02\x00"s), L"", ImageFormat::Unknown},
            {Head("\x00\x00\x02\x00"s), L"pictures/X.TGA", ImageFormat::TGA},
            {Head("\x00\x00\x02\x00"s), L"x.tga.bak", ImageFormat::Unknown},
            // Fewer than 16 bytes: unknown whatever the name says.
            {Head("\x89PNG\r\n\x1A\n", 15), L"", ImageFormat::Unknown},
            {Head("", 15), L"x.tga", ImageFormat::Unknown},
            {Head("", 15), L"x.ppm", ImageFormat::Unknown},
            {Bytes(), L"x.ppm", ImageFormat::Unknown},
        };
        // Counts along with the loop because many rows share a path, so the path alone would not
        // tell which row failed.
        int row = 0;
        for (const auto& c : cases)
        {
            EXPECT_EQ(DetectBytes(c.bytes, c.path), c.format) << "case " << row;
            ++row;
        }
        // A default-constructed reader has no bytes at all, and the .tga name must not rescue it.
        EXPECT_EQ(DetectImageFormat(ByteArray(), L"x.tga"), ImageFormat::Unknown);
    }

    // Detection starts at the reader's current position, not at the start of the data, so an image
    // embedded in a larger stream can be recognised.
    TEST(ImageFormat, DetectionLooksAheadFromThePosition)
    {
        // Three foreign bytes plus 16: once the position is 3, exactly the 16 bytes that detection
        // needs remain. With a total of 18 the second check would give Unknown.
        Bytes bytes = Head("xyz\x89PNG\r\n\x1A\n", 19);
        ByteArray reader(bytes.data(), static_cast<int64>(bytes.size()));
        EXPECT_EQ(DetectImageFormat(reader, L""), ImageFormat::Unknown);
        // Fatal on failure, because both checks below rely on the position having moved.
        ASSERT_TRUE(reader.setPos(3));
        EXPECT_EQ(DetectImageFormat(reader, L""), ImageFormat::PNG);
        // The position has to stay put, or a decoder reading on from here would miss the
        // signature.
        EXPECT_EQ(reader.getPos(), 3);
    }

    // Looks at the last extension alone and ignores case: a.PNG is PNG, but a.png.gz is Unknown
    // because its extension is gz. A bare "png" has no dot and so no extension, and jpe is not
    // accepted although jpg and jpeg are.
    TEST(ImageFormat, FormatFromExtension)
    {
        const struct
        {
            const wchar_t* path;
            ImageFormat format;
        } cases[] = {
            {L"a.dds", ImageFormat::DDS},        {L"a.PNG", ImageFormat::PNG},        {L"a.jpg", ImageFormat::JPEG},
            {L"C:/x/a.JPEG", ImageFormat::JPEG}, {L"a.jpe", ImageFormat::Unknown},    {L"a.jp2", ImageFormat::JPEG2000},
            {L"a.bmp", ImageFormat::BMP},        {L"a.WebP", ImageFormat::WebP},      {L"a.gif", ImageFormat::GIF},
            {L"a.tif", ImageFormat::TIFF},       {L"a.tiff", ImageFormat::TIFF},      {L"a.tga", ImageFormat::TGA},
            {L"a.ppm", ImageFormat::PPM},        {L"a.tar.gz", ImageFormat::Unknown}, {L"a.png.gz", ImageFormat::Unknown},
            {L"png", ImageFormat::Unknown},      {L"", ImageFormat::Unknown},         {L"a.", ImageFormat::Unknown},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(ImageFormatFromExtension(c.path), c.format) << String(c.path);
        }
    }

    // Decodes the same picture through each kind of source and compares it with one set of
    // expected pixels, so a difference points at the source handling and not at the picture.
    TEST(ImageFormat, LoadsFromFilesResourcesArchivesAndMemory)
    {
        const Image expected = ExpectedPixels(L"png/plain.png");
        // Stops here if the reference itself did not load, since the comparisons below would mean
        // nothing.
        ASSERT_EQ(expected.size(), (Size{64, 48}));
        TempFolder folder;
        WriteFileBytes(folder.path(L"plain.png"), FixtureBytes(L"png/plain.png"));
        // The content decides, not a wrong extension.
        WriteFileBytes(folder.path(L"really-a-png.jpg"), FixtureBytes(L"png/plain.png"));

        // Starts capturing before the first load, so the check at the end covers the whole
        // sequence.
        LogCapture log;
        EXPECT_TRUE(SamePixels(Image(folder.path(L"plain.png")), expected));
        EXPECT_TRUE(SamePixels(Image(folder.path(L"really-a-png.jpg")), expected));
        EXPECT_TRUE(SamePixels(Image(String(PlainPNGResource)), expected));
        // The member name differs in letter case from the png/plain.png used above, so this load
        // also relies on a lookup that ignores case.
        ArchivedFileReader member = FixtureMember(L"PNG/Plain.png");
        EXPECT_TRUE(SamePixels(Image(member), expected));
        const Bytes bytes = FixtureBytes(L"png/plain.png");
        ByteArray memory(bytes.data(), static_cast<int64>(bytes.size()));
        // Memory has no path; here the format is stated, so the decoder does not have to be found
        // by detection.
        EXPECT_TRUE(SamePixels(Image(memory, ImageFormat::PNG), expected));
        BinaryReader file(folder.path(L"plain.png"));
        EXPECT_TRUE(SamePixels(Image(file), expected));
        EXPECT_FALSE(LoggedFailure(log, L""));
    }

    // A failed load does not throw: it yields an empty image, and the log carries the reason.
    TEST(ImageFormat, LoadFailuresAreLogged)
    {
        TempFolder folder;
        LogCapture log;
        const String missing = folder.path(L"missing.png");
        EXPECT_TRUE(Image(missing).isEmpty());
        // The message says that the file could not be opened and quotes the full path, so the
        // expected text is built around the same path.
        EXPECT_TRUE(LoggedFailure(log, (L"imageImpl::Load() : ファイル\"" + missing + L"\" を開けませんでした。").c_str()));

        // A JPEG without a JFIF or Exif header is not recognised, even behind its own extension.
        log.clear();
        // The log was cleared first, so the entry about the missing file cannot satisfy the next
        // check.
        const String bare = folder.path(L"bare.jpg");
        WriteFileBytes(bare, FixtureBytes(L"jpeg/bare.jpg"));
        EXPECT_TRUE(Image(bare).isEmpty());
        // The text says that the image format could not be determined. It differs from the message
        // for a file that cannot be opened, which keeps the two causes apart.
        EXPECT_TRUE(LoggedFailure(log, L"の画像形式を判別できませんでした。"));
        // Decoding the same bytes as JPEG explicitly works.
        ArchivedFileReader reader = FixtureMember(L"jpeg/bare.jpg");
        EXPECT_EQ(Image(reader, ImageFormat::JPEG).size(), (Size{40, 30}));
        // A resource that does not exist ends the same way as a missing file, in an empty image.
        EXPECT_TRUE(Image(String(MissingResource)).isEmpty());
    }

    // Covers the two formats for which the path matters: TGA, which detection finds by name alone,
    // and binary PPM.
    TEST(ImageFormat, TGAIsFoundByPathAndPPMByPathOrMagic)
    {
        // A TGA stream is found only by its path.
        const Bytes tga{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20, 30, 20, 10};
        ByteArray memory(tga.data(), static_cast<int64>(tga.size()));
        LogCapture log;
        // The data is 21 bytes long, above the 16 that detection needs, so it is the lack of a
        // path that leaves it unrecognised.
        EXPECT_TRUE(Image(memory).isEmpty());
        // Unlike the unrecognised file in LoadFailuresAreLogged, an unrecognised memory stream
        // logs nothing.
        EXPECT_TRUE(log.entries.empty());
        // Reuses the reader of the failed attempt, which works because that attempt left the
        // position at the start.
        const Image fromMemory(memory, ImageFormat::TGA);
        ASSERT_EQ(fromMemory.size(), (Size{1, 1}));
        EXPECT_EQ(fromMemory.at(0, 0), Color(10, 20, 30, 255));

        TempFolder folder;
        WriteFileBytes(folder.path(L"PICTURE.TGA"), tga);
        const Image fromPath(folder.path(L"PICTURE.TGA"));
        ASSERT_EQ(fromPath.size(), (Size{1, 1}));
        EXPECT_EQ(fromPath.at(0, 0), Color(10, 20, 30, 255));

        // A binary PPM by its path (bytes after its one pixel are not read).
        WriteFileBytes(folder.path(L"binary.ppm"), ToBytes("P6\n1 1\n255\n\x0A\x14\x1E\x0A\x14\x1E"));
        // The header takes 11 bytes and the pixel 3, which makes 14; the three extra bytes bring
        // the file to 17, past the minimum of 16 for detection. The first sample, 0x0A, is also a
        // newline, so the decoder may skip just one whitespace byte after 255, or red 10 would be
        // lost.
        const Image binary(folder.path(L"binary.ppm"));
        ASSERT_EQ(binary.size(), (Size{1, 1}));
        EXPECT_EQ(binary.at(0, 0), Color(10, 20, 30, 255));
        WriteFileBytes(folder.path(L"plain.ppm"), ToBytes("P3\n1 1\n255\n10 20 30\n"));
        const Image plain(folder.path(L"plain.ppm"));
        ASSERT_EQ(plain.size(), (Size{1, 1}));
        EXPECT_EQ(plain.at(0, 0), Color(10, 20, 30, 255));
    }

    // Every format with an encoder of its own (GIF and TIFF go through GDI+, which needs the
    // registry) saves and loads back; an empty image is refused before any file is touched.
    TEST(ImageFormat, EveryOwnEncoderSavesThroughTheDispatch)
    {
        TempFolder folder;
        // Different values in red, green and blue expose a swapped channel order. The pixels are
        // opaque because PPM stores no alpha, and a transparent image could not come back
        // unchanged.
        const Image image(2, 2, Color(1, 2, 3, 255));
        for (const wchar_t* name : {L"x.bmp", L"x.dds", L"x.tga", L"x.ppm"})
        {
            // Declared inside the loop so that each format starts with an empty log.
            LogCapture log;
            EXPECT_TRUE(image.save(folder.path(name))) << String(name);
            EXPECT_TRUE(SamePixels(Image(folder.path(name)), image)) << String(name);
            EXPECT_TRUE(log.entries.empty()) << String(name);
            log.clear();
            // Calls the dispatch directly with a format, so the .bin extension has no say and the
            // refusal comes from the image being empty.
            EXPECT_FALSE(imageImpl::Save(Image(), ImageFormatFromExtension(name), folder.path(L"empty.bin")));
            EXPECT_TRUE(LoggedFailure(log, L"imageImpl::Save()")) << String(name);
        }
        // Checked after the loop: one file here would mean that at least one of the four encoders
        // was reached or had opened its target.
        EXPECT_FALSE(FileSystem::Exists(folder.path(L"empty.bin")));
        // Without the registry GDI+ is not there: GIF and TIFF saves fail without a file.
        for (const wchar_t* name : {L"x.gif", L"x.tif"})
        {
            EXPECT_FALSE(image.save(folder.path(name))) << String(name);
            EXPECT_FALSE(FileSystem::Exists(folder.path(name)));
        }
        // An extension of no format: false, silently.
        LogCapture log;
        EXPECT_FALSE(image.save(folder.path(L"x.xyz")));
        EXPECT_TRUE(log.entries.empty());
        EXPECT_FALSE(FileSystem::Exists(folder.path(L"x.xyz")));
    }

    TEST(ImageFormat, SaveAndLoadRoundTrips)
    {
        // PNG is exact; JPEG (quality 90), JPEG 2000 (rate 10) and WebP (quality 95), the save
        // defaults, are lossy within these bounds on a smooth opaque picture (measured: JPEG 13 and
        // 0.91, JPEG 2000 3 and 0.24, WebP 12 and 1.02).
        const struct
        {
            const wchar_t* name;
            // Unknown leaves the choice to the path's extension. The .bin row has no usable
            // extension, so it states PNG for the save and relies on content detection for the
            // load.
            ImageFormat format;
            // Zero also marks the row as lossless and so selects the noise picture below.
            int32 maxDifference;
            double meanDifference;
        } cases[] = {
            {L"round.png", ImageFormat::Unknown, 0, 0.0},  {L"round.jpg", ImageFormat::Unknown, 18, 1.2},
            {L"round.jpeg", ImageFormat::Unknown, 18, 1.2}, {L"round.jp2", ImageFormat::Unknown, 6, 0.5},
            {L"round.webp", ImageFormat::Unknown, 16, 1.5}, {L"png-data.bin", ImageFormat::PNG, 0, 0.0},
        };
        TempFolder folder;
        const Image noise = NoiseImage(33, 17, 9);
        const Image gradient = GradientImage(64, 40);
        for (const auto& c : cases)
        {
            // Lossless rows use noise, where a single wrong pixel shows. Lossy rows use the
            // gradient, because their bounds were measured on a smooth picture and noise would
            // exceed them.
            const bool exact = c.maxDifference == 0;
            const Image& original = exact ? noise : gradient;
            const String path = folder.path(c.name);
            LogCapture log;
            ASSERT_TRUE(original.save(path, c.format)) << path;
            // No format is passed, so the file just written also has to be recognisable by its
            // content.
            const Image loaded(path);
            // Fatal, because Compare needs two pictures of the same size to pair their pixels.
            ASSERT_EQ(loaded.size(), original.size()) << path;
            const PixelDifference difference = Compare(loaded, original);
            EXPECT_LE(difference.maximum, c.maxDifference) << path;
            EXPECT_LE(difference.mean, c.meanDifference) << path;
            EXPECT_FALSE(LoggedFailure(log, L"")) << path;
        }
    }

    // The file at the path changes only when a save succeeds, and never by halves.
    TEST(ImageFormat, AFailedSaveKeepsTheOldFileByteForByte)
    {
        TempFolder folder;
        // PNG bytes go under each of the names, even old.jpg: the test compares bytes and does not
        // decode them before a save succeeds.
        const Bytes old = FixtureBytes(L"png/plain.png");
        const Image empty;
        const struct
        {
            const wchar_t* name;
            ImageFormat format;
        } cases[] = {
            {L"old.png", ImageFormat::PNG},       {L"old.jpg", ImageFormat::JPEG},
            {L"old.jp2", ImageFormat::JPEG2000},  {L"old.webp", ImageFormat::WebP},
            {L"old.bmp", ImageFormat::BMP},       {L"old.xyz", ImageFormat::Unknown},
        };
        for (const auto& c : cases)
        {
            const String path = folder.path(c.name);
            WriteFileBytes(path, old);
            LogCapture log;
            // An image without pixels is refused; .xyz has no format.
            EXPECT_FALSE(imageImpl::Save(empty, c.format, path)) << path;
            // The second refusal takes the other route, where the format comes from the path and
            // not from the argument.
            EXPECT_FALSE(empty.save(path)) << path;
            EXPECT_EQ(ReadFileBytes(path), old) << path;
            // An extension of no format is refused silently, as the .xyz save in the previous
            // dispatch test shows, so no log entry is demanded for that row.
            if (c.format != ImageFormat::Unknown)
            {
                EXPECT_TRUE(LoggedFailure(log, L"")) << path;
            }
        }
        // A save that works replaces the file.
        const Image noise = NoiseImage(8, 8, 4);
        ASSERT_TRUE(noise.save(folder.path(L"old.png")));
        // Without this check a save that returned true but wrote nothing would still leave a
        // loadable PNG behind.
        EXPECT_NE(ReadFileBytes(folder.path(L"old.png")), old);
        EXPECT_TRUE(SamePixels(Image(folder.path(L"old.png")), noise));

        // No temporary file is left behind either way.
        std::vector<std::wstring> files;
        for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder.path())))
        {
            files.push_back(entry.path().filename().wstring());
        }
        // directory_iterator returns entries in an unspecified order, so the names are sorted
        // before they are compared with the sorted list.
        std::sort(files.begin(), files.end());
        // Comparing the whole list catches a leftover of whatever name, since it would be a
        // seventh entry.
        EXPECT_EQ(files, (std::vector<std::wstring>{L"old.bmp", L"old.jp2", L"old.jpg", L"old.png", L"old.webp", L"old.xyz"}));
    }

    // Covers two stages of failure: a target that cannot be opened, and one that opens but refuses
    // the data.
    TEST(ImageFormat, SaveFailuresAreLogged)
    {
        TempFolder folder;
        const Image image = NoiseImage(16, 16, 2);
        LogCapture log;
        // A name the platform refuses: the writer cannot open it.
        EXPECT_FALSE(image.save(folder.path(L"bad?name.png")));
        EXPECT_FALSE(log.entries.empty());
        EXPECT_EQ(log.entries.front().level, LogLevel::Fail);

        // Skipping ends the test at this point, so the bad file name above is checked on platforms
        // without the device too.
        if (!HaveFullDevice())
        {
            GTEST_SKIP() << "no " << String(FullDevice);
        }
        // The format has to be stated because the device path has no extension to derive it from.
        for (const ImageFormat format : {ImageFormat::PNG, ImageFormat::JPEG, ImageFormat::JPEG2000, ImageFormat::WebP})
        {
            // Cleared for each format, so an entry from the previous encoder cannot stand in for a
            // missing one.
            log.clear();
            EXPECT_FALSE(NoiseImage(300, 300, 3).save(FullDevice, format)) << ImageFormatName(format);
            EXPECT_TRUE(LoggedFailure(log, L"")) << ImageFormatName(format);
        }
    }
}
