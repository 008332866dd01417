// The sink-writer back end over a recording stand-in for the platform's sink writer (Wine has no
// H.264 or Windows Media video encoder): the types it is set up with, the rows and words of every
// frame, the time stamps from the frame count, start-up and shut-down paired, and the failures.
// Attribute stores, media types, buffers and samples are the platform's own (mfplat).

#include <gtest/gtest.h>

#include "engine/audio/video/SinkVideoWriter.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/Image.hpp"
#include "tests/logic/audio/FakeMediaFoundation.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/support/TestFolder.hpp"

#include <filesystem>
#include <fstream>

namespace zarn
{
    namespace
    {
        using Microsoft::WRL::ComPtr;
        using test::FakeCom;
        using test::LogCapture;

        // One sample as WriteSample received it, copied out at that moment so that the tests can
        // compare it after the writer under test has released its own buffers.
        struct WrittenSample
        {
            // Starts at -1 because 0 is the right stamp for a first frame; a sample without a time
            // would otherwise look correct.
            LONGLONG time = -1;
            LONGLONG duration = -1;
            // One entry per pixel in buffer order, so words[0] is the first pixel in memory,
            // whichever image row that is.
            std::vector<uint32> words;
        };

        // Keeps what the writer asks of it.
        class RecordingSinkWriter final : public FakeCom<IMFSinkWriter>
        {
        public:
            STDMETHODIMP QueryInterface(REFIID iid, void** out) override
            {
                if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFSinkWriter))
                {
                    *out = static_cast<IMFSinkWriter*>(this);
                    // The pointer handed out carries its own reference. Without this the caller's
                    // Release would use up the one the test holds.
                    AddRef();
                    return S_OK;
                }
                *out = nullptr;
                return E_NOINTERFACE;
            }
            // Hands out index 3 instead of 0, so a writer that ignores the returned index and
            // assumes the first stream is caught by the checks on inputStream and writeStream.
            STDMETHODIMP AddStream(IMFMediaType* type, DWORD* index) override
            {
                // The ComPtr takes a reference to the same object, so the type can still be
                // inspected once open() has returned.
                outputType = type;
                *index = 3;
                return S_OK;
            }
            // Records the call before answering. With setInputResult set to a failure, set-up
            // breaks off after the sink writer exists, a different path from a failed creation.
            STDMETHODIMP SetInputMediaType(DWORD index, IMFMediaType* type, IMFAttributes*) override
            {
                inputStream = index;
                inputType = type;
                return setInputResult;
            }
            STDMETHODIMP BeginWriting() override
            {
                ++beginCalls;
                return S_OK;
            }
            // Copies the time, duration and pixels out of the sample and reports success even if a
            // read failed; the initial -1 values or an empty words vector then make the test's own
            // checks fail.
            STDMETHODIMP WriteSample(DWORD index, IMFSample* sample) override
            {
                WrittenSample written;
                writeStream = index;
                sample->GetSampleTime(&written.time);
                sample->GetSampleDuration(&written.duration);
                ComPtr<IMFMediaBuffer> buffer;
                // A sample may hold several buffers; this gives one block covering them all, so
                // the copy below does not depend on how the writer split the frame.
                if (SUCCEEDED(sample->ConvertToContiguousBuffer(buffer.GetAddressOf())))
                {
                    BYTE* data = nullptr;
                    DWORD length = 0;
                    buffer->Lock(&data, nullptr, &length);
                    // Length is in bytes and a pixel takes four: a 3 x 4 frame has 48 bytes and
                    // gives 12 words.
                    written.words.resize(length / 4);
                    // The data pointer is valid only while the buffer is locked, so the copy has
                    // to come before Unlock.
                    std::memcpy(written.words.data(), data, written.words.size() * 4);
                    buffer->Unlock();
                }
                samples.push_back(std::move(written));
                return S_OK;
            }
            // The interface's pure virtual methods need a body for the class to be created. Those
            // the tests have no use for answer with a failure, so a writer that came to depend on
            // one would notice.
            STDMETHODIMP SendStreamTick(DWORD, LONGLONG) override { return E_NOTIMPL; }
            STDMETHODIMP PlaceMarker(DWORD, void*) override { return E_NOTIMPL; }
            STDMETHODIMP NotifyEndOfSegment(DWORD) override { return E_NOTIMPL; }
            STDMETHODIMP Flush(DWORD) override { return E_NOTIMPL; }
            // Counts the call even when it is told to fail, so a test can tell a failed finish
            // from one that was not attempted.
            STDMETHODIMP Finalize() override
            {
                ++finalizeCalls;
                return finalizeResult;
            }
            STDMETHODIMP GetServiceForStream(DWORD, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
            STDMETHODIMP GetStatistics(DWORD, MF_SINK_WRITER_STATISTICS*) override { return E_NOTIMPL; }

            ComPtr<IMFMediaType> outputType, inputType;
            // 99 is neither 0 nor the index AddStream gives, so a call that was not made cannot
            // pass for one with the right stream.
            DWORD inputStream = 99, writeStream = 99;
            int beginCalls = 0, finalizeCalls = 0;
            HRESULT setInputResult = S_OK, finalizeResult = S_OK;
            std::vector<WrittenSample> samples;
        };

        // The platform table with MFStartup, MFShutdown and the sink writer's creation standing in.
        struct FakeSinkPlatform
        {
            FakeSinkPlatform()
            {
                s_current = this;
                table.MFStartup = &Startup;
                table.MFShutdown = &Shutdown;
                table.MFCreateAttributes = &MFCreateAttributes;
                table.MFCreateMediaType = &MFCreateMediaType;
                table.MFCreateMemoryBuffer = &MFCreateMemoryBuffer;
                table.MFCreateSample = &MFCreateSample;
                table.MFFrameRateToAverageTimePerFrame = &MFFrameRateToAverageTimePerFrame;
                table.MFCreateSinkWriterFromURL = &CreateSinkWriter;
            }
            // A SinkVideoWriter may still call Shutdown from its destructor, which goes through
            // s_current. The tests therefore declare the platform before the writer, so that the
            // writer is destroyed first.
            ~FakeSinkPlatform() { s_current = nullptr; }

            // Counts calls, not successes: with startupResult set to a failure, startups still
            // goes up while no shut-down is due.
            static HRESULT WINAPI Startup(ULONG version, DWORD)
            {
                s_current->startupVersion = version;
                ++s_current->startups;
                return s_current->startupResult;
            }
            static HRESULT WINAPI Shutdown()
            {
                ++s_current->shutdowns;
                return S_OK;
            }
            static HRESULT WINAPI CreateSinkWriter(LPCWSTR url, IMFByteStream*, IMFAttributes* attributes, IMFSinkWriter** out)
            {
                s_current->url = url;
                UINT32 hardware = 0;
                // True only if attributes were passed, the value can be read and it is 1; a
                // missing attribute and an explicit 0 both count as off.
                s_current->hardwareTransforms = attributes && SUCCEEDED(attributes->GetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, &hardware)) && hardware == 1;
                if (FAILED(s_current->createResult))
                {
                    // As a platform sink may: the file is begun before the set-up fails.
                    std::ofstream(url, std::ios::binary) << "partial";
                    return s_current->createResult;
                }
                // CopyTo adds a reference for the caller. The platform keeps its own, so the count
                // is back at 1 once the writer under test has let go.
                return s_current->writer.CopyTo(out);
            }

            MFFunctionTable table{};
            ComPtr<RecordingSinkWriter> writer = test::Adopt(new RecordingSinkWriter());
            HRESULT startupResult = S_OK, createResult = S_OK;
            ULONG startupVersion = 0;
            int startups = 0, shutdowns = 0;
            std::wstring url;
            bool hardwareTransforms = false;

            static inline FakeSinkPlatform* s_current = nullptr;
        };

        // Looks for the exact text at level Fail; the same words at another level, or with
        // anything added, do not count.
        bool Logged(const LogCapture& log, const wchar_t* text)
        {
            for (const auto& entry : log.entries)
                if (entry.level == LogLevel::Fail && entry.text == text)
                    return true;
            return false;
        }

        // Row y has red = y + 1, green = 10 * x + 5, blue = 200.
        Image Numbered(int32 w, int32 h)
        {
            Image image(w, h);
            for (int32 y = 0; y < h; ++y)
                for (int32 x = 0; x < w; ++x)
                    image[uint32(y)][x] = Color(uint8(y + 1), uint8(10 * x + 5), 200, 77);
            return image;
        }

        // The expected word for a pixel, with alpha left out. Numbered's pixel at x = 1, y = 2 is
        // (3, 15, 200, 77) and gives 0x00030FC8, so an alpha of 77 leaking into the top byte would
        // show.
        uint32 Word(const Color& c) { return (uint32(c.r) << 16) | (uint32(c.g) << 8) | c.b; }

        // Packs the four characters with the first in the lowest byte, so "H264" gives 0x34363248,
        // and adds the fixed remainder that FOURCC subtypes share. The uint8 casts keep a negative
        // char from spreading its sign into the higher bytes.
        GUID Subtype(const char* fourcc)
        {
            return GUID{ uint32(uint8(fourcc[0])) | uint32(uint8(fourcc[1])) << 8 | uint32(uint8(fourcc[2])) << 16 | uint32(uint8(fourcc[3])) << 24,
                         0x0000, 0x0010, { 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 } };
        }

        class SinkVideoWriterTest : public ::testing::Test
        {
        protected:
            // The real start-up, needed because the attributes, media types, buffers and samples
            // are real. It bypasses the table, so it does not show in the startups count.
            void SetUp() override { ASSERT_TRUE(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_LITE))); }
            void TearDown() override { MFShutdown(); }
        };
    }

    // The output and input types as the sink writer is given them, for each codec's subtype.
    TEST_F(SinkVideoWriterTest, TypesOfEachCodec)
    {
        // Codecs 7 and 13 both lead to H264; the others each have a subtype of their own.
        const struct
        {
            VideoCodec codec;
            const char* subtype;
        } cases[] = { { 7, "H264" }, { 8, "WMV1" }, { 9, "WMV2" }, { 10, "WMV3" }, { 11, "WVC1" }, { 13, "H264" } };
        for (const auto& c : cases)
        {
            FakeSinkPlatform platform;
            SinkVideoWriter writer(platform.table);
            ASSERT_TRUE(writer.open(L"C:/video/out.mp4", c.codec, 320, 240, 1, 60)) << c.codec;
            EXPECT_EQ(platform.url, L"C:/video/out.mp4");
            EXPECT_TRUE(platform.hardwareTransforms);
            EXPECT_EQ(platform.startupVersion, 0x20070u);
            IMFMediaType* output = platform.writer->outputType.Get();
            ASSERT_NE(output, nullptr);
            GUID guid{};
            UINT32 value = 0;
            UINT64 pair = 0;
            EXPECT_TRUE(SUCCEEDED(output->GetGUID(MF_MT_MAJOR_TYPE, &guid)) && guid == MFMediaType_Video);
            EXPECT_TRUE(SUCCEEDED(output->GetGUID(MF_MT_SUBTYPE, &guid)) && guid == Subtype(c.subtype)) << c.subtype;
            // One bit per pixel per frame: 60 x 320 x 240 = 4,608,000 bits a second.
            EXPECT_TRUE(SUCCEEDED(output->GetUINT32(MF_MT_AVG_BITRATE, &value)) && value == 60u * 320 * 240);
            EXPECT_TRUE(SUCCEEDED(output->GetUINT32(MF_MT_INTERLACE_MODE, &value)) && value == MFVideoInterlace_Progressive);
            EXPECT_TRUE(SUCCEEDED(output->GetUINT64(MF_MT_FRAME_SIZE, &pair)) && pair == ((UINT64(320) << 32) | 240));
            // The high half is the numerator. open() takes scale before rate, so its 1, 60 becomes
            // 60 over 1 here.
            EXPECT_TRUE(SUCCEEDED(output->GetUINT64(MF_MT_FRAME_RATE, &pair)) && pair == ((UINT64(60) << 32) | 1));
            EXPECT_TRUE(SUCCEEDED(output->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &pair)) && pair == ((UINT64(1) << 32) | 1));
            IMFMediaType* input = platform.writer->inputType.Get();
            ASSERT_NE(input, nullptr);
            EXPECT_TRUE(SUCCEEDED(input->GetGUID(MF_MT_SUBTYPE, &guid)) && guid == MFVideoFormat_RGB32);
            EXPECT_TRUE(SUCCEEDED(input->GetUINT64(MF_MT_FRAME_SIZE, &pair)) && pair == ((UINT64(320) << 32) | 240));
            EXPECT_TRUE(SUCCEEDED(input->GetUINT64(MF_MT_FRAME_RATE, &pair)) && pair == ((UINT64(60) << 32) | 1));
            EXPECT_EQ(platform.writer->inputStream, 3u) << "the stream index AddStream gave";
            EXPECT_EQ(platform.writer->beginCalls, 1);
            EXPECT_TRUE(writer.close());
        }
    }

    // Each pixel one word 0x00RRGGBB; H.264 stores the image's bottom row first, the Windows Media
    // codecs its top row first. Stamps come from the frame count: 0, d, 2d with d = 1/60 s.
    TEST_F(SinkVideoWriterTest, RowOrderWordsAndTimeStamps)
    {
        for (const VideoCodec codec : { 7, 8 })
        {
            FakeSinkPlatform platform;
            SinkVideoWriter writer(platform.table);
            ASSERT_TRUE(writer.open(L"C:/video/rows.wmv", codec, 3, 4, 1, 60));
            const Image image = Numbered(3, 4);
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(writer.write(image));
            // 4 x 3 has as many pixels as 3 x 4, so comparing only the pixel count or buffer size
            // would let this frame through.
            EXPECT_FALSE(writer.write(Numbered(4, 3))) << "another size";
            EXPECT_FALSE(writer.write(Image())) << "empty";
            ASSERT_TRUE(writer.close());
            const auto& samples = platform.writer->samples;
            ASSERT_EQ(samples.size(), 3u);
            for (size_t i = 0; i < samples.size(); ++i)
            {
                // Times are in units of 100 ns: 10,000,000 / 60 rounds to 166667. Stamps are
                // multiples of that rounded value, so frame 2 is at 333334, not the 333333 that
                // rounding 2/60 s directly would give.
                EXPECT_EQ(samples[i].time, LONGLONG(i) * 166667) << "codec " << codec << " frame " << i;
                EXPECT_EQ(samples[i].duration, 166667);
                ASSERT_EQ(samples[i].words.size(), 12u);
            }
            EXPECT_EQ(platform.writer->writeStream, 3u);
            const std::vector<uint32>& words = samples[0].words;
            for (int32 row = 0; row < 4; ++row)
            {
                // With four rows, codec 7 stores image row 3 at buffer row 0 and image row 0 at
                // buffer row 3; codec 8 keeps the order.
                const int32 source = codec == 7 ? 3 - row : row;
                for (int32 x = 0; x < 3; ++x)
                    EXPECT_EQ(words[size_t(row) * 3 + x], Word(image[uint32(source)][x]))
                        << "codec " << codec << " row " << row << " x " << x;
            }
        }
    }

    // A frame written for several is one sample that lasts as long as they would; the stamps
    // after it go on from its end. A count of 0 writes nothing.
    TEST_F(SinkVideoWriterTest, AFrameForSeveralIsOneLongerSample)
    {
        FakeSinkPlatform platform;
        SinkVideoWriter writer(platform.table);
        ASSERT_TRUE(writer.open(L"C:/video/long.mp4", 7, 2, 2, 1, 60));
        const Image image = Numbered(2, 2);
        ASSERT_TRUE(writer.write(image));
        ASSERT_TRUE(writer.write(image, 5));
        // Placed between two good writes so that a refused frame that still moved the clock would
        // shift the last sample.
        EXPECT_FALSE(writer.write(image, 0));
        ASSERT_TRUE(writer.write(image, 1));
        ASSERT_TRUE(writer.close());
        const auto& samples = platform.writer->samples;
        ASSERT_EQ(samples.size(), 3u);
        const LONGLONG d = 166667;
        EXPECT_EQ(samples[0].time, 0);
        EXPECT_EQ(samples[0].duration, d);
        EXPECT_EQ(samples[1].time, d);
        EXPECT_EQ(samples[1].duration, 5 * d);
        // One frame plus five come before it, so it starts at 6 x 166667 = 1000002.
        EXPECT_EQ(samples[2].time, 6 * d);
        EXPECT_EQ(samples[2].duration, d);
        EXPECT_EQ(samples[1].words, samples[0].words);
    }

    // Start-up is paired with shut-down on close, on every failed open and in the destructor; a
    // failed Finalize is reported.
    TEST_F(SinkVideoWriterTest, StartupShutdownAndFinalize)
    {
        {
            FakeSinkPlatform platform;
            {
                // The inner block ends the writer's life while the platform still exists, so the
                // counts left by the destructor can be read.
                SinkVideoWriter writer(platform.table);
                ASSERT_TRUE(writer.open(L"C:/video/a.mp4", 7, 8, 8, 1, 30));
                EXPECT_EQ(platform.shutdowns, 0);
            }
            EXPECT_EQ(platform.writer->finalizeCalls, 1) << "the destructor finishes the file";
            EXPECT_EQ(platform.startups, 1);
            EXPECT_EQ(platform.shutdowns, 1);
            EXPECT_EQ(platform.writer->references, 1u) << "only the test's reference is left";
        }
        {
            FakeSinkPlatform platform;
            platform.writer->finalizeResult = E_FAIL;
            SinkVideoWriter writer(platform.table);
            ASSERT_TRUE(writer.open(L"C:/video/b.mp4", 8, 8, 8, 1, 60));
            ASSERT_TRUE(writer.write(Numbered(8, 8)));
            LogCapture log;
            EXPECT_FALSE(writer.close()) << "the file could not be finished";
            EXPECT_TRUE(Logged(log, L"failed: IMFSinkWriter::Finalize()"));
            EXPECT_FALSE(writer.isOpened());
            EXPECT_EQ(platform.shutdowns, 1);
            // The failed Finalize has already closed the writer, so a second close is refused and
            // must not call Finalize again, as the count below confirms.
            EXPECT_FALSE(writer.close());
            EXPECT_EQ(platform.writer->finalizeCalls, 1);
        }
    }

    // A scale or rate of 0 fails without a message and without starting Media Foundation; a
    // failed start-up and a sink writer that cannot be set up are logged, shut down, and leave
    // no file behind.
    TEST_F(SinkVideoWriterTest, FailedOpens)
    {
        test::TestFolder folder;
        const std::wstring path = (std::filesystem::current_path() / L"failed.mp4").wstring();
        {
            FakeSinkPlatform platform;
            SinkVideoWriter writer(platform.table);
            LogCapture log;
            EXPECT_FALSE(writer.open(path, 7, 64, 48, 0, 60));
            EXPECT_FALSE(writer.open(path, 7, 64, 48, 1, 0));
            EXPECT_TRUE(log.entries.empty());
            EXPECT_EQ(platform.startups, 0);
            EXPECT_FALSE(writer.isOpened());
        }
        {
            FakeSinkPlatform platform;
            platform.startupResult = E_FAIL;
            SinkVideoWriter writer(platform.table);
            LogCapture log;
            EXPECT_FALSE(writer.open(path, 7, 64, 48, 1, 60));
            EXPECT_TRUE(Logged(log, L"failed: MFStartup()"));
            EXPECT_EQ(platform.shutdowns, 0) << "nothing to shut down";
        }
        // Two points of failure: creation itself, which leaves a begun file on disk, and the input
        // type being rejected after a sink writer was handed out, which leaves a reference to
        // release.
        for (const bool failCreate : { true, false })
        {
            FakeSinkPlatform platform;
            if (failCreate)
                platform.createResult = E_INVALIDARG;
            else
                platform.writer->setInputResult = MF_E_INVALIDMEDIATYPE;
            SinkVideoWriter writer(platform.table);
            LogCapture log;
            EXPECT_FALSE(writer.open(path, 7, 64, 48, 1, 60));
            EXPECT_TRUE(Logged(log, L"failed: initializeSinkWriter()"));
            EXPECT_EQ(platform.startups, 1);
            EXPECT_EQ(platform.shutdowns, 1) << "start-up paired";
            EXPECT_FALSE(writer.isOpened());
            // The size matches the one passed to open(), so the refusal comes from the writer not
            // being open and not from the frame.
            EXPECT_FALSE(writer.write(Numbered(64, 48)));
            EXPECT_FALSE(writer.close());
            EXPECT_FALSE(std::filesystem::exists(path)) << "no partial file";
            EXPECT_EQ(platform.writer->references, 1u) << "the writer is released";
        }
    }

    // The thread's COM apartment is left as it was: a multithreaded thread stays one.
    TEST_F(SinkVideoWriterTest, LeavesTheThreadsApartmentAlone)
    {
        // SUCCEEDED also accepts S_FALSE, the answer when the thread is already in the
        // multithreaded apartment; a thread in a single-threaded one would fail here.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        {
            FakeSinkPlatform platform;
            SinkVideoWriter writer(platform.table);
            ASSERT_TRUE(writer.open(L"C:/video/c.mp4", 7, 8, 8, 1, 60));
            EXPECT_TRUE(writer.close());
        }
        // Asked after the block above, so the writer's destructor has run as well as its open and
        // close.
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        ASSERT_TRUE(SUCCEEDED(CoGetApartmentType(&type, &qualifier)));
        EXPECT_EQ(type, APTTYPE_MTA);
        // Balances the CoInitializeEx at the top of the test; a successful call needs one of these
        // even if it returned S_FALSE.
        CoUninitialize();
    }
}
