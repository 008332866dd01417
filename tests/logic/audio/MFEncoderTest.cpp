// The audio encoder driven through stand-ins of Media Foundation's objects: the attributes of
// each output row and container, the session run and what happens to the session and the
// source on every way out, the temporary WAV file.

#include <gtest/gtest.h>

#include "engine/audio/mf/AudioTranscoder.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/FileReplacing.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"
#include "tests/logic/audio/FakeMediaFoundation.hpp"
#include "tests/logic/audio/MFTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::FakeMediaFoundation;
        using test::LogCapture;

        // The call's result is dropped: a key that is missing leaves 0xDEADBEEF in value, so the
        // comparison fails. A start value of 0 would let a missing attribute pass where 0 is
        // expected, as for MF_TRANSCODE_ADJUST_PROFILE.
        UINT32 Number(IMFAttributes* attributes, const GUID& key)
        {
            UINT32 value = 0xDEADBEEF;
            attributes->GetUINT32(key, &value);
            return value;
        }

        // Works like Number: a missing key comes back as GUID_NULL, which equals none of the
        // subtypes or containers expected here.
        GUID Guid(IMFAttributes* attributes, const GUID& key)
        {
            GUID value = GUID_NULL;
            attributes->GetGUID(key, &value);
            return value;
        }

        // Matches whole texts at the Fail level only, so the same words logged as a warning do not
        // count. The order and the number of entries are not checked.
        bool Logged(const LogCapture& log, const wchar_t* text)
        {
            for (const auto& entry : log.entries)
                if (entry.level == LogLevel::Fail && entry.text == text)
                    return true;
            return false;
        }

        // Takes the whole file, so a comparison also notices bytes left over after the expected
        // text.
        std::string FileText(const String& path)
        {
            const test::Bytes bytes = test::ReadFileBytes(path);
            return std::string(bytes.begin(), bytes.end());
        }

        // The session and the source are shut down once each and only the test's references
        // remain; the run never waited for an event without a limit.
        void ExpectReleasedAndShutDown(const FakeMediaFoundation& mf)
        {
            EXPECT_FALSE(mf.session->waitedForever) << "a blocking wait for the session's next event";
            EXPECT_EQ(mf.session->shutdowns, 1);
            EXPECT_EQ(mf.source->shutdowns, 1);
            // A count of 1 is the reference the test itself holds. A reference the encoder kept
            // would show as 2, and one release too many as 0.
            EXPECT_EQ(mf.session->references.load(), 1u);
            EXPECT_EQ(mf.source->references.load(), 1u);
            EXPECT_EQ(mf.profile->references.load(), 1u);
        }

        // Each test gets its own pair of folders: temp receives the intermediate WAV, out the
        // finished file. Keeping them apart lets a test list either one and see exactly what was
        // left there.
        class MFEncoderTest : public ::testing::Test
        {
        protected:
            // A fatal failure in SetUp makes the framework skip the test body, so no test runs on
            // a platform that did not start.
            void SetUp() override { ASSERT_TRUE(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_LITE))); }
            void TearDown() override { MFShutdown(); }

            test::TempFolder temp;
            test::TempFolder out;
            // Must be declared after temp, whose path it takes while the members are initialized
            // in order. Destruction runs the other way, so TMP is restored before the folder
            // object goes.
            test::TempDirectoryOverride tempOverride{temp.path()};
            // A tenth of a second at 22050 Hz, about 2205 frames. The rate differs on purpose from
            // the 44100 Hz that the AAC profile is expected to name.
            const Wave tone = test::Tone(440.0, 0.1, 22050);
        };

        TEST_F(MFEncoderTest, BitRateRows)
        {
            const uint32 aac[] = {12000, 16000, 20000, 24000};
            for (int32 row = 0; row < 4; ++row)
                EXPECT_EQ(AacAverageBytesPerSecond(row), aac[row]) << row;
            // Rates in kilobits per second; one kilobit is 125 bytes, so row 0 gives 32 * 125 =
            // 4000 and row 13 gives 320 * 125 = 40000 bytes per second.
            const uint32 kbits[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
            for (int32 row = 0; row < 14; ++row)
                EXPECT_EQ(Mp3AverageBytesPerSecond(row), kbits[row] * 125) << row;
            // Row 4 is the first one past the AAC table but still a valid MP3 row, 64 kbit or 8000
            // bytes per second. Row 14 is the first past both tables. An invalid row answers 0.
            for (const int32 outside : {-1, 4, 14, 1000})
            {
                EXPECT_EQ(Mp3AverageBytesPerSecond(outside), outside == 4 ? 8000u : 0u) << outside;
                EXPECT_EQ(AacAverageBytesPerSecond(outside), 0u) << outside;
            }
        }

        // One successful encode per format: the profile's audio and container attributes, the
        // session started from the current position and closed, everything shut down and released.
        TEST_F(MFEncoderTest, EachFormatsProfileAndARunToTheEnd)
        {
            const GUID mp4 = {0xDC6CD05D, 0xB9D0, 0x40EF, {0xBD, 0x35, 0xFA, 0x62, 0x2C, 0x1A, 0xB2, 0x8A}};
            const GUID mp3 = {0xE438B912, 0x83F1, 0x4DE6, {0x9E, 0x3A, 0x9F, 0xFB, 0xC6, 0xDD, 0x24, 0xD1}};
            const GUID asf = {0x430F6F6E, 0xB6BF, 0x4FC1, {0xA0, 0xBD, 0x9E, 0xE4, 0x6E, 0xEE, 0x2A, 0xFB}};
            // Each case sets both rows, though only the one of its own format may count. MP3 row
            // 10 is 192 kbit, hence 24000. WMA uses neither row: its 16001 is in no table and can
            // only come from the offered type.
            const struct
            {
                AudioFormat format;
                int32 aacRow, mp3Row;
                GUID container;
                UINT32 bytesPerSecond;
            } cases[] = {
                {AudioFormat::AAC, 2, 10, mp4, 20000},
                {AudioFormat::AAC, 0, 10, mp4, 12000},
                {AudioFormat::MP3, 2, 10, mp3, 24000},
                {AudioFormat::MP3, 2, 0, mp3, 4000},
                {AudioFormat::WMA, 2, 10, asf, 16001},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(static_cast<int>(c.format));
                // Made anew for each case, so the counters of starts, closes and shutdowns begin
                // from zero.
                FakeMediaFoundation mf;
                // The platform's first offered type, with a value of its own to be copied unchanged.
                mf.offeredType->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 16001);
                mf.offeredType->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2);
                bool wavSeen = false;
                // The source has to be looked at while it is being opened, since the temporary
                // file is gone once the encode returns. A size above 44 bytes means that samples
                // follow a plain WAV header.
                mf.onOpen = [&](const std::wstring& url) {
                    const test::Bytes bytes = test::ReadFileBytes(String(url));
                    wavSeen = test::EndsWith(url, L".wav") && bytes.size() > 44 && std::string(bytes.begin(), bytes.begin() + 4) == "RIFF";
                };
                // The folders do not exist in the first case, so the encoder must create them.
                // Later cases find them, along with the previous out.bin, and so cover replacing a
                // file.
                const String destination = out.path(L"new/folder/out.bin");
                mf.topologyWrites = "encoded";
                LogCapture log;
                // Fatal on failure, because the checks below look into the profile that a
                // successful run leaves behind.
                ASSERT_TRUE(EncodeThroughTranscoder(mf.table(), destination, tone, c.format, c.aacRow, c.mp3Row));
                EXPECT_TRUE(log.entries.empty());
                EXPECT_TRUE(wavSeen) << "the source is a WAV file of the wave";
                EXPECT_TRUE(std::filesystem::is_directory(test::NativePath(out.path(L"new/folder"))));

                // Stays null if no audio attributes were set, so the pointer is asserted before it
                // is read.
                IMFAttributes* audio = mf.profile->audio.Get();
                ASSERT_NE(audio, nullptr);
                EXPECT_EQ(Number(audio, MF_MT_AUDIO_AVG_BYTES_PER_SECOND), c.bytesPerSecond);
                if (c.format == AudioFormat::AAC)
                {
                    EXPECT_EQ(Guid(audio, MF_MT_SUBTYPE), MFAudioFormat_AAC);
                    EXPECT_EQ(Number(audio, MF_MT_AUDIO_BITS_PER_SAMPLE), 16u);
                    EXPECT_EQ(Number(audio, MF_MT_AUDIO_SAMPLES_PER_SECOND), 44100u);
                    EXPECT_EQ(Number(audio, MF_MT_AUDIO_NUM_CHANNELS), 2u);
                    EXPECT_EQ(Number(audio, MF_MT_AUDIO_BLOCK_ALIGNMENT), 1u);
                    EXPECT_EQ(Number(audio, MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION), 0x29u);
                    // The byte rate checked above and the six attributes checked here make seven,
                    // so the count shows that nothing else was put in the profile.
                    UINT32 count = 0;
                    audio->GetCount(&count);
                    EXPECT_EQ(count, 7u);
                }
                else
                {
                    // MP3 and WMA start from the platform's list of types instead of attributes
                    // built by hand, so what matters is which subtype the list was asked for.
                    EXPECT_EQ(mf.askedSubtype, c.format == AudioFormat::MP3 ? MFAudioFormat_MP3 : MFAudioFormat_WMAudioV9);
                    EXPECT_EQ(mf.askedFlags, 0x77u);
                    EXPECT_EQ(Number(audio, MF_MT_AUDIO_NUM_CHANNELS), 2u) << "copied from the offered type";
                }
                IMFAttributes* container = mf.profile->container.Get();
                ASSERT_NE(container, nullptr);
                EXPECT_EQ(Guid(container, MF_TRANSCODE_CONTAINERTYPE), c.container);
                // The attribute must be present with the value 0; if it were missing, Number would
                // return 0xDEADBEEF.
                EXPECT_EQ(Number(container, MF_TRANSCODE_ADJUST_PROFILE), 0u);

                // The encoder writes beside the destination, which the file replaces once written.
                EXPECT_EQ(mf.topologyPath, static_cast<const std::wstring&>(PartFilePath(destination)));
                EXPECT_EQ(FileText(destination), "encoded");
                // Only the final name may remain: the part file must have been moved over the
                // destination, not copied.
                EXPECT_EQ(test::FolderNames(out.path(L"new/folder")), std::vector<std::wstring>{L"out.bin"});
                EXPECT_TRUE(mf.topologyFromOurs);
                EXPECT_EQ(mf.session->starts, 1);
                EXPECT_TRUE(mf.session->startedFromCurrent);
                EXPECT_EQ(mf.session->closes, 1);
                // The order counts as well as the number of calls: the session has to be closed
                // before it is shut down.
                EXPECT_TRUE(mf.session->shutDownAfterClose);
                ExpectReleasedAndShutDown(mf);
                EXPECT_TRUE(test::FolderNames(temp.path()).empty()) << "no temporary file is left";
            }
        }

        // Failures at each step: the step's messages, false, and on every way out a started session
        // closed, the session and the source shut down and released, no temporary file left, and
        // the file at the destination as it was, though the encoder had begun its output. A
        // session that goes silent is given up at the time limit.
        TEST_F(MFEncoderTest, EveryFailureClosesShutsDownAndReleases)
        {
            // Each arrange is a lambda without captures, held as a plain function pointer, so it
            // can change the run only through the fake it is given. The started flag tells whether
            // the failure comes after the session began to run, which decides if a close is
            // expected.
            const struct
            {
                const char* name;
                AudioFormat format;
                int32 aacRow, mp3Row;
                void (*arrange)(FakeMediaFoundation&);
                std::vector<const wchar_t*> messages;
                bool started;
            } cases[] = {
                {"AAC row outside the table", AudioFormat::AAC, 4, 10, [](FakeMediaFoundation&) {},
                 {L"configureAudioOutputAAC に失敗しました。"}, false},
                {"MP3 row outside the table", AudioFormat::MP3, 2, 14, [](FakeMediaFoundation&) {},
                 {L"Failed: CopyAllItems() MP3", L"configureAudioOutputMP3 に失敗しました。"}, false},
                {"no MP3 encoder", AudioFormat::MP3, 2, 10, [](FakeMediaFoundation& mf) { mf.offeredResult = E_NOTIMPL; },
                 {L"Failed: MFTranscodeGetAudioOutputAvailableTypes() MP3", L"configureAudioOutputMP3 に失敗しました。"}, false},
                {"no WMA type offered", AudioFormat::WMA, 2, 10, [](FakeMediaFoundation& mf) { mf.offerType = false; },
                 {L"Failed: GetElementCount() WMA", L"configureAudioOutputWMA に失敗しました。"}, false},
                {"no topology", AudioFormat::AAC, 2, 10, [](FakeMediaFoundation& mf) { mf.topologyResult = E_OUTOFMEMORY; },
                 {L"Failed: MFCreateTranscodeTopology()", L"encodeToFile に失敗しました。"}, false},
                {"topology refused", AudioFormat::AAC, 2, 10, [](FakeMediaFoundation& mf) { mf.session->setTopologyResult = E_FAIL; },
                 {L"Failed: SetTopology()", L"encodeToFile に失敗しました。"}, false},
                {"the session fails while running", AudioFormat::AAC, 2, 10,
                 [](FakeMediaFoundation& mf) { mf.session->script = {{MESessionStarted, S_OK}, {MEError, E_FAIL}}; },
                 {L"encodeToFile に失敗しました。"}, true},
                {"the session ends with a failure", AudioFormat::MP3, 2, 10,
                 [](FakeMediaFoundation& mf) { mf.session->script = {{MESessionStarted, S_OK}, {MESessionEnded, E_FAIL}}; },
                 {L"encodeToFile に失敗しました。"}, true},
                {"the session goes silent", AudioFormat::WMA, 2, 10,
                 [](FakeMediaFoundation& mf) { mf.session->script = {{MESessionStarted, S_OK}}; },
                 {L"runSession: セッションが 300 ミリ秒以内に終わりませんでした。", L"encodeToFile に失敗しました。"}, true},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                FakeMediaFoundation mf;
                // Must run before the encode, which meets the arranged failure on its way.
                c.arrange(mf);
                // Output that the encoder had begun; it must end up neither in the destination nor
                // in a file beside it.
                mf.topologyWrites = "partial";
                const String destination = out.path(L"out.m4a");
                test::WriteFileBytes(destination, test::Bytes{'o', 'l', 'd'});
                LogCapture log;
                // The last argument is the time limit in milliseconds. It keeps the silent case
                // short and is the 300 that its message names.
                EXPECT_FALSE(EncodeThroughTranscoder(mf.table(), destination, tone, c.format, c.aacRow, c.mp3Row, 300));
                // Each listed message has to appear; further entries are allowed, and the order is
                // left open.
                for (const wchar_t* message : c.messages)
                    EXPECT_TRUE(Logged(log, message)) << String(message);
                EXPECT_EQ(mf.session->closes, c.started ? 1 : 0) << "a started session is closed, an idle one is not";
                // Whether the shutdown followed a close is asked only for started sessions, since
                // an idle one has no close to follow.
                EXPECT_TRUE(!c.started || mf.session->shutDownAfterClose);
                ExpectReleasedAndShutDown(mf);
                EXPECT_TRUE(test::FolderNames(temp.path()).empty()) << "no temporary file is left";
                // The destination held "old" before the run. Finding "partial" here would mean
                // that the output had replaced it despite the failure.
                EXPECT_EQ(FileText(destination), "old") << "a failed save keeps the old file";
                EXPECT_EQ(test::FolderNames(out.path()), std::vector<std::wstring>{L"out.m4a"}) << "no part file is left";
            }
        }

        // The failure comes before either object is handed out, so ExpectReleasedAndShutDown does
        // not fit: it expects one shutdown of each, while here the source must see none.
        TEST_F(MFEncoderTest, NoSourceNoSession)
        {
            FakeMediaFoundation mf;
            mf.resolverResult = E_FAIL;
            LogCapture log;
            EXPECT_FALSE(EncodeThroughTranscoder(mf.table(), out.path(L"out.m4a"), tone, AudioFormat::AAC, 2, 10));
            // One failure is reported by three levels in turn: the platform call, the step that
            // makes the source, and the opening as a whole.
            EXPECT_TRUE(Logged(log, L"Failed: MFCreateSourceResolver()"));
            EXPECT_TRUE(Logged(log, L"Failed: CreateMediaSource()"));
            EXPECT_TRUE(Logged(log, L"OpenFile に失敗しました。"));
            EXPECT_EQ(mf.session->references.load(), 1u) << "no session was made";
            EXPECT_EQ(mf.source->shutdowns, 0);
            // The WAV file must be cleaned up on this early way out too.
            EXPECT_TRUE(test::FolderNames(temp.path()).empty());
        }

        // Without a temporary directory nothing is written and nothing is asked of the platform.
        TEST_F(MFEncoderTest, NoTemporaryFile)
        {
            FakeMediaFoundation mf;
            // Replaces the fixture's override for this test only. It saved the fixture's folder as
            // the old value and puts it back when the scope ends, before the fixture restores the
            // original one.
            test::TempDirectoryOverride missing(out.path(L"no/such/folder"));
            LogCapture log;
            EXPECT_FALSE(EncodeThroughTranscoder(mf.table(), out.path(L"out.m4a"), tone, AudioFormat::AAC, 2, 10));
            // With no WAV file to open, the source resolver must not be reached at all.
            EXPECT_TRUE(mf.openedUrls.empty());
            EXPECT_FALSE(log.entries.empty());
        }
    }
}
