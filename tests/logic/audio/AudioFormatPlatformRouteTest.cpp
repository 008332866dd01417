// The platform route of the format dispatch, with a stand-in Media Foundation component in the
// registry: MP3 (without the MP3 component), AAC and WMA streams pass through a temporary file
// holding exactly the bytes read, named with the format's extension and gone afterwards; files
// go by their path; saves reach the encoder with the bit-rate rows.

#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/audio/mf/IZarnetMF.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"
#include "tests/logic/audio/MFTestSupport.hpp"
#include "tests/support/OverstatedReader.hpp"

namespace zarn
{
    namespace
    {
        using test::Bytes;
        using test::LogCapture;

        // Records what reaches the component; decoding gives a wave of 5 frames at 8 000 Hz.
        class RecordingMF final : public IZarnetMF
        {
        public:
            // One decodeFile call: the path it was given and what the file held during the call.
            struct Decode
            {
                String path;
                // Copied while the call runs, since the temporary file is deleted by the time the
                // test can look.
                Bytes bytes;
            };
            // One encode call. Of the wave only the frame count is kept, which is enough to see
            // that the right one arrived.
            struct Encode
            {
                String path;
                AudioFormat format;
                int32 aacIndex, mp3Index;
                uint32 frames;
            };

            bool init() override { return true; }
            Optional<AudioMetadata> getMetadata(const String&) override { return none; }
            bool canEncode(AudioFormat) override { return true; }
            Wave decodeReader(IReader&) override { return {}; }
            // Reads the file before returning, because the dispatch removes a temporary file
            // afterwards. The wave of 5 frames at 8000 Hz matches none of the inputs, so a test
            // that sees it knows the result came from here.
            Wave decodeFile(const String& path) override
            {
                decodes.push_back({path, test::ReadFileBytes(path)});
                return Wave(5, 8000);
            }
            // Reports success without writing anything, so the save test can use bare file names
            // and leaves nothing on disk.
            bool encode(const String& path, const Wave& wave, AudioFormat format, int32 aacIndex, int32 mp3Index) override
            {
                encodes.push_back({path, format, aacIndex, mp3Index, wave.size()});
                return true;
            }
            bool functions(MFFunctionTable*) override { return false; }

            std::vector<Decode> decodes;
            std::vector<Encode> encodes;
        };

        using test::OverstatedReader;

        // Puts the recording component into the engine's registry for the length of one test, and
        // turns the temporary directory to a folder of the test's own, so that leftovers can be
        // counted.
        class AudioFormatPlatformRouteTest : public ::testing::Test
        {
        protected:
            AudioFormatPlatformRouteTest()
            {
                // Kept so that the destructor can put it back. The engine and mf are both built
                // before this body runs.
                m_original = m_engine->mf;
                m_engine->mf = &mf;
            }
            // Members go in reverse order of declaration, so mf is destroyed before m_engine.
            // Without this line the engine would be torn down holding a pointer to a dead
            // component.
            ~AudioFormatPlatformRouteTest() override { m_engine->mf = m_original; }

            std::unique_ptr<ZarnetEngine> m_engine = std::make_unique<ZarnetEngine>();
            IZarnetMF* m_original = nullptr;
            RecordingMF mf;
            test::TempFolder folder;
            test::TempFolder temp;
            // Declared after temp because it takes its path from it; it is also undone before that
            // folder goes.
            test::TempDirectoryOverride tempOverride{temp.path()};
        };

        // Test content of size bytes, at least 16: the 16 bytes of head, then a pattern that
        // repeats only every 256 bytes (byte 16 is 113, byte 17 is 120), so a dropped or shifted
        // block shows in the comparison.
        Bytes Header(const char* head, size_t size)
        {
            Bytes bytes(size);
            for (size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<uint8>(i * 7 + 1);
            std::copy(head, head + 16, bytes.begin());
            return bytes;
        }

        // Each head is 16 bytes and the terminating zero. The literal is split after \x20 because
        // the f of ftyp is a hex digit and would be read as part of the escape.
        const char M4aHead[17] = "\0\0\0\x20" "ftypM4A \0\0\0\0";
        const char WmaHead[17] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
        const char Mp3Head[17] = "ID3\x04\0\0\0\0\0\0\0\0\0\0\0\0";

        TEST_F(AudioFormatPlatformRouteTest, StreamsPassThroughATemporaryFile)
        {
            const struct
            {
                const char* head;
                const wchar_t* extension;
                size_t start;
                // Handed to OverstatedReader. The last row passes 4096, and still exactly the 3000
                // real bytes must reach the file.
                int64 overstated;
            } cases[] = {
                {M4aHead, L".m4a", 0, 0},
                {WmaHead, L".wma", 0, 0},
                {Mp3Head, L".mp3", 0, 0},
                {M4aHead, L".m4a", 0, 4096},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(String(c.extension) + (c.overstated ? L" overstated" : L""));
                // The component lives through the whole loop, so without clearing, the count of
                // one below would hold for the first row only.
                mf.decodes.clear();
                const Bytes bytes = Header(c.head, 3000);
                OverstatedReader reader(bytes, c.overstated);
                const Wave wave = DecodeWaveFromReader(reader, AudioFormat::Unspecified);
                EXPECT_EQ(wave.size(), 5u);
                EXPECT_EQ(wave.samplingRate(), 8000u);
                ASSERT_EQ(mf.decodes.size(), 1u);
                EXPECT_TRUE(test::EndsWith(mf.decodes[0].path, c.extension)) << mf.decodes[0].path;
                EXPECT_TRUE(mf.decodes[0].path.starts_with(temp.path())) << mf.decodes[0].path;
                EXPECT_EQ(mf.decodes[0].bytes, bytes) << "exactly the bytes read";
                EXPECT_TRUE(test::FolderNames(temp.path()).empty()) << "the temporary files are gone";
            }
        }

        // Only the bytes from the reader's position on go into the file.
        TEST_F(AudioFormatPlatformRouteTest, FromTheReadersPosition)
        {
            // 100 foreign bytes stand before the M4A data. A copy from the start of the stream
            // would hold 2100 bytes and begin with 0xAB.
            Bytes bytes(100, 0xAB);
            const Bytes m4a = Header(M4aHead, 2000);
            bytes.insert(bytes.end(), m4a.begin(), m4a.end());
            ByteArray reader{Bytes(bytes)};
            ASSERT_TRUE(reader.setPos(100));
            // No format is named, so it too must be found from position 100 and not from the
            // start.
            EXPECT_EQ(Wave(reader).size(), 5u);
            ASSERT_EQ(mf.decodes.size(), 1u);
            EXPECT_EQ(mf.decodes[0].bytes, m4a);
        }

        // No unique temporary name: an empty wave and a message, and nothing reaches the decoder.
        TEST_F(AudioFormatPlatformRouteTest, NoTemporaryFile)
        {
            // Laid over the fixture's own override for this test only; the folder it names is not
            // created.
            test::TempDirectoryOverride missing(temp.path(L"no/such/folder"));
            ByteArray reader{Header(M4aHead, 500)};
            LogCapture log;
            EXPECT_TRUE(DecodeWaveFromReader(reader, AudioFormat::AAC).isEmpty());
            EXPECT_TRUE(mf.decodes.empty());
            EXPECT_FALSE(log.entries.empty());
        }

        // The name music.bin tells nothing, so WMA is found from the content. A file on disk needs
        // no copy, while a resource has no path the component could open and takes the way of the
        // streams.
        TEST_F(AudioFormatPlatformRouteTest, FilesGoByTheirPathResourcesThroughATemporaryFile)
        {
            const String path = folder.path(L"music.bin");
            const Bytes bytes = Header(WmaHead, 700);
            test::WriteFileBytes(path, bytes);
            EXPECT_EQ(Wave::Load(path).size(), 5u);
            ASSERT_EQ(mf.decodes.size(), 1u);
            EXPECT_EQ(mf.decodes[0].path, path) << "the path as passed";
            EXPECT_TRUE(test::FolderNames(temp.path()).empty());

            // FILE 30700 is an AAC fixture.
            mf.decodes.clear();
            EXPECT_EQ(Wave::Load(L"/30700").size(), 5u);
            ASSERT_EQ(mf.decodes.size(), 1u);
            EXPECT_TRUE(test::EndsWith(mf.decodes[0].path, L".m4a"));
            ASSERT_GT(mf.decodes[0].bytes.size(), 1000u);
            // In an MP4 file the first four bytes are the size of the first box and the next four
            // its type.
            EXPECT_EQ(std::string(mf.decodes[0].bytes.begin() + 4, mf.decodes[0].bytes.begin() + 8), "ftyp");
            EXPECT_TRUE(test::FolderNames(temp.path()).empty());
        }

        TEST_F(AudioFormatPlatformRouteTest, SavesReachTheEncoder)
        {
            const Wave tone = test::Tone(440.0, 0.1, 22050);
            const struct
            {
                const wchar_t* name;
                // An unspecified format is taken from the extension, whatever its case (b.MP3). A
                // format that is named wins over the extension: d.wav reaches the encoder as AAC.
                AudioFormat asked, reached;
            } cases[] = {
                {L"a.m4a", AudioFormat::Unspecified, AudioFormat::AAC},
                {L"b.MP3", AudioFormat::Unspecified, AudioFormat::MP3},
                {L"c.wma", AudioFormat::Unspecified, AudioFormat::WMA},
                {L"d.wav", AudioFormat::AAC, AudioFormat::AAC},
            };
            for (const auto& c : cases)
            {
                mf.encodes.clear();
                EXPECT_TRUE(tone.save(c.name, c.asked)) << String(c.name);
                ASSERT_EQ(mf.encodes.size(), 1u);
                EXPECT_EQ(mf.encodes[0].path, c.name);
                EXPECT_EQ(mf.encodes[0].format, c.reached);
                // The save names no bit rate, so these are the default rows. Both are passed on in
                // each case, whichever format is being written.
                EXPECT_EQ(mf.encodes[0].aacIndex, 2);
                EXPECT_EQ(mf.encodes[0].mp3Index, 10);
                EXPECT_EQ(mf.encodes[0].frames, tone.size());
            }
        }
    }
}
