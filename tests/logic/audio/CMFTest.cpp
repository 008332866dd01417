// The Media Foundation component over a table of stand-ins: start-up and shut-down, the
// decoded format the wave accepts, the frames it makes of the samples, file tags and the
// media source shut down after reading them. (Decoding real files is a platform test.)

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/audio/mf/CMF.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/IReader.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"
#include "tests/logic/audio/FakeMediaFoundation.hpp"
#include "tests/logic/audio/HeldReader.hpp"
#include "tests/logic/audio/MFTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::ComPtr;
        using test::FakeMediaFoundation;
        using test::LogCapture;

        // The whole text must match and the level must be Fail; the same words at another level do
        // not count.
        bool Logged(const LogCapture& log, const wchar_t* text)
        {
            for (const auto& entry : log.entries)
                if (entry.level == LogLevel::Fail && entry.text == text)
                    return true;
            return false;
        }

        // Packs values as little-endian 16-bit PCM, low byte first: -2 becomes FE FF.
        std::vector<BYTE> Int16Bytes(std::initializer_list<int16> values)
        {
            std::vector<BYTE> bytes;
            for (const int16 value : values)
            {
                bytes.push_back(static_cast<BYTE>(value & 0xFF));
                bytes.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
            }
            return bytes;
        }

        class CMFTest : public ::testing::Test
        {
        protected:
            void SetUp() override { ASSERT_TRUE(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_LITE))); }
            void TearDown() override { MFShutdown(); }
        };

        // MFShutdown is owed only after an MFStartup that succeeded; nothing works before init.
        TEST_F(CMFTest, StartupAndShutdown)
        {
            for (const HRESULT startup : {S_OK, E_FAIL})
            {
                FakeMediaFoundation mf;
                mf.startupResult = startup;
                {
                    CMF component(mf.table());
                    EXPECT_TRUE(component.decodeFile(L"a.m4a").isEmpty()) << "inert before init";
                    EXPECT_FALSE(component.getMetadata(L"a.m4a").hasValue());
                    EXPECT_TRUE(mf.openedUrls.empty());
                    LogCapture log;
                    EXPECT_EQ(component.init(), startup == S_OK);
                    // 0x20070 is SDK version 2 in the high word and API version 0x70 in the low
                    // word; flags 0 ask for the full start-up, not the lite one used by the
                    // fixture.
                    EXPECT_EQ(mf.startupVersion, 0x20070u);
                    EXPECT_EQ(mf.startupFlags, 0u);
                    EXPECT_EQ(Logged(log, L"MFStartup が失敗しました。"), startup != S_OK);
                    // A failed init() must leave the component as inert as before it: empty or
                    // false answers, and no file opened.
                    if (startup != S_OK)
                    {
                        EXPECT_TRUE(component.decodeFile(L"a.m4a").isEmpty());
                        EXPECT_FALSE(component.canEncode(AudioFormat::AAC));
                        EXPECT_FALSE(component.encode(L"a.m4a", Wave(10), AudioFormat::AAC, 2, 10));
                        EXPECT_TRUE(mf.openedUrls.empty());
                    }
                    // The table is handed out even after a failed start-up, since this part runs
                    // for both results. A null destination is refused.
                    MFFunctionTable copy;
                    EXPECT_FALSE(component.functions(nullptr));
                    ASSERT_TRUE(component.functions(&copy));
                    EXPECT_EQ(copy.MFCreateSourceReaderFromURL, mf.table().MFCreateSourceReaderFromURL);
                }
                // The count is read after the destructor, which is where the matching shut-down is
                // made.
                EXPECT_EQ(mf.shutdowns, startup == S_OK ? 1 : 0) << "MFShutdown only after a successful MFStartup";
            }
        }

        // The decoded type the wave takes: one or two channels, a rate above 0, 16-bit samples.
        TEST_F(CMFTest, DecodedFormats)
        {
            // The accepted rows include rates far outside normal audio, 1000 and 500000 Hz, since
            // the rate only has to be above 0. Each refused row breaks one condition, so it shows
            // which check failed.
            const struct
            {
                UINT32 channels, rate, bits;
                bool accepted;
            } cases[] = {
                {2, 44100, 16, true}, {1, 22050, 16, true}, {2, 1000, 16, true},  {2, 500000, 16, true},
                {6, 48000, 16, false}, {0, 48000, 16, false}, {3, 48000, 16, false}, {2, 0, 16, false},
                {2, 48000, 24, false}, {2, 48000, 8, false},  {2, 48000, 0, false},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz " << c.bits << " bit");
                FakeMediaFoundation mf;
                mf.reader->channels = c.channels;
                mf.reader->rate = c.rate;
                mf.reader->bits = c.bits;
                // Twelve values make 12 mono frames or 6 stereo frames, which the size check below
                // relies on.
                mf.reader->samples = {Int16Bytes({100, -100, 200, -200, 300, -300, 400, -400, 500, -500, 600, -600})};
                CMF component(mf.table());
                ASSERT_TRUE(component.init());
                LogCapture log;
                const Wave wave = component.decodeFile(L"C:/music/a.m4a");
                // The path reaches the platform unchanged and is opened once, also for a format
                // that is refused afterwards.
                EXPECT_EQ(mf.openedUrls, std::vector<std::wstring>{L"C:/music/a.m4a"});
                EXPECT_EQ(wave.isEmpty(), !c.accepted);
                // The line is expected exactly when the format is refused, so an accepted file
                // must not log it.
                EXPECT_EQ(Logged(log, L"fail: loadFile 対応していないオーディオファイル形式です"), !c.accepted);
                if (c.accepted)
                {
                    // A rate beyond the wave's limits is converted to the limit, not played at it.
                    const uint32 rate = Wave::ClampSamplingRate(c.rate);
                    const uint64 frames = c.channels == 1 ? 12u : 6u;
                    EXPECT_EQ(wave.samplingRate(), rate);
                    // Conversion rounds the frame count up. Six frames at 500000 Hz, limited to
                    // 192000, give 2.304 and so 3 frames; at an unchanged rate the formula gives
                    // the original count.
                    EXPECT_EQ(wave.size(), (frames * rate + c.rate - 1) / c.rate);
                }
                else
                {
                    // The empty wave has the default rate, not the rate of the refused type.
                    EXPECT_EQ(wave.samplingRate(), 44100u);
                }
            }
        }

        // Mono values become frames with equal channels; stereo pairs stay pairs; samples add up in order.
        TEST_F(CMFTest, FramesFromSamples)
        {
            // The same bytes are read both ways: six values give six mono frames or three stereo
            // frames.
            for (const UINT32 channels : {1u, 2u})
            {
                FakeMediaFoundation mf;
                mf.reader->channels = channels;
                // The second packet holds both int16 limits, so any scaling, clipping or sign
                // mistake would change a frame. Two packets also show that the later one is
                // appended, not put in place of the first.
                mf.reader->samples = {Int16Bytes({1, -2, 3, -4}), Int16Bytes({32767, -32768})};
                CMF component(mf.table());
                ASSERT_TRUE(component.init());
                const Wave wave = component.decodeFile(L"a.wma");
                std::vector<std::pair<int, int>> frames;
                for (const WaveSample& sample : wave)
                    frames.emplace_back(sample.left, sample.right);
                const std::vector<std::pair<int, int>> expected =
                    channels == 1 ? std::vector<std::pair<int, int>>{{1, 1}, {-2, -2}, {3, 3}, {-4, -4}, {32767, 32767}, {-32768, -32768}}
                                  : std::vector<std::pair<int, int>>{{1, -2}, {3, -4}, {32767, -32768}};
                // Frames are compared exactly, which works because nothing is resampled at an
                // unchanged rate.
                EXPECT_EQ(frames, expected) << channels;
            }
        }

        // A decoded type that changes mid-stream: decoding goes on in the new type, the sample
        // that brought the change included. Frames at a new rate are converted to the highest
        // rate. A type the wave cannot take fails the decoding with a logged line.
        TEST_F(CMFTest, ADecodedTypeChangeMidStream)
        {
            // The channels, rate and bits are those of the new type; the first packet is always
            // two stereo frames in the old one. An empty frame list with failed set means that the
            // frames decoded before the change are dropped too.
            const struct
            {
                const char* name;
                UINT32 channels, rate, bits;
                std::vector<std::vector<BYTE>> samples;
                std::vector<std::pair<int, int>> frames;
                bool failed;
            } cases[] = {
                {"stereo to mono", 1, 22050, 16, {Int16Bytes({1, -1, 2, -2}), Int16Bytes({7, 8, 9}), Int16Bytes({5, 6})},
                 {{1, -1}, {2, -2}, {7, 7}, {8, 8}, {9, 9}, {5, 5}, {6, 6}}, false},
                {"the same type again", 2, 22050, 16, {Int16Bytes({1, -1, 2, -2}), Int16Bytes({7, 8, 9, 5}), Int16Bytes({5, 6})},
                 {{1, -1}, {2, -2}, {7, 8}, {9, 5}, {5, 6}}, false},
                {"24-bit samples", 2, 22050, 24, {Int16Bytes({1, -1, 2, -2}), Int16Bytes({7, 8, 9, 5})}, {}, true},
                {"no channel count", 0, 22050, 16, {Int16Bytes({1, -1, 2, -2}), Int16Bytes({7, 8, 9, 5})}, {}, true},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                FakeMediaFoundation mf;
                // Old and new types share this rate, so no resampling blurs the values and the
                // frames can be compared exactly.
                mf.reader->rate = 22050;
                mf.reader->samples = c.samples;
                // Packet 1 brings the change and is already in the new format. Read as mono, {7,
                // 8, 9} is three frames; read as stereo it would not even divide evenly.
                mf.reader->typeChangeAt = 1;
                mf.reader->changed = {c.channels, c.rate, c.bits};
                CMF component(mf.table());
                ASSERT_TRUE(component.init());
                LogCapture log;
                const Wave wave = component.decodeFile(L"a.m4a");
                std::vector<std::pair<int, int>> frames;
                for (const WaveSample& sample : wave)
                    frames.emplace_back(sample.left, sample.right);
                EXPECT_EQ(frames, c.frames);
                EXPECT_EQ(Logged(log, L"fail: loadFile 対応していないオーディオファイル形式です"), c.failed);
                // The logged line must name the two frames decoded before the change. It is
                // searched for as part of a longer text, so the rest of the wording is free.
                bool said = false;
                for (const auto& entry : log.entries)
                    said = said || (entry.level == LogLevel::Fail && entry.text.find(L"2 フレーム") != String::npos);
                EXPECT_EQ(said, c.failed) << "the change is logged with the frames before it";
                if (!c.failed)
                {
                    EXPECT_EQ(wave.samplingRate(), 22050u);
                }
            }
        }

        // The rate changes after the first packet (HE-AAC doubling it, a stream of joined files):
        // the whole stream is kept at the highest rate, each part at its own speed.
        TEST_F(CMFTest, ARateChangeMidStreamKeepsEveryPartAtItsSpeed)
        {
            // 0.1 s of 1 kHz at the first rate, then 0.2 s of 2 kHz at the second.
            const auto tone = [](double frequency, uint32 rate, uint32 frames, uint32 from) {
                // Both channels get the same value. The from argument continues the phase over
                // packet borders; restarting at 0 would put a click at each joint and disturb the
                // measured frequency.
                std::vector<BYTE> bytes;
                for (uint32 i = from; i < from + frames; ++i)
                {
                    const int16 value = static_cast<int16>(12000.0 * std::sin(2.0 * 3.14159265358979 * frequency * i / rate));
                    for (int channel = 0; channel < 2; ++channel)
                    {
                        bytes.push_back(static_cast<BYTE>(value & 0xFF));
                        bytes.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
                    }
                }
                return bytes;
            };
            // The rows cover a rate that rises, one that falls, and one beyond the wave's limit,
            // where the result is 192000 and not the highest rate seen.
            const struct
            {
                UINT32 first, second, result;
            } cases[] = {{22050, 44100, 44100}, {48000, 24000, 48000}, {44100, 500000, 192000}};
            for (const auto& c : cases)
            {
                SCOPED_TRACE(testing::Message() << c.first << " to " << c.second);
                FakeMediaFoundation mf;
                mf.reader->rate = c.first;
                // A tenth and a fifth of a second. An odd count such as 2205 is halved to 1102, so
                // the two packets are one frame short, far less than the 1 ms tolerance on the
                // length.
                const uint32 firstFrames = c.first / 10, secondFrames = c.second / 5;
                mf.reader->samples = {tone(1000.0, c.first, firstFrames / 2, 0), tone(1000.0, c.first, firstFrames / 2, firstFrames / 2)};
                // The second part comes in packets of at most 1024 frames: 8820 frames make eight
                // full ones and one of 628.
                for (uint32 at = 0; at < secondFrames; at += 1024)
                    mf.reader->samples.push_back(tone(2000.0, c.second, std::min(1024u, secondFrames - at), at));
                // The first two packets are in the old rate, so the change arrives with packet 2.
                mf.reader->typeChangeAt = 2;
                mf.reader->changed = {2, c.second, 16};
                CMF component(mf.table());
                ASSERT_TRUE(component.init());
                LogCapture log;
                const Wave wave = component.decodeFile(L"a.m4a");
                // A change of rate alone is normal input and must not be logged as a problem.
                EXPECT_TRUE(log.entries.empty());
                EXPECT_EQ(wave.samplingRate(), c.result);
                // 0.3 s in all, whatever the rates.
                EXPECT_NEAR(wave.lengthSec(), 0.3, 0.001);
                // The first part lasts 0.1 s, so at the resulting rate the second one starts here,
                // for example at frame 4410 of a 44100 Hz wave.
                const uint32 split = c.result / 10;
                ASSERT_GT(wave.size(), split);
                // Only the middle three quarters are measured, away from the start and the joint,
                // where conversion may smear the tone. Frames at 22050 Hz kept unconverted in a
                // 44100 Hz wave would show up as 2000 Hz.
                EXPECT_NEAR(test::DominantFrequency(test::Slice(wave, split / 8, split * 3 / 4), 50.0, 4000.0), 1000.0, 20.0);
                // This takes 0.125 s to 0.225 s, wholly inside the second part, which runs from
                // 0.1 s to 0.3 s.
                EXPECT_NEAR(test::DominantFrequency(test::Slice(wave, split + split / 4, split), 50.0, 4000.0), 2000.0, 40.0);
                // A sine with peak 12000 has an RMS of 12000 / 32768 / √2, about 0.26. The bound
                // catches a first part that became quiet or partly silent, which a frequency check
                // could miss.
                EXPECT_GT(test::Rms(wave, split / 8, split * 3 / 4), 0.2);
            }
        }

        // An engine stream whose reads wait at a gate, and that notes a read made after the
        // decode that was given it has returned.
        class GatedReader final : public test::HeldReader
        {
        public:
            using HeldReader::HeldReader;

            // The flag changes under the mutex, so a read that is about to wait cannot miss the
            // wake-up. The gate stays open for later reads.
            void open()
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_shut = false;
                m_changed.notify_all();
            }
            // True once a read has arrived at the gate. The ten-second limit turns a read that
            // never comes into a failed check instead of a hanging test.
            bool waitForHeldRead()
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_held; });
            }
            // True once a read has passed the gate and noted whether it was late. It differs from
            // waitForHeldRead(), which is satisfied while the read is still blocked.
            bool waitForRead()
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return reads > 0; });
            }

            // Atomic because the test thread sets it without the mutex while a read may be running
            // on another thread.
            std::atomic<bool> returned{false};
            std::atomic<bool> readAfterReturn{false};
            int reads = 0;

        private:
            // The arrival is announced before waiting, or the thread in waitForHeldRead() would
            // never learn of it. The late-read check comes after the gate, so it also catches a
            // decode that returned while this read was blocked. The mark is kept once set.
            void beforeRead() override
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_held = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_shut; });
                readAfterReturn = readAfterReturn || returned;
                ++reads;
                m_changed.notify_all();
            }

            std::mutex m_mutex;
            std::condition_variable m_changed;
            bool m_shut = true;
            bool m_held = false;
        };

        // Counts its calls; ends nothing.
        class CountingCallback final : public test::FakeAsyncCallback
        {
        public:
            // Only counts; it does not call EndRead, so the test shows that the decode waits for
            // the read itself and not for its result to be collected.
            STDMETHODIMP Invoke(IMFAsyncResult*) override
            {
                ++calls;
                return S_OK;
            }
            std::atomic<int> calls{0};
        };

        // The source lets go of the byte stream with a read still in progress: the decode of an
        // engine stream returns only once that read is over, so the caller's stream is never
        // read after it got it back.
        TEST_F(CMFTest, ADecodeOfAStreamEndsItsReads)
        {
            FakeMediaFoundation mf;
            mf.reader->samples = {Int16Bytes({1, -1, 2, -2})};
            GatedReader reader(test::Bytes(64, 7));
            ComPtr<CountingCallback> callback;
            callback = test::Adopt(new CountingCallback());
            BYTE buffer[16] = {};
            HRESULT begun = E_FAIL;
            bool held = false;
            // Runs during the decode and plays the part of the source. It waits until the read is
            // blocked at the gate, so the decode goes on with a read that is certainly in
            // progress.
            mf.onByteStream = [&](IMFByteStream* stream) {
                begun = stream->BeginRead(buffer, 16, callback.Get(), nullptr);
                held = reader.waitForHeldRead();
            };
            CMF component(mf.table());
            ASSERT_TRUE(component.init());
            // Opens the gate 200 ms later from another thread, since the test thread is inside the
            // decode. A decode that did not wait for the read would return well before that.
            std::thread opener([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                reader.open();
            });
            const Wave wave = component.decodeReader(reader);
            // Set directly after the decode, before the join, so a read that passes the gate from
            // now on counts as late.
            reader.returned = true;
            opener.join();
            EXPECT_EQ(begun, S_OK);
            EXPECT_TRUE(held);
            EXPECT_EQ(wave.size(), 2u);
            // The flag below means something only once the read has passed the gate; checked
            // earlier, it would be false just because nothing had happened yet.
            ASSERT_TRUE(reader.waitForRead());
            // Gives the callback up to one second, 200 waits of 5 ms, then a little more time, so
            // that background work is done before the reader and buffer on this stack go away.
            for (int i = 0; i < 200 && callback->calls == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(reader.readAfterReturn) << "the stream was read after the decode returned";
        }

        // An engine stream that notes every call made after its owner let it go.
        class WatchedReader final : public IReader
        {
        public:
            // Takes the bytes by value and moves them into its own ByteArray, which does the
            // actual reading.
            explicit WatchedReader(test::Bytes bytes) : m_bytes(std::move(bytes)) {}
            // In this and the following methods the comma operator calls note() first and then
            // returns the forwarded result, so no call goes uncounted.
            bool isOpened() const override { return note(), m_bytes.isOpened(); }
            int64 size() const override { return note(), m_bytes.size(); }
            int64 getPos() const override { return note(), m_bytes.getPos(); }
            bool setPos(int64 pos) override { return note(), m_bytes.setPos(pos); }
            int64 skip(int64 offset) override { return note(), m_bytes.skip(offset); }
            int64 read(void* dst, int64 pos, int64 size) override { return note(), m_bytes.read(dst, pos, size); }
            int64 read(void* dst, int64 size) override { return note(), m_bytes.read(dst, size); }
            // Answers true by itself, so that a stream which prefers lookahead is watched on that
            // path as well.
            bool supportsLookahead() const override { return note(), true; }
            int64 lookahead(void* dst, int64 pos, int64 size) const override { return note(), m_bytes.lookahead(dst, pos, size); }
            int64 lookahead(void* dst, int64 size) const override { return note(), m_bytes.lookahead(dst, size); }

            // Set once the reader counts as destroyed.
            std::atomic<bool> gone{false};
            // Mutable because the const methods count too, and atomic because a stray call could
            // come from another thread.
            mutable std::atomic<int> callsAfterGone{0};

        private:
            // Calls made during the decode are legitimate and are not counted; only those after
            // gone is set are.
            void note() const
            {
                if (gone)
                    ++callsAfterGone;
            }
            ByteArray m_bytes;
        };

        // A source that keeps the byte stream past the decode (as a media source may, its
        // shut-down still under way): once the decode has returned, the stream never touches
        // the caller's reader again, whatever is asked of it, its last release included.
        TEST_F(CMFTest, AStreamKeptPastTheDecodeNeverTouchesTheReader)
        {
            FakeMediaFoundation mf;
            mf.reader->samples = {Int16Bytes({1, -1, 2, -2})};
            auto reader = std::make_unique<WatchedReader>(test::Bytes(64, 7));
            ComPtr<IMFByteStream> kept;
            // The assignment takes a reference of its own, which keeps the stream alive after the
            // decode has released its own.
            mf.onByteStream = [&](IMFByteStream* stream) { kept = stream; };
            CMF component(mf.table());
            ASSERT_TRUE(component.init());
            EXPECT_EQ(component.decodeReader(*reader).size(), 2u);
            ASSERT_TRUE(kept);
            // The reader is only marked as destroyed and stays allocated, so a stray call is
            // counted instead of touching freed memory.
            reader->gone = true;

            QWORD length = 0, position = 0;
            DWORD capabilities = 0;
            BOOL atEnd = FALSE;
            BYTE buffer[16] = {};
            ULONG read = 0;
            // The decode has already closed the stream, so from here each request for data or
            // state must be answered from the stream's own closed state.
            EXPECT_EQ(kept->GetLength(&length), MF_E_SHUTDOWN);
            EXPECT_EQ(kept->GetCapabilities(&capabilities), MF_E_SHUTDOWN);
            EXPECT_EQ(kept->IsEndOfStream(&atEnd), MF_E_SHUTDOWN);
            EXPECT_EQ(kept->Read(buffer, 16, &read), MF_E_SHUTDOWN);
            EXPECT_EQ(read, 0u);
            EXPECT_EQ(kept->SetCurrentPosition(10), MF_E_SHUTDOWN);
            EXPECT_EQ(kept->Seek(msoCurrent, 4, 0, &position), MF_E_SHUTDOWN);
            ComPtr<CountingCallback> callback;
            callback = test::Adopt(new CountingCallback());
            // The refusal is given at once through the return value, so the callback must not run
            // as well; its count is checked at the end.
            EXPECT_EQ(kept->BeginRead(buffer, 16, callback.Get(), nullptr), MF_E_SHUTDOWN);
            // The decode closed it the first time. Closing again has to succeed without effect,
            // because the destructor also closes.
            EXPECT_EQ(kept->Close(), S_OK) << "a second Close";
            kept.Reset();   // the last reference: the destructor closes once more
            // Checked after the last release, so the destructor's own calls are included.
            EXPECT_EQ(reader->callsAfterGone.load(), 0) << "the stream used the reader after the decode returned";
            EXPECT_EQ(callback->calls.load(), 0);
        }

        // Tags of the rows the component knows; other types are ignored; the source is shut down
        // before it is released, also when the property handler is missing.
        TEST_F(CMFTest, MetadataAndTheSourceShutDown)
        {
            // A property is named by one of these sets and a number. As the checks below show,
            // media 3 and 4 are duration and bitrate, summary 2 is the title, and music 2, 4, 13,
            // 5 and 7 are artist, album, album artist, year and track number.
            const GUID media = {0x64440490, 0x4C8B, 0x11D1, {0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03}};
            const GUID summary = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
            const GUID music = {0x56A3372E, 0xCE9C, 0x11D2, {0x9F, 0x0E, 0x00, 0x60, 0x97, 0xC6, 0x86, 0xF6}};
            {
                FakeMediaFoundation mf;
                mf.store = test::Adopt(new test::FakePropertyStore());
                mf.store->addLong(media, 3, 1234567890ull);
                mf.store->addNumber(media, 4, 160000);
                mf.store->addText(summary, 2, L"題名");
                mf.store->addText(music, 2, L"Artist");
                mf.store->addText(music, 4, L"Album");
                mf.store->addText(music, 13, L"Album Artist");
                mf.store->addNumber(music, 5, 2026);
                mf.store->addText(music, 7, L"7");  // a track number as text is not the expected type
                CMF component(mf.table());
                ASSERT_TRUE(component.init());
                const Optional<AudioMetadata> tags = component.getMetadata(L"a.m4a");
                ASSERT_TRUE(tags.hasValue());
                // The stored duration counts units of 100 ns, so 1234567890 / 10000 is 123456.789
                // ms, and the fraction is dropped.
                EXPECT_EQ(tags->durationMs, 123456u);
                EXPECT_EQ(tags->bitrate, 160000u);
                EXPECT_EQ(tags->title, L"題名");
                EXPECT_EQ(tags->artist, L"Artist");
                EXPECT_EQ(tags->album, L"Album");
                EXPECT_EQ(tags->albumArtist, L"Album Artist");
                ASSERT_TRUE(tags->year.hasValue());
                EXPECT_EQ(*tags->year, 2026u);
                // The wrongly typed value leaves the field unset, neither converted to 7 nor
                // reported as 0, and does not disturb the other tags.
                EXPECT_FALSE(tags->trackNumber.hasValue());
                // A media source has to be shut down explicitly; releasing it is not enough.
                EXPECT_EQ(mf.source->shutdowns, 1);
                EXPECT_EQ(mf.source->references.load(), 1u);
                EXPECT_EQ(mf.store->references.load(), 1u);
            }
            {
                // A read that fails part-way keeps what came before it.
                FakeMediaFoundation mf;
                mf.store = test::Adopt(new test::FakePropertyStore());
                mf.store->addNumber(media, 4, 96000);
                mf.store->addText(summary, 2, L"never read");
                // The row at index 0 can still be read and the one at index 1 fails, so the
                // bitrate arrives and the title does not.
                mf.store->failFrom = 1;
                CMF component(mf.table());
                ASSERT_TRUE(component.init());
                const Optional<AudioMetadata> tags = component.getMetadata(L"a.m4a");
                // A partial read still counts as metadata; fields that were not reached keep their
                // empty values.
                ASSERT_TRUE(tags.hasValue());
                EXPECT_EQ(tags->bitrate, 96000u);
                EXPECT_EQ(tags->title, L"");
                EXPECT_EQ(mf.source->shutdowns, 1);
            }
            {
                FakeMediaFoundation mf;
                CMF component(mf.table());
                ASSERT_TRUE(component.init());
                EXPECT_FALSE(component.getMetadata(L"a.m4a").hasValue()) << "no property handler";
                // The source was created before the handler turned out to be missing, so this
                // early exit owes the same shut-down and release as the successful path.
                EXPECT_EQ(mf.source->shutdowns, 1);
                EXPECT_EQ(mf.source->references.load(), 1u);
                EXPECT_FALSE(component.getMetadata(L"").hasValue());
                // Set only now, so the earlier questions get past the resolver and this last one
                // fails at the first step.
                mf.resolverResult = E_FAIL;
                LogCapture log;
                EXPECT_FALSE(component.getMetadata(L"b.m4a").hasValue());
                EXPECT_TRUE(Logged(log, L"Failed: MFCreateSourceResolver()"));
            }
        }

        // The platform's encoder list as the probe sees it: how often and for what it was asked,
        // and the activation objects it handed out (each must be released).
        struct FakeEncoderList
        {
            // The list function is a plain function pointer without a context argument, so the
            // current object is reached through a static pointer. Only one may exist at a time,
            // and it must live as long as the component can ask.
            FakeEncoderList() { s_current = this; }
            ~FakeEncoderList() { s_current = nullptr; }

            // Matches the signature and calling convention the component expects, so its address
            // can be passed in place of the platform's function.
            static long __stdcall List(GUID category, unsigned int flags, const void* input, const void* output,
                                       IMFActivate*** activates, unsigned int* count)
            {
                FakeEncoderList& self = *s_current;
                const auto* type = static_cast<const MFT_REGISTER_TYPE_INFO*>(output);
                // Noted before any failure is returned, so failed questions count too. A missing
                // output type is recorded as GUID_NULL instead of being read through.
                self.asked.push_back(type ? type->guidSubtype : GUID_NULL);
                // Stays false after one badly formed call, so a single check at the end covers all
                // the questions.
                self.wellFormed = self.wellFormed && category == MFT_CATEGORY_AUDIO_ENCODER && flags == 0x77 && !input && type &&
                                  type->guidMajorType == MFMediaType_Audio;
                *activates = nullptr;
                *count = 0;
                // A failing list leaves a null array and a count of 0, so the caller has nothing
                // to release or free.
                if (FAILED(self.result))
                    return self.result;
                *activates = static_cast<IMFActivate**>(CoTaskMemAlloc(sizeof(IMFActivate*) * (self.encoders + 1)));
                // The array comes from the COM task allocator and belongs to the caller, who must
                // release each entry and then free the array.
                for (UINT32 i = 0; i < self.encoders; ++i)
                {
                    // A real platform object serves as the entry. The copy in handedOut keeps one
                    // reference and Detach() gives the other to the caller, so a caller that
                    // releases properly leaves exactly one.
                    ComPtr<IMFActivate> activate;
                    MFCreateAudioRendererActivate(activate.GetAddressOf());
                    self.handedOut.push_back(activate);
                    (*activates)[i] = activate.Detach();
                }
                *count = self.encoders;
                return S_OK;
            }

            HRESULT result = S_OK;
            UINT32 encoders = 1;
            std::vector<GUID> asked;
            bool wellFormed = true;
            std::vector<ComPtr<IMFActivate>> handedOut;
            static inline FakeEncoderList* s_current = nullptr;
        };

        // canEncode asks the encoder list, then the transcode API only when the list names an
        // encoder; the answer is a non-empty list of offered types. Each format's first answer is
        // kept: later questions reach neither. Without an encoder list nothing can be encoded.
        TEST_F(CMFTest, EncodingNeedsAnEncoder)
        {
            // Each row changes one link of the chain: whether there is a list, its result, the
            // number of encoders, the result of the type query, and whether a type is offered.
            const struct
            {
                const char* name;
                bool listed;
                HRESULT listResult;
                UINT32 encoders;
                HRESULT offeredResult;
                bool offerType;
                bool can;
            } cases[] = {
                {"an encoder and its types", true, S_OK, 1, S_OK, true, true},
                {"two encoders", true, S_OK, 2, S_OK, true, true},
                {"no encoder", true, S_OK, 0, S_OK, true, false},
                {"the list fails", true, E_FAIL, 1, S_OK, true, false},
                {"an encoder, no types offered", true, S_OK, 1, S_OK, false, false},
                {"an encoder, the types fail", true, S_OK, 1, E_NOTIMPL, true, false},
                {"no encoder list", false, S_OK, 1, S_OK, true, false},
            };
            const std::pair<AudioFormat, GUID> formats[] = {
                {AudioFormat::MP3, MFAudioFormat_MP3}, {AudioFormat::AAC, MFAudioFormat_AAC}, {AudioFormat::WMA, MFAudioFormat_WMAudioV9}};
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                FakeMediaFoundation mf;
                mf.offeredResult = c.offeredResult;
                mf.offerType = c.offerType;
                FakeEncoderList list;
                // Set before the first question, because the first answer for each format is kept
                // and a later change would have no effect.
                list.result = c.listResult;
                list.encoders = c.encoders;
                CMF component(mf.table(), c.listed ? &FakeEncoderList::List : nullptr);
                // This early refusal must not be kept as the answer for AAC: in the rows with an
                // encoder the same question has to give true after init().
                EXPECT_FALSE(component.canEncode(AudioFormat::AAC)) << "nothing before init";
                EXPECT_TRUE(list.asked.empty());
                ASSERT_TRUE(component.init());
                for (const AudioFormat other : {AudioFormat::WAVE, AudioFormat::OggVorbis, AudioFormat::Opus})
                    EXPECT_FALSE(component.canEncode(other));
                EXPECT_TRUE(list.asked.empty()) << "only MP3, AAC and WMA are probed";
                for (const auto& [format, subtype] : formats)
                {
                    SCOPED_TRACE(static_cast<int>(format));
                    // Cleared for each format, so the subtype left by the previous one cannot pass
                    // for a new query.
                    mf.askedSubtype = GUID_NULL;
                    const size_t before = list.asked.size();
                    // Asked three times to show that the kept answer equals the first one, for
                    // refusals as well as for successes.
                    for (int question = 0; question < 3; ++question)
                        EXPECT_EQ(component.canEncode(format), c.can) << "question " << question;
                    // The three questions may add only one entry to the list, and none when there
                    // is no list function.
                    ASSERT_EQ(list.asked.size(), before + (c.listed ? 1 : 0)) << "the list is asked once per format";
                    if (c.listed)
                    {
                        EXPECT_EQ(list.asked.back(), subtype);
                    }
                    // The type query is expected only when the list exists, succeeds and names at
                    // least one encoder. In the other rows the subtype must still be GUID_NULL.
                    const bool typesAsked = c.listed && SUCCEEDED(c.listResult) && c.encoders > 0;
                    EXPECT_EQ(mf.askedSubtype, typesAsked ? subtype : GUID_NULL) << "the transcode API only after an encoder";
                }
                EXPECT_TRUE(list.wellFormed) << "audio encoders with the output subtype, flags 0x77";
                for (const ComPtr<IMFActivate>& activate : list.handedOut)
                {
                    // COM has no call to read a reference count, so one is added and taken back.
                    // Release() returns what is left, and 1 means only the copy in handedOut
                    // remains.
                    activate->AddRef();
                    EXPECT_EQ(activate->Release(), 1u) << "every activation object is released";
                }
                // The rest checks refusals only; where encoding is possible, encode() would go on
                // to a transcode.
                if (c.can)
                    continue;
                LogCapture log;
                test::TempFolder folder;
                // The tone is valid and not empty, so the missing encoder is the only reason for
                // this refusal. It must be logged.
                EXPECT_FALSE(component.encode(folder.path(L"a.m4a"), test::Tone(440.0, 0.1, 44100), AudioFormat::AAC, 2, 10));
                EXPECT_FALSE(log.entries.empty());
                EXPECT_TRUE(mf.openedUrls.empty()) << "no transcode is started";
                // A refused encode leaves nothing behind, neither an empty target nor a temporary
                // file.
                EXPECT_TRUE(test::FolderNames(folder.path()).empty());
            }
        }
    }
}
