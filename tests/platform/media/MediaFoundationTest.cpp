// The Media Foundation component on the platform: start-up and its table, AAC, WMA, MP3 and WAV
// tones decoded through each route of the format dispatch (embedded resource, stream, file, the
// component's byte stream), the game's music, failures, and encoding on a platform with or
// without encoders. One case runs in a process of its own without Mfreadwrite.dll.

#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/audio/mf/CMF.hpp"
#include "engine/audio/mf/MFPlatform.hpp"
#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"
#include "tests/logic/audio/MFTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::Bytes;
        using test::LogCapture;

        bool Logged(const LogCapture& log, const wchar_t* text)
        {
            for (const auto& entry : log.entries)
                if (entry.level == LogLevel::Fail && entry.text == text)
                    return true;
            return false;
        }

        Bytes ResourceBytes(const wchar_t* resource)
        {
            BinaryReader reader(resource);
            Bytes bytes(static_cast<size_t>(std::max<int64>(reader.size(), 0)));
            reader.read(bytes.data(), static_cast<int64>(bytes.size()));
            return bytes;
        }

        // Half a second of a 440 Hz tone (make-mf-fixtures.sh).
        struct Fixture
        {
            const wchar_t* resource;
            const wchar_t* name;
            AudioFormat format;
            uint32 rate;
            bool mono;
        };
        constexpr Fixture Fixtures[] = {
            {L"/30700", L"aac-stereo.m4a", AudioFormat::AAC, 44100, false},
            {L"/30701", L"aac-mono.m4a", AudioFormat::AAC, 22050, true},
            {L"/30702", L"wma-stereo.wma", AudioFormat::WMA, 32000, false},
            {L"/30703", L"mp3-stereo.mp3", AudioFormat::MP3, 44100, false},
            {L"/30704", L"wav-mono.wav", AudioFormat::WAVE, 48000, true},
        };

        // The tone as decoded: its rate, about half a second (codecs add a little silence at the
        // ends), 440 Hz, loud, and equal channels for a mono source.
        void ExpectTone(const Wave& wave, const Fixture& fixture, const char* route)
        {
            SCOPED_TRACE(testing::Message() << String(fixture.name) << " via " << route);
            ASSERT_FALSE(wave.isEmpty());
            EXPECT_EQ(wave.samplingRate(), fixture.rate);
            const double seconds = wave.lengthSec();
            EXPECT_GT(seconds, 0.45);
            EXPECT_LT(seconds, 0.65);
            EXPECT_NEAR(test::DominantFrequency(wave), 440.0, 3.0);
            EXPECT_GT(test::Rms(wave), 0.2);
            if (fixture.mono)
            {
                uint32 unequal = 0;
                for (const WaveSample& sample : wave)
                    unequal += sample.left != sample.right;
                EXPECT_EQ(unequal, 0u) << "a mono source gives equal channels";
            }
        }

        class MediaFoundationTest : public ::testing::Test
        {
        protected:
            void SetUp() override { ASSERT_TRUE(m_engine->mf->init()); }

            IZarnetMF& mf() { return *m_engine->mf; }

            std::unique_ptr<ZarnetEngine> m_engine = std::make_unique<ZarnetEngine>();
            test::TempFolder files;
            test::TempFolder temp;
            test::TempDirectoryOverride tempOverride{temp.path()};
        };

        TEST_F(MediaFoundationTest, TheTable)
        {
            MFFunctionTable table;
            EXPECT_FALSE(mf().functions(nullptr));
            ASSERT_TRUE(mf().functions(&table));
            void* const* entries = reinterpret_cast<void* const*>(&table);
            for (int i = 0; i < MFFunctionCount; ++i)
                EXPECT_NE(entries[i], nullptr) << "entry " << i;
            EXPECT_TRUE(mf().init()) << "a second init keeps the component as it is";
        }

        TEST_F(MediaFoundationTest, EveryRouteDecodes)
        {
            for (const Fixture& fixture : Fixtures)
            {
                const Bytes bytes = ResourceBytes(fixture.resource);
                ASSERT_GT(bytes.size(), 1000u) << String(fixture.name);
                const String path = files.path(fixture.name);
                test::WriteFileBytes(path, bytes);

                ExpectTone(Wave::Load(fixture.resource), fixture, "the embedded resource");
                BinaryReader file(path);
                ExpectTone(Wave(file), fixture, "a stream");
                ExpectTone(Wave(path), fixture, "the file");
                ExpectTone(mf().decodeFile(path), fixture, "decodeFile");
                ByteArray memory{Bytes(bytes)};
                ExpectTone(mf().decodeReader(memory), fixture, "decodeReader");
            }
            EXPECT_TRUE(test::FolderNames(temp.path()).empty()) << "no temporary file is left";
        }

        // The game's music and some of its effects are MP3: without the MP3 component they play
        // through Media Foundation.
        TEST_F(MediaFoundationTest, TheGamesMP3s)
        {
            const FileArchive archive(L"/1010");
            ASSERT_TRUE(archive.isOpened());
            uint32 decoded = 0;
            bool music = false;
            for (const String& name : archive.list())
            {
                const bool isMusic = name.ends_with(L"/tsuki.mp3");
                if (!name.ends_with(L".mp3") || (decoded >= 2 && !isMusic))
                    continue;
                ArchivedFileReader reader = archive.load(name);
                const Wave wave(reader);
                EXPECT_GT(wave.lengthSec(), isMusic ? 10.0 : 0.1) << name;
                EXPECT_GT(test::Rms(wave), 0.001) << name << " is not silent";
                ++decoded;
                music = music || isMusic;
            }
            EXPECT_TRUE(music) << "tsuki.mp3 is in the archive";
            EXPECT_TRUE(test::FolderNames(temp.path()).empty());
        }

        TEST_F(MediaFoundationTest, Failures)
        {
            {
                LogCapture log;
                EXPECT_TRUE(mf().decodeFile(files.path(L"missing.m4a")).isEmpty());
                EXPECT_TRUE(Logged(log, L"fail: MFCreateSourceReaderFromURL"));
            }
            {
                // Not audio, though its name says so: refused, with one of the component's lines.
                const String path = files.path(L"text.m4a");
                test::WriteFileBytes(path, test::ToBytes(std::string(4000, 'x')));
                LogCapture log;
                EXPECT_TRUE(mf().decodeFile(path).isEmpty());
                EXPECT_TRUE(Logged(log, L"fail: MFCreateSourceReaderFromURL") ||
                            Logged(log, L"fail: loadFile 対応していないオーディオファイル形式です"));
                ByteArray memory{test::ToBytes(std::string(4000, 'x'))};
                EXPECT_TRUE(mf().decodeReader(memory).isEmpty());
                ByteArray closed;
                EXPECT_TRUE(mf().decodeReader(closed).isEmpty());
            }
            {
                // An AAC file cut after its header: an empty wave, never a crash.
                Bytes bytes = ResourceBytes(L"/30700");
                bytes.resize(200);
                ByteArray cut{Bytes(bytes)};
                EXPECT_TRUE(Wave(cut).isEmpty());
            }
            EXPECT_FALSE(mf().getMetadata(L"").hasValue());
            EXPECT_FALSE(mf().getMetadata(files.path(L"missing.m4a")).hasValue());
            EXPECT_TRUE(test::FolderNames(temp.path()).empty());
        }

        // Whether the platform lists an audio encoder with this output subtype (field-of-use ones
        // need unlocking), asked here and not through the component.
        bool EncoderRegistered(const GUID& subtype)
        {
            const MFT_REGISTER_TYPE_INFO output = {MFMediaType_Audio, subtype};
            IMFActivate** activates = nullptr;
            UINT32 count = 0;
            if (FAILED(MFTEnumEx(MFT_CATEGORY_AUDIO_ENCODER, MFT_ENUM_FLAG_ALL & ~MFT_ENUM_FLAG_FIELDOFUSE, nullptr, &output, &activates, &count)))
                return false;
            for (UINT32 i = 0; i < count; ++i)
                activates[i]->Release();
            CoTaskMemFree(activates);
            return count > 0;
        }

        // Saving MP3, AAC and WMA works where the platform lists the encoder and is refused with
        // a message where it lists none (Wine); either way no temporary file stays and the process
        // lives on (Wine's transcode functions end the process when called).
        TEST_F(MediaFoundationTest, EncodingWhereThePlatformCan)
        {
            const Wave tone = test::Tone(440.0, 0.5, 44100);
            EXPECT_FALSE(mf().canEncode(AudioFormat::WAVE));
            EXPECT_FALSE(mf().canEncode(AudioFormat::OggVorbis));
            const struct
            {
                const wchar_t* name;
                AudioFormat format;
                GUID subtype;
            } formats[] = {{L"a.m4a", AudioFormat::AAC, MFAudioFormat_AAC},
                           {L"b.mp3", AudioFormat::MP3, MFAudioFormat_MP3},
                           {L"c.wma", AudioFormat::WMA, MFAudioFormat_WMAudioV9}};
            for (const auto& [name, format, subtype] : formats)
            {
                const bool can = EncoderRegistered(subtype);
                EXPECT_EQ(mf().canEncode(format), can) << String(name);
                const String path = files.path(L"out/") + name;
                LogCapture log;
                EXPECT_EQ(tone.save(path), can) << String(name);
                if (can)
                {
                    const Wave back(path);
                    EXPECT_NEAR(test::DominantFrequency(back), 440.0, 3.0) << String(name);
                }
                else
                {
                    EXPECT_FALSE(log.entries.empty()) << String(name);
                    EXPECT_EQ(test::DiskSize(path), -1) << String(name);
                }
            }
            EXPECT_TRUE(test::FolderNames(temp.path()).empty());
        }

        // Run by its own ctest entry, in a process where Mfreadwrite.dll is disabled.
        TEST(MediaFoundationAlone, DISABLED_WithoutMfreadwrite)
        {
            LogCapture log;
            CMF component;
            EXPECT_FALSE(component.init());
            EXPECT_TRUE(Logged(log, L"Mfreadwrite.dll が見つかりません。"));
            const Bytes bytes = ResourceBytes(L"/30700");
            ByteArray memory{Bytes(bytes)};
            test::TempFolder folder;
            const String path = folder.path(L"a.m4a");
            test::WriteFileBytes(path, bytes);
            EXPECT_TRUE(component.decodeFile(path).isEmpty());
            EXPECT_TRUE(component.decodeReader(memory).isEmpty());
            EXPECT_FALSE(component.getMetadata(path).hasValue());
            EXPECT_FALSE(component.canEncode(AudioFormat::AAC));
            EXPECT_FALSE(component.encode(folder.path(L"b.m4a"), test::Tone(440.0, 0.1, 44100), AudioFormat::AAC, 2, 10));
            EXPECT_EQ(test::DiskSize(folder.path(L"b.m4a")), -1);
            MFFunctionTable table;
            EXPECT_FALSE(component.functions(nullptr));
            EXPECT_TRUE(component.functions(&table));
        }
    }
}
