// The video writer's AVI back end on the platform's AVIFile: the chunks written (headers, frame
// count, bottom-up rows, the 60 Hz rate), the frames' colours read back, files replaced and
// folders made, and what it refuses without touching the file system.

#include <windows.h>
#include <objbase.h>
#undef MessageBox
#undef LoadImage
#undef DrawText
#undef PlaySound

#include <gtest/gtest.h>

#include "engine/audio/video/VideoWriter.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/support/AllocationLimit.hpp"
#include "tests/support/AviFile.hpp"
#include "tests/support/TestFolder.hpp"

#include <filesystem>
#include <fstream>
#include <thread>

namespace zarn
{
    namespace
    {
        namespace fs = std::filesystem;
        using test::AviFile;
        using test::ReadAvi;

        const Color Red{ 220, 30, 40, 255 };
        const Color Green{ 30, 200, 60, 255 };
        const Color Blue{ 20, 40, 210, 255 };

        // Top half one colour, bottom half another: tells a flipped frame apart.
        Image TwoBands(int32 w, int32 h, const Color& top, const Color& bottom)
        {
            Image image(w, h);
            for (int32 y = 0; y < h; ++y)
                for (int32 x = 0; x < w; ++x)
                    image[uint32(y)][x] = y < h / 2 ? top : bottom;
            return image;
        }

        bool Near(const Color& a, const Color& b, int tolerance)
        {
            return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
        }

        String Path(const char* name) { return String(fs::absolute(name).wstring()); }

        struct CodecCase
        {
            VideoCodec codec;
            const char* handler;
            const char* compression;
            int tolerance;
        };

        void PrintTo(const CodecCase& c, std::ostream* os) { *os << "codec " << c.codec; }

        class VideoWriterAviTest : public ::testing::TestWithParam<CodecCase>
        {
        };
    }

    // Three colour pairs of 10 frames each: 30 key frames at 1/60 s, rows stored bottom-up (the
    // picture height positive), every frame upright with its colours when read back.
    TEST_P(VideoWriterAviTest, FramesHeadersAndColoursReadBack)
    {
        test::TestFolder folder;
        const CodecCase c = GetParam();
        const String path = Path("bands.avi");
        VideoWriter writer;
        ASSERT_TRUE(writer.open(path, Size{ 64, 48 }, c.codec, 1, 60));
        EXPECT_TRUE(writer.isOpened());
        EXPECT_EQ(writer.size(), (Size{ 64, 48 }));
        const Color pairs[3][2] = { { Red, Blue }, { Green, Red }, { Blue, Green } };
        for (const auto& pair : pairs)
            for (int i = 0; i < 10; ++i)
                ASSERT_TRUE(writer.write(TwoBands(64, 48, pair[0], pair[1])));
        ASSERT_TRUE(writer.close());
        EXPECT_FALSE(writer.isOpened());
        EXPECT_FALSE(writer.close()) << "nothing left to close";
        EXPECT_FALSE(writer.write(TwoBands(64, 48, Red, Red))) << "closed";

        const AviFile avi = ReadAvi(path);
        ASSERT_TRUE(avi.ok()) << avi.error;
        EXPECT_EQ(avi.streamType, "vids");
        EXPECT_EQ(avi.handler, std::string(c.handler, 4));
        EXPECT_EQ(avi.compression, std::string(c.compression, 4));
        EXPECT_EQ(avi.scale, 1u);
        EXPECT_EQ(avi.rate, 60u);
        EXPECT_EQ(avi.microSecPerFrame, 16667u) << "the main header agrees with the stream's 60 frames a second";
        EXPECT_EQ(avi.formatWidth, 64);
        EXPECT_EQ(avi.formatHeight, 48) << "positive: rows bottom-up";
        EXPECT_EQ(avi.bitCount, 24);
        EXPECT_EQ(avi.width, 64u);
        EXPECT_EQ(avi.height, 48u);
        EXPECT_EQ(avi.length, 30u);
        EXPECT_EQ(avi.totalFrames, 30u);
        ASSERT_EQ(avi.frames.size(), 30u);
        EXPECT_EQ(avi.indexEntries, 30u);
        EXPECT_EQ(avi.keyFrames, 30u);
        for (size_t i = 0; i < avi.frames.size(); ++i)
        {
            const Image frame = test::DecodeAviFrame(avi, i);
            ASSERT_EQ(frame.size(), (Size{ 64, 48 })) << "frame " << i;
            const auto& pair = pairs[i / 10];
            EXPECT_TRUE(Near(frame.at(32, 6), pair[0], c.tolerance)) << "frame " << i << " top";
            EXPECT_TRUE(Near(frame.at(32, 42), pair[1], c.tolerance)) << "frame " << i << " bottom";
        }
    }

    INSTANTIATE_TEST_SUITE_P(Codecs, VideoWriterAviTest,
                             ::testing::Values(CodecCase{ videoCodec::Uncompressed, "DIB ", "\0\0\0\0", 0 },
                                               CodecCase{ videoCodec::MotionJPEG, "MJPG", "MJPG", 6 }),
                             [](const auto& info) { return info.param.codec == videoCodec::MotionJPEG ? "MotionJPEG" : "Uncompressed"; });

    // The uncompressed rows as stored: blue, green, red, the image's bottom row first, each row
    // padded to four bytes (a 1 x 1 image gives rows of 4 bytes, a 3 x 2 image rows of 12).
    TEST(VideoWriterAvi, UncompressedRowsAreBottomUpBGRPaddedToFourBytes)
    {
        test::TestFolder folder;
        {
            const String path = Path("one.avi");
            VideoWriter writer;
            ASSERT_TRUE(writer.open(path, Size{ 1, 1 }, videoCodec::Uncompressed, 1, 60));
            ASSERT_TRUE(writer.write(Image(1, 1, Color(10, 20, 30, 99))));
            ASSERT_TRUE(writer.close());
            const AviFile avi = ReadAvi(path);
            ASSERT_TRUE(avi.ok()) << avi.error;
            EXPECT_EQ(avi.sizeImage, 4u);
            ASSERT_EQ(avi.frames.size(), 1u);
            EXPECT_EQ(avi.frames[0], (std::vector<uint8_t>{ 30, 20, 10, 0 }));
        }
        {
            const String path = Path("three.avi");
            Image image(3, 2);
            for (int32 x = 0; x < 3; ++x)
            {
                image[0][x] = Color(uint8(x + 1), 0, 0, 255);
                image[1][x] = Color(0, 0, uint8(x + 101), 255);
            }
            VideoWriter writer;
            ASSERT_TRUE(writer.open(path, Size{ 3, 2 }, videoCodec::Uncompressed, 1, 60));
            ASSERT_TRUE(writer.write(image));
            ASSERT_TRUE(writer.close());
            const AviFile avi = ReadAvi(path);
            ASSERT_TRUE(avi.ok()) << avi.error;
            ASSERT_EQ(avi.frames.size(), 1u);
            const std::vector<uint8_t> expected = { 101, 0, 0, 102, 0, 0, 103, 0, 0, 0, 0, 0,
                                                    0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0 };
            EXPECT_EQ(avi.frames[0], expected) << "bottom row first, then the top row";
        }
    }

    // An existing file at the path is replaced by the new video; a missing folder is made.
    TEST(VideoWriterAvi, ReplacesAnExistingFileAndMakesMissingFolders)
    {
        test::TestFolder folder;
        const String existing = Path("old.avi");
        std::ofstream(fs::path(existing.c_str()), std::ios::binary) << std::string(100000, 'x');
        ASSERT_TRUE(test::WriteColourVideo(existing, videoCodec::MotionJPEG, Size{ 16, 16 }, { Red }, 3));
        AviFile avi = ReadAvi(existing);
        ASSERT_TRUE(avi.ok()) << avi.error;
        EXPECT_EQ(avi.frames.size(), 3u);
        EXPECT_LT(fs::file_size(fs::path(existing.c_str())), 100000u) << "nothing of the old file is left";

        const String nested = Path("a/b/c/new.avi");
        ASSERT_TRUE(test::WriteColourVideo(nested, videoCodec::Uncompressed, Size{ 8, 8 }, { Green }, 2));
        avi = ReadAvi(nested);
        ASSERT_TRUE(avi.ok()) << avi.error;
        EXPECT_EQ(avi.frames.size(), 2u);
    }

    // A frame of another size (or an empty one) is refused and nothing is written for it.
    TEST(VideoWriterAvi, AFrameOfAnotherSizeIsRefused)
    {
        test::TestFolder folder;
        const String path = Path("sizes.avi");
        VideoWriter writer;
        ASSERT_TRUE(writer.open(path, Size{ 32, 24 }, videoCodec::MotionJPEG, 1, 60));
        EXPECT_TRUE(writer.write(Image(32, 24, Red)));
        EXPECT_FALSE(writer.write(Image(24, 32, Red)));
        EXPECT_FALSE(writer.write(Image(33, 24, Red)));
        EXPECT_FALSE(writer.write(Image()));
        EXPECT_TRUE(writer.write(Image(32, 24, Blue)));
        ASSERT_TRUE(writer.close());
        const AviFile avi = ReadAvi(path);
        ASSERT_TRUE(avi.ok()) << avi.error;
        ASSERT_EQ(avi.frames.size(), 2u);
        EXPECT_TRUE(Near(test::DecodeAviFrame(avi, 1).at(5, 5), Blue, 6));
    }

    // A frame written for several becomes that many samples of the same bytes, each decoding to
    // the frame; a count of 0 writes nothing.
    TEST(VideoWriterAvi, AFrameForSeveralIsRepeated)
    {
        test::TestFolder folder;
        for (const VideoCodec codec : { videoCodec::MotionJPEG, videoCodec::Uncompressed })
        {
            const String path = Path(("repeated" + std::to_string(codec) + ".avi").c_str());
            VideoWriter writer;
            ASSERT_TRUE(writer.open(path, Size{ 16, 8 }, codec, 1, 60));
            ASSERT_TRUE(writer.write(TwoBands(16, 8, Red, Green), 3));
            EXPECT_FALSE(writer.write(TwoBands(16, 8, Red, Green), 0));
            ASSERT_TRUE(writer.write(TwoBands(16, 8, Blue, Blue)));
            ASSERT_TRUE(writer.close());
            const AviFile avi = ReadAvi(path);
            ASSERT_TRUE(avi.ok()) << avi.error;
            ASSERT_EQ(avi.frames.size(), 4u) << "codec " << codec;
            EXPECT_EQ(avi.length, 4u);
            for (size_t i = 0; i < 3; ++i)
            {
                EXPECT_EQ(avi.frames[i], avi.frames[0]) << "codec " << codec << " frame " << i;
                const Image frame = test::DecodeAviFrame(avi, i);
                EXPECT_TRUE(Near(frame.at(3, 1), Red, 8)) << "codec " << codec << " frame " << i;
                EXPECT_TRUE(Near(frame.at(3, 6), Green, 8)) << "codec " << codec << " frame " << i;
            }
            EXPECT_TRUE(Near(test::DecodeAviFrame(avi, 3).at(3, 3), Blue, 8));
        }
    }

    // A frame written for many is encoded once: writing it for 60 frames makes no more large
    // allocations (the encoder's output and its copies) than writing it for one. An encoder run
    // per copy would make 60 times as many.
    TEST(VideoWriterAvi, AFrameForSeveralIsEncodedOnce)
    {
        test::TestFolder folder;
        // Noise, so that each encoded frame is large.
        Image noise(256, 256);
        uint32 state = 12345;
        for (uint32 y = 0; y < 256; ++y)
            for (uint32 x = 0; x < 256; ++x)
            {
                state = state * 1664525u + 1013904223u;
                noise[y][x] = Color(uint8(state >> 24), uint8(state >> 16), uint8(state >> 8), 255);
            }
        const String path = Path("encoded-once.avi");
        VideoWriter writer;
        ASSERT_TRUE(writer.open(path, Size{ 256, 256 }, videoCodec::MotionJPEG, 1, 60));
        ASSERT_TRUE(writer.write(noise));   // the first write sets up what later writes reuse
        std::size_t once = 0, many = 0;
        {
            test::AllocationCount large(16 * 1024);
            ASSERT_TRUE(writer.write(noise, 1));
            once = large.count();
        }
        {
            test::AllocationCount large(16 * 1024);
            ASSERT_TRUE(writer.write(noise, 60));
            many = large.count();
        }
        ASSERT_TRUE(writer.close());
        EXPECT_GE(once, 1u) << "the encoding allocates what the count looks for";
        EXPECT_LE(many, once) << "the frame was encoded for each of its copies";
        const AviFile avi = ReadAvi(path);
        ASSERT_TRUE(avi.ok()) << avi.error;
        ASSERT_EQ(avi.frames.size(), 62u);
        EXPECT_GT(avi.frames[61].size(), 16u * 1024);
        EXPECT_EQ(avi.frames[61], avi.frames[1]);
    }

    // Sides outside 1..8192, a scale or rate of 0 and unknown codecs are refused before the file
    // system is touched: a file already at the path keeps its bytes.
    TEST(VideoWriterAvi, RefusedParametersKeepAnExistingFile)
    {
        test::TestFolder folder;
        const String path = Path("keep.avi");
        std::ofstream(fs::path(path.c_str()), std::ios::binary) << "stored";
        const struct
        {
            Size size;
            VideoCodec codec;
            uint32 scale, rate;
        } cases[] = {
            { { 0, 48 }, videoCodec::Uncompressed, 1, 60 },   { { 64, 0 }, videoCodec::MotionJPEG, 1, 60 },
            { { -4, 48 }, videoCodec::Uncompressed, 1, 60 },  { { 8193, 48 }, videoCodec::Uncompressed, 1, 60 },
            { { 64, 8193 }, videoCodec::MotionJPEG, 1, 60 },  { { 64, 48 }, videoCodec::Uncompressed, 0, 60 },
            { { 64, 48 }, videoCodec::Uncompressed, 1, 0 },   { { 64, 48 }, videoCodec::MotionJPEG, 0, 60 },
            { { 64, 48 }, -1, 1, 60 },
        };
        for (const auto& c : cases)
        {
            test::LogCapture log;
            VideoWriter writer;
            EXPECT_FALSE(writer.open(path, c.size, c.codec, c.scale, c.rate))
                << c.size.width << "x" << c.size.height << " codec " << c.codec << " " << c.rate << "/" << c.scale;
            EXPECT_FALSE(writer.isOpened());
            EXPECT_FALSE(writer.write(Image(64, 48, Red)));
            EXPECT_FALSE(log.entries.empty()) << "the refusal is logged";
            std::ifstream in(fs::path(path.c_str()), std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "stored");
        }
    }

    // A folder at the path is no video to replace: the open is refused and the folder keeps what
    // it holds, whether the path ends in a separator or not.
    TEST(VideoWriterAvi, AFolderAtThePathIsKept)
    {
        test::TestFolder folder;
        fs::create_directories("recordings/inner");
        std::ofstream("recordings/keep.txt", std::ios::binary) << "kept";
        std::ofstream("recordings/inner/deep.txt", std::ios::binary) << "deep";
        for (const String& path : { Path("recordings"), Path("recordings") + L"/", Path("recordings/inner") })
        {
            for (const VideoCodec codec : { videoCodec::MotionJPEG, videoCodec::Uncompressed })
            {
                test::LogCapture log;
                VideoWriter writer;
                EXPECT_FALSE(writer.open(path, Size{ 8, 8 }, codec, 1, 30)) << path.narrow() << " codec " << codec;
                EXPECT_FALSE(writer.isOpened());
                EXPECT_FALSE(log.entries.empty()) << "the refusal is logged";
                EXPECT_TRUE(fs::is_directory("recordings/inner"));
                std::ifstream keep("recordings/keep.txt", std::ios::binary), deep("recordings/inner/deep.txt", std::ios::binary);
                EXPECT_EQ(std::string((std::istreambuf_iterator<char>(keep)), std::istreambuf_iterator<char>()), "kept");
                EXPECT_EQ(std::string((std::istreambuf_iterator<char>(deep)), std::istreambuf_iterator<char>()), "deep");
            }
        }
    }

    // A codec the platform has no compressor for fails to open and leaves no partial file (the
    // existing file was already replaced). Where the platform has the compressor, the video plays.
    TEST(VideoWriterAvi, AFailedOpenLeavesNoPartialFile)
    {
        test::TestFolder folder;
        for (VideoCodec codec = 0; codec <= 5; ++codec)
        {
            const String path = Path(("codec" + std::to_string(codec) + ".avi").c_str());
            std::ofstream(fs::path(path.c_str()), std::ios::binary) << "old";
            VideoWriter writer;
            if (writer.open(path, Size{ 64, 48 }, codec, 1, 60))
            {
                EXPECT_TRUE(writer.write(Image(64, 48, Red)));
                EXPECT_TRUE(writer.close());
                EXPECT_TRUE(ReadAvi(path).ok()) << "codec " << codec;
                continue;
            }
            EXPECT_FALSE(fs::exists(fs::path(path.c_str()))) << "codec " << codec << " left a file behind";
        }
    }

    // Open after open: the first file is finished and playable, the second is the one written.
    // Opening an AVI and then a sink-writer codec makes every call answer for the sink writer.
    TEST(VideoWriterAvi, ASecondOpenFinishesTheFirstAndSelectsItsBackEnd)
    {
        test::TestFolder folder;
        const String first = Path("first.avi"), second = Path("second.avi");
        VideoWriter writer;
        ASSERT_TRUE(writer.open(first, Size{ 16, 16 }, videoCodec::MotionJPEG, 1, 60));
        ASSERT_TRUE(writer.write(Image(16, 16, Red)));
        ASSERT_TRUE(writer.open(second, Size{ 8, 4 }, videoCodec::Uncompressed, 1, 30));
        EXPECT_EQ(writer.size(), (Size{ 8, 4 }));
        const AviFile avi = ReadAvi(first);
        ASSERT_TRUE(avi.ok()) << avi.error;
        EXPECT_EQ(avi.frames.size(), 1u);

        // Nothing here starts Media Foundation (no component): the sink writer's open fails.
        EXPECT_FALSE(writer.open(Path("third.mp4"), Size{ 20, 10 }, videoCodec::H264, 1, 60));
        EXPECT_FALSE(writer.isOpened()) << "the sink writer answers, not the closed AVI";
        EXPECT_EQ(writer.size(), (Size{ 20, 10 }));
        EXPECT_FALSE(writer.write(Image(8, 4, Red)));
        EXPECT_FALSE(writer.close());
        EXPECT_TRUE(ReadAvi(second).ok()) << "the AVI was finished by the second open";
    }
}

namespace zarn
{
    // Writing an AVI does not turn the calling thread into a single-threaded apartment (AVIFile's
    // start-up initialises OLE on it): a thread that relies on the process's multithreaded
    // apartment keeps it after the file is closed.
    TEST(VideoWriterAvi, TheCallingThreadStaysOutOfAnApartment)
    {
        test::TestFolder folder;
        const String path = String(std::filesystem::absolute("apartment.avi").wstring());
        // The process's multithreaded apartment, held by a thread of its own as the engine's is.
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr), done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread holder([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            SetEvent(ready);
            WaitForSingleObject(done, 10000);
            CoUninitialize();
        });
        WaitForSingleObject(ready, 10000);
        bool written = false;
        HRESULT apartment = E_FAIL;
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        std::thread worker([&] {
            written = test::WriteColourVideo(path, videoCodec::MotionJPEG, Size{ 8, 8 }, { Color(1, 2, 3, 255) }, 2);
            apartment = CoGetApartmentType(&type, &qualifier);
        });
        worker.join();
        SetEvent(done);
        holder.join();
        CloseHandle(ready);
        CloseHandle(done);
        EXPECT_TRUE(written);
        ASSERT_TRUE(SUCCEEDED(apartment));
        EXPECT_EQ(type, APTTYPE_MTA) << "the thread was made a single-threaded apartment";
    }
}
